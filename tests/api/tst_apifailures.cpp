#include "api/vizozazserverapitool.h"
#include "apitestenv.h"
#include "devserver.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {
using Fault = DevServerFixture::Fault;

struct Seeds
{
    QString root;
    QString folder; // holds one file; faults that still handle the request must not add to it
    QString file;
    // Logged in on its own, so that logins under a shortened limit do not
    // re-prepare the request of the object the other cases use.
    vizOzazServerApitool *loginObject = nullptr;
};

// Runs one operation against a failing server; true when it gave the
// operation's failure value and left the caller's data untouched.
using FailingCall = std::function<bool(vizOzazServerApitool &, const Seeds &)>;

struct Case
{
    const char *name;
    const char *pathSuffix;
    FailingCall call;
};

Diskfileinformation marked()
{
    Diskfileinformation entry;
    entry.uuid = QStringLiteral("unchanged");
    entry.fileName = QStringLiteral("kept");
    return entry;
}

bool isMarked(const Diskfileinformation &entry)
{
    return entry.uuid == QLatin1String("unchanged") && entry.fileName == QLatin1String("kept");
}

QList<Case> cases()
{
    const QString one = QStringLiteral("1");
    return {
        // A failed listing also says so: it is not an empty folder.
        {"getFileList", "/showRcFileInfoByDirUuid",
            [one](vizOzazServerApitool &api, const Seeds &s) {
                QList<Diskfileinformation> list {marked()};
                bool ok = true;
                return api.getFileList(s.folder, one, 0, 70, list, &ok).isEmpty() && list.size() == 1
                    && isMarked(list.first()) && !ok && api.lastListingFailed();
            }},
        {"getDirList", "/loadCmmTreeAccountDir",
            [one](vizOzazServerApitool &api, const Seeds &) {
                QList<Diskfileinformation> list;
                bool ok = true;
                return api.getDirList(QString(), one, list, &ok).isEmpty() && list.isEmpty() && !ok
                    && api.lastListingFailed();
            }},
        {"fileListFilter", "/showFilesByCategory",
            [](vizOzazServerApitool &api, const Seeds &) {
                bool ok = true;
                return api.fileListFilter(QStringLiteral("document"), 1, 70, &ok).isEmpty() && !ok
                    && api.lastListingFailed();
            }},
        {"searchFileList", "/searchFileAndDirByNameOrType",
            [](vizOzazServerApitool &api, const Seeds &) {
                bool ok = true;
                return api.searchFileList(QStringLiteral("a"), QString(), 1, 1, 70, &ok).isEmpty()
                    && !ok && api.lastListingFailed();
            }},
        {"getAllDirWithFile", "/loadCmmTreeAccountDir",
            [](vizOzazServerApitool &api, const Seeds &s) {
                QList<Diskfileinformation> files;
                QList<Diskfileinformation> dirs;
                Diskfileinformation dir;
                dir.uuid = s.folder;
                bool ok = true;
                api.getAllDirWithFile(dir, files, dirs, &ok);
                return dirs.isEmpty() && !ok && api.lastListingFailed();
            }},
        {"getDirInfoBySpecialType", "/findDirInfoBySpecialType",
            [one](vizOzazServerApitool &api, const Seeds &) {
                const Diskfileinformation dir = api.getDirInfoBySpecialType(one);
                return dir.uuid.isEmpty() && dir.fileName.isEmpty() && dir.isDirectory == 0;
            }},
        {"getThisDirWithAbsPath", "/getThisDirByAbsPath",
            [](vizOzazServerApitool &api, const Seeds &) {
                Diskfileinformation out = marked();
                return !api.getThisDirWithAbsPath(QStringLiteral("/失败"), out) && isMarked(out);
            }},
        {"createNewFolder", "/saveRcAccountDir",
            [](vizOzazServerApitool &api, const Seeds &) {
                Diskfileinformation out = marked();
                return !api.createNewFolder(QStringLiteral("新"), QString(), out) && isMarked(out);
            }},
        {"deleteOrRestoreFile", "/updateRcFileInfoStatusByIdList",
            [](vizOzazServerApitool &api, const Seeds &s) {
                return api.deleteOrRestoreFile(QStringLiteral("1"), {s.file}) == 0;
            }},
        {"copyOrMoveFile", "/batchMoveOrCopyFile",
            [](vizOzazServerApitool &api, const Seeds &s) {
                return !api.copyOrMoveFile(true, 0, s.root, {s.file});
            }},
        {"checkPassword", "/checkBeforeClearing.do",
            [](vizOzazServerApitool &api, const Seeds &) {
                return !api.checkPassword(QString(), QStringLiteral("secret"));
            }},
        {"getSpaceCapacityInfo", "/findAccountInfoByAccUuid",
            [](vizOzazServerApitool &api, const Seeds &) {
                return api.getSpaceCapacityInfo().isEmpty();
            }},
        {"getRecycleTimeInfo", "/showConfiguration",
            [](vizOzazServerApitool &api, const Seeds &) {
                const qint64 upload = api.uploadSizeLimit();
                const qint64 preview = api.previewSizeLimit();
                return api.getRecycleTimeInfo().isEmpty() && api.uploadSizeLimit() == upload
                    && api.previewSizeLimit() == preview;
            }},
        {"getFileOrDirProperty", "/showObjectProperties",
            [](vizOzazServerApitool &api, const Seeds &s) {
                Diskfileinformation entry = marked();
                entry.uuid = s.file;
                entry.showSize = QStringLiteral("before");
                entry.isRecycled = 1;
                const Diskfileinformation result = api.getFileOrDirProperty(entry);
                return result.showSize == QLatin1String("before") && result.isRecycled == 1
                    && result.localDir.isEmpty();
            }},
        {"login", "/doLogin.action",
            [](vizOzazServerApitool &, const Seeds &s) {
                vizOzazServerApitool &api = *s.loginObject;
                const QList<QNetworkCookie> cookies = api.getcookies();
                return !api.UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0)
                    && api.accountName() == QLatin1String("alice") && api.getcookies() == cookies;
            }},
    };
}
} // namespace
Q_DECLARE_METATYPE(FailingCall)
Q_DECLARE_METATYPE(Fault)

