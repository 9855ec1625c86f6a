// The transfer page: the upload and download commands, the three transfer
// lists with their navigation, page texts and badge, the scheduler's
// reports, the row commands, the database round trip at start and exit, and
// the finish sound and popup. The rows themselves are kept by TransferRows;
// this file wires them to the widgets and dialogs.
#include "transfers/transferpage.h"
#include "ui_vizozazform.h"

#include "api/vizozazsession.h"
#include "delegates/loadfileitemdelegate.h"
#include "delegates/sortproxymodel.h"
#include "dialogs/messagealert.h"
#include "dialogs/promptbox.h"
#include "services/sound.h"
#include "settings/settingsvalues.h"
#include "store/userdbsession.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"
#include "transfers/transferrows.h"
#include "transfers/uploadcommand.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

using namespace TransferCodes;

namespace {

// A function-local static shared by every TransferPage; setDownloadDirChooser() replaces it for
// all of them.
TransferPage::DownloadDirChooser &downloadChooser()
{
    static TransferPage::DownloadDirChooser chooser;
    return chooser;
}

// Ids of the transfer navigation entries.
enum TransferNavId { NavDownloading = 1, NavUploading = 2, NavFinished = 3 };

DiskNavbarItem transferNavEntry(
    const QString &text, const QString &icon, const QString &selectedIcon, int id, int count)
{
    DiskNavbarItem entry;
    entry.text = text;
    entry.icon = icon;
    entry.selectedIcon = selectedIcon;
    entry.id = id;
    entry.count = count;
    return entry;
}

// Keys on a transfer list, for those who do not use the row's buttons.
class RowKeys : public QObject
{
public:
    using Handler = std::function<bool(int key, const QModelIndex &current)>;
    // Parented to the view, so the filter is destroyed along with it.
    RowKeys(QAbstractItemView *view, Handler handler)
        : QObject(view)
        , m_view(view)
        , m_handler(std::move(handler))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QModelIndex current = m_view->currentIndex();
            // A handler that returns false lets the key go on to the view as usual.
            if (current.isValid() && m_handler(static_cast<QKeyEvent *>(event)->key(), current))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView *m_view;
    Handler m_handler;
};

// The string is matched against each row's ListKind role. Tab 0 gives "2", tab 1 gives "1" and tab
// 2 gives "3"; any other tab falls back to "2".
QString filterOfTab(int tab)
{
    switch (tab) {
    case 1:
        return QStringLiteral("1");
    case 2:
        return QStringLiteral("3");
    default:
        return QStringLiteral("2");
    }
}

} // namespace

void TransferPage::setDownloadDirChooser(const DownloadDirChooser &chooser)
{
    downloadChooser() = chooser;
}

// --- set-up ------------------------------------------------------------------

TransferPage::TransferPage(QWidget *parent)
    : QWidget(parent)
{ }

void TransferPage::setUp(Ui::vizOzazForm *form)
{
    // Only stores the form and builds the popup. The transfer views are built later, by
    // initLoadFileThreadPool() through initTransferViews().
    ui = form;
    initMessageAlert();
}

int TransferPage::ask(const QString &text, int kind, const QString &button1, const QString &button2,
    const QString &button3)
{
    return promptbox::ask(window(), text, kind, button1, button2, button3);
}

