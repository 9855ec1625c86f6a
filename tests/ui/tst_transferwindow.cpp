// The transfer half of the main window against the in-process drive server,
// through the real scheduler and workers: upload a file and download it
// back byte for byte through the window's commands, drops on the file list,
// the page texts and badge, the popup, and pause - exit - restart.
#include "mainwindowfixture.h"

#include "api/folderlisting.h"
#include "api/vizozazsession.h"
#include "dialogs/custommenu.h"
#include "dialogs/messagealert.h"
#include "services/sound.h"
#include "store/userdbsession.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"
#include "transfers/transferrows.h"

#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QtTest>

using namespace TransferCodes;

namespace {

// Always reports itself idle, so every finish that is allowed to sound is recorded. The list is
// static because the window owns the player instance, and init() clears it before each test.
class QuietPlayer : public SoundPlayer
{
public:
    bool isFinished() const override { return true; }
    void play(const QString &file) override { played.append(file); }
    static inline QStringList played;
};

// Creates the parent folders, writes the bytes and returns the absolute path, which the tests hand
// straight to uploads and drops. It returns an empty string if the file cannot be opened.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

class TestTransferWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void uploadAndDownloadBackThroughTheWindow();
    void droppedFilesAndFoldersAreUploadedOnce();
    void uploadMenuOffersFilesAndFolder();
    void folderOverTheRoomIsRefusedBeforeAnythingIsMade();
    void pageTextsAndBadge();
    void noPopupWhileLocked();
    void pauseExitRestart();
    void cancelAllDownloadsAsksFirst();
    void rowKeys();
    void reloadAfterAccountChange();

private:
    // These helpers look the child up again on each call, because the window is replaced in every
    // init() and again inside pauseExitRestart. A lookup made once would point into a closed
    // window.
    TransferRows *rows() const { return m_window->findChild<TransferRows *>(); }
    loadfilethreadpool *pool() const { return m_window->findChild<loadfilethreadpool *>(); }
    MessageAlert *alert() const { return m_window->findChild<MessageAlert *>(); }
    template<class T = QWidget>
    T *child(const char *name) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(name));
    }
    // Runs the scheduler's hand-out until `done` or the limit.
    bool tickUntil(const std::function<bool()> &done, int limitMs = 20000);
    void openWindow();
    // Opens the upload button's menu and chooses the entry `text`.
    bool chooseUpload(const QString &text, QStringList *entries = nullptr);
    bool drop(const QStringList &paths);
    QStringList serverRootNames();

    std::unique_ptr<MainWindowFixture> m_fx;
    vizOzazForm *m_window = nullptr;
    std::unique_ptr<QTemporaryDir> m_local;
    // What the injected choosers return the next time a dialog would open. An empty m_nextFolder
    // plays the part of a cancelled folder dialog.
    QStringList m_nextFiles;
    QString m_nextDir;
    QString m_nextFolder;
};

void TestTransferWindow::initTestCase()
{
    m_fx = std::make_unique<MainWindowFixture>();
    QVERIFY2(m_fx->isReady(), qPrintable(m_fx->errorString()));
    // The file, folder and download-directory choosers return the m_next* members, so no native
    // dialog opens during the tests.
    FilePage::setUploadFileChooser([this](QWidget *) { return m_nextFiles; });
    TransferPage::setDownloadDirChooser([this](QWidget *) { return m_nextDir; });
    FilePage::setUploadFolderChooser([this](QWidget *) { return m_nextFolder; });
}

void TestTransferWindow::cleanupTestCase()
{
    // The choosers are reset before the fixture goes, since the lambdas capture this test object.
    FilePage::setUploadFileChooser({});
    TransferPage::setDownloadDirChooser({});
    FilePage::setUploadFolderChooser({});
    m_fx.reset();
}

// Each new window has its own FinishSound, so a QuietPlayer is put in after every open, including
// the reopen in pauseExitRestart.
void TestTransferWindow::openWindow()
{
    m_window = m_fx->openWindow();
    QVERIFY(m_window);
    auto *sound = m_window->findChild<FinishSound *>();
    QVERIFY(sound);
    sound->setPlayer(std::make_unique<QuietPlayer>());
}

// Each test gets a fresh local directory, an empty question log, answer 0, an empty played list
// and no stored transfer rows before its window opens.
void TestTransferWindow::init()
{
    m_local = std::make_unique<QTemporaryDir>();
    m_fx->questions.clear();
    m_fx->answer = 0;
    QuietPlayer::played.clear();
    UserDbSession::getInstance()->ClearAllLoadFileData();
    openWindow();
}