class TestApiFailures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void failureValue_data();
    void failureValue();
    void reentrantCallWaitsOnItsOwnReply();
    void failureKind_data();
    void failureKind();
    void emptyListingSucceeds();

private:
    std::unique_ptr<ApiTestEnv> m_env;
    std::unique_ptr<vizOzazServerApitool> m_api;
    std::unique_ptr<vizOzazServerApitool> m_loginApi;
    Seeds m_seeds;
};

void TestApiFailures::initTestCase()
{
    m_env = std::make_unique<ApiTestEnv>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));
    DevServerFixture &server = m_env->server();
    m_seeds.root = server.rootUuid();
    m_seeds.folder = server.createFolder(m_seeds.root, QStringLiteral("故障"));
    m_seeds.file = server.putFile(m_seeds.folder, QStringLiteral("a.txt"), QByteArray("a"));
    QVERIFY(!m_seeds.file.isEmpty());
    server.setUploadLimit(4096);
    server.setPreviewLimitMb(3);
    m_api = std::make_unique<vizOzazServerApitool>();
    QVERIFY(m_api->UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    QVERIFY(!m_api->getRecycleTimeInfo().isEmpty());
    QCOMPARE(m_api->uploadSizeLimit(), qint64(4096));
    m_loginApi = std::make_unique<vizOzazServerApitool>();
    QVERIFY(m_loginApi->UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    m_seeds.loginObject = m_loginApi.get();
}

void TestApiFailures::init()
{
    m_env->reset();
}

void TestApiFailures::cleanupTestCase()
{
    m_api.reset();
    m_loginApi.reset();
    m_env.reset();
}

void TestApiFailures::failureValue_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("faultName");
    QTest::addColumn<QString>("pathSuffix");
    QTest::addColumn<FailingCall>("call");
    const struct
    {
        Fault fault;
        const char *name;
    } faults[] = {{Fault::Reset, "reset"}, {Fault::Http500, "http500"}, {Fault::EmptyBody, "empty"},
        {Fault::GarbageJson, "garbage"}, {Fault::Truncate, "truncate"}, {Fault::Delay, "delay"}};
    for (const auto &fault : faults) {
        for (const Case &c : cases()) {
            QTest::addRow("%s: %s", fault.name, c.name)
                << fault.fault << QString::fromLatin1(fault.name)
                << QString::fromLatin1(c.pathSuffix) << c.call;
        }
    }
}

void TestApiFailures::failureValue()
{
    QFETCH(Fault, fault);
    QFETCH(QString, faultName);
    QFETCH(QString, pathSuffix);
    QFETCH(FailingCall, call);

    DeploymentGuard guard;
    // A stalled reply ends at the (shortened) time limit, long before the
    // server would answer.
    constexpr int stallMs = 3000;
    Deployment::setTransferTimeoutMs(200);
    // Every match fires: Qt re-sends once after a reset before any byte.
    m_env->server().addFault(pathSuffix, fault, 1, 0, stallMs);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(call(*m_api, m_seeds));
    if (fault == Fault::Delay)
        QVERIFY2(clock.elapsed() < stallMs / 2, qPrintable(QString::number(clock.elapsed())));

    // The failure came from the fault, not from something else going wrong.
    const QJsonArray rules = m_env->server().server().faultRules().describe();
    QCOMPARE(rules.size(), 1);
    QCOMPARE(rules.first().toObject().value(QLatin1String("kind")).toString(), faultName);
    QVERIFY(rules.first().toObject().value(QLatin1String("fired")).toInt() >= 1);
}

