// The upload and download workers against the local drive server: what
// crosses the wire (request log), what the worker reports, and what it
// leaves on disk, including the failures the server's fault rules inject.
#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "app/utils.h"
#include "devserverfixture.h"
#include "store/userdbsession.h"
#include "transfer/filethread.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"
#include "transfer/transfertuning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace TransferCodes;
using Fault = DevServerFixture::Fault;

namespace {

// The request log's fields.
constexpr auto fieldOf = &DevServerFixture::fieldOf;

// One block as the client cuts files, equal to DevServerFixture::kBlockSize; blockNumbers,
// blockOffsets and sizeOfBlocks all assume it.
constexpr qint64 MiB = 1048576;

// Header names match case-insensitively; a header logged as an array yields its first value, and
// an absent one yields "".
QString headerOf(const QJsonObject &entry, const QString &name)
{
    const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().isArray() ? it.value().toArray().first().toString()
                                        : it.value().toString();
    }
    return QString();
}

// One number per entry, in log order; an absent field reads as 0.
QList<qint64> fieldNumbers(const QJsonArray &entries, const QString &key)
{
    QList<qint64> numbers;
    for (const QJsonValue &entry : entries)
        numbers.append(fieldOf(entry.toObject(), key).toLongLong());
    return numbers;
}

// Upload posts name their block in "excerptNO"; download fetches carry only a byte offset, which
// is turned into a block number, e.g. 2097152 / MiB + 1 = 3.
QList<qint64> blockNumbers(const QJsonArray &entries)
{
    QList<qint64> numbers;
    for (const QJsonValue &value : entries) {
        const QString number = fieldOf(value.toObject(), QStringLiteral("excerptNO"));
        numbers.append(number.isEmpty()
                ? fieldOf(value.toObject(), QStringLiteral("offset")).toLongLong() / MiB + 1
                : number.toLongLong());
    }
    return numbers;
}

// oneTo(3) is {1, 2, 3}; 0 gives an empty list, matching an empty file.
QList<qint64> oneTo(qint64 last)
{
    QList<qint64> numbers;
    for (qint64 n = 1; n <= last; ++n)
        numbers.append(n);
    return numbers;
}

// A file of `blocks` blocks, the last one partial; 0 is the empty file.
qint64 sizeOfBlocks(int blocks)
{
    // The 777-byte tail makes the last block partial: sizeOfBlocks(4) is 3 MiB + 777, which is
    // four blocks.
    return blocks == 0 ? 0 : (blocks - 1) * MiB + 777;
}

// Byte offsets of blocks first to last: blockOffsets(3, 5) is {2 MiB, 3 MiB, 4 MiB}.
QList<qint64> blockOffsets(qint64 first, qint64 last)
{
    QList<qint64> offsets;
    for (qint64 n = first; n <= last; ++n)
        offsets.append((n - 1) * MiB);
    return offsets;
}

// Everything one run of a worker reported, recorded as it was emitted.
struct Reports
{
    // The spies connect when constructed, so a Reports must exist before the worker starts in
    // order to catch its first signal.
    explicit Reports(filethread *worker)
        : progress(worker, &filethread::updatepoolloadfileprocess)
        , status(worker, &filethread::updatepoolloadfilestatus)
        , stops(worker, &filethread::stoploadfileblock)
    { }
    // Argument 5 of a progress report is its kind; the tests also read argument 0 as the
    // direction, 2 as bytes done, 3 as the total and 6 as the Diskfileinformation.
    QList<int> kinds() const
    {
        QList<int> result;
        for (const QList<QVariant> &args : progress)
            result.append(args.at(5).toInt());
        return result;
    }
    // Argument 2 of a status report is the status code; argument 0 is the direction, Upload or
    // Download.
    QList<int> statuses() const
    {
        QList<int> result;
        for (const QList<QVariant> &args : status)
            result.append(args.at(2).toInt());
        return result;
    }
    QSignalSpy progress;
    QSignalSpy status;
    // Records stoploadfileblock; the tests read its argument 1 as the position the worker stopped
    // at.
    QSignalSpy stops;
};

} // namespace

// Each test gets a fresh HOME, file folder, server and login from init(), and cleanup() tears them
// down again.
class tst_filethread : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void upload_instant_sendsNoBlock();
    void upload_blocks_data();
    void upload_blocks();
    void upload_resumesAfterBlocksOnServer();
    void upload_preCheckRefused_data();
    void upload_preCheckRefused();
    void upload_missingLocalFile();
    void upload_pauseMidBlocks_noMerge_data();
    void upload_pauseMidBlocks_noMerge();
    void upload_refusedBlock_reportsFailure();
    void upload_localFileShrinks_failsWithoutMerge();
    void upload_mergeFailure_data();
    void upload_mergeFailure();

    void download_blocks_data();
    void download_blocks();
    void download_resumesFromBlockFiles_data();
    void download_resumesFromBlockFiles();
    void download_afterCrashMidMerge_mergesAgainFromBlocks();
    void download_targetOnOtherFileSystem();
    void download_resetOnBlock_thenResumeCompletes();
    void download_corrupted_leavesTargetUntouched();
    void download_neverWritesThroughWhatIsPlanted_data();
    void download_neverWritesThroughWhatIsPlanted();
    void download_infoProblems_data();
    void download_infoProblems();
    void download_sizeAbove32Bits();
    void download_pauseThroughScheduler_finishesBlockInFlight();

    void upload_inFlight_data();
    void upload_inFlight();
    void upload_faultOnOneBlock_data();
    void upload_faultOnOneBlock();
    void upload_refusedMerge_data();
    void upload_refusedMerge();
    void download_inFlight_data();
    void download_inFlight();
    void download_faultOnOneRange_data();
    void download_faultOnOneRange();
    void blocksGoSideBySide_data();
    void blocksGoSideBySide();

    void stopDuringWholeFileHash_endsPromptly_data();
    void stopDuringWholeFileHash_endsPromptly();

private:
    // Writes bytes under m_files and returns the path, or "" when the file cannot be written
    // whole.
    QString writeLocal(const QString &name, const QByteArray &bytes);
    loadfiletask uploadTask(const QString &path, const QString &dirUuid = QString());
    loadfiletask downloadTask(const QString &uuid, const QString &name);
    QString blockDir(const QString &fileUuid) const;
    // Runs one task to its end on a worker, the way the scheduler hands tasks out.
    void run(filethread &worker, const loadfiletask &task);

    // m_home backs HOME, below which the block files live; m_files holds local sources and
    // download targets.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<DevServerFixture> m_server;
};