void TestTransferWindow::cleanup()
{
    // The rows are stored before closing, as an exit does. They are then cleared from the database
    // so that the next test starts without them.
    if (m_window)
        m_window->transferPage()->storeTransferRows();
    m_fx->closeWindow();
    m_window = nullptr;
    UserDbSession::getInstance()->ClearAllLoadFileData();
}

// Calls the scheduler's ontimerout directly instead of waiting for its own timer. The 20 ms qWait
// after each call lets network replies and queued signals be processed. With the default limit,
// the loop stops after about 20 seconds and returns false if done() never became true.
bool TestTransferWindow::tickUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        pool()->ontimerout();
        QTest::qWait(20);
    }
    return true;
}

void TestTransferWindow::uploadAndDownloadBackThroughTheWindow()
{
    // A little over 3 MiB. After the finish, the space label must move from "0.00B/" to "3.00MB/",
    // and the server must have received four /uploadEexcerpt calls and one /mergeEexcerpts.
    const QByteArray bytes = DevServerFixture::patternBytes(3 * 1048576 + 123, 7);
    m_nextFiles = QStringList {writeFile(m_local->filePath(QStringLiteral("report.pdf")), bytes)};
    const QString spaceBefore = child<QLabel>("spaceLabel")->text();
    QVERIFY(chooseUpload(QStringLiteral("上传文件")));
    QCOMPARE(rows()->uploadingCount(), 1);
    QVERIFY(tickUntil([this] { return rows()->finishedCount() == 1; }));
    // The space display follows the finished upload.
    QVERIFY(spaceBefore.startsWith(QStringLiteral("0.00B/")));
    QVERIFY2(child<QLabel>("spaceLabel")->text().startsWith(QStringLiteral("3.00MB/")),
        qPrintable(child<QLabel>("spaceLabel")->text()));
    // The whole upload, including the duplicate checks, ran without asking the user anything.
    QVERIFY(m_fx->questions.isEmpty());
    QCOMPARE(m_fx->server().requests(QStringLiteral("/uploadEexcerpt")).size(), 4);
    QCOMPARE(m_fx->server().requests(QStringLiteral("/mergeEexcerpts")).size(), 1);
    QVERIFY(alert()->isVisible());
    QCOMPARE(alert()->findChild<QLabel *>(QStringLiteral("titleLabel"))->text(),
        QStringLiteral("网盘-上传完成"));
    // The finished upload appears in the folder shown.
    QListWidget *list = child<QListWidget>("fileview");
    QList<QListWidgetItem *> found
        = list->findItems(QStringLiteral("report.pdf"), Qt::MatchExactly);
    QCOMPARE(found.size(), 1);

    // Download it back into a folder that already holds a report.pdf.
    const QString dl = m_local->filePath(QStringLiteral("dl"));
    QDir().mkpath(dl);
    // An existing report.pdf with other content forces the download to pick a new name. The check
    // below expects report(1).pdf, with the original file left as it was.
    writeFile(dl + QStringLiteral("/report.pdf"), "keep me");
    m_nextDir = dl;
    Diskfileinformation entry = found.first()->data(Qt::UserRole).value<Diskfileinformation>();
    // The entry is marked checked in the item's own data, not selected in the view, before the
    // download button is clicked.
    entry.checked = true;
    found.first()->setData(Qt::UserRole, QVariant::fromValue(entry));
    child<QPushButton>("downloadbtn")->click();
    QCOMPARE(rows()->downloadingCount(), 1);
    // Two finished rows means the earlier upload plus this download.
    QVERIFY(tickUntil([this] { return rows()->finishedCount() == 2; }));
    QFile back(dl + QStringLiteral("/report(1).pdf"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), bytes);
    QFile kept(dl + QStringLiteral("/report.pdf"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));

    // Both on the finished page, newest first is the proxy's business; the
    // counters and texts follow.
    QCOMPARE(child<QLabel>("finishedCountLabel")->text(), QStringLiteral("共传输完成2个文件"));
    // With nothing left uploading or downloading, the badge is hidden.
    QCOMPARE(child<QLabel>("transferBadge")->isVisibleTo(m_window), false);
}