bool TransferPage::eventFilter(QObject *watched, QEvent *event)
{
    // The page's buttons act on the press, as every button of the window.
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // Consuming the press clicks the button once and keeps the release from clicking it again.
        // The search field is cleared before the command runs.
        if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            ui->searchLineEdit->clear();
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TransferPage::initMessageAlert()
{
    // Safe to call more than once; only the first call builds the popup, its timer and the finish
    // sound.
    if (messageAlert)
        return;
    // A top-level tool window; the main window owns it.
    messageAlert = new MessageAlert(window());
    messageAlert->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Single-shot timer that hides the popup after showFinishMessage() starts it.
    messageTimer = new QTimer(this);
    messageTimer->setSingleShot(true);
    connect(messageTimer, &QTimer::timeout, this, &TransferPage::onShowMessageTimerTimeout);
    connect(messageAlert, &MessageAlert::lookAction, this, &TransferPage::onLookAction);
    finishSound = new FinishSound(this);
}

void TransferPage::initTransferViews()
{
    // Row storage comes first: the proxy model, the delegates and the count updates below all
    // depend on it.
    transferRows = new TransferRows(this);
    connect(
        transferRows, &TransferRows::countsChanged, this, [this] { updateloadfileshowcount(0); });
    connect(transferRows, &TransferRows::runStateChanged, this,
        &TransferPage::onCheckLoadFileListChangeAction);
    connect(transferRows, &TransferRows::loadingFilePauseAction, this,
        &TransferPage::loadingFilePauseAction);
    connect(transferRows, &TransferRows::updateFloatWidgetData, this,
        &TransferPage::updateFloatWidgetData);
    connect(transferRows, &TransferRows::delfloatwidgetoneloadfile, this,
        &TransferPage::delfloatwidgetoneloadfile);
    connect(transferRows, &TransferRows::transferFinished, this, &TransferPage::onTransferFinished);

    for (QWidget *button : {static_cast<QWidget *>(ui->pushBtnalldownload),
             static_cast<QWidget *>(ui->pushButton_allpausedownload),
             static_cast<QWidget *>(ui->pushBtnallcanceldown),
             static_cast<QWidget *>(ui->pushBtnallupload),
             static_cast<QWidget *>(ui->pushBtn_allpauseupload),
             static_cast<QWidget *>(ui->pushBtnallcancelup),
             static_cast<QWidget *>(ui->cleanFinishButton)})
        button->installEventFilter(this);

    // One proxy is shared by all three lists. Changing its filter string decides which rows every
    // list shows, and the stacked widget decides which list is visible.
    loadFileProxyModel = new SortProxyModel(this);
    loadFileProxyModel->setSourceModel(transferRows->loadFileModel());
    loadFileProxyModel->setFilterRole(TransferRoles::ListKind);
    // Starts with the rows of the remembered tab.
    loadFileProxyModel->setFilterFixedString(filterOfTab(transferTab));

    downloadingDelegate = new vizOzazLoadFileViewItem(this);
    uploadingDelegate = new vizOzazLoadFileViewItem(this);
    finishedDelegate = new vizOzazLoadedFileViewItem(this);
    const QList<QPair<QListView *, QAbstractItemDelegate *>> views {
        {ui->downloadingListView, downloadingDelegate}, {ui->uploadingListView, uploadingDelegate},
        {ui->finishedListView, finishedDelegate}};
    for (const auto &[view, delegate] : views) {
        view->setModel(loadFileProxyModel);
        view->setItemDelegate(delegate);
        view->setMouseTracking(true);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setUniformItemSizes(true);
    }
    connect(downloadingDelegate, &vizOzazLoadFileViewItem::loadingfileitem, this,
        &TransferPage::loadingfileview_delitem);
    connect(uploadingDelegate, &vizOzazLoadFileViewItem::loadingfileitem, this,
        &TransferPage::loadingfileview_delitem);
    connect(finishedDelegate, &vizOzazLoadedFileViewItem::delviewloadeditem, this,
        &TransferPage::loadedfileview_delitem);
    // Space pauses or starts the current row, Delete removes it; on the
    // finished page Return opens the file and Delete clears the record.
    for (QListView *view : {ui->downloadingListView, ui->uploadingListView}) {
        new RowKeys(view, [this](int key, const QModelIndex &current) {
            const Diskloadingfileinformation r = TransferRows::recordAt(current);
            // Space works only on rows that show a pause or start button, and it sends the row's
            // own loadtype. Delete sends -1 instead, through the same command the delegate's
            // buttons use.
            if (key == Qt::Key_Space && !TransferViews::pauseButtonImage(r, false).isEmpty())
                loadingfileview_delitem(r.fileuuid, r.loadtype);
            else if (key == Qt::Key_Delete)
                loadingfileview_delitem(r.fileuuid, -1);
            else
                return false;
            return true;
        });
    }
    new RowKeys(ui->finishedListView, [this](int key, const QModelIndex &current) {
        const Diskloadingfileinformation r = TransferRows::recordAt(current);
        // Return opens only rows that have a local path.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !r.filelocalpath.isEmpty())
            TransferViews::openUrl(QUrl::fromLocalFile(r.filelocalpath));
        else if (key == Qt::Key_Delete)
            loadedfileview_delitem(r.fileuuid);
        else
            return false;
        return true;
    });

    connect(
        ui->pushBtnallupload, &QPushButton::clicked, this, &TransferPage::pushBtnallupload_clicked);
    connect(ui->pushBtnalldownload, &QPushButton::clicked, this,
        &TransferPage::pushBtnalldownload_clicked);
    connect(ui->pushBtnallcancelup, &QPushButton::clicked, this,
        &TransferPage::pushBtnallcancelup_clicked);
    connect(ui->pushBtnallcanceldown, &QPushButton::clicked, this,
        &TransferPage::pushBtnallcanceldown_clicked);
    connect(
        ui->cleanFinishButton, &QPushButton::clicked, this, &TransferPage::cleanFinishButtonAction);
    connect(ui->pushBtn_allpauseupload, &QPushButton::clicked, this,
        &TransferPage::on_pushBtn_allpauseupload_clicked);
    connect(ui->pushButton_allpausedownload, &QPushButton::clicked, this,
        &TransferPage::on_pushButton_allpausedownload_clicked);

    // The badge over the transfer button.
    transferBadge = new QLabel(ui->tranferbtn);
    transferBadge->setObjectName(QStringLiteral("transferBadge"));
    transferBadge->setAlignment(Qt::AlignCenter);
    QFont badgeFont(QStringLiteral("Microsoft Yahei"));
    badgeFont.setPixelSize(12);
    transferBadge->setFont(badgeFont);
    // A radius of 10 px on a fixed height of 20 px rounds the badge into a circle for one digit
    // and a pill for wider text.
    transferBadge->setStyleSheet(
        QStringLiteral("border-radius: %1px;border:1px ; border-color:rgb(249,74,82); color:red; "
                       "background-color:rgb(255,255,255);")
            .arg(10));
    transferBadge->setFixedHeight(20);
    transferBadge->setMinimumWidth(20);
    // Clicks pass through the badge to the transfer button below it.
    transferBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // At the button's top-right corner, wherever the layout puts the button.
    if (!ui->tranferbtn->layout()) {
        auto *corner = new QHBoxLayout(ui->tranferbtn);
        corner->setContentsMargins(0, 2, 0, 0);
        corner->addWidget(transferBadge, 0, Qt::AlignTop | Qt::AlignRight);
    }
    transferBadge->hide();

    // However the program ends, unfinished transfers are kept for the next
    // start (the exit command stores them first; storing twice writes nothing).
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
        &TransferPage::storeTransferRows);
}

