// The transfer rows without a window: queuing uploads and downloads with
// their limits and messages, local names, folder downloads, what the
// scheduler's reports and the row commands do to a row, the counters, the
// database round trip and the coalesced repaints.
#include "app/records.h"
#include "app/utils.h"
#include "delegates/loadfileitemdelegate.h"
#include "store/userdbsession.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"
#include "transfers/transferrows.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace TransferCodes;

namespace {

// A scheduler without workers or timer: tasks are only kept and queued, so
// a test sees what the rows handed to it.
class ProbePool : public loadfilethreadpool
{
public:
    // Exposes the scheduler's own task list and waiting queues, which the base class fills as the
    // rows hand tasks over.
    QList<loadfiletask *> tasks() const { return allTasks; }
    int waitingUploads() const { return int(waitUploadTasks.size()); }
    int waitingDownloads() const { return int(waitDownloadTasks.size()); }
    // Linear search returning the first task whose fileUuid matches, or nullptr, which the tests
    // use to show a task was removed.
    const loadfiletask *task(const QString &key) const
    {
        for (const loadfiletask *t : allTasks) {
            if (t->fileUuid == key)
                return t;
        }
        return nullptr;
    }
};

// Creates the parent folders, writes size bytes of 'x' and returns the absolute path, so row keys
// and local paths compare as absolute; it returns an empty string when the file cannot be opened.
QString writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QByteArray(int(size), 'x'));
    return QFileInfo(path).absoluteFilePath();
}

// fileSize carries the given size while showSize is the same fixed text for every size; fileType
// is the suffix after the last dot, so "a.tar.gz" gives "gz".
Diskfileinformation serverFile(const QString &uuid, const QString &name, int size = 10)
{
    Diskfileinformation e;
    e.uuid = uuid;
    e.fileName = name;
    e.fileSize = QString::number(size);
    e.showSize = QStringLiteral("10B");
    e.fileType = QFileInfo(name).suffix();
    return e;
}

// A folder entry has no size; queueDownloads lists it through the folder lister instead of queuing
// it.
Diskfileinformation serverDir(const QString &uuid, const QString &name)
{
    Diskfileinformation e;
    e.uuid = uuid;
    e.fileName = name;
    e.isDirectory = 1;
    return e;
}

// A server tree for folder downloads: folder uuid -> its children.
struct FakeTree
{
    // files and dirs are keyed by the uuid of the folder that holds them; a folder uuid in failing
    // makes its listing report failure.
    QHash<QString, QList<Diskfileinformation>> files;
    QHash<QString, QList<Diskfileinformation>> dirs;
    QSet<QString> failing;

    // The lambda captures this, so the tree must outlive every call; a temporary FakeTree passed
    // straight to queueDownloads lasts until that call returns. A folder with no entry lists as
    // empty and succeeds.
    TransferRows::FolderLister lister() const
    {
        return [this](const Diskfileinformation &dir, QList<Diskfileinformation> &f,
                   QList<Diskfileinformation> &d) {
            if (failing.contains(dir.uuid))
                return false;
            f = files.value(dir.uuid);
            d = dirs.value(dir.uuid);
            return true;
        };
    }
};

// Scans every model row, finished ones included, for the first row with the key and returns its
// ListKind as text; "none" means no row carries the key, while a removed row can still be found
// with kind 0.
QString listKindOf(const TransferRows &rows, const QString &key)
{
    for (int i = 0; i < rows.loadFileModel()->rowCount(); ++i) {
        const QModelIndex index = rows.loadFileModel()->index(i, 0);
        if (TransferRows::recordAt(index).fileuuid == key)
            return QString::number(index.data(TransferRoles::ListKind).toInt());
    }
    return QStringLiteral("none");
}

} // namespace

class TestTransferRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void uploadCountLimit_data();
    void uploadCountLimit();
    void uploadSizeRule_data();
    void uploadSizeRule();
    void sameUploadQueuedOnce();
    void hiddenFormatCharactersAreMarked();
    void downloadCountLimit();
    void downloadLocalNames_data();
    void downloadLocalNames();
    void downloadAlreadyListed();
    void folderDownload();
    void emptyFilesAreMadeNotFetched();
    void folderDownloadWithoutFiles_data();
    void folderDownloadWithoutFiles();

    void progressAndFinish();
    void downloadSavedUnderAnotherName();
    void progressIsCoalesced();
    void statusReportPauses();
    void rowCommands_data();
    void rowCommands();
    void pausingAWaitingRowKeepsItFromStarting();
    void removingARowCountsOnce();
    void cancelAllDownloadsDeletesOnlyTheirBlocks();
    void cancelledUploadsDoNotComeBack();
    void pauseAndResumeAll();

    void conceptfileinfo_data();
    void conceptfileinfo();
    void badge_data();
    void badge();

    void pauseExitRestartRestoresPaused();
    void onlyChangedRowsAreWritten();
    void clearAllRemovesEveryDatabaseRow();
    void rowsAreStoredAsTheyChange();
    void failureShowsItsReason_data();
    void failureShowsItsReason();
    void rowWaitingForARetry();

private:
    QList<Diskloadingfileinformation> storedRows() const;

    // One temporary home for the whole run; the account database opened in initTestCase lives
    // there.
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    std::unique_ptr<QTemporaryDir> m_dir; // local files of one test
    std::unique_ptr<ProbePool> m_pool;
    // The rows get the probe pool as scheduler in init, so every task they create is kept in
    // m_pool.
    std::unique_ptr<TransferRows> m_rows;
    // Checks the model's consistency on every change the rows make.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestTransferRows::initTestCase()
{
    QVERIFY(m_home.isValid());
    QStandardPaths::setTestModeEnabled(true);
    m_oldHome = qgetenv("HOME");
    // HOME is redirected before the account database is opened, so its file lives under the
    // temporary home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    registerRecordMetaTypes();
    // Opens the account database for this run; every test reads and writes the same one.
    QVERIFY(UserDbSession::getInstance()->setDbUserinformation(
        QStringLiteral("alice"), QStringLiteral("c-alice")));
}

void TestTransferRows::cleanupTestCase()
{
    qputenv("HOME", m_oldHome);
}

void TestTransferRows::init()
{
    // Rows stored by the previous test would otherwise show up in storedRows and in restored
    // models.
    UserDbSession::getInstance()->ClearAllLoadFileData();
    m_dir = std::make_unique<QTemporaryDir>();
    m_pool = std::make_unique<ProbePool>();
    m_rows = std::make_unique<TransferRows>();
    m_rows->setScheduler(m_pool.get());
    // Attached last, once the model exists.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_rows->loadFileModel());
}

void TestTransferRows::cleanup()
{
    // Reset in reverse order of creation: the tester watches the rows' model, and the rows were
    // handed a pointer to the pool.
    m_tester.reset();
    m_rows.reset();
    m_pool.reset();
    m_dir.reset();
}

// Reads the database directly, so it shows what a restart would read, not what the model holds.
QList<Diskloadingfileinformation> TestTransferRows::storedRows() const
{
    QList<Diskloadingfileinformation> rows;
    UserDbSession::getInstance()->GetLoadFileData(rows);
    return rows;
}

// --- queuing -----------------------------------------------------------------

void TestTransferRows::uploadCountLimit_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("refused");

    // The limit counts queued and selected uploads together: 20 + 480 = 500 is refused, 20 + 479 =
    // 499 is accepted, and so is 499 alone, while 500 alone is refused.
    QTest::newRow("480 with 20 active") << 20 << 480 << true;
    QTest::newRow("479 with 20 active") << 20 << 479 << false;
    QTest::newRow("499 alone") << 0 << 499 << false;
    QTest::newRow("500 alone") << 0 << 500 << true;
}