// Returns true only if the menu appeared, the entry with the given text was found and clicked, and
// the menu closed afterwards. All entry texts are collected into entries when it is given,
// including the entries after the chosen one.
bool TestTransferWindow::chooseUpload(const QString &text, QStringList *entries)
{
    child<QPushButton>("uploadbtn")->click();
    auto *menu = m_window->findChild<custommenu *>(QStringLiteral("uploadMenu"));
    if (!menu || !QTest::qWaitForWindowExposed(menu))
        return false;
    auto *list = menu->findChild<QListWidget *>(QStringLiteral("listWidget"));
    QListWidgetItem *chosen = nullptr;
    for (int i = 0; i < list->count(); ++i) {
        if (entries)
            entries->append(list->item(i)->text());
        if (list->item(i)->text() == text)
            chosen = list->item(i);
    }
    if (!chosen)
        return false;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(chosen).center());
    // Choosing an entry must close the menu, so a menu that stays open counts as a failure.
    return !menu->isVisible();
}

// Sends the drag-enter and the drop straight to the file list's viewport, and returns whether the
// enter event was accepted. The drop is sent even when the enter was refused.
bool TestTransferWindow::drop(const QStringList &paths)
{
    QWidget *viewport = child<QListWidget>("fileview")->viewport();
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    const bool accepted = enter.isAccepted();
    QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &dropEvent);
    return accepted;
}

// Lists the drive's root through the session and keeps only entries whose specialType is 0. The
// folder checks count names in this list to catch a folder made twice.
QStringList TestTransferWindow::serverRootNames()
{
    QStringList names;
    for (const Diskfileinformation &dir :
        FolderListings::listDirs(vizozazsession::getInstance(), QString()).dirs) {
        if (dir.specialType == 0)
            names << dir.fileName;
    }
    return names;
}

// Counts by step: a and b give 2 rows, dropping a again keeps 2, and c plus the album folder's two
// files give 5. The empty folder adds no row.
void TestTransferWindow::droppedFilesAndFoldersAreUploadedOnce()
{
    const QString a = writeFile(m_local->filePath(QStringLiteral("a.txt")), "aaa");
    const QString b = writeFile(m_local->filePath(QStringLiteral("b.txt")), "bbb");
    QVERIFY(drop({a, b}));
    QTRY_COMPARE(rows()->uploadingCount(), 2);
    // The same files again: the same duplicate check as the upload button.
    QVERIFY(drop({a}));
    // A short wait lets any queued work from the repeated drop run before the count is checked.
    QTest::qWait(50);
    QCOMPARE(rows()->uploadingCount(), 2);
    QVERIFY(m_fx->questions.isEmpty());

    // A folder beside a file: the folder's tree, empty folders included,
    // is made on the drive and its files are queued into their folders.
    const QString c = writeFile(m_local->filePath(QStringLiteral("c.txt")), "ccc");
    QDir().mkpath(m_local->filePath(QStringLiteral("相册/空")));
    writeFile(m_local->filePath(QStringLiteral("相册/2024/春.jpg")), "spring");
    writeFile(m_local->filePath(QStringLiteral("相册/封面.png")), "cover");
    QVERIFY(drop({c, m_local->filePath(QStringLiteral("相册"))}));
    // 2 earlier rows + c.txt + 春.jpg + 封面.png = 5.
    QTRY_COMPARE(rows()->uploadingCount(), 5);
    QVERIFY2(m_fx->questions.isEmpty(), qPrintable(m_fx->questions.join('|')));
    QCOMPARE(serverRootNames().count(QStringLiteral("相册")), 1);
    // The new folder shows in the list at once.
    QTRY_COMPARE(
        child<QListWidget>("fileview")->findItems(QStringLiteral("相册"), Qt::MatchExactly).size(),
        1);

    // The same folder again: no second folder, no second row.
    QVERIFY(drop({m_local->filePath(QStringLiteral("相册"))}));
    QTest::qWait(50);
    QCOMPARE(rows()->uploadingCount(), 5);
    QCOMPARE(serverRootNames().count(QStringLiteral("相册")), 1);

    // Remote URLs are not taken.
    QWidget *viewport = child<QListWidget>("fileview")->viewport();
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/x.txt"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, {});
    QCoreApplication::sendEvent(viewport, &enter);
    QVERIFY(!enter.isAccepted());
}