void tst_filethread::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_files->isValid());
    // HOME points into a fresh temporary folder, so the session's per-account folders and block
    // files start empty in each test.
    qputenv("HOME", m_home->path().toUtf8());
    // QStandardPaths test mode keeps standard locations apart from the real ones of the user
    // running the tests.
    QStandardPaths::setTestModeEnabled(true);
    // One block at a time unless a test says otherwise: most cases below pin
    // down the order of the requests.
    TransferTuning::setBlocksInFlight(1);

    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // The client must know the server's address before logging in; the login's own requests are
    // then cleared so they do not count in any test.
    Deployment::setServerAddress(m_server->serverAddress());
    QVERIFY(
        vizozazsession::getInstance()->login(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    m_server->clearRequests();
}

void tst_filethread::cleanup()
{
    // Drop the session's keep-alive connection, or the server's stop waits
    // for it to time out.
    vizozazsession::getInstance()->clearWorkManager();
    // Posted deferred deletes are run here so the dropped network objects are actually destroyed
    // before the server stops.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The server goes before the folders it and the client write in.
    m_server.reset();
    m_files.reset();
    m_home.reset();
}

QString tst_filethread::writeLocal(const QString &name, const QByteArray &bytes)
{
    const QString path = m_files->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

loadfiletask tst_filethread::uploadTask(const QString &path, const QString &dirUuid)
{
    const QFileInfo info(path);
    loadfiletask task;
    // "empty.txt" gives fileType "txt"; a name without a dot gives "".
    task.fileType = info.fileName().contains(QLatin1Char('.')) ? info.suffix() : QString();
    task.dirUuid = dirUuid;
    // A new random uuid per task; retries run the same task again and so keep this uuid.
    task.fileUuid = QUuid::createUuid().toString();
    // dirUuid empty means the root folder.
    task.baseName = info.fileName();
    task.localPath = path;
    task.loadtype = UploadRunning;
    return task;
}

loadfiletask tst_filethread::downloadTask(const QString &uuid, const QString &name)
{
    loadfiletask task;
    task.fileUuid = uuid;
    task.baseName = name;
    // The target lands in m_files under the task's own name.
    task.localDir = m_files->path();
    task.localPath = m_files->filePath(name);
    task.loadtype = DownloadRunning;
    return task;
}

QString tst_filethread::blockDir(const QString &fileUuid) const
{
    QString root;
    UserDbSession::getInstance()->getTempFilePath(root);
    // The block folder of a download is the account's temp path from UserDbSession plus
    // getMD5Encode of the file uuid; tests plant and inspect temp<N> files in it.
    return root + QLatin1Char('/') + getMD5Encode(fileUuid);
}

// As the scheduler hands a task out: copy it, clear the stop flag, start.
void tst_filethread::run(filethread &worker, const loadfiletask &task)
{
    worker.addTask(&task);
    // The flag is cleared before start; the last check asserts the worker has raised it again by
    // the time it ends.
    worker.stopFlag = false;
    worker.start();
    // A two-minute bound makes a hung worker fail the test instead of blocking the run.
    QVERIFY(worker.wait(120000));
    QVERIFY(worker.stopFlag);
}

// --- uploads ----------------------------------------------------------------

void tst_filethread::upload_instant_sendsNoBlock()
{
    // The server already holds a file with these bytes, so the pre-check matches the MD5 and the
    // worker finishes with one ProgressInstant report and no block traffic.
    const QByteArray bytes = DevServerFixture::patternBytes(2 * MiB + 17, 3);
    QVERIFY(!m_server->putFile(QString(), QStringLiteral("already.bin"), bytes).isEmpty());
    const QString path = writeLocal(QStringLiteral("copy.bin"), bytes);
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    run(worker, uploadTask(path));

    QCOMPARE(reports.kinds(), QList<int> {ProgressInstant});
    const QList<QVariant> args = reports.progress.first();
    QCOMPARE(args.at(0).toInt(), int(Upload));
    // Done and total both equal the file size in the single report.
    QCOMPARE(args.at(2).toLongLong(), bytes.size());
    QCOMPARE(args.at(3).toLongLong(), bytes.size());
    QVERIFY(!args.at(6).value<Diskfileinformation>().uuid.isEmpty());
    QVERIFY(reports.status.isEmpty());
    QCOMPARE(m_server->requests(QStringLiteral("/checkBeforeUpload")).size(), 1);
    QCOMPARE(m_server->requests(QStringLiteral("/checkExcerpt")).size(), 0);
    QCOMPARE(m_server->requests(QStringLiteral("/uploadEexcerpt")).size(), 0);
    QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(), 0);
}

void tst_filethread::upload_blocks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("inFolder");
    QTest::addColumn<QList<qint64>>("blockSizes");
    // Each row gives the local name, the size, whether to upload into a new folder, and the
    // expected size of each posted block.
    QTest::newRow("3 MiB") << QStringLiteral("three.bin") << 3 * MiB << false
                           << QList<qint64> {MiB, MiB, MiB};
    QTest::newRow("3 MiB + 1") << QStringLiteral("four.dat") << 3 * MiB + 1 << true
                               << QList<qint64> {MiB, MiB, MiB, 1};
    // An empty file posts no block, yet it still gets a merge and a ProgressFinished.
    QTest::newRow("empty") << QStringLiteral("empty.txt") << qint64(0) << false << QList<qint64> {};
    // "&", "+" and "%" must reach the server as part of the name.
    QTest::newRow("form characters in the name")
        << QStringLiteral("R&D +100%.txt") << qint64(1500) << true << QList<qint64> {1500};
}

void tst_filethread::upload_blocks()
{
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, inFolder);
    QFETCH(QList<qint64>, blockSizes);

    const QByteArray bytes = DevServerFixture::patternBytes(size, 7);
    const QString md5 = DevServerFixture::md5Hex(bytes);
    const QString folder
        = inFolder ? m_server->createFolder(QString(), QStringLiteral("incoming")) : QString();
    const QString path = writeLocal(name, bytes);
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    const loadfiletask task = uploadTask(path, folder);
    run(worker, task);

    // When it fails, the message shows the first status that was reported.
    QVERIFY2(reports.status.isEmpty(), qPrintable(QString::number(reports.statuses().value(0))));
    QList<int> expectedKinds;
    // One ProgressReport per block, then ProgressFinished: four Reports and a Finished for the 3
    // MiB + 1 row.
    for (int i = 0; i < blockSizes.size(); ++i)
        expectedKinds << ProgressReport;
    expectedKinds << ProgressFinished;
    QCOMPARE(reports.kinds(), expectedKinds);
    qint64 offset = 0;
    // Reported progress is cumulative: 1, 2, 3 MiB and then 3 MiB + 1 for the 3 MiB + 1 row.
    for (int i = 0; i < blockSizes.size(); ++i) {
        offset += blockSizes.at(i);
        QCOMPARE(reports.progress.at(i).at(2).toLongLong(), offset);
    }
    const Diskfileinformation merged = reports.progress.last().at(6).value<Diskfileinformation>();
    // What the server stored under the merged entry's uuid must equal the local bytes.
    QCOMPARE(m_server->storedBytes(merged.uuid), bytes);
    QCOMPARE(merged.md5, md5);
    QCOMPARE(merged.parentUuid, folder);

    const QJsonObject precheck
        = m_server->requests(QStringLiteral("/checkBeforeUpload")).first().toObject();
    QCOMPARE(fieldOf(precheck, QStringLiteral("md5")), md5);
    QCOMPARE(fieldOf(precheck, QStringLiteral("fileName")), name);
    QCOMPARE(fieldOf(precheck, QStringLiteral("fileSize")), QString::number(size));
    QCOMPARE(fieldOf(precheck, QStringLiteral("dirUuid")), folder);

    // Only the first block is asked about: it is missing, so all are sent.
    const QJsonArray checks = m_server->requests(QStringLiteral("/checkExcerpt"));
    // Only the first block is asked about, and an empty file asks about none.
    QCOMPARE(checks.size(), blockSizes.isEmpty() ? 0 : 1);
    if (!checks.isEmpty())
        QCOMPARE(headerOf(checks.first().toObject(), QStringLiteral("Charsert")),
            QStringLiteral("UTF-8"));

    const QJsonArray blocks = m_server->requests(QStringLiteral("/uploadEexcerpt"));
    QCOMPARE(blocks.size(), blockSizes.size());
    // Blocks are posted in order with a one-based excerptNO, their own size and the total block
    // count, all under the whole file's MD5.
    for (int i = 0; i < blocks.size(); ++i) {
        const QJsonObject entry = blocks.at(i).toObject();
        QCOMPARE(fieldOf(entry, QStringLiteral("excerptNO")), QString::number(i + 1));
        QCOMPARE(fieldOf(entry, QStringLiteral("excerptSize")), QString::number(blockSizes.at(i)));
        QCOMPARE(
            fieldOf(entry, QStringLiteral("excerptTotalNum")), QString::number(blockSizes.size()));
        QCOMPARE(fieldOf(entry, QStringLiteral("md5")), md5);
        QCOMPARE(headerOf(entry, QStringLiteral("Accept")), QStringLiteral("application/json"));
        QVERIFY(headerOf(entry, QStringLiteral("Content-Type"))
                    .startsWith(QLatin1String("multipart/form-data")));
        const QJsonArray parts = entry.value(QStringLiteral("parts")).toArray();
        // Every block post is multipart with five parts; only the "file" part's size and filename
        // are checked.
        QCOMPARE(parts.size(), 5);
        for (const QJsonValue &part : parts) {
            if (part.toObject().value(QStringLiteral("name")).toString() != QLatin1String("file"))
                continue;
            QCOMPARE(part.toObject().value(QStringLiteral("size")).toVariant().toLongLong(),
                blockSizes.at(i));
            QCOMPARE(part.toObject().value(QStringLiteral("filename")).toString(), name);
        }
    }

    // A single merge carries the same name, size, type and folder as the pre-check.
    const QJsonArray merges = m_server->requests(QStringLiteral("/mergeEexcerpts"));
    QCOMPARE(merges.size(), 1);
    const QJsonObject mergeEntry = merges.first().toObject();
    QCOMPARE(fieldOf(mergeEntry, QStringLiteral("fileName")), name);
    QCOMPARE(fieldOf(mergeEntry, QStringLiteral("fileSize")), QString::number(size));
    QCOMPARE(fieldOf(mergeEntry, QStringLiteral("fileType")), task.fileType);
    QCOMPARE(fieldOf(mergeEntry, QStringLiteral("dirUuid")), folder);
}

void tst_filethread::upload_resumesAfterBlocksOnServer()
{
    const QByteArray bytes = DevServerFixture::patternBytes(8 * MiB, 11);
    // Blocks 1 to 5 of 8 are already on the server, so the worker asks about blocks until it meets
    // the missing block 6 and posts only 6, 7 and 8.
    QVERIFY(m_server->stageBlocks(bytes, 5));
    const QString path = writeLocal(QStringLiteral("resume.bin"), bytes);
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    run(worker, uploadTask(path));

    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    QCOMPARE(fieldNumbers(
                 m_server->requests(QStringLiteral("/checkExcerpt")), QStringLiteral("excerptNO")),
        (QList<qint64> {1, 2, 3, 4, 5, 6}));
    QCOMPARE(fieldNumbers(m_server->requests(QStringLiteral("/uploadEexcerpt")),
                 QStringLiteral("excerptNO")),
        (QList<qint64> {6, 7, 8}));
    const Diskfileinformation merged = reports.progress.last().at(6).value<Diskfileinformation>();
    QCOMPARE(m_server->storedBytes(merged.uuid), bytes);
}

