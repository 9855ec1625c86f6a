// The login dialog against the in-process drive server: pre-fill from the
// remembered account, the automatic login, the check-box coupling, each
// failure message, and what a login records (only when it succeeds).
#include "login/loginform.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "app/records.h"
#include "app/syssetkeys.h"
#include "app/utils.h"
#include "devserverfixture.h"
#include "store/userdbsession.h"
#include "uiresources.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Path of the login request on the fixture server; the number of requests logged for it shows
// whether an attempt actually reached the server.
const QString kLogin = QStringLiteral("/doLogin.action");

template<typename T>
T *find(loginform &dialog, const char *name)
{
    // Children are looked up by object name; qFatal aborts the run when a name is missing, so a
    // renamed widget fails at once instead of being dereferenced as null later.
    auto *widget = dialog.findChild<T *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Values written as text to the settings file before a dialog is built; the remember and autoLogin
// flags are strings, so padded values such as " 1 " can be tested.
struct Ini
{
    QString remember, autoLogin, userName, userCode;
};
} // namespace

class TestLoginForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void inputProblems_data();
    void inputProblems();
    void failureShowsMessageAndRecordsNothing_data();
    void failureShowsMessageAndRecordsNothing();
    void successRecordsFlagsAndAccount_data();
    void successRecordsFlagsAndAccount();
    void prefill_data();
    void prefill();
    void automaticLoginFromTheTimer();
    void loginUserOnlyWithAutoLoginAndName();
    void checkBoxCoupling();
    void passwordEyeAndOptionsPanel();
    void closeCrossRejects();
    void returnKeyLogsInOnce();
    void unencryptedNotice_data();
    void unencryptedNotice();

private:
    void writeIni(const Ini &ini);
    QString iniValue(const QString &key) const;

    // HOME is pointed at this temporary directory for the run, and it is removed when the test
    // object is destroyed.
    QTemporaryDir m_home;
    std::unique_ptr<DevServerFixture> m_server;
};

void TestLoginForm::initTestCase()
{
    // Test mode makes QStandardPaths return test locations instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    initUiResources();
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    Deployment::setServerAddress(m_server->serverAddress());
    // The deployment address and the session both point at the fixture, so every login in these
    // tests is answered locally.
    vizozazsession::getInstance()->setDiskserver(m_server->serverAddress());

    // One remembered account in the store, for the pre-fill rows.
    UserDbSession *db = UserDbSession::getInstance();
    // alice is stored remembered, with automatic login and the password "secret"; the pre-fill
    // rows and the timer login rely on this single row.
    QVERIFY(db->setDbUserinformation(QStringLiteral("alice"), QStringLiteral("code-alice")));
    diskuserinformation alice;
    alice.code = QStringLiteral("code-alice");
    alice.name = QStringLiteral("alice");
    alice.password = QStringLiteral("secret");
    alice.isremember = 1;
    alice.autologin = 1;
    QVERIFY(db->InsertUsers(alice));
}

void TestLoginForm::init()
{
    // init runs before every test function and every data row; removing the settings file gives
    // each row a start with no remembered account and lets the failure rows check that no file was
    // written.
    QFile::remove(getSettingsInfoPath());
    m_server->clearRequests();
    // Request log and injected faults are cleared so that per-row request counts start at zero.
    m_server->clearFaults();
}

void TestLoginForm::writeIni(const Ini &ini)
{
    // The QSettings object is destroyed when writeIni returns, which writes the values out before
    // the next dialog reads them.
    QSettings settings(getSettingsInfoPath(), QSettings::IniFormat);
    settings.setValue(SysSetKeys::rememberMe, ini.remember);
    settings.setValue(SysSetKeys::autoLogin, ini.autoLogin);
    settings.setValue(SysSetKeys::userName, ini.userName);
    settings.setValue(SysSetKeys::userCode, ini.userCode);
}

QString TestLoginForm::iniValue(const QString &key) const
{
    // A fresh QSettings reads the file as it is now; a missing key gives an empty string.
    return QSettings(getSettingsInfoPath(), QSettings::IniFormat).value(key).toString();
}

