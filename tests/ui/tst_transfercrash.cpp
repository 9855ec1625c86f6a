// Transfers survive a crash: a client (a child process running the transfer
// rows and the scheduler) is killed with SIGKILL while an upload and a
// download run; the next start on the same account database finds both rows
// paused with their progress, and resuming them sends no block the server had
// already confirmed and finishes both byte for byte.
#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "app/records.h"
#include "app/utils.h"
#include "delegates/loadfileitemdelegate.h"
#include "devserverfixture.h"
#include "rowsonpool.h"
#include "store/userdbsession.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"
#include "transfers/transferrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace TransferCodes;
using Fault = DevServerFixture::Fault;

namespace {

// The request log's fields.
constexpr auto fieldOf = &DevServerFixture::fieldOf;

// One block is one MiB: the 20 MiB files below make blocks 1 to 20, and a block file on disk
// counts only when it is exactly this long.
constexpr qint64 MiB = 1048576;
// The child process logs in under the same name, so both processes work on one account database.
const QString kUser = QStringLiteral("alice");

// The stored rows by key.
QHash<QString, Diskloadingfileinformation> storedRows()
{
    // Reads every row of the database the current login opened; QHash::insert keeps the last row
    // for a duplicate key, and an empty database gives an empty hash.
    QList<Diskloadingfileinformation> rows;
    UserDbSession::getInstance()->GetLoadFileData(rows);
    QHash<QString, Diskloadingfileinformation> byKey;
    for (const Diskloadingfileinformation &r : qAsConst(rows))
        byKey.insert(r.fileuuid, r);
    return byKey;
}

} // namespace

// HOME and the dev server are made anew for each test function by init and removed by cleanup.
class tst_transfercrash : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void killedWhileRunning_rowsComeBackPausedAndResume();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<DevServerFixture> m_server;
    QByteArray m_oldHome;
};

void tst_transfercrash::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // The old HOME is kept for cleanup; the child started later inherits the changed environment,
    // so it resolves its paths under the same temporary home.
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home->path()));
    QStandardPaths::setTestModeEnabled(true);
    // Registered so the QSignalSpy below can hold the record types and give them back through
    // QVariant::value.
    registerRecordMetaTypes();
    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // From here on, every client request in this process goes to the fixture.
    Deployment::setServerAddress(m_server->serverAddress());
}

void tst_transfercrash::cleanup()
{
    // The work manager and its deferred deletions go first, then the database is closed, and only
    // then are the server and the temporary home removed, so the database is closed before its
    // directory goes.
    vizozazsession::getInstance()->clearWorkManager();
    // No event loop runs between test functions, so objects scheduled with deleteLater are deleted
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UserDbSession::getInstance()->closeDatabase();
    m_server.reset();
    // HOME goes back before the temporary directory is deleted.
    qputenv("HOME", m_oldHome);
    m_home.reset();
}