void TransferPage::initLoadFileThreadPool()
{
    // The views and rows are built on the first call only; later calls just replace the pool.
    if (!transferRows)
        initTransferViews();
    if (loadFilePool) {
        // The old pool is stopped and deleted before a new one is made. Its signal connections end
        // with it, so no report reaches the rows twice.
        loadFilePool->closepool();
        delete loadFilePool;
        loadFilePool = nullptr;
    }
    loadFilePool = new loadfilethreadpool(this);
    // The tuning settings are applied before createfilethread() starts the workers.
    Settings::applyTransferTuning();
    loadFilePool->createfilethread();
    // The rows are given the new pool, so their commands reach the workers that now exist.
    transferRows->setScheduler(loadFilePool);
    connect(this, &TransferPage::loadingFilePauseAction, loadFilePool,
        &loadfilethreadpool::onfileitemopt);
    connect(loadFilePool, &loadfilethreadpool::updatepoolfileprocess, this,
        &TransferPage::on_updateloadfile);
    connect(loadFilePool, &loadfilethreadpool::updatepoolfilestatus, this,
        &TransferPage::on_updatepoolfilestatus);
    connect(
        loadFilePool, &loadfilethreadpool::delonepooltask, this, &TransferPage::ondelonepooltask);
    connect(loadFilePool, &loadfilethreadpool::startLoadTask, this, &TransferPage::onstartLoadTask);
}

void TransferPage::storeTransferRows()
{
    if (!transferRows)
        return;
    // Stop the workers first: nothing may change a row while it is written.
    if (loadFilePool)
        loadFilePool->closepool();
    // The int argument is ignored by setloadfilefrommodeltodb().
    setloadfilefrommodeltodb(0);
}