void TestLoginForm::inputProblems_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("message");
    // An empty message means no problem. The name is checked before the password, so a row with
    // neither gets the name message, and the network state is checked only once both fields are
    // filled.
    QTest::newRow("no name") << "" << "pw" << true << "请输入用户名!";
    QTest::newRow("no name, no password") << "" << "" << true << "请输入用户名!";
    QTest::newRow("no password") << "alice" << "" << true << "请输入密码!";
    QTest::newRow("offline") << "alice" << "pw" << false << "请确认当前网络状态是否正常!";
    // A name of spaces is not treated as empty here, so it passes the input check and is left to
    // the server.
    QTest::newRow("spaces are a name") << "  " << "pw" << true << "";
    QTest::newRow("complete") << "alice" << "pw" << true << "";
}

void TestLoginForm::inputProblems()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, online);
    QFETCH(QString, message);
    QCOMPARE(loginInputProblem(name, password, online), message);
}

void TestLoginForm::failureShowsMessageAndRecordsNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("serverCalls");
    // Rows with 0 server calls are refused before any request; the wrong password and the name of
    // spaces each cost one request.
    QTest::newRow("empty name") << "" << "secret" << "请输入用户名!" << 0;
    QTest::newRow("empty password") << "alice" << "" << "请输入密码!" << 0;
    QTest::newRow("wrong password")
        << "alice" << "wrong" << "请确认用户名和密码是否正确，并检查当前网络状态!" << 1;
    QTest::newRow("name of spaces")
        << "   " << "secret" << "请确认用户名和密码是否正确，并检查当前网络状态!" << 1;
}

void TestLoginForm::failureShowsMessageAndRecordsNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(int, serverCalls);

    // Row count taken before the attempt, so any row added by a failed login shows up at the end.
    const int rowsBefore = UserDbSession::getInstance()->finduserinformation(QString(), false).size();
    loginform dialog;
    find<QLineEdit>(dialog, "lineEdit_un")->setText(name);
    find<QLineEdit>(dialog, "lineEdit_pass")->setText(password);
    // Remember is ticked so that a failed attempt that recorded anything would show in the
    // settings file or the store.
    find<QCheckBox>(dialog, "checkBox_RembPassWord")->setChecked(true);
    find<QPushButton>(dialog, "pushButton_login")->click();

    QCOMPARE(find<QLabel>(dialog, "msglabel")->text(), message);
    auto *button = find<QPushButton>(dialog, "pushButton_login");
    QVERIFY(button->isEnabled());
    QCOMPARE(button->text(), QStringLiteral("登录"));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_server->requests(kLogin).size(), serverCalls);
    // The request body carries the name under fields.cractName, compared with the simplified
    // input: "   " simplifies to an empty string, so a name of spaces is sent empty.
    if (serverCalls)
        QCOMPARE(m_server->requests(kLogin).first().toObject().value(QLatin1String("fields"))
                     .toObject().value(QLatin1String("cractName")).toString(),
            name.simplified());
    QVERIFY(!QFile::exists(getSettingsInfoPath()));
    // The entered values stay.
    QCOMPARE(find<QLineEdit>(dialog, "lineEdit_un")->text(), name);
    QCOMPARE(find<QLineEdit>(dialog, "lineEdit_pass")->text(), password);
    // Nothing about the attempt reached the store.
    QCOMPARE(UserDbSession::getInstance()->finduserinformation(QString(), false).size(), rowsBefore);
}

void TestLoginForm::successRecordsFlagsAndAccount_data()
{
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("autoLogin");
    QTest::addColumn<QString>("rememberFlag");
    QTest::addColumn<QString>("autoFlag");
    // The flags are recorded as the strings "0" and "1". No row has automatic login without
    // remember, because ticking automatic also ticks remember.
    QTest::newRow("neither") << false << false << "0" << "0";
    QTest::newRow("remember") << true << false << "1" << "0";
    QTest::newRow("both") << true << true << "1" << "1";
}

