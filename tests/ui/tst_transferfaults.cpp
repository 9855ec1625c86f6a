// The transfer rows under the drive server's faults, with the real scheduler
// and workers: for each kind of fault and each direction, what the row ends
// with (finished, or the failure's text and reason), how often it was retried
// by itself, and what resuming it afterwards does (the right bytes, one
// merge, no block sent or fetched again once the other side had it).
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
#include "transfer/transferfailure.h"
#include "transfer/transfertuning.h"
#include "transfers/transferrows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace TransferCodes;
using Fault = DevServerFixture::Fault;

namespace {

// The request log's fields.
constexpr auto fieldOf = &DevServerFixture::fieldOf;

constexpr qint64 MiB = 1048576;
const QString kFinished = QStringLiteral("finished");

// A reply the client received whole: handled, and no fault cut or replaced it.
bool receivedWhole(const QJsonValue &entry)
{
    const QJsonObject e = entry.toObject();
    return e.value(QStringLiteral("status")).toInt() == 200 && !e.contains(QStringLiteral("fault"));
}

// The block a block request moved: the upload's number, the download's offset.
QString blockOf(const QJsonValue &entry, bool upload)
{
    return fieldOf(entry, upload ? QStringLiteral("excerptNO") : QStringLiteral("offset"));
}

} // namespace

class tst_transferfaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void faults_data();
    void faults();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<DevServerFixture> m_server;
    int m_timeoutMs = 0;
};

void tst_transferfaults::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    registerRecordMetaTypes();
    m_timeoutMs = Deployment::transferTimeoutMs();
}

void tst_transferfaults::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("HOME", QFile::encodeName(m_home->path()));
    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    Deployment::setServerAddress(m_server->serverAddress());
    QVERIFY(
        vizozazsession::getInstance()->login(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    // One block at a time: the fault rules count requests, and which block
    // the n-th one is must not depend on timing.
    TransferTuning::setBlocksInFlight(1);
}

void tst_transferfaults::cleanup()
{
    Deployment::setTransferTimeoutMs(m_timeoutMs);
    TransferFailure::setFreeBytesProbe({});
    TransferTuning::setBlocksInFlight(TransferTuning::defaultBlocksInFlight);
    vizozazsession::getInstance()->clearWorkManager();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    UserDbSession::getInstance()->closeDatabase();
    m_server.reset();
    m_home.reset();
}

void tst_transferfaults::faults_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("retries"); // automatic retries seen
    QTest::addColumn<QString>("text"); // the row's status text, or "finished"
    QTest::addColumn<QString>("reason"); // its tool tip
    for (const int direction : {int(Upload), int(Download)}) {
        const char *side = direction == Upload ? "upload" : "download";
        auto row = [&](const char *fault) -> QTestData & {
            return QTest::addRow("%s: %s", side, fault) << direction << QString::fromLatin1(fault);
        };
        row("500 once") << 1 << kFinished << QString();
        row("500 always") << 3 << "操作失败"
                          << "服务器返回错误";
        row("reset once") << 1 << kFinished << QString();
        row("reset three times") << 3 << kFinished << QString();
        row("stall") << 3 << "操作失败"
                     << "网络连接失败";
        // Every block reply unreadable. The server still stored each upload
        // block, so each retry finds one more block held and moves on.
        if (direction == Upload)
            row("garbage") << 3 << kFinished << QString();
        else
            row("garbage") << 3 << "操作失败"
                           << "服务器返回错误";
        row("truncated once") << 1 << kFinished << QString();
        row("source deleted") << 0 << "文件已删除"
                              << "文件已删除";
        if (direction == Upload) {
            row("refused") << 0 << "操作失败"
                           << "服务器返回错误";
            row("drive full") << 0 << "容量不足"
                              << "云盘容量不足";
        } else {
            row("no free space") << 0 << "容量不足"
                                 << "磁盘空间不足";
            row("write error") << 0 << "容量不足"
                               << "磁盘空间不足";
        }
    }
}

