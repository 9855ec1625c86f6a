// Replies the client reads are bounded: a server that streams an endless or
// absurdly long body, for a listing or for one block of a download, gets the
// request cut off as a server error, and the client's memory stays flat
// while it happens.
#include "api/syncrequest.h"
#include "api/vizozazsession.h"
#include "apitestenv.h"
#include "transfer/filethread.h"
#include "transfer/loadfiletask.h"
#include "transfer/transfercodes.h"
#include "transfer/transfertuning.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {
using Fault = DevServerFixture::Fault;
using Kind = vizOzazServerApitool::CallFailure;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // Pages times the page size gives bytes, so with 4096-byte pages a count of 25600 reads as
    // 104857600 bytes, or 100 MiB. A missing field reads as 0, and a file that cannot be opened
    // gives -1.
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// Samples the resident size on its own thread while something runs (the
// something may block this thread, as a download worker's wait does).
class PeakMemory
{
public:
    PeakMemory()
        : m_base(residentBytes())
        , m_peak(m_base)
        , m_sampler([this] {
            while (!m_stop) {
                const qint64 now = residentBytes();
                qint64 seen = m_peak;
                // Raises m_peak only when the new sample exceeds it. A failed exchange reloads
                // seen with the current peak, and the loop ends once the sample no longer exceeds
                // it.
                while (now > seen && !m_peak.compare_exchange_weak(seen, now)) { }
                // The peak is the highest sample taken every 2 ms or so, not the exact high point,
                // so a spike shorter than the gap can be missed.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    { }
    ~PeakMemory() { stop(); }
    // Growth over the start, in MiB.
    qint64 growthMiB()
    {
        // Joining first makes m_peak final. The integer division rounds down, so 95.9 MiB of
        // growth reports 95.
        stop();
        return (m_peak - m_base) / (1024 * 1024);
    }

private:
    void stop()
    {
        m_stop = true;
        // The joinable check lets stop() run twice, once from growthMiB() and again from the
        // destructor.
        if (m_sampler.joinable())
            m_sampler.join();
    }
    const qint64 m_base;
    std::atomic<qint64> m_peak;
    // Declared ahead of m_sampler, and members are initialized in declaration order, so the flag
    // is already false when the sampler thread first reads it.
    std::atomic_bool m_stop {false};
    std::thread m_sampler;
};

// Whatever the server sends, the client holds no more than the cap (16 MiB)
// plus the toolkit's small window; without a bound it grows by gigabytes.
constexpr qint64 kGrowthLimitMiB = 96;
} // namespace
// Registers Fault with the meta-type system so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(Fault)

class TestBoundedReplies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void limitIsExact_data();
    void limitIsExact();
    void floodedListing_data();
    void floodedListing();
    void floodedBlock_data();
    void floodedBlock();

private:
    std::unique_ptr<ApiTestEnv> m_env;
    std::unique_ptr<vizOzazServerApitool> m_api;
    std::unique_ptr<QTemporaryDir> m_files;
};

void TestBoundedReplies::initTestCase()
{
    m_env = std::make_unique<ApiTestEnv>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));
    // Two logins: m_api's cookies are lent to the fresh tools in floodedListing, and the session
    // singleton's cookies go into the request built in limitIsExact.
    m_api = std::make_unique<vizOzazServerApitool>();
    QVERIFY(m_api->UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    QVERIFY(
        vizozazsession::getInstance()->login(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    m_files = std::make_unique<QTemporaryDir>();
    QVERIFY(m_files->isValid());
}

// QtTest calls this before every test function and every data row, so each row starts from
// m_env->reset().
void TestBoundedReplies::init()
{
    m_env->reset();
}

void TestBoundedReplies::cleanupTestCase()
{
    // Clears the singleton's work manager, then processes DeferredDelete events, so objects
    // scheduled with deleteLater are destroyed while m_api and m_env still exist.
    vizozazsession::getInstance()->clearWorkManager();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_api.reset();
    m_env.reset();
}

void TestBoundedReplies::limitIsExact_data()
{
    QTest::addColumn<int>("slack"); // the limit minus the body's length
    QTest::addColumn<bool>("ok");
    // A 10-byte body against a cap of 9 must fail and against a cap of 10 must pass, so the cap
    // counts as inclusive.
    QTest::newRow("limit one short") << -1 << false;
    QTest::newRow("limit exactly the body") << 0 << true;
}

void TestBoundedReplies::limitIsExact()
{
    QFETCH(int, slack);
    QFETCH(bool, ok);
    const QByteArray bytes("ten bytes!");
    const QString uuid = m_env->server().putFile(QString(), QStringLiteral("ten.txt"), bytes);
    QNetworkRequest request = standardNetworkRequest();
    request.setUrl(QUrl(m_env->server().baseUrl()
        + QStringLiteral("/velto/cloud/rfi/normalDownload?fileUuid=%1&offset=0&length=10")
              .arg(uuid)));
    request.setHeader(QNetworkRequest::CookieHeader,
        QVariant::fromValue(vizozazsession::getInstance()->getcookies()));
    QNetworkAccessManager manager;
    // The third argument is the byte cap, bytes.size() + slack, which is 9 or 10 here.
    const SyncReply reply = syncGet(&manager, request, bytes.size() + slack);
    QCOMPARE(reply.ok, ok);
    // A cut-off reply reports tooLong, hands back no partial body and carries UnknownServerError
    // as its network error.
    QCOMPARE(reply.tooLong, !ok);
    QCOMPARE(reply.body, ok ? bytes : QByteArray());
    if (!ok)
        QCOMPARE(reply.error, QNetworkReply::UnknownServerError);
}

void TestBoundedReplies::floodedListing_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("path");
    QTest::newRow("endless chunks, folder listing") << Fault::Endless << "/showRcFileInfoByDirUuid";
    QTest::newRow("8 GiB announced, folder listing")
        << Fault::Oversized << "/showRcFileInfoByDirUuid";
    QTest::newRow("endless chunks, login") << Fault::Endless << "/doLogin.action";
    QTest::newRow("endless chunks, search (POST)")
        << Fault::Endless << "/searchFileAndDirByNameOrType";
    QTest::newRow("8 GiB announced, login") << Fault::Oversized << "/doLogin.action";
}

void TestBoundedReplies::floodedListing()
{
    QFETCH(Fault, fault);
    QFETCH(QString, path);
    m_env->server().addFault(path, fault, 1, 0);

    // A fresh tool, so lastCallFailure() reflects only this call and m_api's session is left
    // alone.
    vizOzazServerApitool api;
    // Created before the call so its base is the resident size before any reply arrives.
    PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    // The path picks the call: search and listing reuse m_api's cookies, while the login call runs
    // without copied cookies.
    if (path.endsWith(QLatin1String("ByNameOrType"))) {
        api.setcookies(m_api->getcookies());
        bool ok = true;
        QVERIFY(api.searchFileList(QStringLiteral("a"), QString(), 1, 1, 70, &ok).isEmpty());
        QVERIFY(!ok);
    } else if (path.endsWith(QLatin1String("doLogin.action"))) {
        QVERIFY(!api.UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    } else {
        api.setcookies(m_api->getcookies());
        QList<Diskfileinformation> list;
        bool ok = true;
        QVERIFY(api.getFileList(QString(), QStringLiteral("1"), 0, 300, list, &ok).isEmpty());
        QVERIFY(!ok);
        QVERIFY(list.isEmpty());
    }
    const qint64 growth = memory.growthMiB();
    // Besides failing, the call must classify the cutoff as a server failure, stay under
    // kGrowthLimitMiB of growth and return within 30 seconds.
    QCOMPARE(api.lastCallFailure(), Kind::Server);
    QVERIFY2(growth < kGrowthLimitMiB, qPrintable(QStringLiteral("grew by %1 MiB").arg(growth)));
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
}

void TestBoundedReplies::floodedBlock_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("inFlight"); // blocks requested at once
    // The first two rows fetch a single 6-byte file. The third makes a file of 4 MiB minus 5 bytes
    // and sets four blocks in flight.
    QTest::newRow("endless chunks") << Fault::Endless << qint64(6) << 1;
    QTest::newRow("8 GiB announced") << Fault::Oversized << qint64(6) << 1;
    QTest::newRow("endless chunks, 4 blocks at once")
        << Fault::Endless << qint64(4 * 1024 * 1024 - 5) << 4;
}

void TestBoundedReplies::floodedBlock()
{
    using namespace TransferCodes;
    QFETCH(Fault, fault);
    QFETCH(qint64, size);
    QFETCH(int, inFlight);
    const QString uuid = m_env->server().putFile(
        QString(), QStringLiteral("six.bin"), DevServerFixture::patternBytes(size, 6));
    m_env->server().addFault(QStringLiteral("/normalDownload"), fault, 1, 0);
    TransferTuning::setBlocksInFlight(inFlight);
    // QVERIFY and QCOMPARE return from the function on failure, so the guard is what puts
    // blocks-in-flight back to the default for later rows and tests.
    const auto restore = qScopeGuard(
        [] { TransferTuning::setBlocksInFlight(TransferTuning::defaultBlocksInFlight); });

    loadfiletask task;
    task.fileUuid = uuid;
    task.baseName = QStringLiteral("six.bin");
    task.localDir = m_files->path();
    task.localPath = m_files->filePath(task.baseName);
    task.loadtype = DownloadRunning;

    filethread worker;
    QSignalSpy status(&worker, &filethread::updatepoolloadfilestatus);
    PeakMemory memory;
    worker.addTask(&task);
    worker.stopFlag = false;
    worker.start();
    // Fails the row if the worker thread has not finished within 60 seconds.
    QVERIFY(worker.wait(60000));
    const qint64 growth = memory.growthMiB();

    // Exactly one status signal is expected, and its third argument holds the transfer status
    // code.
    QCOMPARE(status.size(), 1);
    // The server's fault, not the network's.
    QCOMPARE(status.first().at(2).toInt(), int(StatusServerError));
    // No file may be left at the local path after the failed download.
    QVERIFY(!QFileInfo::exists(task.localPath));
    QVERIFY2(growth < kGrowthLimitMiB, qPrintable(QStringLiteral("grew by %1 MiB").arg(growth)));
    const int fetches = m_env->requests(QStringLiteral("/normalDownload")).size();
    // At least one block request reached the server and no more than inFlight did, so a flooded
    // block leads to no requests beyond those already in flight.
    QVERIFY2(fetches >= 1 && fetches <= inFlight, qPrintable(QString::number(fetches)));
}

QTEST_GUILESS_MAIN(TestBoundedReplies)
#include "tst_boundedreplies.moc"