void tst_filethread::upload_preCheckRefused_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("status");
    // A 1000-byte capacity and a 100-byte upload limit are both below the 4000-byte file.
    QTest::newRow("capacity") << QStringLiteral("capacity") << int(StatusNoSpace);
    QTest::newRow("size limit") << QStringLiteral("limit") << int(StatusRefused);
    QTest::newRow("http 500") << QStringLiteral("500") << int(StatusServerError);
    QTest::newRow("garbage") << QStringLiteral("garbage") << int(StatusServerError);
    QTest::newRow("empty body") << QStringLiteral("empty") << int(StatusServerError);
    QTest::newRow("reset") << QStringLiteral("reset") << int(StatusNetworkFailed);
}

void tst_filethread::upload_preCheckRefused()
{
    QFETCH(QString, problem);
    QFETCH(int, status);

    const QString path
        = writeLocal(QStringLiteral("refused.bin"), DevServerFixture::patternBytes(4000, 5));
    const QString precheck = QStringLiteral("/checkBeforeUpload");
    if (problem == QLatin1String("capacity"))
        m_server->setCapacity(1000);
    else if (problem == QLatin1String("limit"))
        m_server->setUploadLimit(100);
    else if (problem == QLatin1String("500"))
        m_server->addFault(precheck, Fault::Http500);
    else if (problem == QLatin1String("garbage"))
        m_server->addFault(precheck, Fault::GarbageJson);
    else if (problem == QLatin1String("empty"))
        m_server->addFault(precheck, Fault::EmptyBody);
    else if (problem == QLatin1String("reset"))
        m_server->addFault(precheck, Fault::Reset, 1, 2);

    filethread worker;
    Reports reports(&worker);
    run(worker, uploadTask(path));

    // A failed pre-check ends the run with exactly one status, no progress report and no block
    // request.
    QCOMPARE(reports.statuses(), QList<int> {status});
    QCOMPARE(reports.status.first().at(0).toInt(), int(Upload));
    QVERIFY(reports.progress.isEmpty());
    QCOMPARE(m_server->requests(QStringLiteral("/checkExcerpt")).size(), 0);
    QCOMPARE(m_server->requests(QStringLiteral("/uploadEexcerpt")).size(), 0);
}

void tst_filethread::upload_missingLocalFile()
{
    filethread worker;
    Reports reports(&worker);
    // The source path never existed; the worker reports that before sending anything, so the log
    // stays empty.
    run(worker, uploadTask(m_files->filePath(QStringLiteral("gone.bin"))));
    QCOMPARE(reports.statuses(), QList<int> {StatusSourceMissing});
    QVERIFY(m_server->requests().isEmpty());
}

void tst_filethread::upload_pauseMidBlocks_noMerge_data()
{
    QTest::addColumn<int>("inFlight");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("four in flight") << 4;
}

void tst_filethread::upload_pauseMidBlocks_noMerge()
{
    QFETCH(int, inFlight);
    // With several blocks in flight, posts beyond block 2 may already be under way when the flag
    // is raised.
    TransferTuning::setBlocksInFlight(inFlight);
    const QString path
        = writeLocal(QStringLiteral("paused.bin"), DevServerFixture::patternBytes(8 * MiB, 2));
    filethread worker;
    Reports reports(&worker);
    // The scheduler's pause, made between blocks 2 and 3.
    int sent = 0;
    connect(
        &worker, &filethread::updatepoolloadfileprocess, this,
        [&]() {
            // Runs on the worker thread (DirectConnection), so the flag is raised while the worker
            // is inside its second report.
            if (++sent == 2)
                worker.stopFlag = true;
        },
        Qt::DirectConnection);
    run(worker, uploadTask(path));

    // The blocks in flight are answered, nothing more is sent, and the
    // position is the end of the run of confirmed blocks from block 1.
    QCOMPARE(reports.stops.size(), 1);
    QVERIFY(reports.status.isEmpty());
    const QJsonArray posts = m_server->requests(QStringLiteral("/uploadEexcerpt"));
    // With one in flight exactly blocks 1 and 2 are posted; with more, up to inFlight further
    // posts may already have left.
    QVERIFY(posts.size() >= 2 && posts.size() <= (inFlight == 1 ? 2 : 2 + inFlight));
    const QString md5 = DevServerFixture::md5Hex(DevServerFixture::patternBytes(8 * MiB, 2));
    qint64 contiguous = 0;
    // Counts the run of blocks from 1 that the server holds; with blocks 1, 2 and 4 held it is 2,
    // and the stop position must then be 2 MiB.
    while (contiguous < 8 && m_server->hasBlock(md5, int(contiguous + 1)))
        ++contiguous;
    QCOMPARE(reports.stops.first().at(1).toLongLong(), contiguous * MiB);
    if (inFlight == 1)
        QCOMPARE(contiguous, qint64(2));
    // A pause never leads to a merge.
    QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(), 0);
}

void tst_filethread::upload_refusedBlock_reportsFailure()
{
    const QString path
        = writeLocal(QStringLiteral("refused.bin"), DevServerFixture::patternBytes(3 * MiB, 4));
    filethread worker;
    Reports reports(&worker);
    // After block 1 the session ends, so the server refuses block 2.
    QSemaphore reached;
    QSemaphore proceed;
    int reports_seen = 0; // touched by the worker thread only
    connect(
        &worker, &filethread::updatepoolloadfileprocess, this,
        [&]() {
            // The first report holds the worker thread until the main thread has logged out, so
            // the logout falls between block 1 and the next post.
            if (++reports_seen == 1) {
                reached.release();
                proceed.acquire();
            }
        },
        Qt::DirectConnection);
    const loadfiletask task = uploadTask(path);
    worker.addTask(&task);
    worker.stopFlag = false;
    worker.start();
    // Waits up to a minute for the worker to reach its first report.
    QVERIFY(reached.tryAcquire(1, 60000));
    // Logging out ends the session the worker's posts rely on, so the server refuses the next
    // block.
    QVERIFY(vizozazsession::getInstance()->userLogout());
    // The worker is let go only after the logout has returned.
    proceed.release();
    QVERIFY(worker.wait(60000));

    QCOMPARE(reports.stops.size(), 1);
    QCOMPARE(reports.stops.first().at(1).toLongLong(), 2 * MiB);
    QCOMPARE(reports.statuses(), QList<int> {StatusRefused});
    QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(), 0);
}

void tst_filethread::upload_localFileShrinks_failsWithoutMerge()
{
    // The file is cut short while block 1 is reported: the next block read
    // after that (block 2, or 3 when 2 was read ahead) comes out short,
    // which fails the upload without posting it and without a merge.
    const QByteArray bytes = DevServerFixture::patternBytes(4 * MiB, 12);
    const QString path = writeLocal(QStringLiteral("shrinks.bin"), bytes);
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    bool cut = false;
    connect(
        &worker, &filethread::updatepoolloadfileprocess, this,
        [&]() {
            // Only the first successful resize counts; if resize fails, cut stays false, the next
            // report tries again, and the check after the run catches it.
            if (!cut)
                cut = QFile::resize(path, MiB + MiB / 2);
        },
        Qt::DirectConnection);
    run(worker, uploadTask(path));

    QVERIFY(cut);
    QCOMPARE(reports.statuses(), QList<int> {StatusFailed});
    QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(), 0);
    const QJsonArray blocks = m_server->requests(QStringLiteral("/uploadEexcerpt"));
    // Block 2 may have been read and posted whole before the cut; a short block is never posted.
    QVERIFY(blocks.size() == 1 || blocks.size() == 2);
    for (const QJsonValue &block : blocks)
        QCOMPARE(fieldOf(block.toObject(), QStringLiteral("excerptSize")), QString::number(MiB));
}

void tst_filethread::upload_mergeFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("status");
    // The merge request itself is lost: a failure the user can retry.
    QTest::newRow("merge reset") << QStringLiteral("/mergeEexcerpts") << int(Fault::Reset) << 1
                                 << int(StatusNetworkFailed);
    // Block 2 never arrives: a failure to retry, not a refused merge.
    QTest::newRow("block 2 lost") << QStringLiteral("/uploadEexcerpt") << int(Fault::Http500) << 2
                                  << int(StatusServerError);
    // The server merged but its reply was lost: the worker finds the entry
    // and finishes (status -1), so a retry cannot store it a second time.
    QTest::newRow("merge reply truncated")
        << QStringLiteral("/mergeEexcerpts") << int(Fault::Truncate) << 1 << -1;
    QTest::newRow("merge reply garbage")
        << QStringLiteral("/mergeEexcerpts") << int(Fault::GarbageJson) << 1 << -1;
}

