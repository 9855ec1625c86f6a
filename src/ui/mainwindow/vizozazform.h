// The client's one main window: a frameless window with the file page
// (navigation, breadcrumb, file list, pager) and the transfer page.
//
// The class is split by concern, one .cpp each, and every access block below
// is divided into the same sections, one per concern:
//   browsing      vizozazform.cpp (construction), frame.cpp, navigation.cpp,
//                 fileview.cpp, accountinfo.cpp, listing.cpp, pathbar.cpp,
//                 search.cpp, sorting.cpp, keyboard.cpp
//   file operations            fileoperations.cpp
//   transfers                  transfers.cpp
//   tray, lock, exit, settings, backup, floating ball   traylock.cpp
// Add a concern's declarations under its own marker only.
#pragma once

#include "app/records.h"

#include <QList>
#include <QMainWindow>
#include <QModelIndex>
#include <QPoint>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QString>
#include <QStringList>

#include <functional>

namespace Ui {
class vizOzazForm;
}

class QEvent;
class QLabel;
class QListWidgetItem;
class QMouseEvent;
class QPushButton;
class QShortcut;
class QTimer;
class QToolButton;
class UserDbSession;
class pageselecttabbar;
class vizOzazFileViewItem;
class vizozazsession;
// -- file operations --
class WebViewLauncher;
class QMenu;
namespace fileops {
enum class ContextMenu;
struct ViewFlags;
class FileCommands;
}
// -- transfers --
class TransferPage;
class loadfilethreadpool;
// -- tray, lock, exit, settings, backup, floating ball --
class QCloseEvent;
class SessionControl;
class custommenu;

class vizOzazForm : public QMainWindow
{
    Q_OBJECT
    // Test access to the window's state (tests/ui/mainwindowfixture.h).
    friend class MainWindowProbe;

public:
    // -- browsing: frame, navigation, listing, path, search, sorting --
    explicit vizOzazForm(QWidget *parent = nullptr);
    ~vizOzazForm() override;

    // Runs the prompt box modally and returns its result: 2 for the second
    // (confirming) button, 1 the first, 3 the third, 0 closed. Kinds: 0
    // question, 1 information, 2 success, 3 error. Empty texts hide buttons.
    int showPromptBoxWith(const QString &text, int kind, const QString &button1,
        const QString &button2, const QString &button3);

    // Index of a page of stackedWidget.
    int filePageIndex() const;
    int transferPageIndex() const;

    // -- file operations (fileoperations.cpp) --

    // -- transfers --
    TransferPage *transferPage() const;
    // Test seam for the upload file dialog: while set, it answers instead of
    // the dialog (empty function: the dialog).
    using UploadFileChooser = std::function<QStringList(QWidget *parent)>;
    static void setUploadFileChooser(const UploadFileChooser &chooser);
    // Uploads local files into the folder shown (upload dialog, drops).
    void uploadLocalFiles(const QStringList &paths);

    // -- tray, lock, exit, settings, backup, floating ball --
    SessionControl *sessionControl() const;

public slots:
    // -- browsing: frame, navigation, listing, path, search, sorting --
    // navigation.cpp
    void loadFileViewNavigateBar();
    void ShowFileFilterList(QListWidgetItem *item);
    void chargepage(int index);
    void buttonClick();
    void refreshData();
    // Opens a folder of the list (double click, Enter): lists it from page 1
    // and adds its crumb.
    void openFolder(const Diskfileinformation &folder);
    // fileview.cpp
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
    // accountinfo.cpp
    void refreshSpaceCapacityInfo();
    void refreshUserInformation();
    // listing.cpp
    void loadFileList(Diskfileinformation dir);
    void loadFileFilter(const QString &type);
    void loadSearchFile(int status);
    void loadRecycleFile();
    void refreshCurrentPageFileListAction(int resetPage);
    void selectPageNumberAction(int page);
    void initPageListWidget(int count);
    void setLoadFileCount();
    // pathbar.cpp
    void addFilePath(Diskfileinformation crumb, bool isRoot);
    void backFilePathListItemClicked(QListWidgetItem *item);
    void filePathBackButtonClickAction();
    // search.cpp
    void searchFileLoadFileListAction(bool addCrumb);
    void cleanSearchEditButtonClick();
    void clearSearchLineEditText();
    // sorting.cpp
    void SetSortType();
    void SortFileList();

    // -- file operations (fileoperations.cpp) --
    // Builds the context, settings and user menus; called by initparameter().
    void initMenu();
    // Signals of the file list's delegate, connected by initparameter().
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
    // The commands behind the menus and the keyboard.
    void openFileAction();
    void copyFileAction();
    void cutFileAction();
    void pasteFileAction();
    void renameFileAction();
    void propertyFileAction();
    // Opens an entry as a double click does: a folder is listed, a file
    // previewed; recycle bin entries stay closed.
    void openItemAction(QListWidgetItem *item);

    // -- transfers --
    // A file item's own download button (delegate signal).
    void downloadButtonActionSlot();
    void uploadbtnclick();
    void downloadbtnclick();
    void downloadFileAction();
    void startAnimation(Diskfileinformation entry);

    // -- user and settings menus --
    // The user menu under the user picture or name, at `globalPos`.
    void popupUserMenu(const QPoint &globalPos);
    void menuItemClickAction(QString title);
    void settingMenuItemClick(QString title);

signals:
    // -- browsing: frame, navigation, listing, path, search, sorting --

