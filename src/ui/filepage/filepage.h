// The file page of the main window: the category entries of the navigation
// bar, the breadcrumb, the file list in list or grid view with its column
// headers, the pager, search results, the recycle bin, the space display,
// and the file operations on the entries (menus, new folder, rename, copy /
// cut / paste, delete, restore, properties, preview, the keyboard commands).
//
// The form creates the page (a promoted widget); setUp() then takes the
// page's widgets, the shared navigation bar and the search field from the
// window's form. Uploads and downloads are asked of the transfer page
// through the window's wiring.
#pragma once

#include "app/records.h"

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace Ui {
class vizOzazForm;
}
namespace fileops {
enum class ContextMenu;
struct ViewFlags;
class FileCommands;
}

class CoalescedCall;

class QEvent;
class QLabel;
class QListWidgetItem;
class QMenu;
class custommenu;
class QPushButton;
class QTimer;
class QToolButton;
class WebViewLauncher;
class pageselecttabbar;
class vizOzazFileViewItem;
class vizozazsession;

class FilePage : public QWidget
{
    Q_OBJECT
    // Test access to the page's state (tests/ui/mainwindowfixture.h,
    // tests/ui/tst_fileops_window.cpp).
    friend class MainWindowProbe;
    friend class FileOpsProbe;

public:
    explicit FilePage(QWidget *parent = nullptr);

    // Takes the widgets from the window's form and sets up the list, the
    // breadcrumb, the pager, the menus and the keyboard commands.
    void setUp(Ui::vizOzazForm *form);
    // The smaller font of the page's labels, after the window set its own.
    void applyFonts();
    // The first listing: the root folder, in the view the user left.
    void loadStart();

    // Test seam for the upload file dialog: while set, it answers instead of
    // the dialog (empty function: the dialog).
    using UploadFileChooser = std::function<QStringList(QWidget *parent)>;
    static void setUploadFileChooser(const UploadFileChooser &chooser);
    // The same for the upload folder dialog ("" cancels).
    using UploadFolderChooser = std::function<QString(QWidget *parent)>;
    static void setUploadFolderChooser(const UploadFolderChooser &chooser);
    // Lets assistive technology reach the upload menu's entries as actions
    // of the button; called before the button exists.
    static void installUploadButtonAccessible();

    // -- the page switch of the window --
    void enterPage(); // the category entries and the sort arrow
    void leavePage(); // the sort arrow goes
    // The left panel's space display and recycle bin button, which only the
    // file page shows.
    void showPanel(bool shown);
    // After every switch: the root folder's first page.
    void showRoot();
    // After a change of account: everything as at start, in two halves
    // around the window's own switch to this page.
    void resetView();
    void reloadRoot();
    // Exit and change of account: the entries go.
    void clearEntries();

public slots:
    // -- navigation, list, pager, breadcrumb, search, sorting --
    void loadFileViewNavigateBar();
    void ShowFileFilterList(QListWidgetItem *item);
    // Opens a folder of the list (double click, Enter): lists it from page 1
    // and adds its crumb.
    void openFolder(const Diskfileinformation &folder);
    void setListStyleAction();
    void setFileViewStyle(int style);
    void setSelectFileCountTitle();
    void setSelectedAllFile();
    void selectAllButtonClickAction();
    void itemCheckedChangeSlot(const QModelIndex &index);
    void setDefaultDataSlotAction();
    void getCurrentSelectedFileList();
    // A left click on an item's body: only this item is checked.
    void selectOnlyItem(QListWidgetItem *item);
    void changeRecycleButtons();
    void refreshSpaceCapacityInfo();
    void loadFileList(Diskfileinformation dir);
    void loadFileFilter(const QString &type);
    void loadSearchFile(int status);
    void loadRecycleFile();
    void refreshCurrentPageFileListAction(int resetPage);
    void selectPageNumberAction(int page);
    void initPageListWidget(int count);
    void setLoadFileCount();
    void addFilePath(Diskfileinformation crumb, bool isRoot);
    void backFilePathListItemClicked(QListWidgetItem *item);
    void filePathBackButtonClickAction();
    void searchFileLoadFileListAction(bool addCrumb);
    void cleanSearchEditButtonClick();
    void clearSearchLineEditText();
    void SetSortType();
    void SortFileList();

