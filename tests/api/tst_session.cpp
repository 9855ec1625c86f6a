/*
 * Checks the login client and the session singleton against a development server that is started
 * once for the whole test case. The server gets two extra accounts whose names and passwords hold
 * form-special characters, next to the alice account the tests also log in with. Each test starts
 * from a reset environment, logs in through a vizOzazServerApitool object or the vizozazsession
 * singleton, and then reads back what the server recorded to check escaping, cookies and logout.
 * The recorded data covers the raw body, the decoded fields, the headers and the account a request
 * ran under. The keep-alive tests trigger the singleton's timer by invoking its timeout signal
 * instead of waiting out the interval. Teardown stops that timer, clears the work manager, flushes
 * deferred deletions and closes the account database before the environment is destroyed.
 */
#include "api/vizozazsession.h"
#include "apitestenv.h"
#include "store/userdbsession.h"

#include <QDir>
#include <QJsonArray>
#include <QTimer>
#include <QtTest>

namespace {
// Path of the login endpoint, used to look up the login requests the server recorded.
const QString kLogin = QStringLiteral("/doLogin.action");
// Holds &, + and %, the characters the login form encoding must escape.
const QString kWeird = QStringLiteral("a&b+c%d");
// Already contains "%25", so escaping it exactly once shows up as "%2525" in the body.
const QString kWeirdPassword = QStringLiteral("p&w+d%25x");

// Reaches the reply decoding of a login that the server cannot be made to send.
class AccountDecoder : public vizOzazServerApitool
{
public:
    using vizOzazServerApitool::applyLoginAccounts;
};

// Invokes the timer's timeout signal through the meta-object system, so the connected keep-alive
// work runs as a direct call during this function, which the checks that follow each call rely on.
// The timer's own schedule is not changed.
void fireKeepAlive()
{
    // invokeMethod returns false if the timer has no invokable "timeout", which fails the calling
    // test here.
    QVERIFY(QMetaObject::invokeMethod(vizozazsession::getInstance()->keepAliveTimer(), "timeout"));
}
} // namespace

// Qt Test runs the slots in declaration order: initTestCase once, init before every test function,
// cleanupTestCase once at the end.
class TestSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loginEscapesFormValues_data();
    void loginEscapesFormValues();
    void refusedLoginChangesNothing_data();
    void refusedLoginChangesNothing();
    void loginReplyAccounts();
    void outerIdLogin();
    void copiedCookiesAuthoriseAnotherObject();
    void clearWorkManagerLogsOut();

    void keepAliveConnectedOnceAndRestarted();
    void failedKeepAliveStopsTimer();
    void keepAliveOfOuterIdSession();
    void loginOpensAccountDatabase();

private:
    // Owns the development server and its recorded requests for the whole test case.
    std::unique_ptr<ApiTestEnv> m_env;
};

void TestSession::initTestCase()
{
    // The fields after name and password are left as an empty string and -1 for both accounts.
    DevServerFixture::Options options;
    options.accounts << DevServerFixture::Account {kWeird, kWeirdPassword, QString(), -1}
                     << DevServerFixture::Account {
                            QStringLiteral("bob"), QStringLiteral("1+1=2"), QString(), -1};
    m_env = std::make_unique<ApiTestEnv>(options);
    // If the server did not come up, the whole test case stops with the environment's error text.
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));
}

void TestSession::init()
{
    // Clears the server's recorded requests so that lastBody and requests see only the current
    // test. The singleton session's state is not reset and carries over from test to test.
    m_env->reset();
}

void TestSession::cleanupTestCase()
{
    // Drop the session's connection and database before the server stops.
    vizozazsession::getInstance()->keepAliveTimer()->stop();
    // Sends the logout and drops the singleton's cookies, as clearWorkManagerLogsOut checks for a
    // standalone object.
    vizozazsession::getInstance()->clearWorkManager();
    // The manager goes with deleteLater; its idle keep-alive connection
    // would otherwise hold the server's stop until it times out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closes the per-account database opened by the singleton logins.
    UserDbSession::getInstance()->closeDatabase();
    // Destroying the environment stops the server, so it comes last, after every client connection
    // is gone.
    m_env.reset();
}