void TestTransferWindow::uploadMenuOffersFilesAndFolder()
{
    QStringList entries;
    m_nextFiles = QStringList {writeFile(m_local->filePath(QStringLiteral("f.txt")), "f")};
    QVERIFY(chooseUpload(QStringLiteral("上传文件"), &entries));
    QCOMPARE(entries, QStringList({QStringLiteral("上传文件"), QStringLiteral("上传文件夹")}));
    QCOMPARE(rows()->uploadingCount(), 1);

    writeFile(m_local->filePath(QStringLiteral("docs/x/y.txt")), "y");
    writeFile(m_local->filePath(QStringLiteral("docs/z.txt")), "z");
    m_nextFolder = m_local->filePath(QStringLiteral("docs"));
    QVERIFY(chooseUpload(QStringLiteral("上传文件夹")));
    QCOMPARE(rows()->uploadingCount(), 3);
    QCOMPARE(serverRootNames().count(QStringLiteral("docs")), 1);

    // A cancelled folder dialog does nothing.
    m_nextFolder.clear();
    QVERIFY(chooseUpload(QStringLiteral("上传文件夹")));
    QCOMPARE(rows()->uploadingCount(), 3);
    QVERIFY(m_fx->questions.isEmpty());
}

// The first 497 rows are queued directly through the file page. The refusal for the folder drop is
// then checked.
void TestTransferWindow::folderOverTheRoomIsRefusedBeforeAnythingIsMade()
{
    QStringList earlier;
    for (int i = 0; i < 497; ++i)
        earlier << writeFile(m_local->filePath(QStringLiteral("e%1.txt").arg(i)), "e");
    m_window->filePage()->uploadLocalFiles(earlier);
    QCOMPARE(rows()->uploadingCount(), 497);

    for (int i = 0; i < 3; ++i)
        writeFile(m_local->filePath(QStringLiteral("big/%1.txt").arg(i)), "b");
    // The request log is cleared so that the /saveRcAccountDir check below sees only what the drop
    // caused.
    m_fx->server().clearRequests();
    QVERIFY(drop({m_local->filePath(QStringLiteral("big"))}));
    QTRY_COMPARE(m_fx->questions.size(), 1);
    QCOMPARE(m_fx->questions.first(),
        QStringLiteral("上传文件数量超出500限制！所选共3个文件，传输列表还能添加2个，请重新选择"));
    QCOMPARE(rows()->uploadingCount(), 497);
    // No folder request and no "big" on the drive: the refusal comes before anything is created
    // remotely, and the row count is still 497.
    QVERIFY(m_fx->server().requests(QStringLiteral("/saveRcAccountDir")).isEmpty());
    QVERIFY(!serverRootNames().contains(QStringLiteral("big")));
}

// With three uploads waiting and no downloads, the upload page's empty button is hidden and the
// download page's empty button is shown. "全部暂停" is visible until it is clicked, and then it swaps
// with "pushBtnallupload".
void TestTransferWindow::pageTextsAndBadge()
{
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << writeFile(m_local->filePath(QStringLiteral("f%1.txt").arg(i)), "x");
    m_window->filePage()->uploadLocalFiles(paths);
    QCOMPARE(child<QLabel>("uploadCountLabel")->text(), QStringLiteral("正在上传3个文件"));
    QLabel *badge = child<QLabel>("transferBadge");
    QCOMPARE(badge->text(), QStringLiteral("3"));
    QVERIFY(badge->isVisibleTo(m_window));
    QVERIFY(child<QToolButton>("uploadEmptyButton")->isHidden());
    QVERIFY(!child<QToolButton>("downloadEmptyButton")->isHidden());
    QCOMPARE(child<QToolButton>("downloadEmptyButton")->text(), QStringLiteral("暂无下载文件"));
    // Waiting rows: "全部暂停" is the button shown.
    QVERIFY(!child<QPushButton>("pushBtn_allpauseupload")->isHidden());
    QVERIFY(child<QPushButton>("pushBtnallupload")->isHidden());
    child<QPushButton>("pushBtn_allpauseupload")->click();
    QVERIFY(child<QPushButton>("pushBtn_allpauseupload")->isHidden());
    QVERIFY(!child<QPushButton>("pushBtnallupload")->isHidden());

    // The transfer page's navigation and its filter.
    child<QPushButton>("tranferbtn")->click();
    QListWidget *nav = child<QListWidget>("DiskNavigateBar");
    QCOMPARE(nav->count(), 3);
    QCOMPARE(nav->item(1)->text(), QStringLiteral("正在上传"));
    // The upload entry carries its count in the DiskNavbarItem stored as its item data, not only
    // in its text.
    QCOMPARE(nav->item(1)->data(Qt::UserRole).value<DiskNavbarItem>().count, 3);
    // itemClicked is emitted directly to switch pages the way a click on the entry would.
    emit nav->itemClicked(nav->item(1));
    QListView *uploads = child<QListView>("uploadingListView");
    QCOMPARE(uploads->model()->rowCount(), 3);
    emit nav->itemClicked(nav->item(0));
    QCOMPARE(child<QListView>("downloadingListView")->model()->rowCount(), 0);
}