void tst_filethread::upload_mergeFailure()
{
    QFETCH(QString, path);
    QFETCH(int, fault);
    QFETCH(int, from);
    QFETCH(int, status);

    const QByteArray bytes = DevServerFixture::patternBytes(3 * MiB, 9);
    const QString local = writeLocal(QStringLiteral("merge.bin"), bytes);
    // Count 2 covers the one re-send Qt makes after a reset, so the fault fires on both tries.
    m_server->addFault(path, Fault(fault), from, 2);

    filethread worker;
    Reports reports(&worker);
    const loadfiletask task = uploadTask(local);
    run(worker, task);
    // Qt sends a POST a second time by itself only when the connection
    // closed before any byte of the reply.
    const bool mergeFault = path.endsWith(QLatin1String("/mergeEexcerpts"));
    // A merge reset is logged twice (Qt's own re-send), a truncated or garbage merge reply once,
    // and a block fault leaves no merge at all.
    QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(),
        mergeFault ? (fault == int(Fault::Reset) ? 2 : 1) : 0);
    // Rows with status -1 expect success: the server merged even though its reply was broken.
    if (status < 0) {
        QVERIFY(reports.status.isEmpty());
        QCOMPARE(reports.kinds().last(), int(ProgressFinished));
        const Diskfileinformation entry
            = reports.progress.last().at(6).value<Diskfileinformation>();
        QCOMPARE(entry.fileName, QStringLiteral("merge.bin"));
        QCOMPARE(m_server->storedBytes(entry.uuid), bytes);
        return;
    }
    QCOMPARE(reports.statuses(), QList<int> {status});
    QVERIFY(!reports.kinds().contains(ProgressFinished));

    // Retried (as after a resume), it completes.
    m_server->clearFaults();
    filethread again;
    Reports retry(&again);
    run(again, task);
    QVERIFY(retry.status.isEmpty());
    QCOMPARE(retry.kinds().last(), int(ProgressFinished));
    QCOMPARE(m_server->storedBytes(retry.progress.last().at(6).value<Diskfileinformation>().uuid),
        bytes);
}

// --- downloads --------------------------------------------------------------

void tst_filethread::download_blocks_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<QList<qint64>>("lengths");
    // 2621440 bytes is 2.5 MiB: two whole blocks and a 524288-byte tail at offset 2097152.
    QTest::newRow("2.5 MiB") << qint64(2621440) << QList<qint64> {0, 1048576, 2097152}
                             << QList<qint64> {1048576, 1048576, 524288};
    QTest::newRow("1 MiB") << MiB << QList<qint64> {0} << QList<qint64> {1048576};
    QTest::newRow("1 byte") << qint64(1) << QList<qint64> {0} << QList<qint64> {1};
}

void tst_filethread::download_blocks()
{
    QFETCH(qint64, size);
    QFETCH(QList<qint64>, offsets);
    QFETCH(QList<qint64>, lengths);

    const QByteArray bytes = DevServerFixture::patternBytes(size, 21);
    // The name mixes non-ASCII text, spaces, '#' and '&'; it must reach the server unchanged as
    // customFileName.
    const QString name = QStringLiteral("报告 #1 & more.bin");
    const QString uuid = m_server->putFile(QString(), name, bytes);
    QVERIFY(!uuid.isEmpty());
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    const loadfiletask task = downloadTask(uuid, name);
    run(worker, task);

    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().size(), offsets.size() + 1);
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    // Each report is the end of its range, offset + length: 1, 2 and 2.5 MiB for the 2.5 MiB row.
    for (int i = 0; i < offsets.size(); ++i)
        QCOMPARE(reports.progress.at(i).at(2).toLongLong(), offsets.at(i) + lengths.at(i));

    const QJsonArray info = m_server->requests(QStringLiteral("/findRcFileInfoByIdList"));
    QCOMPARE(info.size(), 1);
    QCOMPARE(fieldOf(info.first().toObject(), QStringLiteral("uuid")), uuid);
    // The worker asks for the file's info exactly once, by uuid, with rfiFileStatus 1.
    QCOMPARE(
        fieldOf(info.first().toObject(), QStringLiteral("rfiFileStatus")), QStringLiteral("1"));

    const QJsonArray fetches = m_server->requests(QStringLiteral("/normalDownload"));
    // Ranges are fetched in order by GET, one per block, with the offsets and lengths from the
    // row.
    QCOMPARE(fieldNumbers(fetches, QStringLiteral("offset")), offsets);
    QCOMPARE(fieldNumbers(fetches, QStringLiteral("length")), lengths);
    for (const QJsonValue &fetch : fetches) {
        QCOMPARE(fieldOf(fetch.toObject(), QStringLiteral("fileUuid")), uuid);
        QCOMPARE(fieldOf(fetch.toObject(), QStringLiteral("customFileName")), name);
        QCOMPARE(
            fetch.toObject().value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(headerOf(fetch.toObject(), QStringLiteral("Accept")),
            QStringLiteral("application/json"));
    }

    QFile target(task.localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), bytes);
    // A finished download removes its block folder.
    QVERIFY(!QFileInfo::exists(blockDir(uuid)));
    // Nothing but the target is left beside it.
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files), QStringList {name});
}

void tst_filethread::download_resumesFromBlockFiles_data()
{
    // One letter per block of a 5-block file found on disk before the start:
    // F complete, E empty, S short, X full length but wrong bytes, - absent.
    // The blocks kept on disk are verified with the fetched ones: a wrong one
    // fails the whole file and the target is not created.
    QTest::addColumn<QString>("onDisk");
    QTest::addColumn<qint64>("firstFetched"); // 0: nothing fetched
    QTest::addColumn<bool>("verified");
    // Only the leading run of complete blocks is kept. Fetching starts at the first block that is
    // not complete and runs to the end, even over complete blocks after it: "FSF--" fetches 2 to 5
    // and "FF-F-" fetches 3 to 5.
    QTest::newRow("two complete") << QStringLiteral("FF---") << qint64(3) << true;
    QTest::newRow("third empty") << QStringLiteral("FFE--") << qint64(3) << true;
    QTest::newRow("second short") << QStringLiteral("FSF--") << qint64(2) << true;
    QTest::newRow("gap below the highest") << QStringLiteral("FF-F-") << qint64(3) << true;
    QTest::newRow("all complete") << QStringLiteral("FFFFF") << qint64(0) << true;
    QTest::newRow("first kept block wrong") << QStringLiteral("XF---") << qint64(3) << false;
    QTest::newRow("all kept, last wrong") << QStringLiteral("FFFFX") << qint64(0) << false;
}

void tst_filethread::download_resumesFromBlockFiles()
{
    QFETCH(QString, onDisk);
    QFETCH(qint64, firstFetched);
    QFETCH(bool, verified);

    // 4 MiB + 4000 bytes is five blocks, the last 4000 bytes long.
    const qint64 size = 4 * MiB + 4000;
    const QByteArray bytes = DevServerFixture::patternBytes(size, 33);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("five.bin"), bytes);
    QVERIFY(!uuid.isEmpty());
    const QString dir = blockDir(uuid);
    QVERIFY(QDir().mkpath(dir));
    for (int i = 0; i < onDisk.size(); ++i) {
        // Block i, counted from 0, holds bytes from offset i MiB and goes to temp<i+1>.
        QByteArray block = bytes.mid(i * MiB, MiB);
        QFile file(dir + QStringLiteral("/temp%1").arg(i + 1));
        const QChar kind = onDisk.at(i);
        // An absent block skips the open, so no file is made; an 'E' block opens its file and
        // writes nothing.
        if (kind == QLatin1Char('-'))
            continue;
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == QLatin1Char('X'))
            block[block.size() / 2] = char(block.at(block.size() / 2) ^ 0x5a);
        if (kind == QLatin1Char('F') || kind == QLatin1Char('X'))
            file.write(block);
        else if (kind == QLatin1Char('S'))
            file.write(block.left(block.size() / 2));
    }
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    const loadfiletask task = downloadTask(uuid, QStringLiteral("five.bin"));
    run(worker, task);

    // firstFetched 0 means no fetch is expected at all.
    const QList<qint64> expected = firstFetched ? blockOffsets(firstFetched, 5) : QList<qint64>();
    QCOMPARE(fieldNumbers(
                 m_server->requests(QStringLiteral("/normalDownload")), QStringLiteral("offset")),
        expected);
    if (!verified) {
        QCOMPARE(reports.statuses(), QList<int> {StatusVerifyFailed});
        QVERIFY(!QFileInfo::exists(task.localPath));
        // A failed verification leaves no file, hidden or not, in the download folder, and removes
        // the block folder.
        QVERIFY(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(!QFileInfo::exists(dir));
        return;
    }
    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    QFile target(task.localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(DevServerFixture::md5Hex(target.readAll()), DevServerFixture::md5Hex(bytes));
}

void tst_filethread::download_afterCrashMidMerge_mergesAgainFromBlocks()
{
    // A merge cut short by a crash left every block file and a half-written
    // file beside the target. The next start sends no block request and
    // merges again from the blocks.
    const qint64 size = 3 * MiB + 10;
    const QByteArray bytes = DevServerFixture::patternBytes(size, 34);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("crash.bin"), bytes);
    const QString dir = blockDir(uuid);
    QVERIFY(QDir().mkpath(dir));
    // Four block files: three of 1 MiB and a 10-byte tail, so every block is complete.
    for (int n = 1; n <= 4; ++n) {
        QFile file(dir + QStringLiteral("/temp%1").arg(n));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes.mid((n - 1) * MiB, MiB)), qMin(MiB, size - (n - 1) * MiB));
    }
    // A partial file beside the target, holding only the first MiB of the content.
    QVERIFY(!writeLocal(QStringLiteral("crash.bin.x1y2z3"), bytes.left(MiB)).isEmpty());
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    const loadfiletask task = downloadTask(uuid, QStringLiteral("crash.bin"));
    run(worker, task);

    QVERIFY(reports.status.isEmpty());
    // No block is reported, only the finish, since every block was already on disk.
    QCOMPARE(reports.kinds(), QList<int> {ProgressFinished});
    QCOMPARE(m_server->requests(QStringLiteral("/normalDownload")).size(), 0);
    QFile target(task.localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), bytes);
    QVERIFY(!QFileInfo::exists(dir));
}