void TestLoginForm::successRecordsFlagsAndAccount()
{
    QFETCH(bool, remember);
    QFETCH(bool, autoLogin);
    QFETCH(QString, rememberFlag);
    QFETCH(QString, autoFlag);

    loginform dialog;
    // The padded name must still match exactly one store row for "alice", so the name is trimmed
    // before recording and the seeded row is reused rather than duplicated.
    find<QLineEdit>(dialog, "lineEdit_un")->setText(QStringLiteral("  alice "));
    find<QLineEdit>(dialog, "lineEdit_pass")->setText(QStringLiteral("secret"));
    if (autoLogin)
        find<QCheckBox>(dialog, "checkBox_AutoLogin")->click();
    find<QCheckBox>(dialog, "checkBox_RembPassWord")->setChecked(remember);
    find<QPushButton>(dialog, "pushButton_login")->click();

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(find<QLabel>(dialog, "msglabel")->text(), QString());
    QCOMPARE(m_server->requests(kLogin).size(), 1);

    vizozazsession *session = vizozazsession::getInstance();
    QCOMPARE(iniValue(SysSetKeys::userName), session->accountName());
    QCOMPARE(iniValue(SysSetKeys::userCode), session->accountCode());
    QCOMPARE(iniValue(SysSetKeys::rememberMe), rememberFlag);
    QCOMPARE(iniValue(SysSetKeys::autoLogin), autoFlag);
    QCOMPARE(iniValue(SysSetKeys::isLogin), QStringLiteral("1"));

    const auto users = UserDbSession::getInstance()->finduserinformation(QStringLiteral("alice"), true);
    QCOMPARE(users.size(), 1);
    const diskuserinformation user = users.first();
    QCOMPARE(user.code, session->accountCode());
    QCOMPARE(user.isremember, remember ? 1 : 0);
    QCOMPARE(user.autologin, autoLogin ? 1 : 0);
    // Read back only for a remembered account (from the secret store).
    QCOMPARE(user.password, remember ? QStringLiteral("secret") : QString());
    // The password shows nowhere but in its (masked) field.
    QVERIFY(!dialog.windowTitle().contains(QLatin1String("secret")));
    for (QWidget *child : dialog.findChildren<QWidget *>())
        QVERIFY(!child->toolTip().contains(QLatin1String("secret")));
}

void TestLoginForm::prefill_data()
{
    QTest::addColumn<QString>("remember");
    QTest::addColumn<QString>("autoLogin");
    QTest::addColumn<QString>("userName");
    QTest::addColumn<bool>("stopTimer");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<bool>("rememberTicked");
    QTest::addColumn<bool>("autoTicked");
    QTest::addColumn<bool>("timerArmed");
    // An empty remember value skips writeIni entirely, so this row starts with no settings file.
    QTest::newRow("no ini") << "" << "" << "" << false << "" << false << false << false;
    // A remember flag of "0" leaves everything empty and unticked even though the automatic flag
    // is "1".
    QTest::newRow("not remembered")
        << "0" << "1" << "alice" << false << "" << false << false << false;
    QTest::newRow("remembered") << "1" << "0" << "alice" << false << "alice" << true << false
                                << false;
    // " 1 " still counts as remembered, so the flag is compared after trimming.
    QTest::newRow("remembered, padded flag")
        << " 1 " << "0" << "alice" << false << "alice" << true << false << false;
    QTest::newRow("automatic") << "1" << "1" << "alice" << false << "alice" << true << true << true;
    QTest::newRow("automatic, timer stopped")
        << "1" << "1" << "alice" << true << "alice" << true << true << false;
    // The remember box is ticked from the file, but no store row matches the name, so nothing is
    // filled and automatic stays unticked, yet the timer is still armed.
    QTest::newRow("no row of that name")
        << "1" << "1" << "nobody" << false << "" << true << false << true;
}