void TransferPage::reloadTransferRows()
{
    // The pool is built first, so rows read back from the database already have a scheduler.
    initLoadFileThreadPool();
    getloadfilefromdbtomodel();
}

void TransferPage::setClientLocked(bool locked)
{
    clientLocked = locked;
    // Locking hides a popup that is showing right away, instead of waiting for its timer.
    if (locked && messageAlert && messageAlert->isVisible())
        onShowMessageTimerTimeout();
}

bool TransferPage::isBusy() const
{
    // False when no pool has been built yet.
    return loadFilePool && loadFilePool->isBusy();
}

void TransferPage::setTab(int tab)
{
    // Only stores the tab; the lists change at the next loadtransferViewNavigateBar() or filter
    // update.
    transferTab = tab;
}

void TransferPage::hideBadge()
{
    if (transferBadge)
        transferBadge->hide();
}

void TransferPage::ChangeThreadCount()
{
    // The new thread count goes to the running pool, then the tuning is applied again.
    Settings::applyThreadCount(loadFilePool);
    Settings::applyTransferTuning();
}

// --- uploads -----------------------------------------------------------------

void TransferPage::uploadLocalFiles(const QStringList &paths, const QString &folderUuid)
{
    // Does nothing before the views exist or when no path was given.
    if (!transferRows || paths.isEmpty())
        return;
    vizozazsession *session = vizozazsession::getInstance();
    const UploadCommand::Result result = UploadCommand::run(transferRows, session, paths,
        {folderUuid, QStringLiteral("当前文件夹")}, session->uploadSizeLimit());
    // Tells listeners that a folder was made in the target folder, so its listing can be
    // refreshed.
    if (result.madeHere)
        emit folderMade(folderUuid);
    // Each message from the upload command is shown as its own modal prompt, one after another.
    for (const QString &message : result.messages)
        ask(message, 1, QString(), QStringLiteral("确定"), QString());
}

// --- downloads -----------------------------------------------------------------

QString TransferPage::chooseDownloadDirectory()
{
    UserDbSession *userDb = UserDbSession::getInstance();
    QString useDefault;
    QString defaultPath;
    userDb->GetSettingsTable(QStringLiteral("usedefaultdownloadpath"), useDefault);
    userDb->GetSettingsTable(QStringLiteral("defaultdownloadpath"), defaultPath);
    bool ok = false;
    // The default path is used only when the setting parses to exactly 1 and a path is stored. "1"
    // with "/data" returns "/data"; "yes" fails toInt() and falls through to the chooser.
    if (useDefault.toInt(&ok) == 1 && ok && !defaultPath.isEmpty())
        return defaultPath;
    // A chooser set through setDownloadDirChooser() takes the place of the file dialog.
    if (downloadChooser())
        return downloadChooser()(window());
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    // The dialog opens in the first home location; cancelling returns an empty string, which stops
    // the download.
    return QFileDialog::getExistingDirectory(window(), QStringLiteral("请选择下载存储路径"),
        homes.value(0) + QDir::separator(), QFileDialog::ShowDirsOnly);
}

void TransferPage::downloadFileAction(const QList<Diskfileinformation> &chosen)
{
    if (!transferRows)
        return;
    // The limit is checked before any dialog opens, so an over-limit selection never asks for a
    // folder.
    const QString limit = transferRows->downloadLimitMessage(chosen.size());
    if (!limit.isEmpty()) {
        ask(limit, 1, QString(), QStringLiteral("确定"), QString());
        return;
    }
    const QString dir = chooseDownloadDirectory();
    if (dir.isEmpty())
        return;
    // Folders are expanded through the session. When the listing fails the lambda returns false,
    // and the rows decide what to report.
    const TransferRows::DownloadResult result = transferRows->queueDownloads(chosen, dir,
        [](const Diskfileinformation &folder, QList<Diskfileinformation> &files,
            QList<Diskfileinformation> &dirs) {
            bool ok = false;
            vizozazsession::getInstance()->getAllDirWithFile(folder, files, dirs, &ok);
            return ok;
        });
    // One downloadStarted per entry that was actually queued.
    for (const Diskfileinformation &entry : result.started)
        emit downloadStarted(entry);
    for (const QString &message : result.messages)
        ask(message, 1, QString(), QStringLiteral("确定"), QString());
}