    // -- file operations --
    void mouseButtonClickItemSlot(QEvent *event, const QModelIndex &index);
    void onFileNameEditTextChanged(const QString &text);
    void textEditFinshe(const QString &text);
    void deleteButtonActionSlot();
    // Any action of the five context menus; dispatches on the action's text.
    void itemRightAction();
    void newdirectoryclick();
    void deleteFileAction();
    void recoverFileAction();
    void emptyButtonClickAction(bool onlySelected);
    void clearRecycleFileList(bool onlySelected);
    void openFileAction();
    void copyFileAction();
    void cutFileAction();
    void pasteFileAction();
    void renameFileAction();
    void propertyFileAction();
    // Opens an entry as a double click does: a folder is listed, a file
    // previewed; recycle bin entries stay closed.
    void openItemAction(QListWidgetItem *item);

    // -- the file list's side of the transfers --
    void downloadButtonActionSlot();
    void uploadbtnclick();
    // "上传文件夹": the folder dialog, then the folder's whole tree.
    void uploadFolderClick();
    void uploadMenuItemClick(QString title);
    // Folders were made in `folderUuid`: shown, the list is read again.
    void onFolderMade(const QString &folderUuid);
    void downloadbtnclick();
    void downloadFileAction();
    // Uploads local files into the folder shown (upload dialog, drops).
    void uploadLocalFiles(const QStringList &paths);
    // A download was queued: its icon flies to the transfer button.
    void startAnimation(Diskfileinformation entry);
    // An upload ended: a new entry of the folder shown appears in the list.
    void onUploadFinished(const Diskfileinformation &fileInfo);

signals:
    // The page must be shown (a search started from the transfer page).
    void pageWanted();
    // Downloads and uploads for the transfer page.
    void downloadRequested(const QList<Diskfileinformation> &entries);
    void uploadRequested(const QStringList &paths, const QString &folderUuid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void OnInitdelay();
    void on_backButton_clicked();
    void on_refreshButton_clicked();
    void on_listStyleButton_clicked();
    void on_selectAllButton_clicked();
    void on_gonggeselectAllButton_clicked();
    void on_searchLineEdit_returnPressed();
    void on_searchPushButton_clicked();
    void on_searchLineEdit_textChanged(const QString &text);
    void openSelectedFolderAction();
    void focusSearchAction();
    void escapeAction();
    void on_fileview_doubleClicked(const QModelIndex &index);
    void on_fileview_customContextMenuRequested(const QPoint &pos);
    void on_recyclebinpushbtn_clicked();
    void on_delbtn_clicked();
    void on_newDirectorybtn_clicked();
    void on_recoverButton_clicked();
    void on_emptyButton_clicked();
    void on_uploadbtn_clicked();
    void on_downloadbtn_clicked();

private:
    // Set-up, one part each (filepage.cpp, fileview.cpp, listing.cpp,
    // keyboard.cpp, fileoperations.cpp, filetransfers.cpp).
    void connectWidgets();
    void initSearchField();
    void initBreadcrumb();
    void initSortArrow();
    void initListDelegates();
    void initPager();
    void initShortcuts();
    void initFileOperations();
    void initMenu();
    void initFileTransfers();
    // Whether the window shows this page now.
    bool isCurrentPage() const;
    // After a change of the used space (see spaceRefreshIntervalMs).
    void requestSpaceRefresh();
    int ask(const QString &text, int kind, const QString &button1, const QString &button2,
        const QString &button3);
    // Column header clicks (sorting.cpp).
    void headerLabelPressed(QLabel *label);
    // Hover pictures of the tool-bar buttons.
    void setButtonHover(QObject *button, bool hovered);
    // The file page's current type: the key of currentNavItem.
    QString currentType() const { return currentNavItem.key; }
    // Items of fileview with their records, in view order (listing.cpp).
    void showEntries(const QList<Diskfileinformation> &entries);
    Diskfileinformation recordOf(const QListWidgetItem *item) const;
    void writeRecord(QListWidgetItem *item, const Diskfileinformation &record);
    // The empty-list hint: picture and text for the current view.
    void showEmptyHint();
    void clearListing();
    // A listing that failed: a hint with a retry button, the page count kept.
    void showListingFailure();
    void showPager(int pages);
    void setFileListDelegateStyle();
    void setSelectAllPictures();
    void placeSortArrow();
    void showSortArrow();
    fileops::ViewFlags viewFlags() const;
    fileops::FileCommands fileCommands();
    QMenu *contextMenu(fileops::ContextMenu kind) const;
    void popupContextMenu(fileops::ContextMenu kind);
    // Whether the pointer still names an item of fileview (items go with
    // every reload).
    bool isListed(const QListWidgetItem *item) const;
    void takeItemsOut(const QStringList &uuids);
    // Previews a file in the preview helper, started on first use.
    void showPreview(const Diskfileinformation &file);
    // The item a keyboard command acts on: the one checked item, else the
    // current one.
    QListWidgetItem *keyboardItem() const;
    bool canUploadHere() const;

    Ui::vizOzazForm *ui = nullptr; // the window's form, not owned
    vizozazsession *session = nullptr; // process-wide, not owned
    vizOzazFileViewItem *fileViewDelegate = nullptr; // child

    // -- navigation, list, pager, breadcrumb, search, sorting --
    Diskfileinformation currentDir; // empty record: the drive's root
    QList<Diskfileinformation> currentFileList; // records of fileview, view order
    QList<Diskfileinformation> selectedFileList; // the checked ones
    QList<Diskfileinformation> pathList; // breadcrumb, root first
    DiskNavbarItem currentNavItem;
    int currentNavRow = 0;
    QString filterType; // category key, "" for all files
    QString searchKeyword;
    bool isRecycleView = false;
    bool isSearchMode = false;
    bool isCategoryView = false;
    bool allSelected = false;
    int currentPage = 1;
    int totalPages = 1;
    int listTotalCount = 0;
    QString lastListKey;
    int listStyle = 0; // 0 list, 1 grid
    QLabel *sortArrowLabel = nullptr;
    QWidget *emptyHintWidget = nullptr; // holds the hint and the retry button
    QToolButton *emptyHintButton = nullptr; // created on first use
    QPushButton *listRetryButton = nullptr; // shown when a listing failed
    bool listingFailed = false; // the latest listing failed
    QPushButton *clearSearchButton = nullptr;
    pageselecttabbar *pageBar = nullptr;
    QTimer *initDelayTimer = nullptr;
    CoalescedCall *spaceRefresh = nullptr; // created on first use

    // -- file operations --
    // 0 no name edit, 1 renaming, 2 naming a new folder; header sorting is
    // ignored while it is not 0.
    int editMode = 0;
    Diskfileinformation clickedFile; // the item last clicked or right-clicked
    QListWidgetItem *clickedItem = nullptr; // null: the blank area
    QListWidgetItem *newFolderItem = nullptr;
    QList<Diskfileinformation> clipboardList;
    int clipboardMode = 0; // 0 nothing, 1 cut, 2 copy
    bool pasteEnabled = false;
    QString restoreDirName;
    WebViewLauncher *previewHelper = nullptr; // the preview's process, started on demand
    QMenu *fileMenu = nullptr;
    QMenu *fileMenuWithPaste = nullptr;
    QMenu *blankMenu = nullptr;
    QMenu *blankMenuWithPaste = nullptr;
    QMenu *recycleMenu = nullptr;
    QMenu *shownContextMenu = nullptr; // the menu popped up last
    custommenu *uploadMenu = nullptr; // child: 上传文件, 上传文件夹
};