void TestTransferRows::uploadCountLimit()
{
    QFETCH(int, active);
    QFETCH(int, selected);
    QFETCH(bool, refused);

    QStringList first;
    for (int i = 0; i < active; ++i)
        first << writeFile(m_dir->filePath(QStringLiteral("a%1.txt").arg(i)), 1);
    // Builds the already-queued rows with a first command of 1-byte files.
    QCOMPARE(m_rows->queueUploads(first, QString(), 0).queued, active);

    QStringList paths;
    for (int i = 0; i < selected; ++i)
        paths << writeFile(m_dir->filePath(QStringLiteral("b%1.txt").arg(i)), 1);
    const TransferRows::UploadResult result = m_rows->queueUploads(paths, QString(), 0);
    QCOMPARE(result.refused, refused);
    // A refused command queues nothing at all, not even the part that would fit.
    if (refused) {
        QCOMPARE(result.message, QStringLiteral("上传文件数量超出500限制！请重新选择"));
        QCOMPARE(result.queued, 0);
        QCOMPARE(m_rows->uploadingCount(), active);
    } else {
        QCOMPARE(result.message, QString());
        QCOMPARE(m_rows->uploadingCount(), active + selected);
        // Each accepted upload also waits in the scheduler's upload queue.
        QCOMPARE(m_pool->waitingUploads(), active + selected);
    }
}

void TestTransferRows::uploadSizeRule_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QStringList>("queuedNames");
    QTest::addColumn<QString>("message");

    // With no limit every file is queued, the empty one too. With a limit of 1048576 the limit
    // itself is allowed: big.bin at 1048577 and the 0-byte empty.txt are rejected and named in the
    // order given, while exact.bin at 1048576 is queued.
    QTest::newRow("no limit") << qint64(
        0) << QStringList {"big.bin", "empty.txt", "exact.bin", "a.tar.gz", "README"}
                              << "";
    QTest::newRow("1 MiB")
        << qint64(1048576) << QStringList {"exact.bin", "a.tar.gz", "README"}
        << "big.bin、empty.txt，\n以上文件不符合上传文件大小，上传文件大小必须大于0且"
           "不大于1.00MB！";
}

void TestTransferRows::uploadSizeRule()
{
    QFETCH(qint64, limit);
    QFETCH(QStringList, queuedNames);
    QFETCH(QString, message);

    const QStringList paths {writeFile(m_dir->filePath(QStringLiteral("big.bin")), 1048577),
        writeFile(m_dir->filePath(QStringLiteral("empty.txt")), 0),
        writeFile(m_dir->filePath(QStringLiteral("exact.bin")), 1048576),
        writeFile(m_dir->filePath(QStringLiteral("a.tar.gz")), 5),
        writeFile(m_dir->filePath(QStringLiteral("README")), 5)};
    const TransferRows::UploadResult result
        = m_rows->queueUploads(paths, QStringLiteral("d-1"), limit);
    QCOMPARE(result.message, message);

    QStringList names;
    // Every queued task goes to folder d-1 as a waiting upload, and its row stores the same local
    // path and target folder.
    for (const loadfiletask *t : m_pool->tasks()) {
        names << t->baseName;
        QCOMPARE(t->dirUuid, QStringLiteral("d-1"));
        QCOMPARE(int(t->loadtype), int(UploadWaiting));
        QCOMPARE(t->fileType, TransferRows::typeOfName(t->baseName));
        Diskloadingfileinformation r;
        QVERIFY(m_rows->record(t->fileUuid, &r));
        QCOMPARE(r.filelocalpath, t->localPath);
        QCOMPARE(r.touuid, QStringLiteral("d-1"));
    }
    // The queued order follows the given order with the rejected files left out.
    QCOMPARE(names, queuedNames);
    QCOMPARE(TransferRows::typeOfName(QStringLiteral("a.tar.gz")), QStringLiteral("gz"));
    QCOMPARE(TransferRows::typeOfName(QStringLiteral("README")), QString());
}

void TestTransferRows::sameUploadQueuedOnce()
{
    const QString path = writeFile(m_dir->filePath(QStringLiteral("same.txt")), 3);
    QCOMPARE(m_rows->queueUploads({path}, QString(), 0).queued, 1);
    // The same path twice: neither copy is queued, since a row for that file exists already.
    QCOMPARE(m_rows->queueUploads({path, path}, QString(), 0).queued, 0);
    const QString key = m_pool->tasks().first()->fileUuid;

    // Paused: still the same transfer.
    m_rows->loadingfileview_delitem(key, UploadWaiting);
    QCOMPARE(m_rows->queueUploads({path}, QString(), 0).queued, 0);

    // Finished: it may go again.
    m_rows->on_updateloadfile(Upload, key, 3, 3, 1, ProgressFinished, Diskfileinformation());
    const TransferRows::UploadResult again = m_rows->queueUploads({path}, QString(), 0);
    QCOMPARE(again.queued, 1);
    QCOMPARE(again.message, QString());
    QCOMPARE(m_rows->uploadingCount(), 1);
}

void TestTransferRows::downloadCountLimit()
{
    // Twenty rows added directly, without queueDownloads' checks, to stand as active downloads.
    for (int i = 0; i < 20; ++i)
        m_rows->addDownLoadingFileItem(
            serverFile(QStringLiteral("f%1").arg(i), QStringLiteral("x")),
            m_dir->filePath(QStringLiteral("x%1").arg(i)));
    // 20 active plus 480 selected reach 500 and give the message; 479 stays below it.
    QCOMPARE(
        m_rows->downloadLimitMessage(480), QStringLiteral("下载文件数量超出500限制！请重新选择"));
    QCOMPARE(m_rows->downloadLimitMessage(479), QString());
}

void TestTransferRows::hiddenFormatCharactersAreMarked()
{
    // "invoice" U+202E "fdp.exe" would read as "invoiceexe.pdf" in the row.
    const QString name = QString::fromUtf8("invoice\u202Efdp.exe");
    const QString path = m_dir->filePath(name);
    writeFile(path, 10);
    QCOMPARE(m_rows->queueUploads({path}, QString(), 0).queued, 1);
    const QModelIndex index = m_rows->loadingIndexMap().first();
    // Only the shown text has the control character replaced, for display and accessibility alike.
    const QString shown = QStringLiteral("invoice") + QChar(QChar::ReplacementCharacter)
        + QStringLiteral("fdp.exe");
    QCOMPARE(index.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), shown);
    Diskloadingfileinformation r;
    QVERIFY(m_rows->record(m_rows->loadingIndexMap().firstKey(), &r));
    QCOMPARE(r.filename, name); // the file keeps its name
}