// --- the scheduler's reports ---------------------------------------------------------

void TransferPage::on_updateloadfile(const int &loadtype, const QString &fileUuid,
    const qint64 &loadedsize, const qint64 &filesize, const int &ntime, const int &type,
    const Diskfileinformation &fileInfo)
{
    transferRows->on_updateloadfile(
        loadtype, fileUuid, loadedsize, filesize, ntime, type, fileInfo);
}

void TransferPage::on_updatepoolfilestatus(
    const int &loadtype, const QString &fileuuid, const int &nstatus)
{
    transferRows->on_updatepoolfilestatus(loadtype, fileuuid, nstatus);
}

void TransferPage::ondelonepooltask(const int &loadtype)
{
    transferRows->ondelonepooltask(loadtype);
}

void TransferPage::onstartLoadTask(const int &kind)
{
    transferRows->onstartLoadTask(kind);
}

void TransferPage::onTransferFinished(
    const Diskloadingfileinformation &record, const Diskfileinformation &fileInfo, int direction)
{
    // Sorted again so the finished row takes its place in the list's order.
    loadFileProxyModel->sort(0, Qt::AscendingOrder);
    // Only uploads are reported on, so the folder view can show the new file.
    if (direction == Upload)
        emit uploadFinished(fileInfo);
    // The sound always plays; the popup has its own conditions in showFinishMessage().
    transferFinishAction(record);
}

// --- row commands ------------------------------------------------------------------

void TransferPage::loadingfileview_delitem(const QString &fileUuid, const int &nType)
{
    transferRows->loadingfileview_delitem(fileUuid, nType);
}

void TransferPage::loadedfileview_delitem(const QString &fileUuid)
{
    transferRows->loadedfileview_delitem(fileUuid);
}

void TransferPage::pushBtnallupload_clicked()
{
    transferRows->resumeAll(Upload);
}

void TransferPage::pushBtnalldownload_clicked()
{
    transferRows->resumeAll(Download);
}

void TransferPage::OnstartAllTask()
{
    pushBtnallupload_clicked();
    pushBtnalldownload_clicked();
}

void TransferPage::on_pushBtn_allpauseupload_clicked()
{
    transferRows->pauseAll(Upload);
}

void TransferPage::on_pushButton_allpausedownload_clicked()
{
    transferRows->pauseAll(Download);
}

void TransferPage::OnstopAllTask()
{
    transferRows->pauseEverything();
}

void TransferPage::pushBtnallcancelup_clicked()
{
    // The cancel goes ahead only when the prompt returns 2.
    if (ask(QStringLiteral("确定要取消全部上传任务吗？"), 0, QString(), QStringLiteral("确定"),
            QStringLiteral("取消"))
        != 2)
        return;
    transferRows->cancelAll(Upload);
}

void TransferPage::pushBtnallcanceldown_clicked()
{
    // Without any download there is a notice instead of a confirmation.
    if (!transferRows->hasTransfers(Download)) {
        ask(QStringLiteral("暂时没有下载任务可以取消！"), 1, QString(), QStringLiteral("确定"),
            QString());
        return;
    }
    if (ask(QStringLiteral("确定要取消全部下载任务吗？"), 0, QString(), QStringLiteral("确定"),
            QStringLiteral("取消"))
        != 2)
        return;
    transferRows->cancelAll(Download);
}

void TransferPage::cleanFinishButtonAction()
{
    if (ask(QStringLiteral("确定要清空全部上传和下载记录吗？"), 0, QString(),
            QStringLiteral("确定"), QStringLiteral("取消"))
        != 2)
        return;
    transferRows->clearFinished();
}

void TransferPage::deleteOneDownloadTempFileData(Diskloadingfileinformation record)
{
    TransferRows::deleteOneDownloadTempFileData(record);
}

// --- database ----------------------------------------------------------------------

void TransferPage::getloadfilefromdbtomodel()
{
    transferRows->getloadfilefromdbtomodel();
}

void TransferPage::setloadfilefrommodeltodb(int)
{
    transferRows->setloadfilefrommodeltodb();
}