void TestLoginForm::prefill()
{
    QFETCH(QString, remember);
    QFETCH(QString, autoLogin);
    QFETCH(QString, userName);
    QFETCH(bool, stopTimer);
    QFETCH(QString, shownName);
    QFETCH(bool, rememberTicked);
    QFETCH(bool, autoTicked);
    QFETCH(bool, timerArmed);

    if (!remember.isEmpty())
        writeIni({remember, autoLogin, userName, QStringLiteral("code-") + userName});
    loginform dialog;
    // True fills the fields and boxes but leaves the automatic login timer inactive.
    dialog.loadUserlistWithStopTimer(stopTimer);
    QCOMPARE(find<QLineEdit>(dialog, "lineEdit_un")->text(), shownName);
    QCOMPARE(find<QLineEdit>(dialog, "lineEdit_pass")->text(),
        shownName.isEmpty() ? QString() : QStringLiteral("secret"));
    QCOMPARE(find<QCheckBox>(dialog, "checkBox_RembPassWord")->isChecked(), rememberTicked);
    QCOMPARE(find<QCheckBox>(dialog, "checkBox_AutoLogin")->isChecked(), autoTicked);
    QCOMPARE(dialog.autoLoginTimerObject()->isActive(), timerArmed);
    // An armed timer waits 1000 ms before trying the automatic login.
    if (timerArmed)
        QCOMPARE(dialog.autoLoginTimerObject()->interval(), 1000);
    // Pre-fill alone never sends a login request.
    QCOMPARE(m_server->requests(kLogin).size(), 0);
}

void TestLoginForm::automaticLoginFromTheTimer()
{
    writeIni({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("alice"),
        QStringLiteral("code-alice")});
    {
        loginform dialog;
        dialog.loadUserlistWithStopTimer(false);
        QVERIFY(dialog.autoLoginTimerObject()->isActive());
        // The slot is called directly instead of waiting a second; it stops the timer and logs in
        // with the pre-filled account.
        dialog.timeOutSlot();
        QVERIFY(!dialog.autoLoginTimerObject()->isActive());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(m_server->requests(kLogin).size(), 1);
    }

    // A remembered name whose row is gone: the timer's attempt asks for a name.
    writeIni({QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("nobody"),
        QStringLiteral("code-nobody")});
    loginform dialog;
    dialog.loadUserlistWithStopTimer(false);
    dialog.timeOutSlot();
    QCOMPARE(find<QLabel>(dialog, "msglabel")->text(), QStringLiteral("请输入用户名!"));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // The count stays at 1 from the first dialog because the log is not cleared in between, so the
    // second attempt made no request at all.
    QCOMPARE(m_server->requests(kLogin).size(), 1);
}