void TestTransferRows::downloadLocalNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("serverNames");
    QTest::addColumn<QStringList>("localNames");

    // Taken names get the first free "(n)" before the extension, or at the end when there is no
    // dot, and names inside one command take each other's places. Each separator and control
    // character becomes "_", so ".." becomes "__". Numbering goes past 99: with n.txt and n(1) to
    // n(120) present the name is n(121).txt.
    QTest::newRow("free") << QStringList {} << QStringList {"a.txt"} << QStringList {"a.txt"};
    QTest::newRow("a.txt and a(1).txt present")
        << QStringList {"a.txt", "a(1).txt"} << QStringList {"a.txt"} << QStringList {"a(2).txt"};
    QTest::newRow("name without a dot")
        << QStringList {"README"} << QStringList {"README"} << QStringList {"README(1)"};
    QTest::newRow("same name twice in one command")
        << QStringList {} << QStringList {"a.txt", "a.txt"} << QStringList {"a.txt", "a(1).txt"};
    QTest::newRow("separator") << QStringList {} << QStringList {"../../evil.sh"}
                               << QStringList {".._.._evil.sh"};
    QTest::newRow("dot dot") << QStringList {} << QStringList {".."} << QStringList {"__"};
    QTest::newRow("control character")
        << QStringList {} << QStringList {QStringLiteral("a\nb.txt")} << QStringList {"a_b.txt"};

    QStringList many {"n.txt"};
    for (int i = 1; i <= 120; ++i)
        many << QStringLiteral("n(%1).txt").arg(i);
    QTest::newRow("past 99") << many << QStringList {"n.txt"} << QStringList {"n(121).txt"};
}

void TestTransferRows::downloadLocalNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, serverNames);
    QFETCH(QStringList, localNames);

    const QString dir = m_dir->path();
    for (const QString &name : existing)
        writeFile(dir + QLatin1Char('/') + name, 1);
    QList<Diskfileinformation> entries;
    for (int i = 0; i < serverNames.size(); ++i)
        entries << serverFile(QStringLiteral("s%1").arg(i), serverNames.at(i));

    // An empty tree, since none of these entries is a folder.
    const TransferRows::DownloadResult result
        = m_rows->queueDownloads(entries, dir, FakeTree().lister());
    QCOMPARE(result.messages, QStringList());
    QCOMPARE(result.queued, localNames.size());
    // Each task gets the absolute target path, the local name as baseName and the download folder
    // as localDir, and its row stores the local name, not the server name.
    for (int i = 0; i < localNames.size(); ++i) {
        const loadfiletask *task = m_pool->task(QStringLiteral("s%1").arg(i));
        QVERIFY(task);
        const QString expected = QDir(dir).absoluteFilePath(localNames.at(i));
        QCOMPARE(task->localPath, expected);
        QCOMPARE(task->baseName, localNames.at(i));
        QCOMPARE(task->localDir, QDir(dir).absolutePath());
        QCOMPARE(int(task->loadtype), int(DownloadWaiting));
        Diskloadingfileinformation r;
        QVERIFY(m_rows->record(task->fileUuid, &r));
        QCOMPARE(r.filelocalpath, expected);
        QCOMPARE(r.filename, localNames.at(i));
    }
    // Nothing was written over.
    for (const QString &name : existing)
        QCOMPARE(QFileInfo(dir + QLatin1Char('/') + name).size(), qint64(1));
    // A later command does not take a name a queued download holds.
    const TransferRows::DownloadResult later = m_rows->queueDownloads(
        {serverFile(QStringLiteral("later"), serverNames.first())}, dir, FakeTree().lister());
    // A queued download holds its name though no file exists yet, so the later entry must take
    // another.
    QCOMPARE(later.queued, 1);
    QVERIFY(!localNames.contains(m_pool->task(QStringLiteral("later"))->baseName));
}

void TestTransferRows::downloadAlreadyListed()
{
    const QString dir = m_dir->path();
    m_rows->queueDownloads({serverFile(QStringLiteral("u1"), QStringLiteral("one.txt")),
                               serverFile(QStringLiteral("u2"), QStringLiteral("two.txt"))},
        dir, FakeTree().lister());
    // u1 and u2 are already listed by server uuid and are named in one message instead of being
    // queued; only u3 is queued, giving three downloads in all.
    const TransferRows::DownloadResult again
        = m_rows->queueDownloads({serverFile(QStringLiteral("u1"), QStringLiteral("one.txt")),
                                     serverFile(QStringLiteral("u2"), QStringLiteral("two.txt")),
                                     serverFile(QStringLiteral("u3"), QStringLiteral("three.txt"))},
            dir, FakeTree().lister());
    QCOMPARE(again.queued, 1);
    QCOMPARE(again.messages,
        QStringList {QStringLiteral("one.txt，two.txt，\n以上文件已下载，请在传输列表查看")});
    QCOMPARE(m_rows->downloadingCount(), 3);
}

void TestTransferRows::folderDownload()
{
    // docs/{top.txt, x/{a.txt, y/f.txt}, e/ (empty), "b/c" (a hostile name)}
    FakeTree tree;
    // docs holds folders x and e and files top.txt and "b/c"; x holds y and a.txt; y holds f.txt;
    // e has no entry and lists as empty.
    tree.dirs[QStringLiteral("docs")] = {serverDir(QStringLiteral("x"), QStringLiteral("x")),
        serverDir(QStringLiteral("e"), QStringLiteral("e"))};
    tree.files[QStringLiteral("docs")]
        = {serverFile(QStringLiteral("top"), QStringLiteral("top.txt")),
            serverFile(QStringLiteral("bad"), QStringLiteral("b/c"))};
    tree.dirs[QStringLiteral("x")] = {serverDir(QStringLiteral("y"), QStringLiteral("y"))};
    tree.files[QStringLiteral("x")] = {serverFile(QStringLiteral("xa"), QStringLiteral("a.txt"))};
    tree.files[QStringLiteral("y")] = {serverFile(QStringLiteral("yf"), QStringLiteral("f.txt"))};

    const QString dl = QDir(m_dir->path()).absolutePath();
    const TransferRows::DownloadResult result = m_rows->queueDownloads(
        {serverDir(QStringLiteral("docs"), QStringLiteral("docs"))}, dl, tree.lister());
    QCOMPARE(result.messages, QStringList());
    // Four files queued from one chosen folder, which makes one started entry.
    QCOMPARE(result.queued, 4);
    QCOMPARE(result.started.size(), 1);
    // Every folder is created at once, the empty e included.
    for (const char *d : {"docs", "docs/x", "docs/x/y", "docs/e"})
        QVERIFY2(QFileInfo(dl + QLatin1Char('/') + QLatin1String(d)).isDir(), d);
    // The name "b/c" becomes one file "b_c" inside docs, and each task's localDir stays the chosen
    // download folder, not its subfolder.
    const QHash<QString, QString> expected {{"top", "docs/top.txt"}, {"bad", "docs/b_c"},
        {"xa", "docs/x/a.txt"}, {"yf", "docs/x/y/f.txt"}};
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        const loadfiletask *task = m_pool->task(it.key());
        QVERIFY2(task, qPrintable(it.key()));
        QCOMPARE(task->localPath, dl + QLatin1Char('/') + it.value());
        QCOMPARE(task->localDir, dl);
        Diskloadingfileinformation r;
        QVERIFY(m_rows->record(it.key(), &r));
        QCOMPARE(r.filelocalpath, task->localPath);
    }

    // The same folder again: "docs" exists, so its copy goes to docs(1) and
    // its files, already in the list, are named instead of queued twice.
    const TransferRows::DownloadResult again = m_rows->queueDownloads(
        {serverDir(QStringLiteral("docs"), QStringLiteral("docs"))}, dl, tree.lister());
    QCOMPARE(again.queued, 0);
    QCOMPARE(again.messages.size(), 1);
    QVERIFY(again.messages.first().endsWith(QStringLiteral("以上文件已下载，请在传输列表查看")));
    // With nothing to queue, the docs(1) copy is never created on disk.
    QVERIFY(!QFileInfo::exists(dl + QStringLiteral("/docs(1)")));
    QCOMPARE(m_rows->downloadingCount(), 4);
}