void tst_transferfaults::faults()
{
    QFETCH(int, direction);
    QFETCH(QString, fault);
    QFETCH(int, retries);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    const bool upload = direction == Upload;
    const QString blockPath
        = upload ? QStringLiteral("/uploadEexcerpt") : QStringLiteral("/normalDownload");

    const QByteArray bytes = DevServerFixture::patternBytes(4 * MiB, upload ? 7 : 8);
    const QString files = m_home->filePath(QStringLiteral("files"));
    QVERIFY(QDir().mkpath(files));
    const QString local = files + QStringLiteral("/f.bin");
    QString serverUuid;
    if (upload) {
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    } else {
        serverUuid = m_server->putFile(QString(), QStringLiteral("f.bin"), bytes);
        QVERIFY(!serverUuid.isEmpty());
    }
    QString tempRoot;
    QVERIFY(UserDbSession::getInstance()->getTempFilePath(tempRoot));
    const QString blockDir = tempRoot + QLatin1Char('/') + getMD5Encode(serverUuid);
    const QString downloads = m_home->filePath(QStringLiteral("downloads"));
    QVERIFY(QDir().mkpath(downloads));

    if (fault == QLatin1String("500 once"))
        m_server->addFault(blockPath, Fault::Http500, 2, 1);
    else if (fault == QLatin1String("500 always"))
        m_server->addFault(blockPath, Fault::Http500, 2, 0);
    else if (fault == QLatin1String("reset once"))
        m_server->addFault(blockPath, Fault::Reset, 2, 2); // Qt sends it twice itself
    else if (fault == QLatin1String("reset three times"))
        m_server->addFault(blockPath, Fault::Reset, 2, 6);
    else if (fault == QLatin1String("stall")) {
        Deployment::setTransferTimeoutMs(300);
        m_server->addFault(blockPath, Fault::Delay, 2, 0, 2000);
    } else if (fault == QLatin1String("garbage"))
        m_server->addFault(blockPath, Fault::GarbageJson, 2, 0);
    else if (fault == QLatin1String("truncated once"))
        m_server->addFault(blockPath, Fault::Truncate, 2, 1);
    else if (fault == QLatin1String("source deleted") && !upload)
        QVERIFY(m_server->moveToRecycleBin(serverUuid));
    else if (fault == QLatin1String("refused"))
        m_server->setUploadLimit(100);
    else if (fault == QLatin1String("drive full"))
        m_server->setCapacity(1000);
    else if (fault == QLatin1String("no free space"))
        TransferFailure::setFreeBytesProbe([](const QString &) { return qint64(0); });
    else if (fault == QLatin1String("write error")) {
        // The second block cannot be written, and by then the disk is full:
        // the check before the download still found room (its two queries),
        // the one after the failed write finds none.
        QVERIFY(QDir().mkpath(blockDir + QStringLiteral("/temp2")));
        auto queries = std::make_shared<int>(0);
        TransferFailure::setFreeBytesProbe(
            [queries](const QString &) { return ++*queries <= 2 ? qint64(1) << 40 : qint64(0); });
    }

    loadfilethreadpool pool;
    TransferRows rows;
    wireRowsToPool(rows, pool);
    pool.setRetryDelays({1, 1, 1});
    QSignalSpy retried(&pool, &loadfilethreadpool::retryScheduled);
    QSignalSpy finished(&rows, &TransferRows::transferFinished);
    pool.SetSetingThreadcount(1);

    QString key = serverUuid;
    if (upload) {
        rows.queueUploads({local}, QString(), 0);
        QCOMPARE(rows.loadingIndexMap().size(), 1);
        key = rows.loadingIndexMap().firstKey();
        // Queued while it existed, gone before it started.
        if (fault == QLatin1String("source deleted"))
            QVERIFY(QFile::remove(local));
    } else {
        Diskfileinformation entry;
        entry.uuid = serverUuid;
        entry.fileName = QStringLiteral("f.bin");
        entry.fileSize = QString::number(bytes.size());
        entry.md5 = DevServerFixture::md5Hex(bytes);
        rows.queueDownloads({entry}, downloads,
            [](const Diskfileinformation &, QList<Diskfileinformation> &,
                QList<Diskfileinformation> &) { return false; });
    }
    pool.ontimerout();

    auto record = [&] {
        Diskloadingfileinformation r;
        if (!rows.record(key, &r))
            r = finished.isEmpty() ? r : finished.last().at(0).value<Diskloadingfileinformation>();
        return r;
    };
    auto stopped = [&] {
        const Diskloadingfileinformation r = record();
        return !finished.isEmpty()
            || (r.nstatus != StatusOk
                && (r.loadtype == UploadPaused || r.loadtype == DownloadPaused));
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopped(), 60000);
    QCOMPARE(retried.count(), retries);

    if (text != kFinished) {
        const Diskloadingfileinformation r = record();
        QVERIFY(finished.isEmpty());
        QCOMPARE(TransferViews::statusOf(r).text, text);
        QVERIFY(TransferViews::statusOf(r).red);
        const QModelIndex index = rows.loadingIndexMap().value(key);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), reason);
        QCOMPARE(index.data(Qt::AccessibleDescriptionRole).toString(), reason);
        if (fault == QLatin1String("source deleted") && !upload)
            return; // nothing to resume: the file is in the recycle bin

        // The cause goes away; the user starts the row again.
        Deployment::setTransferTimeoutMs(m_timeoutMs);
        m_server->clearFaults();
        m_server->setUploadLimit(0);
        m_server->setCapacity(10LL * 1024 * 1024 * 1024);
        TransferFailure::setFreeBytesProbe({});
        QDir(blockDir).rmdir(QStringLiteral("temp2"));
        if (!QFileInfo::exists(local) && upload) {
            QFile f(local);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        qint64 blocksOnDisk = 0;
        while (QFileInfo(blockDir + QStringLiteral("/temp%1").arg(blocksOnDisk + 1)).size() == MiB)
            ++blocksOnDisk;
        const int before = m_server->requests(blockPath).size();
        QTRY_VERIFY(!pool.isBusy());
        rows.loadingfileview_delitem(key, upload ? UploadPaused : DownloadPaused);
        pool.ontimerout();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        if (!upload) {
            const QJsonArray after = m_server->requests(blockPath);
            for (int i = before; i < after.size(); ++i)
                QVERIFY(fieldOf(after.at(i), QStringLiteral("offset")).toLongLong()
                    >= blocksOnDisk * MiB);
        }
    }
    QCOMPARE(finished.count(), 1);

    // The end: the right bytes, one merge, and no block moved again once
    // the other side had it whole.
    if (upload) {
        const auto entry = finished.first().at(1).value<Diskfileinformation>();
        QCOMPARE(m_server->storedBytes(entry.uuid), bytes);
        int merges = 0;
        for (const QJsonValue &e : m_server->requests(QStringLiteral("/mergeEexcerpts")))
            merges += receivedWhole(e) ? 1 : 0;
        QCOMPARE(merges, 1);
    } else {
        QFile file(finished.first().at(0).value<Diskloadingfileinformation>().filelocalpath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }
    if (fault != QLatin1String("write error")) {
        // Requests a fault hit are logged when they end (a stalled one long
        // after the client gave up on it), so only the others are in order.
        QSet<QString> had;
        for (const QJsonValue &e : m_server->requests(blockPath)) {
            if (e.toObject().contains(QStringLiteral("fault")))
                continue;
            const QString block = blockOf(e, upload);
            QVERIFY2(!had.contains(block),
                qPrintable(QStringLiteral("block %1 moved again").arg(block)));
            if (receivedWhole(e))
                had.insert(block);
        }
    }
    pool.closepool();
}

QTEST_MAIN(tst_transferfaults)
#include "tst_transferfaults.moc"