void tst_filethread::download_targetOnOtherFileSystem()
{
    // The block files live below the account's folder; the target may be on
    // another file system, where the merge cannot copy in the kernel.
    QString otherRoot;
    // Looks for a writable folder on a different device from m_home, where the block files live;
    // the test is skipped when there is none.
    for (const QString &candidate : {QStringLiteral("/dev/shm"), QStringLiteral("/run/user")}) {
        if (QFileInfo(candidate).isWritable()
            && QStorageInfo(candidate).device() != QStorageInfo(m_home->path()).device()) {
            otherRoot = candidate;
            break;
        }
    }
    if (otherRoot.isEmpty())
        QSKIP("no second writable file system here");
    QTemporaryDir other(otherRoot + QStringLiteral("/vz-download-XXXXXX"));
    QVERIFY(other.isValid());

    const QByteArray bytes = DevServerFixture::patternBytes(2 * MiB + 3, 35);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("far.bin"), bytes);
    loadfiletask task = downloadTask(uuid, QStringLiteral("far.bin"));
    task.localDir = other.path();
    task.localPath = other.filePath(QStringLiteral("far.bin"));

    filethread worker;
    Reports reports(&worker);
    run(worker, task);

    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    QFile target(task.localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), bytes);
    // Only the target is left in that folder, with no hidden work file beside it.
    QCOMPARE(QDir(other.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("far.bin")});
}

void tst_filethread::download_resetOnBlock_thenResumeCompletes()
{
    const QByteArray bytes = DevServerFixture::patternBytes(5 * MiB, 44);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("reset.bin"), bytes);
    // From the third fetch on, two resets: the fetch of block 3 and Qt's own re-send of it both
    // fail.
    m_server->addFault(QStringLiteral("/normalDownload"), Fault::Reset, 3, 2);
    const loadfiletask task = downloadTask(uuid, QStringLiteral("reset.bin"));
    // A looser umask for this run, restored on every exit by the guard; the checks below expect
    // the worker to set the modes itself.
    const mode_t umaskBefore = ::umask(022);
    const auto restore = qScopeGuard([&]() { ::umask(umaskBefore); });

    filethread worker;
    Reports reports(&worker);
    run(worker, task);
    QCOMPARE(reports.statuses(), QList<int> {StatusNetworkFailed});
    QCOMPARE(reports.status.first().at(0).toInt(), int(Download));
    const QString dir = blockDir(uuid);
    // Blocks 1 and 2 are on disk whole, block 3's file exists but is empty, and no target has been
    // made.
    QCOMPARE(QFileInfo(dir + QStringLiteral("/temp1")).size(), MiB);
    QCOMPARE(QFileInfo(dir + QStringLiteral("/temp2")).size(), MiB);
    QVERIFY(QFileInfo::exists(dir + QStringLiteral("/temp3")));
    QCOMPARE(QFileInfo(dir + QStringLiteral("/temp3")).size(), qint64(0));
    QVERIFY(!QFileInfo::exists(task.localPath));
    // The blocks are the account's private data, whatever the umask.
    for (const QString &path : {QFileInfo(dir).absolutePath(), dir})
        QCOMPARE(QFileInfo(path).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                | QFile::WriteUser | QFile::ExeUser);
    for (const QString &block : {QStringLiteral("/temp1"), QStringLiteral("/temp3")})
        QCOMPARE(QFileInfo(dir + block).permissions(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    m_server->clearFaults();
    m_server->clearRequests();
    filethread again;
    Reports retry(&again);
    run(again, task);
    QVERIFY(retry.status.isEmpty());
    QCOMPARE(retry.kinds().last(), int(ProgressFinished));
    // The resumed run fetches only blocks 3 to 5.
    QCOMPARE(fieldNumbers(
                 m_server->requests(QStringLiteral("/normalDownload")), QStringLiteral("offset")),
        blockOffsets(3, 5));
    QFile target(task.localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(DevServerFixture::md5Hex(target.readAll()), DevServerFixture::md5Hex(bytes));
}

void tst_filethread::download_corrupted_leavesTargetUntouched()
{
    const QByteArray bytes = DevServerFixture::patternBytes(2 * MiB + 5, 55);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("bad.bin"), bytes);
    // The server's stored bytes are altered after their MD5 was recorded, so the downloaded copy
    // fails verification.
    QVERIFY(m_server->corruptFile(uuid));
    const loadfiletask task = downloadTask(uuid, QStringLiteral("bad.bin"));
    // A file already under the target name must survive the failed download untouched.
    QVERIFY(!writeLocal(QStringLiteral("bad.bin"), "keep me").isEmpty());

    filethread worker;
    Reports reports(&worker);
    run(worker, task);

    QCOMPARE(reports.statuses(), QList<int> {StatusVerifyFailed});
    const QList<QVariant> last = reports.progress.last();
    // The last report is a ProgressReport at the full size: every byte arrived before verification
    // failed.
    QCOMPARE(last.at(2).toLongLong(), bytes.size());
    QCOMPARE(last.at(3).toLongLong(), bytes.size());
    QCOMPARE(last.at(5).toInt(), int(ProgressReport));
    QFile target(task.localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), QByteArray("keep me"));
    QCOMPARE(QDir(m_files->path()).entryList(QDir::Files), QStringList {QStringLiteral("bad.bin")});
    // The blocks go too, so a retry fetches the whole file again.
    QVERIFY(!QFileInfo::exists(blockDir(uuid)));
}

void tst_filethread::download_neverWritesThroughWhatIsPlanted_data()
{
    // What is planted, and when: at the target or in the block folder, just
    // before the merge (the seam after the last block) or before the start.
    // Either the file ends complete under the next free name, or the
    // download fails; what was planted and what a link names stay as they
    // were.
    QTest::addColumn<QString>("plant");
    QTest::addColumn<QString>("savedAs"); // empty: the download fails
    // Anything planted at the target just before the merge takes that name, so the download lands
    // as big(1).bin and the planted link, file or folder stays.
    QTest::newRow("link at the target, before the merge")
        << "target-link" << QStringLiteral("big(1).bin");
    QTest::newRow("file at the target, before the merge")
        << "target-file" << QStringLiteral("big(1).bin");
    QTest::newRow("folder at the target, before the merge")
        << "target-folder" << QStringLiteral("big(1).bin");
    // Anything planted among the blocks, as the block folder or around the target's folder makes
    // the download fail without writing anything.
    QTest::newRow("link for a block, before the merge") << "block-link-at-merge" << QString();
    QTest::newRow("link for a block, before the start") << "block-link" << QString();
    QTest::newRow("block folder is a link") << "blockdir-link" << QString();
    QTest::newRow("block folder of another user") << "blockdir-foreign" << QString();
    QTest::newRow("target's folder swapped for a link, before the merge")
        << "folder-link" << QString();
    // The stored target path lies in m_home, outside the task's localDir.
    QTest::newRow("target outside its download folder (a stored row)") << "outside" << QString();
}