void TestSession::loginEscapesFormValues_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("body");
    // No special characters, so the body is the raw values.
    QTest::newRow("plain") << "alice"
                           << "secret"
                           << "cractName=alice&cractPwd=secret";
    // & becomes %26, + becomes %2B and % becomes %25 in both fields. For example "a&b+c%d" becomes
    // "a%26b%2Bc%25d".
    QTest::newRow("&, + and % in both")
        << kWeird << kWeirdPassword << "cractName=a%26b%2Bc%25d&cractPwd=p%26w%2Bd%2525x";
    // The '=' inside the password is sent as is, yet the field still decodes back to "1+1=2" in
    // the checks below.
    QTest::newRow("= needs no escape") << "bob"
                                       << "1+1=2"
                                       << "cractName=bob&cractPwd=1%2B1=2";
}

void TestSession::loginEscapesFormValues()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, body);
    vizOzazServerApitool api;
    // Login type 0 sends a name and a password as cractName and cractPwd.
    QVERIFY(api.UserLogin(name, password, 0));

    // lastBody is the body as sent and shows the escaping. lastField is the server's decoded value
    // and shows that the escaping round-trips.
    QCOMPARE(m_env->lastBody(kLogin), body);
    QCOMPARE(m_env->lastField(kLogin, QStringLiteral("cractName")), name);
    QCOMPARE(m_env->lastField(kLogin, QStringLiteral("cractPwd")), password);
    // A fresh object holds no cookies yet, so the login request must carry no Cookie header.
    QVERIFY(!m_env->last(kLogin)
                 .value(QLatin1String("headers"))
                 .toObject()
                 .contains(QStringLiteral("Cookie")));

    // After a successful login the object keeps the plain credentials and the type, plus the
    // account code, uuid and cookies it got from the reply.
    QCOMPARE(api.accountName(), name);
    QCOMPARE(api.password(), password);
    QCOMPARE(api.loginType(), 0);
    QVERIFY(!api.accountCode().isEmpty());
    QVERIFY(!api.accountUuid().isEmpty());
    QVERIFY(!api.getcookies().isEmpty());
}

void TestSession::refusedLoginChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "alice"
                                    << "wrong";
    QTest::newRow("unknown account") << "nobody"
                                     << "secret";
}

void TestSession::refusedLoginChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    vizOzazServerApitool api;
    // A good login first, so there are members and cookies that the failing login must not touch.
    QVERIFY(api.UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    const QString code = api.accountCode();
    const QList<QNetworkCookie> cookies = api.getcookies();

    // Both data rows fail, one with a wrong password and one with an unknown name. Every value
    // kept from the earlier login must stay in place.
    QVERIFY(!api.UserLogin(name, password, 0));
    QCOMPARE(api.accountName(), QStringLiteral("alice"));
    QCOMPARE(api.password(), QStringLiteral("secret"));
    QCOMPARE(api.accountCode(), code);
    QCOMPARE(api.getcookies(), cookies);
}

