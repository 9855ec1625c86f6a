// The transfer page of the main window: the downloading, uploading and
// finished lists with their delegates and buttons, the rows (TransferRows)
// and the scheduler behind them, the transfer entries of the navigation bar,
// the badge over the transfer button, and the finish sound and popup.
//
// The form creates the page (a promoted widget); setUp() then takes the
// page's widgets, the shared navigation bar and the transfer button from the
// window's form. The file page asks for downloads and uploads through the
// window's wiring; the tray and lock object stores, reloads and pauses.
#pragma once

#include "app/records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace Ui {
class vizOzazForm;
}

class FinishSound;
class MessageAlert;
class QLabel;
class QListWidgetItem;
class QSortFilterProxyModel;
class QTimer;
class TransferRows;
class loadfilethreadpool;
class vizOzazLoadFileViewItem;
class vizOzazLoadedFileViewItem;

class TransferPage : public QWidget
{
    Q_OBJECT
    // Test access to the page's state (tests/ui/mainwindowfixture.h).
    friend class MainWindowProbe;

public:
    explicit TransferPage(QWidget *parent = nullptr);

    // Takes the widgets from the window's form and creates the finish popup
    // and sound; initLoadFileThreadPool() then builds the lists.
    void setUp(Ui::vizOzazForm *form);

    // Test seam for the download folder dialog: while set, it answers
    // instead of the dialog (empty function: the dialog).
    using DownloadDirChooser = std::function<QString(QWidget *parent)>;
    static void setDownloadDirChooser(const DownloadDirChooser &chooser);

    // Exit and change of account: stops the transfers and writes the rows
    // that changed since the start (or the last call) to the database.
    void storeTransferRows();
    // After a change of account: a new scheduler and the new user's rows.
    void reloadTransferRows();
    // While locked, a finished transfer shows no popup.
    void setClientLocked(bool locked);
    // Whether a transfer is running (exit and change of account ask first).
    bool isBusy() const;
    // The list shown when the page opens next: 0 downloading, 1 uploading,
    // 2 finished.
    void setTab(int tab);
    void hideBadge();
    // Uploads local files into the drive folder `folderUuid` (folders among
    // them are refused with a message).
    void uploadLocalFiles(const QStringList &paths, const QString &folderUuid);
    // Downloads entries of the file list into a folder the user chooses.
    void downloadFileAction(const QList<Diskfileinformation> &chosen);
    // The settings' number of parallel transfers.
    void ChangeThreadCount();

public slots:
    // The scheduler; called by the window's set-up and after a change of account.
    void initLoadFileThreadPool();
    // Fills the navigation bar with the transfer lists; called by the page switch.
    void loadtransferViewNavigateBar();
    void on_updateloadfile(const int &loadtype, const QString &fileUuid, const qint64 &loadedsize,
        const qint64 &filesize, const int &ntime, const int &type,
        const Diskfileinformation &fileInfo);
    void on_updatepoolfilestatus(const int &loadtype, const QString &fileuuid, const int &nstatus);
    void ondelonepooltask(const int &loadtype);
    void onstartLoadTask(const int &kind);
    void loadingfileview_delitem(const QString &fileUuid, const int &nType);
    void loadedfileview_delitem(const QString &fileUuid);
    void pushBtnallupload_clicked();
    void pushBtnalldownload_clicked();
    void OnstartAllTask();
    void on_pushBtn_allpauseupload_clicked();
    void on_pushButton_allpausedownload_clicked();
    void OnstopAllTask();
    void pushBtnallcancelup_clicked();
    void pushBtnallcanceldown_clicked();
    void cleanFinishButtonAction();
    void deleteOneDownloadTempFileData(Diskloadingfileinformation record);
    void getloadfilefromdbtomodel();
    void setloadfilefrommodeltodb(int);
    void OnSaveDBOperate();
    void updateloadfileshowcount(const int &);
    void onCheckLoadFileListChangeAction();
    void ShowTransferList(QListWidgetItem *item);
    void finishPromptToneAction();
    void showFinishMessage(Diskloadingfileinformation record);
    void transferFinishAction(Diskloadingfileinformation record);
    void onShowMessageTimerTimeout();
    void onLookAction();

signals:
    // Asks the scheduler to pause (5, 6) a task.
    void loadingFilePauseAction(const QString &fileUuid, const int &nType);
    // To the floating ball: a transfer's progress, and a transfer removed.
    void updateFloatWidgetData(const FloatLoadFileInformation &info);
    void delfloatwidgetoneloadfile(const QString &fileUuid);
    // A download of `entry` was queued (the file page animates it).
    void downloadStarted(const Diskfileinformation &entry);
    // An upload ended with the new entry `fileInfo` of the drive.
    void uploadFinished(const Diskfileinformation &fileInfo);
    // An upload made folders in the server folder `folderUuid`.
    void folderMade(const QString &folderUuid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initMessageAlert();
    void initTransferViews();
    // The setting's default download folder, or the user's choice.
    QString chooseDownloadDirectory();
    void onTransferFinished(const Diskloadingfileinformation &record,
        const Diskfileinformation &fileInfo, int direction);
    int ask(const QString &text, int kind, const QString &button1, const QString &button2,
        const QString &button3);

    Ui::vizOzazForm *ui = nullptr; // the window's form, not owned
    TransferRows *transferRows = nullptr; // child: rows, maps, counters
    loadfilethreadpool *loadFilePool = nullptr; // child: the scheduler
    QSortFilterProxyModel *loadFileProxyModel = nullptr; // child, shared by the three lists
    int transferTab = 0; // 0 downloading, 1 uploading, 2 finished
    vizOzazLoadFileViewItem *downloadingDelegate = nullptr; // children
    vizOzazLoadFileViewItem *uploadingDelegate = nullptr;
    vizOzazLoadedFileViewItem *finishedDelegate = nullptr;
    MessageAlert *messageAlert = nullptr; // child (a tool window of its own)
    QTimer *messageTimer = nullptr; // child; hides the popup after 5 s
    FinishSound *finishSound = nullptr; // child
    QLabel *transferBadge = nullptr; // child of tranferbtn
    bool clientLocked = false;
};