void tst_filethread::download_neverWritesThroughWhatIsPlanted()
{
    QFETCH(QString, plant);
    QFETCH(QString, savedAs);
    // Giving a folder to another owner needs root; without it this row is skipped.
    if (plant == QLatin1String("blockdir-foreign") && ::geteuid() != 0)
        QSKIP("needs root to give a folder to another user");

    const QByteArray bytes = DevServerFixture::patternBytes(2 * MiB + 7, 67);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("big.bin"), bytes);
    loadfiletask task = downloadTask(uuid, QStringLiteral("big.bin"));
    const QString subFolder = m_files->filePath(QStringLiteral("sub"));
    // The target sits in sub/, which the hook later swaps for a link to victimDir.
    if (plant == QLatin1String("folder-link")) {
        QVERIFY(QDir().mkpath(subFolder));
        task.localPath = subFolder + QStringLiteral("/big.bin");
    } else if (plant == QLatin1String("outside")) {
        task.localPath = m_home->filePath(QStringLiteral("big.bin"));
    }
    // Someone else's file, and someone else's folder, that links lead to.
    const QString victim = m_home->filePath(QStringLiteral("important.conf"));
    const QByteArray victimBytes = DevServerFixture::patternBytes(MiB, 5);
    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::WriteOnly) && victimFile.write(victimBytes) == MiB);
    victimFile.close();
    const QString victimDir = m_home->filePath(QStringLiteral("victim-dir"));
    QVERIFY(QDir().mkpath(victimDir));
    const QString blocks = blockDir(uuid);
    // The block folder's parent is made in advance, so a link or folder can be planted at the
    // block folder itself.
    QVERIFY(QDir().mkpath(QFileInfo(blocks).absolutePath()));

    if (plant == QLatin1String("block-link")) {
        QVERIFY(QDir().mkpath(blocks));
        QVERIFY(QFile::link(victim, blocks + QStringLiteral("/temp1")));
    } else if (plant == QLatin1String("blockdir-link")) {
        QVERIFY(QFile::link(victimDir, blocks));
    } else if (plant == QLatin1String("blockdir-foreign")) {
        QVERIFY(QDir().mkpath(blocks));
        // Hands the block folder to another uid and gid.
        QCOMPARE(::chown(QFile::encodeName(blocks).constData(), 65534, 65534), 0);
    }

    filethread worker;
    Reports reports(&worker);
    QSignalSpy saved(&worker, &filethread::downloadSavedAs);
    // The hook runs at the seam after the last block and before the merge.
    worker.setBeforeMergeHook([&]() {
        if (plant == QLatin1String("target-link"))
            QFile::link(victim, task.localPath);
        else if (plant == QLatin1String("target-file"))
            writeLocal(QStringLiteral("big.bin"), "someone else's");
        else if (plant == QLatin1String("target-folder"))
            QDir().mkpath(task.localPath);
        else if (plant == QLatin1String("folder-link")) {
            QDir(subFolder).removeRecursively();
            QFile::link(victimDir, subFolder);
        } else if (plant == QLatin1String("block-link-at-merge")) {
            // Block 2, already fetched, is replaced by a link to the victim.
            QFile::remove(blocks + QStringLiteral("/temp2"));
            QFile::link(victim, blocks + QStringLiteral("/temp2"));
        }
    });
    run(worker, task);

    // Whatever the row, the victim's bytes are unchanged and victimDir stays empty.
    QFile victimAfter(victim);
    QVERIFY(victimAfter.open(QIODevice::ReadOnly));
    QCOMPARE(victimAfter.readAll(), victimBytes);
    QVERIFY(QDir(victimDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    if (savedAs.isEmpty()) {
        // A failure reports StatusFailed, creates no target and never emits downloadSavedAs.
        QCOMPARE(reports.statuses(), QList<int> {StatusFailed});
        QVERIFY(!QFileInfo::exists(task.localPath));
        QVERIFY(saved.isEmpty());
        return;
    }
    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    const QString path = m_files->filePath(savedAs);
    QCOMPARE(saved.size(), 1);
    // downloadSavedAs carries the uuid and the path actually written.
    QCOMPARE(saved.first().at(0).toString(), uuid);
    QCOMPARE(saved.first().at(1).toString(), path);
    QFile target(path);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), bytes);
    // What took the name is as it was.
    if (plant == QLatin1String("target-link"))
        QCOMPARE(QFileInfo(task.localPath).symLinkTarget(), victim);
    else if (plant == QLatin1String("target-file"))
        QCOMPARE(QFileInfo(task.localPath).size(), qint64(14));
    else
        QVERIFY(QFileInfo(task.localPath).isDir());
    QVERIFY(!QFileInfo::exists(blocks));
}

void tst_filethread::download_infoProblems_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("status");
    QTest::newRow("empty server file") << QStringLiteral("empty") << int(StatusSourceMissing);
    QTest::newRow("unknown id") << QStringLiteral("unknown") << int(StatusSourceMissing);
    QTest::newRow("in the recycle bin") << QStringLiteral("recycled") << int(StatusSourceMissing);
    // Not being able to ask is not the file being gone.
    QTest::newRow("info reset") << QStringLiteral("reset") << int(StatusNetworkFailed);
    QTest::newRow("info garbage") << QStringLiteral("garbage") << int(StatusServerError);
}

void tst_filethread::download_infoProblems()
{
    QFETCH(QString, problem);
    QFETCH(int, status);

    // The "empty" row stores a zero-byte file, which must be reported as missing rather than
    // downloaded.
    QString uuid = m_server->putFile(QString(), QStringLiteral("some.bin"),
        problem == QLatin1String("empty") ? QByteArray() : DevServerFixture::patternBytes(5000, 8));
    const QString info = QStringLiteral("/findRcFileInfoByIdList");
    if (problem == QLatin1String("unknown"))
        uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    else if (problem == QLatin1String("recycled"))
        QVERIFY(m_server->moveToRecycleBin(uuid));
    else if (problem == QLatin1String("reset"))
        m_server->addFault(info, Fault::Reset, 1, 2);
    else if (problem == QLatin1String("garbage"))
        m_server->addFault(info, Fault::GarbageJson);
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    const loadfiletask task = downloadTask(uuid, QStringLiteral("some.bin"));
    run(worker, task);

    QCOMPARE(reports.statuses(), QList<int> {status});
    QVERIFY(reports.progress.isEmpty());
    // Info failures stop before any range fetch and before any target is made.
    QCOMPARE(m_server->requests(QStringLiteral("/normalDownload")).size(), 0);
    QVERIFY(!QFileInfo::exists(task.localPath));
}

void tst_filethread::download_sizeAbove32Bits()
{
    const QByteArray bytes = DevServerFixture::patternBytes(2 * MiB, 77);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("huge.iso"), bytes);
    // A recorded size above 32 bits while only 2 MiB is stored; the worker must carry sizes as
    // 64-bit values.
    const qint64 recorded = 3LL * 1024 * MiB + 5; // 3 GiB + 5 bytes
    QVERIFY(m_server->setRecordedSize(uuid, recorded));
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    // The first report raises stopFlag, so the run ends after one block.
    connect(
        &worker, &filethread::updatepoolloadfileprocess, this, [&]() { worker.stopFlag = true; },
        Qt::DirectConnection);
    run(worker, downloadTask(uuid, QStringLiteral("huge.iso")));

    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.progress.size(), 1);
    QCOMPARE(reports.progress.first().at(2).toLongLong(), MiB);
    // The reported total is the recorded 3 GiB + 5, not the 2 MiB actually stored.
    QCOMPARE(reports.progress.first().at(3).toLongLong(), recorded);
    QCOMPARE(reports.stops.size(), 1);
    QCOMPARE(reports.stops.first().at(1).toLongLong(), qint64(1));
    const QJsonArray fetches = m_server->requests(QStringLiteral("/normalDownload"));
    QCOMPARE(fetches.size(), 1);
    // The one fetch asked for a full 1 MiB block.
    QCOMPARE(
        fieldOf(fetches.first().toObject(), QStringLiteral("length")), QStringLiteral("1048576"));
}

namespace {
// Exposes the protected freeDownloadThreads so the test can see when the worker thread has been
// handed back.
class VisiblePool : public loadfilethreadpool
{
public:
    using loadfilethreadpool::freeDownloadThreads;
};
} // namespace

void tst_filethread::download_pauseThroughScheduler_finishesBlockInFlight()
{
    const QByteArray bytes = DevServerFixture::patternBytes(5 * MiB, 88);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("pause.bin"), bytes);
    // Holds the third range fetch for 500 ms, so block 3 is still on its way when the pause comes.
    m_server->addFault(QStringLiteral("/normalDownload"), Fault::Delay, 3, 1, 500);

    VisiblePool pool;
    // A single worker thread.
    pool.SetSetingThreadcount(1);
    auto *task = new loadfiletask(downloadTask(uuid, QStringLiteral("pause.bin")));
    task->loadtype = DownloadWaiting;
    pool.addtask(task, 1);
    QSignalSpy progress(&pool, &loadfilethreadpool::updatepoolfileprocess);
    QSignalSpy status(&pool, &loadfilethreadpool::updatepoolfilestatus);
    // A timer tick hands the waiting task to a worker and marks it running.
    pool.ontimerout();
    QCOMPARE(task->loadtype, qint8(DownloadRunning));

    // Block 3 is held back by the server; pause while it is on its way.
    QTRY_COMPARE(progress.count(), 2);
    pool.onfileitemopt(uuid, 6);
    QCOMPARE(task->loadtype, qint8(DownloadPaused));
    // Block 3 is on disk whole once onfileitemopt returns, so the pause waited for the block in
    // flight.
    QCOMPARE(QFileInfo(blockDir(uuid) + QStringLiteral("/temp3")).size(), MiB);
    // The worker thread goes back to the free list once it has ended.
    QTRY_COMPARE(int(pool.freeDownloadThreads.size()), 1);

    m_server->clearRequests();
    // onfileitemopt with 8, then a timer tick, must start the task again.
    pool.onfileitemopt(uuid, 8);
    pool.ontimerout();
    QCOMPARE(task->loadtype, qint8(DownloadRunning));
    QTRY_VERIFY_WITH_TIMEOUT(
        !progress.isEmpty() && progress.last().at(5).toInt() == ProgressFinished, 60000);
    QVERIFY(status.isEmpty());
    // The resume fetches only blocks 4 and 5.
    QCOMPARE(fieldNumbers(
                 m_server->requests(QStringLiteral("/normalDownload")), QStringLiteral("offset")),
        blockOffsets(4, 5));
    QFile target(task->localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), bytes);
    pool.closepool();
}