// A file of size 0 has no blocks; the worker would report it missing. It is
// created empty on the spot, alone or inside a downloaded folder.
void TestTransferRows::emptyFilesAreMadeNotFetched()
{
    // box holds a 0-byte file and a 10-byte one.
    FakeTree tree;
    tree.files[QStringLiteral("box")]
        = {serverFile(QStringLiteral("inner"), QStringLiteral("空.txt"), 0),
            serverFile(QStringLiteral("full"), QStringLiteral("full.txt"))};
    const QString dl = QDir(m_dir->path()).absolutePath();
    const TransferRows::DownloadResult result = m_rows->queueDownloads(
        {serverFile(QStringLiteral("alone"), QStringLiteral("empty.log"), 0),
            serverDir(QStringLiteral("box"), QStringLiteral("box"))},
        dl, tree.lister());
    QCOMPARE(result.messages, QStringList());
    // Three counted as queued: the two empty files, which get no task, and full.
    QCOMPARE(result.queued, 3);
    for (const QString &path :
        {dl + QStringLiteral("/empty.log"), dl + QStringLiteral("/box/空.txt")}) {
        QFileInfo info(path);
        QVERIFY2(info.isFile(), qPrintable(path));
        QCOMPARE(info.size(), 0);
    }
    QVERIFY(!m_pool->task(QStringLiteral("alone")));
    QVERIFY(!m_pool->task(QStringLiteral("inner")));
    QVERIFY(m_pool->task(QStringLiteral("full")));
    // The empty files count as finished at once, leaving one active download.
    QCOMPARE(m_rows->finishedCount(), 2);
    QCOMPARE(m_rows->downloadingCount(), 1);
}

void TestTransferRows::folderDownloadWithoutFiles_data()
{
    QTest::addColumn<bool>("listingFails");
    QTest::addColumn<QString>("message");

    // "empty" holds only the subfolder "sub" with no files; in the second row the listing of "sub"
    // fails, and the message names the chosen folder, not "sub".
    QTest::newRow("empty tree") << false << "该目录下没有文件可以下载！";
    QTest::newRow("listing fails") << true << "读取目录“empty”失败，请稍后重试！";
}

void TestTransferRows::folderDownloadWithoutFiles()
{
    QFETCH(bool, listingFails);
    QFETCH(QString, message);

    FakeTree tree;
    tree.dirs[QStringLiteral("empty")] = {serverDir(QStringLiteral("sub"), QStringLiteral("sub"))};
    if (listingFails)
        tree.failing.insert(QStringLiteral("sub"));
    const TransferRows::DownloadResult result
        = m_rows->queueDownloads({serverDir(QStringLiteral("empty"), QStringLiteral("empty"))},
            m_dir->path(), tree.lister());
    QCOMPARE(result.messages, QStringList {message});
    QCOMPARE(result.queued, 0);
    QVERIFY(result.started.isEmpty());
    // A folder with nothing to fetch leaves no local folder and no row.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("empty"))));
    QCOMPARE(m_rows->loadFileModel()->rowCount(), 0);
}

// --- reports -----------------------------------------------------------------

void TestTransferRows::progressAndFinish()
{
    const QString path = writeFile(m_dir->filePath(QStringLiteral("p.txt")), 100);
    m_rows->queueUploads({path}, QStringLiteral("d-9"), 0);
    const QString key = m_pool->tasks().first()->fileUuid;
    QSignalSpy finished(m_rows.get(), &TransferRows::transferFinished);
    QSignalSpy floats(m_rows.get(), &TransferRows::updateFloatWidgetData);

    // 50 of 100 bytes with 0 seconds: the seconds become 1, so the speed is 50B/s and the 50 bytes
    // left take one second, "00:00:01".
    m_rows->on_updateloadfile(Upload, key, 50, 100, 0, ProgressReport, Diskfileinformation());
    Diskloadingfileinformation r;
    QVERIFY(m_rows->record(key, &r));
    QCOMPARE(int(r.progress), 50);
    QCOMPARE(int(r.loadtype), int(UploadRunning));
    QCOMPARE(r.speed, QStringLiteral("50B/s"));
    QCOMPARE(r.filetime, QStringLiteral("00:00:01"));
    QVERIFY(m_rows->isRunning(Upload));

    // Reports for keys the rows do not know, or of unknown kinds, change nothing.
    m_rows->on_updateloadfile(Upload, QStringLiteral("{nobody}"), 1, 1, 1, ProgressFinished, {});
    m_rows->on_updateloadfile(Upload, key, 1, 1, 1, 7, {});
    QCOMPARE(finished.count(), 0);

    Diskfileinformation entry;
    entry.parentUuid = QStringLiteral("d-9");
    // An instant upload finishes with its own state; the signal carries the row, the server entry
    // given here and the direction.
    m_rows->on_updateloadfile(Upload, key, 100, 100, 2, ProgressInstant, entry);
    QCOMPARE(finished.count(), 1);
    const auto done = finished.first().at(0).value<Diskloadingfileinformation>();
    QCOMPARE(int(done.loadtype), int(UploadInstant));
    QCOMPARE(int(done.progress), 100);
    QCOMPARE(finished.first().at(1).value<Diskfileinformation>().parentUuid, QStringLiteral("d-9"));
    QCOMPARE(finished.first().at(2).toInt(), int(Upload));
    // The finished row leaves the active maps and counters and moves to list kind 3, the same kind
    // the floating widget update carries.
    QVERIFY(!m_rows->loadingIndexMap().contains(key));
    QVERIFY(m_rows->uploadKeyMap().isEmpty());
    QCOMPARE(m_rows->uploadingCount(), 0);
    QCOMPARE(m_rows->finishedCount(), 1);
    QCOMPARE(listKindOf(*m_rows, key), QStringLiteral("3"));
    QCOMPARE(int(floats.last().at(0).value<FloatLoadFileInformation>().loadtype), 3);
    QVERIFY(!m_rows->isRunning(Upload));
}

void TestTransferRows::downloadSavedUnderAnotherName()
{
    // The worker found the planned name taken at its merge and saved the
    // file under the next free one: the row opens that file, not whatever
    // took the name.
    const QString dir = QDir(m_dir->path()).absolutePath();
    m_rows->queueDownloads(
        {serverFile(QStringLiteral("k"), QStringLiteral("k.bin"))}, dir, FakeTree().lister());
    // A progress report first, so the first save below has something to flush.
    m_rows->on_updateloadfile(Download, QStringLiteral("k"), 5, 10, 0, ProgressReport, {});
    QSignalSpy finished(m_rows.get(), &TransferRows::transferFinished);

    const QString savedAs = dir + QStringLiteral("/k(1).bin");
    // This save writes the progress, so the second save can only be writing the new path.
    m_rows->setloadfilefrommodeltodb();
    // The scheduler moves its task to the new path, and the row takes it too, as the stored row
    // and the finished record show.
    m_pool->ondownloadsavedas(QStringLiteral("k"), savedAs);
    QCOMPARE(m_pool->task(QStringLiteral("k"))->localPath, savedAs);
    // Stored at once, though nothing else about the row changed.
    m_rows->setloadfilefrommodeltodb();
    const QList<Diskloadingfileinformation> stored = storedRows();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().filelocalpath, savedAs);
    m_rows->on_updateloadfile(Download, QStringLiteral("k"), 10, 10, 0, ProgressFinished, {});
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<Diskloadingfileinformation>().filelocalpath, savedAs);
}