void TestSession::loginReplyAccounts()
{
    // AccountDecoder is used only to reach applyLoginAccounts, which takes the reply's "data"
    // array.
    AccountDecoder api;
    // A single object sets the code and the name.
    api.applyLoginAccounts(QJsonArray {QJsonObject {{"cractCode", "c1"}, {"cractName", "n1"}}});
    QCOMPARE(api.accountCode(), QStringLiteral("c1"));

    // An empty "data" array leaves the members as they were.
    api.applyLoginAccounts(QJsonArray());
    QCOMPARE(api.accountCode(), QStringLiteral("c1"));
    QCOMPARE(api.accountName(), QStringLiteral("n1"));

    // The last object counts; a value that is not text reads as empty.
    api.applyLoginAccounts(
        QJsonArray {QJsonObject {{"cractCode", "c2"}, {"cractName", "n2"}, {"uuid", "u2"}},
            QJsonObject {{"cractCode", "c3"}, {"cractName", 42}, {"cractMobile", "138"},
                {"cractNature", "1"}}});
    // Only the last object applies, with no merging: "u2" from the first object is dropped because
    // the last object has no "uuid". The number 42 under "cractName" reads as an empty string.
    QCOMPARE(api.accountCode(), QStringLiteral("c3"));
    QCOMPARE(api.accountName(), QString());
    QCOMPARE(api.accountUuid(), QString());
    QCOMPARE(api.mobile(), QStringLiteral("138"));
    QCOMPARE(api.nature(), QStringLiteral("1"));
}

void TestSession::outerIdLogin()
{
    vizOzazServerApitool api;
    // Type 2 sends the first argument as cractOuterUuid and sends no password field.
    QVERIFY(api.UserLogin(QStringLiteral("outer-alice"), QString(), 2));
    QCOMPARE(m_env->lastBody(kLogin), QStringLiteral("cractOuterUuid=outer-alice"));
    QCOMPARE(api.outerId(), QStringLiteral("outer-alice"));
    // The account name is not sent in this login; it is filled in from the server's reply for that
    // outer id.
    QCOMPARE(api.accountName(), QStringLiteral("alice"));
    QCOMPARE(api.loginType(), 2);
}

void TestSession::copiedCookiesAuthoriseAnotherObject()
{
    vizOzazServerApitool session;
    QVERIFY(session.UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));

    // A worker's own object, never logged in, carrying the session's cookies.
    vizOzazServerApitool worker;
    // Only the cookies are copied; the worker never logs in, yet the server runs its request as
    // alice.
    worker.setcookies(session.getcookies());
    const Diskfileinformation resources = worker.getDirInfoBySpecialType(QStringLiteral("1"));
    QCOMPARE(resources.uuid, m_env->server().resourcesUuid());
    const QJsonObject request = m_env->last(QStringLiteral("/findDirInfoBySpecialType"));
    QCOMPARE(request.value(QLatin1String("account")).toString(), QStringLiteral("alice"));
    // Every request carries the client's fixed User-Agent header.
    QCOMPARE(request.value(QLatin1String("headers")).toObject().value(QLatin1String("User-Agent")),
        QJsonValue(QStringLiteral(
            "Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1")));

    // An object with no cookies gets an empty uuid back, so access depends on the cookies alone.
    vizOzazServerApitool stranger;
    QCOMPARE(stranger.getDirInfoBySpecialType(QStringLiteral("1")).uuid, QString());
}