// --- several blocks in flight -----------------------------------------------

// Files of 0 (when `empty`), 1, N - 1 and N + 1 blocks with N = 1, 4 and 8
// blocks in flight.
void addInFlightRows(bool empty)
{
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<int>("blocks");
    for (int n : {1, 4, 8}) {
        // For n = 4 the counts are {1, 3, 5}, with 0 put first when `empty`; for n = 1 they are
        // only {1, 2}, since n - 1 would be 0.
        QList<int> counts {1, n + 1};
        if (n > 2)
            counts.insert(1, n - 1);
        if (empty)
            counts.prepend(0);
        for (int blocks : counts)
            QTest::addRow("%d in flight, %d blocks", n, blocks) << n << blocks;
    }
}

void tst_filethread::upload_inFlight_data()
{
    addInFlightRows(true);
}

void tst_filethread::upload_inFlight()
{
    QFETCH(int, inFlight);
    QFETCH(int, blocks);
    TransferTuning::setBlocksInFlight(inFlight);
    // The seed depends on the block count, so each row has different content.
    const QByteArray bytes = DevServerFixture::patternBytes(sizeOfBlocks(blocks), 60 + blocks);
    const QString path = writeLocal(QStringLiteral("flight.bin"), bytes);
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    run(worker, uploadTask(path));

    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().size(), blocks + 1);
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    // Progress counts confirmed bytes: it only grows, up to the whole file.
    qint64 previous = 0;
    for (int i = 0; i < blocks; ++i) {
        const qint64 loaded = reports.progress.at(i).at(2).toLongLong();
        // Strictly increasing: each report adds at least one confirmed block.
        QVERIFY(loaded > previous);
        previous = loaded;
    }
    QCOMPARE(previous, bytes.size());
    const Diskfileinformation merged = reports.progress.last().at(6).value<Diskfileinformation>();
    QCOMPARE(m_server->storedBytes(merged.uuid), bytes);

    // Every block once, complete; the merge after the last answer.
    const QJsonArray posts = m_server->requests(QStringLiteral("/uploadEexcerpt"));
    QList<qint64> numbers = blockNumbers(posts);
    // With several in flight the posts may arrive out of order, so they are sorted before
    // comparing.
    std::sort(numbers.begin(), numbers.end());
    QCOMPARE(numbers, oneTo(blocks));
    const QJsonArray merges = m_server->requests(QStringLiteral("/mergeEexcerpts"));
    QCOMPARE(merges.size(), 1);
    const qint64 mergeSeq
        = merges.first().toObject().value(QStringLiteral("seq")).toVariant().toLongLong();
    // Log seq numbers follow arrival; every block post must come before the merge.
    for (const QJsonValue &post : posts)
        QVERIFY(post.toObject().value(QStringLiteral("seq")).toVariant().toLongLong() < mergeSeq);
}

void tst_filethread::upload_faultOnOneBlock_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("status");
    QTest::newRow("refused") << int(Fault::Refuse) << 1 << int(StatusRefused);
    QTest::newRow("http 500") << int(Fault::Http500) << 1 << int(StatusServerError);
    // A request is sent again once after a reset: every later one fails too.
    QTest::newRow("reset") << int(Fault::Reset) << 0 << int(StatusNetworkFailed);
}

void tst_filethread::upload_faultOnOneBlock()
{
    QFETCH(int, fault);
    QFETCH(int, status);
    QFETCH(int, count);
    constexpr int inFlight = 4;
    TransferTuning::setBlocksInFlight(inFlight);
    const QByteArray bytes = DevServerFixture::patternBytes(sizeOfBlocks(10), 71);
    const QString path = writeLocal(QStringLiteral("fault.bin"), bytes);
    m_server->clearRequests();
    // The fault hits the third post to arrive; count 0, used by the reset row, makes every post
    // from the third on fail.
    m_server->addFault(QStringLiteral("/uploadEexcerpt"), Fault(fault), 3, count);

    filethread worker;
    Reports reports(&worker);
    const loadfiletask task = uploadTask(path);
    run(worker, task);
    QCOMPARE(reports.statuses(), QList<int> {status});
    QVERIFY(!reports.kinds().contains(ProgressFinished));
    QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(), 0);
    const QJsonArray firstPosts = m_server->requests(QStringLiteral("/uploadEexcerpt"));
    // No block past the window of the failed one (whichever block the
    // third request to arrive carried) is posted.
    if (fault != int(Fault::Reset)) {
        qint64 failed = 0;
        for (const QJsonValue &post : firstPosts) {
            // The failed post is the one logged with a "fault" key.
            if (post.toObject().contains(QStringLiteral("fault")))
                failed = blockNumbers({post}).first();
        }
        QVERIFY(failed > 0);
        // No block beyond the failed one's window is posted: with block 3 failed and 4 in flight,
        // nothing above 6.
        for (qint64 n : blockNumbers(firstPosts))
            QVERIFY2(n <= failed + inFlight - 1, qPrintable(QString::number(n)));
    }
    QSet<qint64> confirmed;
    for (int n = 1; n <= 10; ++n) {
        // Blocks the server holds after the failed run.
        if (m_server->hasBlock(DevServerFixture::md5Hex(bytes), n))
            confirmed.insert(n);
    }

    // Resumed, it completes, sending again at most the blocks that were in
    // flight beside the failed one.
    m_server->clearFaults();
    m_server->clearRequests();
    filethread again;
    Reports retry(&again);
    run(again, task);
    QVERIFY(retry.status.isEmpty());
    QCOMPARE(retry.kinds().last(), int(ProgressFinished));
    QCOMPARE(m_server->storedBytes(retry.progress.last().at(6).value<Diskfileinformation>().uuid),
        bytes);
    const QList<qint64> resent
        = blockNumbers(m_server->requests(QStringLiteral("/uploadEexcerpt")));
    int again_sent = 0;
    for (qint64 n : resent)
        again_sent += confirmed.contains(n) ? 1 : 0;
    // At most the three other blocks in flight beside the failed one are posted a second time.
    QVERIFY2(again_sent <= inFlight - 1, qPrintable(QString::number(again_sent)));
}

void tst_filethread::upload_refusedMerge_data()
{
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<bool>("changed"); // the file is touched during the upload
    QTest::newRow("in order: reported") << 1 << false;
    QTest::newRow("side by side: sent again in order") << 4 << false;
    // The change explains the refusal: nothing is sent again.
    QTest::newRow("side by side, file changed: reported") << 4 << true;
}

void tst_filethread::upload_refusedMerge()
{
    QFETCH(int, inFlight);
    QFETCH(bool, changed);
    TransferTuning::setBlocksInFlight(inFlight);
    const QByteArray bytes = DevServerFixture::patternBytes(sizeOfBlocks(6), 81);
    const QString path = writeLocal(QStringLiteral("merge-refused.bin"), bytes);
    m_server->clearRequests();
    // Only the first merge is refused.
    m_server->addFault(QStringLiteral("/mergeEexcerpts"), Fault::Refuse, 1, 1);

    filethread worker;
    Reports reports(&worker);
    if (changed) {
        // Every report backdates the file's modification time by an hour, so the worker sees the
        // file changed during the upload.
        connect(
            &worker, &filethread::updatepoolloadfileprocess, this,
            [path]() {
                QFile file(path);
                if (file.open(QIODevice::ReadWrite))
                    file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                        QFileDevice::FileModificationTime);
            },
            Qt::DirectConnection);
    }
    run(worker, uploadTask(path));

    const QJsonArray posts = m_server->requests(QStringLiteral("/uploadEexcerpt"));
    // In order, or with a changed file, the refusal is final: one merge, six posts and
    // StatusVerifyFailed.
    if (inFlight == 1 || changed) {
        QCOMPARE(reports.statuses(), QList<int> {StatusVerifyFailed});
        QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(), 1);
        QCOMPARE(posts.size(), 6);
        return;
    }
    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    // Side by side and unchanged, the worker posts all six blocks again in order and merges a
    // second time.
    QCOMPARE(m_server->requests(QStringLiteral("/mergeEexcerpts")).size(), 2);
    QCOMPARE(posts.size(), 12);
    QCOMPARE(blockNumbers(posts).mid(6), oneTo(6));
    QCOMPARE(m_server->storedBytes(reports.progress.last().at(6).value<Diskfileinformation>().uuid),
        bytes);
}