void TestTransferRows::progressIsCoalesced()
{
    // 1000 bytes, so report i means i bytes loaded.
    m_rows->addDownLoadingFileItem(serverFile(QStringLiteral("k"), QStringLiteral("k.bin"), 1000),
        m_dir->filePath(QStringLiteral("k.bin")));
    QSignalSpy changed(m_rows->loadFileModel(), &QAbstractItemModel::dataChanged);
    for (int i = 1; i <= 1000; ++i)
        m_rows->on_updateloadfile(Download, QStringLiteral("k"), i, 1000, 1, ProgressReport, {});
    // No repaint during the burst itself.
    QCOMPARE(changed.count(), 0);
    // One write for the whole burst, a flush interval later.
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 2000);
    const Diskloadingfileinformation r
        = TransferRows::recordAt(m_rows->loadingIndexMap().value(QStringLiteral("k")));
    // The single repaint carries the last report, 1000 of 1000.
    QCOMPARE(r.loadedsize, QStringLiteral("1000"));
    QCOMPARE(int(r.progress), 100);
}

void TestTransferRows::statusReportPauses()
{
    m_rows->addDownLoadingFileItem(serverFile(QStringLiteral("k"), QStringLiteral("k.bin")),
        m_dir->filePath(QStringLiteral("k.bin")));
    // Running first, so the status report has a running row to pause.
    m_rows->on_updateloadfile(Download, QStringLiteral("k"), 5, 10, 1, ProgressReport, {});
    m_rows->on_updatepoolfilestatus(Download, QStringLiteral("k"), StatusNoSpace);
    Diskloadingfileinformation r;
    QVERIFY(m_rows->record(QStringLiteral("k"), &r));
    QCOMPARE(int(r.loadtype), int(DownloadPaused));
    QCOMPARE(r.nstatus, int(StatusNoSpace));
    // The failure keeps the bytes already loaded.
    QCOMPARE(r.loadedsize, QStringLiteral("5"));
}

void TestTransferRows::rowCommands_data()
{
    QTest::addColumn<int>("state"); // the row's state when its button is pressed
    QTest::addColumn<int>("nType");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("pauseRequest"); // 0: none
    QTest::addColumn<QString>("listKind");

    // The command code is the row's current state and toggles it: a running or waiting row (1, 7
    // upload; 2, 8 download) goes paused (5, 6) and asks the scheduler to pause with that state, a
    // paused row goes waiting without a pause request, -1 removes the row, which stays in the
    // model with list kind 0, and 3 changes nothing.
    QTest::newRow("pause running upload") << 1 << 1 << 5 << 5 << "1";
    QTest::newRow("pause waiting upload") << 7 << 7 << 5 << 5 << "1";
    QTest::newRow("pause running download") << 2 << 2 << 6 << 6 << "2";
    QTest::newRow("pause waiting download") << 8 << 8 << 6 << 6 << "2";
    QTest::newRow("start paused upload") << 5 << 5 << 7 << 0 << "1";
    QTest::newRow("start paused download") << 6 << 6 << 8 << 0 << "2";
    QTest::newRow("remove upload") << 5 << -1 << 5 << 0 << "0";
    QTest::newRow("remove download") << 2 << -1 << 2 << 0 << "0";
    QTest::newRow("ignored code") << 2 << 3 << 2 << 0 << "2";
}

void TestTransferRows::rowCommands()
{
    QFETCH(int, state);
    QFETCH(int, nType);
    QFETCH(int, after);
    QFETCH(int, pauseRequest);
    QFETCH(QString, listKind);

    // The state alone decides the direction of the row to build.
    const bool upload = isUploadListState(qint8(state));
    QString key;
    if (upload) {
        m_rows->queueUploads({writeFile(m_dir->filePath(QStringLiteral("u.txt")), 4)}, {}, 0);
        key = m_pool->tasks().first()->fileUuid;
    } else {
        key = QStringLiteral("d");
        m_rows->queueDownloads(
            {serverFile(key, QStringLiteral("d.bin"))}, m_dir->path(), FakeTree().lister());
    }
    // Bring the row to its state the way the scheduler would.
    if (state == UploadRunning || state == DownloadRunning)
        m_rows->on_updateloadfile(upload ? Upload : Download, key, 1, 4, 1, ProgressReport, {});
    // Paused through a failure report, so the row carries StatusFailed and the check below can see
    // it cleared on resume.
    if (state == UploadPaused || state == DownloadPaused)
        m_rows->on_updatepoolfilestatus(upload ? Upload : Download, key, StatusFailed);

    QSignalSpy pause(m_rows.get(), &TransferRows::loadingFilePauseAction);
    QSignalSpy removed(m_rows.get(), &TransferRows::delfloatwidgetoneloadfile);
    m_rows->loadingfileview_delitem(key, nType);

    QCOMPARE(listKindOf(*m_rows, key), listKind);
    // Only one row ever exists in this test, so row 0 is it, even after removal.
    const QModelIndex index = m_rows->loadFileModel()->index(0, 0);
    const Diskloadingfileinformation r = TransferRows::recordAt(index);
    QCOMPARE(int(r.loadtype), after);
    // When the state changes the status must go back to 0, e.g. resuming a row paused by
    // StatusFailed clears it; an unchanged row compares with itself.
    if (nType != 3)
        QCOMPARE(r.nstatus, after == state ? r.nstatus : 0);
    // The pause request carries the paused state as its second argument.
    QCOMPARE(pause.count(), pauseRequest ? 1 : 0);
    if (pauseRequest)
        QCOMPARE(pause.first().at(1).toInt(), pauseRequest);
    // Removal tells the floating widget once and drops the key from the index map, the scheduler
    // and, for an upload, the upload key map.
    if (nType == -1) {
        QCOMPARE(removed.count(), 1);
        QVERIFY(!m_rows->loadingIndexMap().contains(key));
        QVERIFY(!m_pool->task(key));
        QVERIFY(m_rows->uploadKeyMap().isEmpty());
    }
    if (after == UploadWaiting || after == DownloadWaiting) {
        // Resumed: queued again in the scheduler.
        QCOMPARE(int(m_pool->task(key)->loadtype), after);
    }
}

void TestTransferRows::pausingAWaitingRowKeepsItFromStarting()
{
    m_rows->queueDownloads({serverFile(QStringLiteral("w"), QStringLiteral("w.bin"))},
        m_dir->path(), FakeTree().lister());
    QCOMPARE(m_pool->waitingDownloads(), 1);
    // Pausing a waiting row takes it out of the scheduler's waiting queue but keeps the task,
    // marked paused.
    m_rows->loadingfileview_delitem(QStringLiteral("w"), DownloadWaiting);
    // Not left in the queue for the next tick, but kept paused.
    QCOMPARE(m_pool->waitingDownloads(), 0);
    QCOMPARE(int(m_pool->task(QStringLiteral("w"))->loadtype), int(DownloadPaused));
    // The paused code restarts it: back in the queue, still one download.
    m_rows->loadingfileview_delitem(QStringLiteral("w"), DownloadPaused);
    QCOMPARE(m_pool->waitingDownloads(), 1);
    QCOMPARE(m_rows->downloadingCount(), 1);
}