void TestLoginForm::loginUserOnlyWithAutoLoginAndName()
{
    loginform dialog;
    find<QLineEdit>(dialog, "lineEdit_un")->setText(QStringLiteral("alice"));
    find<QLineEdit>(dialog, "lineEdit_pass")->setText(QStringLiteral("secret"));
    // Without automatic login ticked, loginUser sends nothing even with both fields filled.
    dialog.loginUser();
    QCOMPARE(m_server->requests(kLogin).size(), 0);

    find<QCheckBox>(dialog, "checkBox_AutoLogin")->setChecked(true);
    dialog.loginUser();
    QCOMPARE(m_server->requests(kLogin).size(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestLoginForm::checkBoxCoupling()
{
    loginform dialog;
    auto *autoBox = find<QCheckBox>(dialog, "checkBox_AutoLogin");
    auto *rememberBox = find<QCheckBox>(dialog, "checkBox_RembPassWord");

    // Ticking automatic also ticks remember, and unticking it leaves remember alone; unticking
    // remember clears automatic, and ticking remember again does not bring automatic back.
    autoBox->click(); // on: remember follows
    QVERIFY(autoBox->isChecked());
    QVERIFY(rememberBox->isChecked());
    autoBox->click(); // off: remember stays
    QVERIFY(!autoBox->isChecked());
    QVERIFY(rememberBox->isChecked());
    autoBox->click();
    rememberBox->click(); // remember off: automatic follows
    QVERIFY(!rememberBox->isChecked());
    QVERIFY(!autoBox->isChecked());
    rememberBox->click(); // remember on: automatic stays off
    QVERIFY(rememberBox->isChecked());
    QVERIFY(!autoBox->isChecked());
}

void TestLoginForm::passwordEyeAndOptionsPanel()
{
    loginform dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *password = find<QLineEdit>(dialog, "lineEdit_pass");
    auto *eye = find<QPushButton>(dialog, "lookpushButton");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // A real mouse click on the eye shows the password; the later click() must toggle it back too.
    QTest::mouseClick(eye, Qt::LeftButton);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QVERIFY(dialog.isPasswordShown());
    eye->click(); // keyboard / assistive technology
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    auto *panel = find<QWidget>(dialog, "bottomWidget");
    auto *arrow = find<QPushButton>(dialog, "showPushButton");
    // The arrow's icon is compared through 12 by 12 images rendered from each, since two icons
    // cannot be compared directly.
    const auto shows = [arrow](const char *picture) {
        return arrow->icon().pixmap(12, 12).toImage()
            == QIcon(QString::fromLatin1(picture)).pixmap(12, 12).toImage();
    };
    QVERIFY(!panel->isVisible());
    // Collapsed the dialog is 460 high; opening the panel grows it to 510 by 520 and closing
    // returns it to 510 by 460.
    QCOMPARE(dialog.height(), 460);
    QVERIFY(shows(":/image/login/xiajiantou0.png"));
    QTest::mouseClick(arrow, Qt::LeftButton);
    QVERIFY(panel->isVisible());
    QCOMPARE(dialog.size(), QSize(510, 520));
    QVERIFY(shows(":/image/login/shang0.png"));
    arrow->click();
    QVERIFY(!panel->isVisible());
    QCOMPARE(dialog.size(), QSize(510, 460));
    QVERIFY(shows(":/image/login/xiajiantou0.png"));
}

void TestLoginForm::closeCrossRejects()
{
    loginform dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The close cross is a QLabel, so only a mouse click on it can trigger it.
    QTest::mouseClick(find<QLabel>(dialog, "SystemClose"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(m_server->requests(kLogin).size(), 0);
}

void TestLoginForm::returnKeyLogsInOnce()
{
    // Return in a field clicks the login button and nothing else: no other
    // button of the dialog may act as its default button.
    loginform dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *password = find<QLineEdit>(dialog, "lineEdit_pass");
    find<QLineEdit>(dialog, "lineEdit_un")->setText(QStringLiteral("alice"));
    password->setText(QStringLiteral("wrong"));
    password->setFocus();
    QTest::keyClick(password, Qt::Key_Return);
    // Exactly one request shows that Return triggered the login once; the unchanged echo mode and
    // hidden panel show that the eye and arrow buttons did not also fire.
    QCOMPARE(m_server->requests(kLogin).size(), 1);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QVERIFY(!find<QWidget>(dialog, "bottomWidget")->isVisible());
    // The wrong password keeps the dialog open.
    QVERIFY(dialog.isVisible());
}

void TestLoginForm::unencryptedNotice_data()
{
    QTest::addColumn<QString>("server"); // empty: the local test server
    QTest::addColumn<bool>("shown");
    QTest::newRow("http on this machine") << "" << false;
    // Only a plain http address on another host shows the notice; a local http address and an
    // https address do not.
    QTest::newRow("http elsewhere") << "http://drive.example.org:8080" << true;
    QTest::newRow("https elsewhere") << "https://drive.example.org" << false;
}

void TestLoginForm::unencryptedNotice()
{
    QFETCH(QString, server);
    QFETCH(bool, shown);
    Deployment::setServerAddress(server.isEmpty() ? m_server->serverAddress() : server);
    // The dialog reads the address when it is built, so the address is set just before
    // construction and restored right after, leaving later tests pointed at the fixture.
    loginform dialog;
    Deployment::setServerAddress(m_server->serverAddress());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *notice = find<QLabel>(dialog, "insecureLabel");
    // isVisible is true only for a shown window, which is why the dialog is shown and exposed
    // first.
    QCOMPARE(notice->isVisible(), shown);
    // The text and accessible name are set even when the notice is hidden.
    QCOMPARE(notice->text(), QStringLiteral("连接未加密"));
    QCOMPARE(notice->accessibleName(), QStringLiteral("连接未加密"));
    // A notice, not a refusal: the login button stays usable.
    QVERIFY(find<QPushButton>(dialog, "pushButton_login")->isEnabled());
    if (shown) {
        // Beside the message line, inside the dialog, overlapping nothing.
        const QRect area(notice->mapTo(&dialog, QPoint(0, 0)), notice->size());
        QVERIFY(dialog.rect().contains(area));
        auto *button = find<QPushButton>(dialog, "pushButton_login");
        QVERIFY(!area.intersects(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())));
    }
}

QTEST_MAIN(TestLoginForm)
#include "tst_loginform.moc"