void tst_transfercrash::killedWhileRunning_rowsComeBackPausedAndResume()
{
    const QString files = m_home->filePath(QStringLiteral("files"));
    const QString downloads = m_home->filePath(QStringLiteral("downloads"));
    QVERIFY(QDir().mkpath(files) && QDir().mkpath(downloads));
    // Two seeds give the upload and the download different contents, so a byte comparison cannot
    // pass with the other file.
    const QByteArray upBytes = DevServerFixture::patternBytes(20 * MiB, 41);
    const QByteArray downBytes = DevServerFixture::patternBytes(20 * MiB, 42);
    const QString upPath = files + QStringLiteral("/up.bin");
    {
        QFile f(upPath);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(upBytes) == upBytes.size());
    }
    // Places the download's source on the server; an empty uuid means the fixture did not store
    // it.
    const QString downUuid = m_server->putFile(QString(), QStringLiteral("down.bin"), downBytes);
    QVERIFY(!downUuid.isEmpty());
    // Slow blocks (10 s a transfer, rows stored every 3 s), so the kill
    // finds both transfers half done even on a slow machine.
    m_server->addFault(QStringLiteral("/uploadEexcerpt"), Fault::Delay, 1, 0, 500);
    m_server->addFault(QStringLiteral("/normalDownload"), Fault::Delay, 1, 0, 500);

    QProcess child;
    // The child's stderr reaches the test log, while its stdout stays readable for the handshake
    // below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Arguments: server address, user, password, download folder, then one upload spec "up:<path>"
    // and one download spec "down:<uuid>:<name>:<size>:<md5>", the size here being 20971520.
    child.start(QStringLiteral(VZ_TRANSFER_CHILD),
        {m_server->serverAddress(), kUser, QStringLiteral("secret"), downloads,
            QStringLiteral("up:") + upPath,
            QStringLiteral("down:%1:down.bin:%2:%3")
                .arg(downUuid, QString::number(downBytes.size()),
                    DevServerFixture::md5Hex(downBytes))});
    QVERIFY(child.waitForStarted());
    // The parent waits up to 30 s for the child's first line, "running", before it logs in and
    // reads the rows.
    QVERIFY(child.waitForReadyRead(30000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("running"));

    // The same account database (logging in opens it), read while the child
    // writes it: both rows are there from the start, and their progress
    // follows within seconds.
    QVERIFY(vizozazsession::getInstance()->login(kUser, QStringLiteral("secret"), 0));
    QTRY_COMPARE_WITH_TIMEOUT(storedRows().size(), 2, 10000);
    // True only when exactly two rows exist and each has loaded at least 2 MiB (2097152 bytes); a
    // loadedsize that is not a number reads as 0 and counts as not moved.
    auto bothMoved = [] {
        const auto rows = storedRows();
        if (rows.size() != 2)
            return false;
        for (const Diskloadingfileinformation &r : rows) {
            if (r.loadedsize.toLongLong() < 2 * MiB)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(bothMoved(), 30000);
    child.kill(); // SIGKILL: nothing runs at exit
    QVERIFY(child.waitForFinished(10000));
    // A process ended by a signal reports CrashExit, so the child ran no exit code that could have
    // stored its rows.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Without the delays the resumed transfers can finish inside the 60 s wait below.
    m_server->clearFaults();

    // The next start.
    const QString upMd5 = DevServerFixture::md5Hex(upBytes);
    loadfilethreadpool pool;
    TransferRows rows;
    // The rows are wired to the scheduler before they are read back, so the restored rows reach
    // the pool as kept tasks.
    wireRowsToPool(rows, pool);
    pool.createfilethread();
    rows.getloadfilefromdbtomodel();
    QCOMPARE(rows.uploadingCount(), 1);
    QCOMPARE(rows.downloadingCount(), 1);
    QString upKey;
    for (auto it = rows.loadingIndexMap().constBegin(); it != rows.loadingIndexMap().constEnd();
         ++it) {
        const Diskloadingfileinformation r = TransferRows::recordAt(it.value());
        // Downloads are keyed by their server uuid, so the one other key is the upload's.
        const bool upload = r.fileuuid != downUuid;
        if (upload)
            upKey = r.fileuuid;
        QCOMPARE(int(r.loadtype), int(upload ? UploadPaused : DownloadPaused));
        QVERIFY2(r.loadedsize.toLongLong() >= 2 * MiB, qPrintable(r.loadedsize));
        // 2 MiB of 20 MiB is 10 percent, the least progress a row can have once bothMoved held.
        QVERIFY(r.progress >= 10);
        // Killed, not failed: the status stays StatusOk, which is why the row shows the plain
        // pause text.
        QCOMPARE(r.nstatus, int(StatusOk));
        QCOMPARE(TransferViews::statusOf(r).text, QStringLiteral("暂停"));
    }
    QVERIFY(!upKey.isEmpty());

    // What the server and the disk already hold.
    QSet<int> heldBlocks;
    // Upload blocks are numbered from 1; a 20 MiB file has blocks 1 to 20, looked up by the file's
    // MD5.
    for (int n = 1; n <= 20; ++n) {
        if (m_server->hasBlock(upMd5, n))
            heldBlocks.insert(n);
    }
    QString tempRoot;
    QVERIFY(UserDbSession::getInstance()->getTempFilePath(tempRoot));
    // The download's blocks sit in the temp root under the MD5 of its server uuid, as temp1, temp2
    // and so on.
    const QString blockDir = tempRoot + QLatin1Char('/') + getMD5Encode(downUuid);
    qint64 blocksOnDisk = 0;
    // Counts whole blocks from temp1 up and stops at the first missing or shorter file (a missing
    // file has size 0), so a half-written block is not counted.
    while (QFileInfo(blockDir + QStringLiteral("/temp%1").arg(blocksOnDisk + 1)).size() == MiB)
        ++blocksOnDisk;
    QVERIFY(!heldBlocks.isEmpty());
    QVERIFY(blocksOnDisk > 0);
    // From here the request log holds only what the resumed transfers send.
    m_server->clearRequests();

    // "全部上传" and "全部下载".
    QSignalSpy finished(&rows, &TransferRows::transferFinished);
    rows.resumeAll(Upload);
    rows.resumeAll(Download);
    // Runs one scheduler tick now instead of waiting for its timer.
    pool.ontimerout();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 60000);
    QCOMPARE(rows.finishedCount(), 2);

    for (const QJsonValue &entry : m_server->requests(QStringLiteral("/uploadEexcerpt"))) {
        const int n = fieldOf(entry, QStringLiteral("excerptNO")).toInt();
        QVERIFY2(!heldBlocks.contains(n), qPrintable(QStringLiteral("block %1 sent again").arg(n)));
    }
    // Each download request must start past the whole blocks on disk; with 3 blocks on disk every
    // offset must be at least 3145728.
    for (const QJsonValue &entry : m_server->requests(QStringLiteral("/normalDownload")))
        QVERIFY(fieldOf(entry, QStringLiteral("offset")).toLongLong() >= blocksOnDisk * MiB);
    // Exactly one merge request since the log was cleared.
    QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(), 1);

    // The signal's arguments: the row record, the server entry and the direction.
    for (const QList<QVariant> &args : finished) {
        const auto record = args.at(0).value<Diskloadingfileinformation>();
        if (args.at(2).toInt() == Upload) {
            const auto entry = args.at(1).value<Diskfileinformation>();
            QCOMPARE(m_server->storedBytes(entry.uuid), upBytes);
        } else {
            QFile file(record.filelocalpath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), downBytes);
        }
    }
    pool.closepool();
    // The finished rows are what the database holds now.
    rows.saveChanges();
    // The upload row is looked up by the key read at restart, the download row by its server uuid.
    const auto stored = storedRows();
    QCOMPARE(int(stored.value(upKey).loadtype), int(UploadFinished));
    QCOMPARE(int(stored.value(downUuid).loadtype), int(DownloadFinished));
}

QTEST_MAIN(tst_transfercrash)
#include "tst_transfercrash.moc"