void TestTransferRows::removingARowCountsOnce()
{
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << writeFile(m_dir->filePath(QStringLiteral("c%1.txt").arg(i)), 2);
    m_rows->queueUploads(paths, {}, 0);
    // The scheduler reports the cancelled task too.
    connect(m_pool.get(), &loadfilethreadpool::delonepooltask, m_rows.get(),
        &TransferRows::ondelonepooltask);
    // One removal is reported twice, by the row command and by the scheduler; three minus one must
    // leave two, so the second report does not count again.
    m_rows->loadingfileview_delitem(m_pool->tasks().first()->fileUuid, -1);
    QCOMPARE(m_rows->uploadingCount(), 2);
    QCOMPARE(m_rows->getLoadingFileCount(Upload), 2);
}

void TestTransferRows::cancelAllDownloadsDeletesOnlyTheirBlocks()
{
    QString temp;
    QVERIFY(UserDbSession::getInstance()->getTempFilePath(temp));
    const QStringList keys {QStringLiteral("c1"), QStringLiteral("c2")};
    for (const QString &key : keys) {
        m_rows->queueDownloads(
            {serverFile(key, key + QStringLiteral(".bin"))}, m_dir->path(), FakeTree().lister());
        // One block file per download under the temp root, named by the MD5 of its key.
        writeFile(temp + QLatin1Char('/') + getMD5Encode(key) + QStringLiteral("/temp1"), 1);
    }
    // Blocks of a download this command does not cancel (another account
    // session's, or one already finished) and of an upload row.
    const QString other = temp + QLatin1Char('/') + getMD5Encode(QStringLiteral("other"));
    writeFile(other + QStringLiteral("/temp1"), 1);
    m_rows->queueUploads({writeFile(m_dir->filePath(QStringLiteral("up.txt")), 2)}, {}, 0);

    QVERIFY(m_rows->hasTransfers(Download));
    // Cancels downloads only: their block folders go, while the other folder and the upload row
    // stay.
    m_rows->cancelAll(Download);
    for (const QString &key : keys)
        QVERIFY(!QFileInfo::exists(temp + QLatin1Char('/') + getMD5Encode(key)));
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/temp1")));
    QCOMPARE(m_rows->downloadingCount(), 0);
    QCOMPARE(m_rows->uploadingCount(), 1);
    QVERIFY(!m_rows->hasTransfers(Download));
    // cancelAll left this folder, so it is removed here to keep it out of later tests.
    deleteDirWithPath(other);
}

void TestTransferRows::cancelledUploadsDoNotComeBack()
{
    m_rows->queueUploads({writeFile(m_dir->filePath(QStringLiteral("z.txt")), 2)}, {}, 0);
    const QString key = m_pool->tasks().first()->fileUuid;
    // Connected so a start the scheduler asks for reaches the rows.
    connect(m_pool.get(), &loadfilethreadpool::startLoadTask, m_rows.get(),
        &TransferRows::onstartLoadTask);
    m_rows->pauseAll(Upload);
    m_rows->cancelAll(Upload);
    // Resuming after the cancel must not bring back the cancelled upload.
    m_rows->resumeAll(Upload);
    // The row stays in the model with list kind 0, with no task and no waiting entry.
    QCOMPARE(listKindOf(*m_rows, key), QStringLiteral("0"));
    QVERIFY(!m_pool->task(key));
    QCOMPARE(m_pool->waitingUploads(), 0);
    QCOMPARE(m_rows->uploadingCount(), 0);
}

void TestTransferRows::pauseAndResumeAll()
{
    connect(m_pool.get(), &loadfilethreadpool::startLoadTask, m_rows.get(),
        &TransferRows::onstartLoadTask);
    QList<Diskfileinformation> entries;
    for (int i = 0; i < 3; ++i)
        entries << serverFile(QStringLiteral("r%1").arg(i), QStringLiteral("r%1.bin").arg(i));
    m_rows->queueDownloads(entries, m_dir->path(), FakeTree().lister());
    m_rows->queueUploads({writeFile(m_dir->filePath(QStringLiteral("u.txt")), 2)}, {}, 0);
    m_rows->on_updateloadfile(Download, QStringLiteral("r0"), 1, 10, 1, ProgressReport, {});

    m_rows->pauseAll(Download);
    QVERIFY(!m_rows->isRunning(Download));
    // The upload was only queued, never reported running, yet it counts as running: waiting rows
    // count.
    QVERIFY(m_rows->isRunning(Upload)); // the other direction is left alone
    QCOMPARE(m_pool->waitingDownloads(), 0);
    // Resume puts all three back to waiting, r0 too although it was running, in the rows and the
    // scheduler alike.
    m_rows->resumeAll(Download);
    for (const Diskfileinformation &e : entries) {
        Diskloadingfileinformation r;
        QVERIFY(m_rows->record(e.uuid, &r));
        QCOMPARE(int(r.loadtype), int(DownloadWaiting));
        QCOMPARE(int(m_pool->task(e.uuid)->loadtype), int(DownloadWaiting));
    }
    QCOMPARE(m_pool->waitingDownloads(), 3);
    QCOMPARE(m_rows->downloadingCount(), 3);

    // Pauses both directions in one call.
    m_rows->pauseEverything();
    QVERIFY(!m_rows->isRunning(Download));
    QVERIFY(!m_rows->isRunning(Upload));
}

// --- texts -------------------------------------------------------------------

void TestTransferRows::conceptfileinfo_data()
{
    QTest::addColumn<qint64>("loaded");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("secondsAfter");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("remain");

    // 0 bytes in 0 seconds: the seconds become 1 and, with no speed, no time left is shown. 1000
    // bytes in 1 s over 3601000 leaves 3600000 bytes at 1000B/s, 3600 s, "01:00:00". Over 90001000
    // it is 90000 s, 25 hours, shown as 01:00:00 since the hours wrap at a day. 2048 bytes in 2 s
    // is 1024 B/s, "1K/s", with nothing left.
    QTest::newRow("nothing yet, 0 s") << qint64(0) << qint64(100) << 0 << 1 << "0B/s"
                                      << "--";
    QTest::newRow("1000 B/s over 3.6 MB") << qint64(1000) << qint64(3601000) << 1 << 1 << "1000B/s"
                                          << "01:00:00";
    QTest::newRow("90000 s wraps at a day")
        << qint64(1000) << qint64(90001000) << 1 << 1 << "1000B/s"
        << "01:00:00";
    QTest::newRow("done") << qint64(2048) << qint64(2048) << 2 << 2 << "1K/s"
                          << "00:00:00";
}

void TestTransferRows::conceptfileinfo()
{
    QFETCH(qint64, loaded);
    QFETCH(qint64, total);
    QFETCH(int, seconds);
    QFETCH(int, secondsAfter);
    QFETCH(QString, speed);
    QFETCH(QString, remain);

    QString loadedText;
    QString speedText;
    QString remainText;
    // seconds is passed by reference and may be changed, which the second column checks.
    TransferRows::conceptfileinfo(loaded, total, seconds, loadedText, speedText, remainText);
    QCOMPARE(seconds, secondsAfter);
    QCOMPARE(loadedText, readableFilesize(quint64(loaded)));
    QCOMPARE(speedText, speed);
    QCOMPARE(remainText, remain);
}

void TestTransferRows::badge_data()
{
    QTest::addColumn<int>("active");
    QTest::addColumn<QString>("text");

    // Up to 99 the count itself is shown, from 100 on the capped text, and nothing for 0.
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("150") << 150 << "99+";
}

void TestTransferRows::badge()
{
    QFETCH(int, active);
    QFETCH(QString, text);
    QCOMPARE(TransferRows::badgeText(active), text);
}

// --- database ------------------------------------------------------------------