void TransferPage::OnSaveDBOperate()
{
    // The argument is ignored; see setloadfilefrommodeltodb().
    setloadfilefrommodeltodb(0);
}

// --- pages, texts and navigation -----------------------------------------------------

void TransferPage::loadtransferViewNavigateBar()
{
    // Nothing to show before the rows exist.
    if (!transferRows)
        return;
    // The navigation bar is cleared and refilled here, so every itemClicked connection is dropped
    // first. Only ShowTransferList reacts to these entries.
    disconnect(ui->DiskNavigateBar, &QListWidget::itemClicked, nullptr, nullptr);
    ui->DiskNavigateBar->clear();
    const QList<DiskNavbarItem> entries {transferNavEntry(QStringLiteral("正在下载"),
                                             QStringLiteral(":/image/disk/yunxiazai000.png"),
                                             QStringLiteral(":/image/disk/yunxiazai001.png"),
                                             NavDownloading, transferRows->downloadingCount()),
        transferNavEntry(QStringLiteral("正在上传"),
            QStringLiteral(":/image/disk/yunshangchuan000.png"),
            QStringLiteral(":/image/disk/yunshangchuan001.png"), NavUploading,
            transferRows->uploadingCount()),
        transferNavEntry(QStringLiteral("传输完成"), QStringLiteral(":/image/disk/wancheng000.png"),
            QStringLiteral(":/image/disk/wancheng001.png"), NavFinished,
            transferRows->finishedCount())};
    // Rows are added in tab order, so row 0 is downloading, row 1 uploading and row 2 finished.
    for (const DiskNavbarItem &entry : entries) {
        auto *item = new QListWidgetItem(entry.text, ui->DiskNavigateBar);
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
        item->setData(Qt::AccessibleTextRole, entry.text);
    }
    connect(ui->DiskNavigateBar, &QListWidget::itemClicked, this, &TransferPage::ShowTransferList,
        Qt::UniqueConnection);
    // The row index equals transferTab because of the order above, so the remembered tab is
    // selected and shown.
    ui->DiskNavigateBar->setCurrentRow(transferTab);
    ShowTransferList(ui->DiskNavigateBar->item(transferTab));
}

void TransferPage::ShowTransferList(QListWidgetItem *item)
{
    if (!item)
        return;
    // Maps the entry id back to the tab index, for example NavUploading (2) to tab 1. Items
    // without a transfer id change nothing.
    switch (item->data(Qt::UserRole).value<DiskNavbarItem>().id) {
    case NavDownloading:
        transferTab = 0;
        break;
    case NavUploading:
        transferTab = 1;
        break;
    case NavFinished:
        transferTab = 2;
        break;
    default:
        return;
    }
    ui->transferStackedWidget->setCurrentIndex(transferTab);
    // The filter must follow the tab, or the visible list would show another kind of row.
    loadFileProxyModel->setFilterFixedString(filterOfTab(transferTab));
}