void tst_filethread::download_inFlight_data()
{
    // An empty file has no blocks to fetch: it is made, not downloaded.
    addInFlightRows(false);
}

void tst_filethread::download_inFlight()
{
    QFETCH(int, inFlight);
    QFETCH(int, blocks);
    TransferTuning::setBlocksInFlight(inFlight);
    const QByteArray bytes = DevServerFixture::patternBytes(sizeOfBlocks(blocks), 90 + blocks);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("flight.bin"), bytes);
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    const loadfiletask task = downloadTask(uuid, QStringLiteral("flight.bin"));
    run(worker, task);

    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().size(), blocks + 1);
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    // Ranges become block numbers and are sorted, since they may be answered out of order.
    QList<qint64> numbers = blockNumbers(m_server->requests(QStringLiteral("/normalDownload")));
    std::sort(numbers.begin(), numbers.end());
    QCOMPARE(numbers, oneTo(blocks));
    QFile target(task.localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), bytes);
    QVERIFY(!QFileInfo::exists(blockDir(uuid)));
}

void tst_filethread::download_faultOnOneRange_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("status");
    QTest::newRow("http 500") << int(Fault::Http500) << 1 << int(StatusServerError);
    QTest::newRow("reset") << int(Fault::Reset) << 0 << int(StatusNetworkFailed);
    QTest::newRow("truncated") << int(Fault::Truncate) << 1 << int(StatusNetworkFailed);
}

void tst_filethread::download_faultOnOneRange()
{
    QFETCH(int, fault);
    QFETCH(int, status);
    QFETCH(int, count);
    constexpr int inFlight = 4;
    TransferTuning::setBlocksInFlight(inFlight);
    const QByteArray bytes = DevServerFixture::patternBytes(sizeOfBlocks(10), 95);
    const QString uuid = m_server->putFile(QString(), QStringLiteral("range.bin"), bytes);
    m_server->clearRequests();
    // The third range fetch to arrive fails; count 0 makes the reset row fail every later fetch
    // too.
    m_server->addFault(QStringLiteral("/normalDownload"), Fault(fault), 3, count);
    const loadfiletask task = downloadTask(uuid, QStringLiteral("range.bin"));

    filethread worker;
    Reports reports(&worker);
    run(worker, task);
    QCOMPARE(reports.statuses(), QList<int> {status});
    // Nothing under the final name, nor beside it.
    QVERIFY(QDir(m_files->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The blocks that reached the disk whole (Qt may send a GET again by
    // itself, so the server's log is no guide).
    QSet<qint64> fetched;
    // A block counts as fetched when its file has its full length: 1 MiB, or 777 bytes for block
    // 10.
    for (qint64 n = 1; n <= 10; ++n) {
        if (QFileInfo(blockDir(uuid) + QStringLiteral("/temp") + QString::number(n)).size()
            == (n < 10 ? MiB : 777))
            fetched.insert(n);
    }

    m_server->clearFaults();
    m_server->clearRequests();
    filethread again;
    Reports retry(&again);
    run(again, task);
    QVERIFY(retry.status.isEmpty());
    QCOMPARE(retry.kinds().last(), int(ProgressFinished));
    QFile target(task.localPath);
    QVERIFY(target.open(QIODevice::ReadOnly));
    QCOMPARE(target.readAll(), bytes);
    int refetched = 0;
    for (qint64 n : blockNumbers(m_server->requests(QStringLiteral("/normalDownload"))))
        refetched += fetched.contains(n) ? 1 : 0;
    // On resume, at most the three blocks in flight beside the failed one are fetched again.
    QVERIFY2(refetched <= inFlight - 1, qPrintable(QString::number(refetched)));
}

void tst_filethread::blocksGoSideBySide_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("upload") << true;
    QTest::newRow("download") << false;
}

void tst_filethread::blocksGoSideBySide()
{
    // The first request to arrive is held up at the server: with four in
    // flight, the other blocks are answered meanwhile. The hold is far
    // longer than the other three take, even on a loaded machine.
    constexpr int holdMs = 2000;
    QFETCH(bool, upload);
    // Four blocks with four in flight, so every request is out at once.
    TransferTuning::setBlocksInFlight(4);
    const QByteArray bytes = DevServerFixture::patternBytes(sizeOfBlocks(4), 99);
    const QString endpoint
        = upload ? QStringLiteral("/uploadEexcerpt") : QStringLiteral("/normalDownload");
    filethread worker;
    Reports reports(&worker);
    if (upload) {
        const QString path = writeLocal(QStringLiteral("side.bin"), bytes);
        // Holds whichever post arrives first for holdMs.
        m_server->addFault(endpoint, Fault::Delay, 1, 1, holdMs);
        run(worker, uploadTask(path));
    } else {
        const QString uuid = m_server->putFile(QString(), QStringLiteral("side.bin"), bytes);
        m_server->addFault(endpoint, Fault::Delay, 1, 1, holdMs);
        run(worker, downloadTask(uuid, QStringLiteral("side.bin")));
    }
    QVERIFY(reports.status.isEmpty());
    QCOMPARE(reports.kinds().last(), int(ProgressFinished));
    // The held-up request (the first to arrive, whichever block it was) is
    // answered last: the others did not wait for it.
    const QJsonArray answered = m_server->requests(endpoint);
    QCOMPARE(answered.size(), 4);
    QCOMPARE(answered.last().toObject().value(QStringLiteral("fault")).toString(),
        QStringLiteral("delay"));
}

// A pause waits for the worker's thread to end, on the main thread: it must
// not wait for a hash over the whole file (the upload's MD5 of the local
// file, a resumed download's pass over the blocks already on disk).
void tst_filethread::stopDuringWholeFileHash_endsPromptly_data()
{
    QTest::addColumn<bool>("upload");
    QTest::newRow("upload, MD5 of the local file") << true;
    QTest::newRow("download, blocks kept on disk") << false;
}

void tst_filethread::stopDuringWholeFileHash_endsPromptly()
{
    QFETCH(bool, upload);
    // Sparse: cheap to make, yet seconds to hash.
    const qint64 size = 2048 * MiB;
    loadfiletask task;
    QString firstBlock;
    if (upload) {
        const QString path = writeLocal(QStringLiteral("big.bin"), QByteArray());
        QFile file(path);
        QVERIFY(file.resize(size));
        task = uploadTask(path, QString());
    } else {
        const QString uuid = m_server->putFile(
            QString(), QStringLiteral("big.bin"), DevServerFixture::patternBytes(MiB, 5));
        // The server records 2 GiB while holding 1 MiB, so the resumed download has 2048 blocks to
        // pass over.
        QVERIFY(m_server->setRecordedSize(uuid, size));
        QVERIFY(QDir().mkpath(blockDir(uuid)));
        // 2048 block files of 1 MiB each, made by resize, so each one looks complete.
        for (qint64 n = 1; n <= size / MiB; ++n) {
            QFile block(blockDir(uuid) + QStringLiteral("/temp") + QString::number(n));
            QVERIFY(block.open(QIODevice::WriteOnly) && block.resize(MiB));
        }
        firstBlock = blockDir(uuid) + QStringLiteral("/temp1");
        task = downloadTask(uuid, QStringLiteral("big.bin"));
    }
    m_server->clearRequests();

    filethread worker;
    Reports reports(&worker);
    worker.addTask(&task);
    worker.stopFlag = false;
    worker.start();
    QThread::msleep(200); // well into the hash
    QElapsedTimer stopping;
    stopping.start();
    // The flag is raised from the main thread, and the time is measured from here until the thread
    // ends.
    worker.stopFlag = true;
    QVERIFY(worker.wait(120000));
    // Without reading the flag between reads the whole hash runs (about 10 s for
    // 2 GiB); the bound is loose so a busy machine does not fail the test.
    QVERIFY2(stopping.elapsed() < 5000, qPrintable(QString::number(stopping.elapsed())));

    if (upload) {
        // A pause, not a failure.
        QCOMPARE(reports.statuses(), QList<int> {StatusOk});
        // The upload stops before its pre-check is ever sent.
        QVERIFY(m_server->requests(QStringLiteral("/checkBeforeUpload")).isEmpty());
    } else {
        // Nothing fetched and nothing merged; the blocks stay for the next start.
        QVERIFY(m_server->requests(QStringLiteral("/normalDownload")).isEmpty());
        QVERIFY(!QFileInfo::exists(task.localPath));
        // The block kept on disk is left at its full length.
        QCOMPARE(QFileInfo(firstBlock).size(), MiB);
    }
}

// A test main with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(tst_filethread)
#include "tst_filethread.moc"