void TestTransferRows::pauseExitRestartRestoresPaused()
{
    // The upload is 100 bytes and the download 200, so 40 and 50 bytes loaded give 40 and 25
    // percent.
    const QString path = writeFile(m_dir->filePath(QStringLiteral("r.txt")), 100);
    m_rows->queueUploads({path}, QStringLiteral("d-5"), 0);
    const QString up = m_pool->tasks().first()->fileUuid;
    m_rows->queueDownloads({serverFile(QStringLiteral("dn"), QStringLiteral("dn.bin"), 200)},
        m_dir->path(), FakeTree().lister());
    m_rows->on_updateloadfile(Upload, up, 40, 100, 1, ProgressReport, {});
    m_rows->on_updateloadfile(Download, QStringLiteral("dn"), 50, 200, 1, ProgressReport, {});
    // The running code pauses the upload by hand.
    m_rows->loadingfileview_delitem(up, UploadRunning);
    // The download is still running at exit: it is stored paused too.
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 2);

    // Restart.
    m_tester.reset();
    m_rows.reset();
    m_pool = std::make_unique<ProbePool>();
    m_rows = std::make_unique<TransferRows>();
    m_rows->setScheduler(m_pool.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(m_rows->loadFileModel());
    m_rows->getloadfilefromdbtomodel();

    QCOMPARE(m_rows->uploadingCount(), 1);
    QCOMPARE(m_rows->downloadingCount(), 1);
    Diskloadingfileinformation r;
    QVERIFY(m_rows->record(up, &r));
    QCOMPARE(int(r.loadtype), int(UploadPaused));
    QCOMPARE(int(r.progress), 40);
    QVERIFY(m_rows->record(QStringLiteral("dn"), &r));
    QCOMPARE(int(r.loadtype), int(DownloadPaused));
    QCOMPARE(int(r.progress), 25);
    QCOMPARE(listKindOf(*m_rows, up), QStringLiteral("1"));
    QCOMPARE(listKindOf(*m_rows, QStringLiteral("dn")), QStringLiteral("2"));
    // Only the upload is put back into the upload key map.
    QCOMPARE(m_rows->uploadKeyMap().size(), 1);

    // Kept by the scheduler, not queued: nothing resumes on its own.
    QCOMPARE(m_pool->tasks().size(), 2);
    QCOMPARE(m_pool->waitingUploads() + m_pool->waitingDownloads(), 0);
    const loadfiletask *task = m_pool->task(up);
    QCOMPARE(int(task->loadtype), int(UploadPaused));
    // The task gets the loaded bytes, the folder and the type back from the stored row, so a
    // resume continues from 40.
    QCOMPARE(task->loadedsize, qint64(40));
    QCOMPARE(task->dirUuid, QStringLiteral("d-5"));
    QCOMPARE(task->fileType, QStringLiteral("txt"));
    QCOMPARE(m_pool->task(QStringLiteral("dn"))->localDir, QDir(m_dir->path()).absolutePath());

    // The paused code queues it again.
    m_rows->loadingfileview_delitem(up, UploadPaused);
    QCOMPARE(m_pool->waitingUploads(), 1);
    // The same file is still the same transfer.
    QCOMPARE(m_rows->queueUploads({path}, {}, 0).queued, 0);
}

void TestTransferRows::onlyChangedRowsAreWritten()
{
    m_rows->queueDownloads({serverFile(QStringLiteral("o1"), QStringLiteral("o1.bin"), 100),
                               serverFile(QStringLiteral("o2"), QStringLiteral("o2.bin"), 100)},
        m_dir->path(), FakeTree().lister());
    // Two new rows are written once; a second save finds nothing changed.
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 2);
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 0);
    // A progress report makes o2 changed again, and finishing o1 makes it changed in turn, one row
    // each.
    m_rows->on_updateloadfile(Download, QStringLiteral("o2"), 10, 100, 1, ProgressReport, {});
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 1);
    m_rows->on_updateloadfile(Download, QStringLiteral("o1"), 100, 100, 1, ProgressFinished, {});
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 1);
    // Removed rows are gone from the database at once and never written again.
    m_rows->loadingfileview_delitem(QStringLiteral("o2"), -1);
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 0);
    const QList<Diskloadingfileinformation> stored = storedRows();
    QCOMPARE(stored.size(), 1);
    // Only the finished o1 is left, stored as finished.
    QCOMPARE(stored.first().fileuuid, QStringLiteral("o1"));
    QCOMPARE(int(stored.first().loadtype), int(DownloadFinished));
}

void TestTransferRows::clearAllRemovesEveryDatabaseRow()
{
    m_rows->queueDownloads({serverFile(QStringLiteral("f1"), QStringLiteral("f1.bin")),
                               serverFile(QStringLiteral("p1"), QStringLiteral("p1.bin"))},
        m_dir->path(), FakeTree().lister());
    m_rows->on_updateloadfile(Download, QStringLiteral("f1"), 10, 10, 1, ProgressFinished, {});
    // The waiting code pauses p1.
    m_rows->loadingfileview_delitem(QStringLiteral("p1"), DownloadWaiting);
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 2);
    QCOMPARE(storedRows().size(), 2);

    // Removes every stored row, the paused p1 too, but only finished rows from the model: f1 keeps
    // a row of kind 0 and leaves the index map.
    m_rows->clearFinished();
    QVERIFY(storedRows().isEmpty());
    QCOMPARE(m_rows->finishedCount(), 0);
    QCOMPARE(listKindOf(*m_rows, QStringLiteral("f1")), QStringLiteral("0"));
    QVERIFY(!m_rows->loadingIndexMap().contains(QStringLiteral("f1")));
    // The paused download is still a transfer: it is stored again at exit.
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 1);
    QCOMPARE(storedRows().size(), 1);
    QCOMPARE(storedRows().first().fileuuid, QStringLiteral("p1"));
}

// First stored row with the key, or a default record when there is none.
Diskloadingfileinformation storedRow(
    const QList<Diskloadingfileinformation> &rows, const QString &key)
{
    for (const Diskloadingfileinformation &r : rows) {
        if (r.fileuuid == key)
            return r;
    }
    return {};
}

void TestTransferRows::rowsAreStoredAsTheyChange()
{
    // A short persist interval so the timed writes below come within the QTRY waits.
    m_rows->setPersistInterval(50);
    const QString path = writeFile(m_dir->filePath(QStringLiteral("s.txt")), 100);
    m_rows->queueUploads({path}, QString(), 0);
    const QString up = m_pool->tasks().first()->fileUuid;
    m_rows->queueDownloads({serverFile(QStringLiteral("d"), QStringLiteral("d.bin"), 200)},
        m_dir->path(), FakeTree().lister());
    // Added rows are written in the same turn of the event loop, together.
    QTRY_COMPARE(storedRows().size(), 2);
    // A waiting upload is stored with its paused state.
    QCOMPARE(int(storedRow(storedRows(), up).loadtype), int(UploadPaused));

    // Progress is written within the persist interval, running rows as paused.
    m_rows->on_updateloadfile(Upload, up, 40, 100, 1, ProgressReport, {});
    m_rows->on_updateloadfile(Download, QStringLiteral("d"), 50, 200, 1, ProgressReport, {});
    // Each QTRY waits until the timed write has happened.
    QTRY_COMPARE(storedRow(storedRows(), QStringLiteral("d")).loadedsize, QStringLiteral("50"));
    QCOMPARE(storedRow(storedRows(), up).loadedsize, QStringLiteral("40"));
    QCOMPARE(int(storedRow(storedRows(), QStringLiteral("d")).loadtype), int(DownloadPaused));

    // A failure is a state change: written with its status.
    m_rows->on_updatepoolfilestatus(Download, QStringLiteral("d"), StatusNetworkFailed);
    QTRY_COMPARE(storedRow(storedRows(), QStringLiteral("d")).nstatus, int(StatusNetworkFailed));

    // A removed row is gone at once.
    m_rows->loadingfileview_delitem(up, UploadRunning);
    // Paused first, then removed; the count drops at once, and after an event loop turn it is
    // still one, so the removed row is not written back.
    m_rows->loadingfileview_delitem(up, -1);
    QCOMPARE(storedRows().size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(storedRows().size(), 1);

    // Finished.
    m_rows->loadingfileview_delitem(QStringLiteral("d"), DownloadPaused);
    m_rows->on_updateloadfile(Download, QStringLiteral("d"), 200, 200, 1, ProgressFinished, {});
    QTRY_COMPARE(int(storedRow(storedRows(), QStringLiteral("d")).loadtype), int(DownloadFinished));
    QCOMPARE(storedRow(storedRows(), QStringLiteral("d")).nstatus, int(StatusOk));
    // Nothing left to write at exit.
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 0);
}