void TestApiFailures::reentrantCallWaitsOnItsOwnReply()
{
    // The file listing waits; meanwhile a timer on this thread runs another
    // call on the same object. Each gets its own answer.
    m_env->server().addFault(QStringLiteral("/showRcFileInfoByDirUuid"), Fault::Delay, 1, 1, 300);
    QMap<QString, Diskfileinformation> dirs;
    QList<Diskfileinformation> dirList;
    QTimer::singleShot(
        0, this, [&] { dirs = m_api->getDirList(QString(), QStringLiteral("1"), dirList); });

    QList<Diskfileinformation> files;
    const auto found = m_api->getFileList(m_seeds.folder, QStringLiteral("1"), 0, 70, files);
    QCOMPARE(found.keys(), QStringList {m_seeds.file});
    QVERIFY(dirs.contains(m_seeds.folder));
    QCOMPARE(dirs.size(), dirList.size());
}

void TestApiFailures::failureKind_data()
{
    using Kind = vizOzazServerApitool::CallFailure;
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("kind");
    QTest::newRow("reset") << Fault::Reset << int(Kind::Network);
    QTest::newRow("stall") << Fault::Delay << int(Kind::Network);
    QTest::newRow("truncated") << Fault::Truncate << int(Kind::Network);
    QTest::newRow("http500") << Fault::Http500 << int(Kind::Server);
    QTest::newRow("garbage") << Fault::GarbageJson << int(Kind::Server);
    QTest::newRow("empty body") << Fault::EmptyBody << int(Kind::Server);
}

void TestApiFailures::failureKind()
{
    QFETCH(Fault, fault);
    QFETCH(int, kind);
    DeploymentGuard guard;
    Deployment::setTransferTimeoutMs(200);
    m_env->server().addFault(QStringLiteral("/showRcFileInfoByDirUuid"), fault, 1, 0, 3000);
    m_env->server().addFault(QStringLiteral("/doLogin.action"), fault, 1, 0, 3000);

    QList<Diskfileinformation> list;
    m_api->getFileList(m_seeds.folder, QStringLiteral("1"), 0, 70, list);
    QCOMPARE(int(m_api->lastCallFailure()), kind);
    QVERIFY(!m_loginApi->UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    QCOMPARE(int(m_loginApi->lastCallFailure()), kind);
}

void TestApiFailures::emptyListingSucceeds()
{
    using Kind = vizOzazServerApitool::CallFailure;
    DevServerFixture &server = m_env->server();
    const QString empty = server.createFolder(m_seeds.root, QStringLiteral("空"));
    QList<Diskfileinformation> list;

    // A listing the server refuses (no such folder) is a failure too.
    bool ok = true;
    QVERIFY(m_api->getFileList(QStringLiteral("gone"), QStringLiteral("1"), 0, 70, list, &ok)
                .isEmpty());
    QVERIFY(!ok);
    QVERIFY(m_api->lastListingFailed());
    QCOMPARE(m_api->lastCallFailure(), Kind::Refused);

    // An empty folder lists fine and clears the flag of the failure before.
    QVERIFY(m_api->getFileList(empty, QStringLiteral("1"), 0, 70, list, &ok).isEmpty());
    QVERIFY(ok);
    QVERIFY(!m_api->lastListingFailed());
    QCOMPARE(m_api->lastCallFailure(), Kind::None);
    QVERIFY(m_api->getDirList(empty, QStringLiteral("1"), list, &ok).isEmpty());
    QVERIFY(ok);
    Diskfileinformation dir;
    dir.uuid = empty;
    m_api->getAllDirWithFile(dir, list, list, &ok);
    QVERIFY(ok);
    QVERIFY(list.isEmpty());

    // A wrong password is a refusal, not a network failure.
    QVERIFY(!m_loginApi->UserLogin(QStringLiteral("alice"), QStringLiteral("wrong"), 0));
    QCOMPARE(m_loginApi->lastCallFailure(), Kind::Refused);
    QVERIFY(m_loginApi->UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
}

QTEST_GUILESS_MAIN(TestApiFailures)
#include "tst_apifailures.moc"