void TransferPage::updateloadfileshowcount(const int &)
{
    if (!transferRows)
        return;
    const int uploading = transferRows->uploadingCount();
    const int downloading = transferRows->downloadingCount();
    const int finished = transferRows->finishedCount();
    ui->finishedCountLabel->setText(QStringLiteral("共传输完成%1个文件").arg(finished));
    ui->uploadCountLabel->setText(QStringLiteral("正在上传%1个文件").arg(uploading));
    ui->downloadCountLabel->setText(QStringLiteral("正在下载%1个文件").arg(downloading));

    struct Page
    {
        int count;
        QListView *list;
        QList<QWidget *> buttons;
        QToolButton *empty;
        const char *image;
        const char *text;
    };
    // Each page pairs its count with its list, buttons and empty-state button. The empty texts and
    // icons are set again on every update.
    const Page pages[] {
        {finished, ui->finishedListView, {ui->cleanFinishButton}, ui->finishedEmptyButton,
            ":/image/disk/finishnodata.png", "暂无传输完成文件"},
        {uploading, ui->uploadingListView,
            {ui->pushBtnallupload, ui->pushBtn_allpauseupload, ui->pushBtnallcancelup},
            ui->uploadEmptyButton, ":/image/disk/uploadnodata.png", "暂无上传文件"},
        {downloading, ui->downloadingListView,
            {ui->pushBtnalldownload, ui->pushButton_allpausedownload, ui->pushBtnallcanceldown},
            ui->downloadEmptyButton, ":/image/disk/downloadnodata.png", "暂无下载文件"},
    };
    for (const Page &page : pages) {
        const bool empty = page.count == 0;
        // An empty page hides its list and buttons and shows only its empty-state button.
        page.list->setVisible(!empty);
        for (QWidget *button : page.buttons)
            button->setVisible(!empty);
        page.empty->setIcon(QIcon(QString::fromLatin1(page.image)));
        page.empty->setText(QString::fromUtf8(page.text));
        page.empty->setAccessibleName(QString::fromUtf8(page.text));
        page.empty->setVisible(empty);
    }
    // The all-pause and all-start pair shows whichever applies.
    if (uploading > 0 || downloading > 0)
        onCheckLoadFileListChangeAction();

    // The badge sums uploads and downloads in progress. An empty badge text hides it.
    const QString badge = TransferRows::badgeText(uploading + downloading);
    transferBadge->setText(badge);
    transferBadge->setAccessibleName(badge);
    transferBadge->adjustSize();
    transferBadge->setVisible(!badge.isEmpty());
    // Raised so it stays above the button's contents.
    transferBadge->raise();

    // The counts in the transfer navigation, when it is shown.
    const int counts[] {downloading, uploading, finished};
    for (int row = 0; row < ui->DiskNavigateBar->count(); ++row) {
        QListWidgetItem *item = ui->DiskNavigateBar->item(row);
        DiskNavbarItem entry = item->data(Qt::UserRole).value<DiskNavbarItem>();
        // Stops at the first row that is not a transfer entry, so the counts are written only
        // while the transfer navigation is shown.
        if (entry.id < NavDownloading || entry.id > NavFinished)
            break;
        entry.count = counts[entry.id - 1];
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
    }
    // Applied again, since the counts changed the rows the filter has to sort through.
    loadFileProxyModel->setFilterFixedString(filterOfTab(transferTab));
}

void TransferPage::onCheckLoadFileListChangeAction()
{
    if (!transferRows)
        return;
    const bool uploading = transferRows->isRunning(Upload);
    const bool downloading = transferRows->isRunning(Download);
    // Only a page with rows switches its pair. An empty page keeps both buttons hidden, as
    // updateloadfileshowcount() left them.
    if (transferRows->uploadingCount() > 0) {
        // While transfers run, pause-all is shown; otherwise start-all is.
        ui->pushBtn_allpauseupload->setVisible(uploading);
        ui->pushBtnallupload->setVisible(!uploading);
    }
    if (transferRows->downloadingCount() > 0) {
        ui->pushButton_allpausedownload->setVisible(downloading);
        ui->pushBtnalldownload->setVisible(!downloading);
    }
}

// --- finish notifications ----------------------------------------------------------

void TransferPage::finishPromptToneAction()
{
    finishSound->finishPromptToneAction();
}

void TransferPage::showFinishMessage(Diskloadingfileinformation record)
{
    // shouldAnnounce() decides from the row's type, the lock state and whether a popup is already
    // showing.
    if (!MessageAlert::shouldAnnounce(record.loadtype, clientLocked, messageAlert->isVisible()))
        return;
    messageAlert->showMessage(record);
    // The popup hides after 5000 ms; starting the timer again restarts the count.
    messageTimer->start(5000);
}

void TransferPage::transferFinishAction(Diskloadingfileinformation record)
{
    finishPromptToneAction();
    showFinishMessage(record);
}

void TransferPage::onShowMessageTimerTimeout()
{
    // Stops the timer too, since this also runs directly when the client is locked.
    messageTimer->stop();
    messageAlert->hide();
}

void TransferPage::onLookAction()
{
    // Clicks the transfer button only when another page is shown, so the page switch goes through
    // the button's usual path.
    if (ui->stackedWidget->currentWidget() != this)
        ui->tranferbtn->click();
    // Tab 2 is the finished list; rebuilding the navigation selects and shows it.
    transferTab = 2;
    loadtransferViewNavigateBar();
}