void TestTransferRows::failureShowsItsReason_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("reason");
    // Each status maps to a text, a colour and a reason shown as tool tip and accessible
    // description; several statuses share a text and differ only in the reason, and only the
    // user's pause is neither red nor explained.
    QTest::newRow("paused by the user") << int(StatusOk) << "暂停" << false << QString();
    QTest::newRow("network") << int(StatusNetworkFailed) << "操作失败" << true << "网络连接失败";
    QTest::newRow("server error") << int(StatusServerError) << "操作失败" << true
                                  << "服务器返回错误";
    QTest::newRow("refused") << int(StatusRefused) << "操作失败" << true << "服务器返回错误";
    QTest::newRow("local disk full") << int(StatusDiskFull) << "容量不足" << true << "磁盘空间不足";
    QTest::newRow("drive full") << int(StatusNoSpace) << "容量不足" << true << "云盘容量不足";
    QTest::newRow("source deleted")
        << int(StatusSourceMissing) << "文件已删除" << true << "文件已删除";
    QTest::newRow("verification") << int(StatusVerifyFailed) << "校验失败" << true
                                  << "文件校验失败";
    QTest::newRow("local error") << int(StatusFailed) << "操作失败" << true << "本地文件读写失败";
}

void TestTransferRows::failureShowsItsReason()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, red);
    QFETCH(QString, reason);
    const QString key = QStringLiteral("f");
    // Checks state, text, colour and reason, so the same check serves the live rows and the
    // restored ones.
    auto check = [&](TransferRows &rows) {
        const QModelIndex index = rows.loadingIndexMap().value(key);
        const Diskloadingfileinformation r = TransferRows::recordAt(index);
        QCOMPARE(int(r.loadtype), int(DownloadPaused));
        QCOMPARE(TransferViews::statusOf(r).text, text);
        QCOMPARE(TransferViews::statusOf(r).red, red);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), reason);
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), reason);
    };
    m_rows->queueDownloads(
        {serverFile(key, QStringLiteral("f.bin"), 200)}, m_dir->path(), FakeTree().lister());
    m_rows->on_updateloadfile(Download, key, 50, 200, 1, ProgressReport, {});
    // A StatusOk report stands for the user's pause, so the row is paused by hand first.
    if (status == StatusOk)
        m_rows->loadingfileview_delitem(key, DownloadRunning);
    m_rows->on_updatepoolfilestatus(Download, key, status);
    check(*m_rows);

    // The next start shows the same.
    QVERIFY(m_rows->setloadfilefrommodeltodb() <= 1);
    // A second TransferRows without a scheduler reads the same database: the status is stored and
    // gives the same text and reason.
    TransferRows restored;
    restored.getloadfilefromdbtomodel();
    check(restored);

    // Started again: the reason goes.
    m_rows->loadingfileview_delitem(key, DownloadPaused);
    const QModelIndex index = m_rows->loadingIndexMap().value(key);
    // A resumed row shows the waiting text.
    QCOMPARE(
        TransferViews::statusOf(TransferRows::recordAt(index)).text, QStringLiteral("等待中..."));
    QVERIFY(index.data(Qt::ToolTipRole).toString().isEmpty());
}

void TestTransferRows::rowWaitingForARetry()
{
    const QString key = QStringLiteral("w");
    m_rows->queueDownloads(
        {serverFile(key, QStringLiteral("w.bin"), 200)}, m_dir->path(), FakeTree().lister());
    auto row = [&] { return TransferRows::recordAt(m_rows->loadingIndexMap().value(key)); };
    m_rows->on_updateloadfile(Download, key, 50, 200, 1, ProgressReport, {});
    // Arguments: direction, key, status, delay 1500 and attempt 1; 1500 shows as 2 seconds, so
    // part seconds are not dropped. The row goes waiting, not red, with the status' reason as its
    // tool tip.
    emit m_pool->retryScheduled(Download, key, StatusServerError, 1500, 1);
    QCOMPARE(int(row().loadtype), int(DownloadWaiting));
    QCOMPARE(TransferViews::statusOf(row()).text, QStringLiteral("等待重试 2秒"));
    QVERIFY(!TransferViews::statusOf(row()).red);
    QCOMPARE(m_rows->loadingIndexMap().value(key).data(Qt::ToolTipRole).toString(),
        QStringLiteral("服务器返回错误"));
    // Still "全部暂停": something is under way.
    QVERIFY(m_rows->isRunning(Download));
    // The seconds count down.
    QTRY_COMPARE_WITH_TIMEOUT(
        TransferViews::statusOf(row()).text, QStringLiteral("等待重试 0秒"), 5000);

    // Its time comes: waiting for a worker like any other row.
    emit m_pool->retryStarted(Download, key);
    // retryStarted clears the countdown and the reason.
    QCOMPARE(TransferViews::statusOf(row()).text, QStringLiteral("等待中..."));
    QVERIFY(m_rows->loadingIndexMap().value(key).data(Qt::ToolTipRole).toString().isEmpty());

    // The user's pause while it waits for a retry: a plain pause.
    emit m_pool->retryScheduled(Download, key, StatusNetworkFailed, 60000, 2);
    // The waiting code pauses the row and cancels the retry still pending in the scheduler.
    m_rows->loadingfileview_delitem(key, DownloadWaiting);
    QCOMPARE(int(row().loadtype), int(DownloadPaused));
    QCOMPARE(TransferViews::statusOf(row()).text, QStringLiteral("暂停"));
    QCOMPARE(m_pool->task(key)->loadtype, qint8(DownloadPaused));
    QVERIFY(!m_pool->isRetryPending(key));

    // A row waiting for its retry when the client stops comes back failed.
    emit m_pool->retryScheduled(Download, key, StatusNetworkFailed, 60000, 1);
    // The row waiting for its retry is the one changed row, stored as a failure.
    QCOMPARE(m_rows->setloadfilefrommodeltodb(), 1);
    TransferRows restored;
    restored.getloadfilefromdbtomodel();
    const Diskloadingfileinformation r
        = TransferRows::recordAt(restored.loadingIndexMap().value(key));
    // Restored paused with the failure text, not as a plain pause.
    QCOMPARE(int(r.loadtype), int(DownloadPaused));
    QCOMPARE(TransferViews::statusOf(r).text, QStringLiteral("操作失败"));
}

QTEST_MAIN(TestTransferRows)
#include "tst_transferrows.moc"