    // -- file operations (fileoperations.cpp) --


protected:
    // -- browsing: frame, navigation, listing, path, search, sorting --
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // -- file operations (fileoperations.cpp) --

    // -- close button, minimising (menus.cpp) --
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    // -- browsing: frame, navigation, listing, path, search, sorting --
    void OnInitdelay();
    void on_SystemMini_clicked();
    void on_SystemMaxi_clicked();
    void on_backButton_clicked();
    void on_refreshButton_clicked();
    void on_listStyleButton_clicked();
    void on_selectAllButton_clicked();
    void on_gonggeselectAllButton_clicked();
    void on_searchLineEdit_returnPressed();
    void on_searchPushButton_clicked();
    void on_searchLineEdit_textChanged(const QString &text);
    // keyboard.cpp
    void openSelectedFolderAction();
    void focusSearchAction();
    void escapeAction();

    // -- file operations (fileoperations.cpp) --
    void on_fileview_doubleClicked(const QModelIndex &index);
    void on_fileview_customContextMenuRequested(const QPoint &pos);
    void on_recyclebinpushbtn_clicked();
    void on_delbtn_clicked();
    void on_newDirectorybtn_clicked();
    void on_recoverButton_clicked();
    void on_emptyButton_clicked();

    // -- transfers --
    void on_uploadbtn_clicked();
    void on_downloadbtn_clicked();
    void onUploadFinished(const Diskfileinformation &fileInfo);

    // -- user and settings menus, close button (menus.cpp) --
    void on_SystemSetting_clicked();
    void on_SystemClose_clicked();

private:
    // -- browsing: frame, navigation, listing, path, search, sorting --
    void initparameter();
    void initShortcuts();
    void initListDelegates(); // fileview.cpp
    void initPager(); // listing.cpp
    void applyFonts();
    // Column header clicks (sorting.cpp).
    void headerLabelPressed(QLabel *label);
    // Hover pictures of the tool-bar buttons (frame.cpp).
    void setButtonHover(QObject *button, bool hovered);
    // Frameless window: classifies the cursor and sets resizeEdge (frame.cpp).
    int region(const QPoint &globalPos);
    void resizeToCursor(const QPoint &globalPos);
    // The window system's own move or resize for the press in progress.
    bool handToWindowSystem();
    // Restyles a widget after a dynamic property changed.
    static void restyle(QWidget *widget);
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

    Ui::vizOzazForm *ui = nullptr;
    vizozazsession *session = nullptr; // process-wide, not owned
    UserDbSession *userDb = nullptr; // process-wide, not owned
    vizOzazFileViewItem *fileViewDelegate = nullptr; // child of the window

    Diskfileinformation currentDir; // empty record: the drive's root
    QList<Diskfileinformation> currentFileList; // records of fileview, view order
    QList<Diskfileinformation> selectedFileList; // the checked ones
    QList<Diskfileinformation> pathList; // breadcrumb, root first
    DiskNavbarItem currentNavItem;
    int currentNavRow = 0;
    int lastNavRow = 0; // navigation row remembered by buttonClick()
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
    QObject *lastPageButton = nullptr; // filebtn or tranferbtn, pressed last
    QTimer *initDelayTimer = nullptr;
    bool leftButtonDown = false;
    int resizeEdge = 8; // 0 top 1 bottom 2 left 3 right 4-7 corners 8 none
    QPoint dragOffset;

    // -- file operations (fileoperations.cpp) --
    // 0 no name edit, 1 renaming, 2 naming a new folder; header sorting is
    // ignored while it is not 0.
    int editMode = 0;
    friend class FileOpsProbe; // tests/ui/tst_fileops_window.cpp
    // Creates the keyboard commands; called at construction.
    void initFileOperations();
    fileops::ViewFlags viewFlags() const;
    fileops::FileCommands fileCommands();
    QMenu *contextMenu(fileops::ContextMenu kind) const;
    void popupContextMenu(fileops::ContextMenu kind);
    // Whether the pointer still names an item of fileview (items go with
    // every reload).
    bool isListed(const QListWidgetItem *item) const;
    void takeItemsOut(const QStringList &uuids);
    // Previews a file in the preview window, created on first use.
    void showPreview(const Diskfileinformation &file);
    // The item a keyboard command acts on: the one checked item, else the
    // current one.
    QListWidgetItem *keyboardItem() const;
    Diskfileinformation clickedFile; // the item last clicked or right-clicked
    QListWidgetItem *clickedItem = nullptr; // null: the blank area
    QListWidgetItem *newFolderItem = nullptr;
    QList<Diskfileinformation> clipboardList;
    int clipboardMode = 0; // 0 nothing, 1 cut, 2 copy
    bool pasteEnabled = false;
    QString restoreDirName;
    WebViewLauncher *previewHelper = nullptr; // the preview's process, started on demand
    WebViewLauncher *versionHelper = nullptr; // the version history's process
    QMenu *fileMenu = nullptr;
    QMenu *fileMenuWithPaste = nullptr;
    QMenu *blankMenu = nullptr;
    QMenu *blankMenuWithPaste = nullptr;
    QMenu *recycleMenu = nullptr;
    QMenu *shownContextMenu = nullptr; // the menu popped up last

    // -- transfers --
    bool canUploadHere() const;
    void initFileTransfers();
    TransferPage *transfers = nullptr; // the form's transfer page

    // -- tray, lock, exit, settings, backup, floating ball --
    SessionControl *sessionObject = nullptr; // child
    custommenu *settingsMenu = nullptr; // child
    custommenu *userMenu = nullptr; // child
};