void TestSession::clearWorkManagerLogsOut()
{
    vizOzazServerApitool api;
    QVERIFY(api.UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    const QList<QNetworkCookie> cookies = api.getcookies();
    // Sends the logout, then clears the cookies but keeps the account name.
    api.clearWorkManager();

    const QJsonArray logouts = m_env->requests(QStringLiteral("/doLogout.action"));
    // Exactly one logout, sent as a GET and run under alice's session.
    QCOMPARE(logouts.size(), 1);
    QCOMPARE(logouts.first().toObject().value(QLatin1String("method")).toString(),
        QStringLiteral("GET"));
    QCOMPARE(logouts.first().toObject().value(QLatin1String("account")).toString(),
        QStringLiteral("alice"));
    QVERIFY(api.getcookies().isEmpty());
    QCOMPARE(api.accountName(), QStringLiteral("alice"));

    // The server forgot the session: the old cookies no longer open it.
    vizOzazServerApitool late;
    late.setcookies(cookies);
    QCOMPARE(late.getDirInfoBySpecialType(QStringLiteral("1")).uuid, QString());
}

void TestSession::keepAliveConnectedOnceAndRestarted()
{
    // This is the process-wide singleton, so its timer and login state are shared by all the tests
    // below.
    vizozazsession *session = vizozazsession::getInstance();
    QTimer *timer = session->keepAliveTimer();
    // Holds only because no earlier test function logs in through the singleton; this test must
    // stay first among the singleton tests.
    QVERIFY(!timer->isActive());

    QVERIFY(session->login(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    QVERIFY(timer->isActive());
    // 300000 ms is five minutes. The timer repeats rather than firing once.
    QCOMPARE(timer->interval(), 300000);
    QVERIFY(!timer->isSingleShot());

    // The timer is stopped first so the next check shows that the second login restarts it.
    timer->stop();
    QVERIFY(session->login(kWeird, kWeirdPassword, 0));
    QVERIFY(timer->isActive()); // every login starts the period again

    // Two logins, one connection: one tick logs in once, with the stored
    // account name and password, escaped as at the first login.
    m_env->reset();
    fireKeepAlive();
    const QJsonArray logins = m_env->requests(kLogin);
    // A single login per tick, even though login was called twice.
    QCOMPARE(logins.size(), 1);
    // The tick uses the latest login's credentials, escaped the same way.
    QCOMPARE(logins.first().toObject().value(QLatin1String("body")).toString(),
        QStringLiteral("cractName=a%26b%2Bc%25d&cractPwd=p%26w%2Bd%2525x"));
    // A successful renewal keeps the timer running.
    QVERIFY(timer->isActive());
}

void TestSession::failedKeepAliveStopsTimer()
{
    vizozazsession *session = vizozazsession::getInstance();
    QVERIFY(session->login(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    const QList<QNetworkCookie> cookies = session->getcookies();

    m_env->reset();
    // The next request to the login endpoint gets an HTTP 500 reply.
    m_env->server().addFault(kLogin, DevServerFixture::Fault::Http500);
    fireKeepAlive();
    // One failed attempt, with no retry.
    QCOMPARE(m_env->requests(kLogin).size(), 1);
    // A failed renewal stops the timer but keeps the account name and the cookies.
    QVERIFY(!session->keepAliveTimer()->isActive());
    QCOMPARE(session->accountName(), QStringLiteral("alice"));
    QCOMPARE(session->getcookies(), cookies);

    // The next interactive login starts it again.
    QVERIFY(session->login(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    // The interactive login restarts the timer.
    QVERIFY(session->keepAliveTimer()->isActive());
}

void TestSession::keepAliveOfOuterIdSession()
{
    vizozazsession *session = vizozazsession::getInstance();
    // Type 1 with an outer id and an empty password sends the same cractOuterUuid body as type 2
    // in outerIdLogin.
    QVERIFY(session->login(QStringLiteral("outer-alice"), QString(), 1));
    QCOMPARE(session->accountName(), QStringLiteral("alice"));

    // Renewed with the outer id it logged in with, not the account name.
    m_env->reset();
    // Calls the keep-alive slot directly instead of going through the timer's signal.
    session->keepliveAction();
    QCOMPARE(m_env->lastBody(kLogin), QStringLiteral("cractOuterUuid=outer-alice"));
    // The timer is still running, having been started by the login above.
    QVERIFY(session->keepAliveTimer()->isActive());
}

void TestSession::loginOpensAccountDatabase()
{
    vizozazsession *session = vizozazsession::getInstance();
    QVERIFY(session->login(QStringLiteral("bob"), QStringLiteral("1+1=2"), 0));
    // The database folder is named after the account code from the reply and lies under HOME.
    const QString directory = UserDbSession::getInstance()->accountDirectory();
    QVERIFY(directory.endsWith(QDir::separator() + session->accountCode()));
    // The login has created the account's database file.
    QVERIFY(QFileInfo(directory + QStringLiteral("/userdb.db")).isFile());
    QVERIFY(directory.startsWith(QString::fromLocal8Bit(qgetenv("HOME"))));
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