void TestTransferWindow::noPopupWhileLocked()
{
    // While the client is locked a finish still sounds, but no popup appears. issound is set to
    // "1" with no soundname, so the one sound played is FinishSound::defaultSound.
    m_window->transferPage()->setClientLocked(true);
    UserDbSession::getInstance()->InsertSettingsTable(
        QStringLiteral("issound"), QStringLiteral("1"));
    m_window->filePage()->uploadLocalFiles(
        {writeFile(m_local->filePath(QStringLiteral("l.txt")), "lock")});
    QVERIFY(tickUntil([this] { return rows()->finishedCount() == 1; }));
    QVERIFY(!alert()->isVisible());
    QCOMPARE(QuietPlayer::played, QStringList {FinishSound::defaultSound});
    UserDbSession::getInstance()->InsertSettingsTable(
        QStringLiteral("issound"), QStringLiteral("0"));

    // The popup's "查看" leads to the finished page.
    m_window->transferPage()->setClientLocked(false);
    Diskloadingfileinformation r;
    r.loadtype = DownloadFinished;
    r.filename = QStringLiteral("x.bin");
    // A record built by hand is passed straight to showFinishMessage, outside any transfer.
    m_window->transferPage()->showFinishMessage(r);
    QVERIFY(alert()->isVisible());
    alert()->findChild<QPushButton *>(QStringLiteral("lookpushButton"))->click();
    QVERIFY(!alert()->isVisible());
    // "查看" switches the transfer stack to index 2 and moves the navigation bar to row 2.
    QCOMPARE(child<QStackedWidget>("transferStackedWidget")->currentIndex(), 2);
    QCOMPARE(child<QListWidget>("DiskNavigateBar")->currentRow(), 2);
}

void TestTransferWindow::pauseExitRestart()
{
    // Big enough that it is still running when paused.
    const QByteArray bytes = DevServerFixture::patternBytes(8 * 1048576, 3);
    m_window->filePage()->uploadLocalFiles(
        {writeFile(m_local->filePath(QStringLiteral("big.bin")), bytes)});
    const QString key = rows()->loadingIndexMap().firstKey();
    // A delay fault on block uploads keeps the 8 MiB upload running long enough for the pause to
    // land partway through.
    m_fx->server().addFault(
        QStringLiteral("/uploadEexcerpt"), DevServerFixture::Fault::Delay, 3, 0, 300);
    QVERIFY(tickUntil([&] {
        Diskloadingfileinformation r;
        return rows()->record(key, &r) && r.loadtype == UploadRunning && r.progress > 0;
    }));
    // Called with the row's current running state, this pauses the row. Called later with
    // UploadPaused, it resumes the row.
    m_window->transferPage()->loadingfileview_delitem(key, UploadRunning);
    Diskloadingfileinformation paused;
    QVERIFY(rows()->record(key, &paused));
    QCOMPARE(int(paused.loadtype), int(UploadPaused));
    const int progress = paused.progress;
    QVERIFY(progress > 0 && progress < 100);
    m_fx->server().clearFaults();

    // Exit and start again.
    m_window->transferPage()->storeTransferRows();
    m_fx->closeWindow();
    openWindow();
    Diskloadingfileinformation restored;
    QVERIFY(rows()->record(key, &restored));
    QCOMPARE(int(restored.loadtype), int(UploadPaused));
    QCOMPARE(int(restored.progress), progress);
    QCOMPARE(rows()->uploadingCount(), 1);
    // Nothing starts by itself.
    m_fx->server().clearRequests();
    // Three scheduler rounds with an empty request log and no block requests afterwards show that
    // a restored paused row is not handed out.
    for (int i = 0; i < 3; ++i)
        pool()->ontimerout();
    QTest::qWait(100);
    QCOMPARE(m_fx->server().requests(QStringLiteral("/uploadEexcerpt")).size(), 0);

    // Resumed by the user, it finishes after the blocks the server holds.
    m_window->transferPage()->loadingfileview_delitem(key, UploadPaused);
    QVERIFY(tickUntil([this] { return rows()->finishedCount() == 1; }));
    // The request log was cleared before the resume, so this counts only the blocks sent after it.
    QVERIFY(m_fx->server().requests(QStringLiteral("/uploadEexcerpt")).size() < 8);
}

void TestTransferWindow::cancelAllDownloadsAsksFirst()
{
    // With no downloads queued, the fixture records only the notice and no confirmation is asked.
    child<QPushButton>("pushBtnallcanceldown")->click();
    QCOMPARE(m_fx->questions, QStringList {QStringLiteral("暂时没有下载任务可以取消！")});

    const QString uuid = m_fx->server().putFile(QString(), QStringLiteral("c.bin"), "content");
    Diskfileinformation entry;
    entry.uuid = uuid;
    entry.fileName = QStringLiteral("c.bin");
    entry.fileSize = QStringLiteral("7");
    // Queues one download straight through TransferRows into the temporary directory, for a file
    // put on the server.
    rows()->queueDownloads({entry}, m_local->path(), {});
    m_fx->questions.clear();
    // The fixture returns this answer to the next question. With 3 the download survives, and with
    // 2 it is cancelled.
    m_fx->answer = 3; // "取消"
    child<QPushButton>("pushBtnallcanceldown")->click();
    QCOMPARE(m_fx->questions, QStringList {QStringLiteral("确定要取消全部下载任务吗？")});
    QCOMPARE(rows()->downloadingCount(), 1);
    m_fx->answer = 2;
    child<QPushButton>("pushBtnallcanceldown")->click();
    QCOMPARE(rows()->downloadingCount(), 0);
}

void TestTransferWindow::rowKeys()
{
    m_window->filePage()->uploadLocalFiles(
        {writeFile(m_local->filePath(QStringLiteral("k1.txt")), "1"),
            writeFile(m_local->filePath(QStringLiteral("k2.txt")), "2")});
    child<QPushButton>("tranferbtn")->click();
    QListWidget *nav = child<QListWidget>("DiskNavigateBar");
    emit nav->itemClicked(nav->item(1));
    QListView *view = child<QListView>("uploadingListView");
    view->setCurrentIndex(view->model()->index(0, 0));
    // The key is read from the record of the row that is current in the view, the row that the
    // Space and Delete key presses act on.
    const QString key = view->currentIndex()
                            .data(TransferRoles::Record)
                            .value<Diskloadingfileinformation>()
                            .fileuuid;

    // Space pauses the waiting row, a second Space returns it to waiting, and Delete removes it,
    // which leaves one of the two rows.
    QTest::keyClick(view, Qt::Key_Space);
    Diskloadingfileinformation r;
    QVERIFY(rows()->record(key, &r));
    QCOMPARE(int(r.loadtype), int(UploadPaused));
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(rows()->record(key, &r));
    QCOMPARE(int(r.loadtype), int(UploadWaiting));
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(!rows()->record(key, &r));
    QCOMPARE(rows()->uploadingCount(), 1);
}

void TestTransferWindow::reloadAfterAccountChange()
{
    m_window->filePage()->uploadLocalFiles(
        {writeFile(m_local->filePath(QStringLiteral("acc.txt")), "a")});
    const QString key = rows()->loadingIndexMap().firstKey();
    m_window->transferPage()->storeTransferRows();
    // Storing then reloading brings the row back paused, with a single scheduler among the
    // window's children.
    m_window->transferPage()->reloadTransferRows();
    QCOMPARE(m_window->findChildren<loadfilethreadpool *>().size(), 1);
    Diskloadingfileinformation r;
    QVERIFY(rows()->record(key, &r));
    QCOMPARE(int(r.loadtype), int(UploadPaused));
    QCOMPARE(rows()->uploadingCount(), 1);
    // The new scheduler runs it when asked.
    m_window->transferPage()->loadingfileview_delitem(key, UploadPaused);
    QVERIFY(tickUntil([this] { return rows()->finishedCount() == 1; }));
}

QTEST_MAIN(TestTransferWindow)
#include "tst_transferwindow.moc"
