// The lock dialog against the local drive server: the password of the login
// is checked locally; a login that kept no password (outer-id login) is
// checked by the server instead of locking the user out for good.
#include "api/apitestenv.h"
#include "api/vizozazsession.h"
#include "dialogs/verifypasswordwithlockscreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Qt test object: each private slot runs as a test function, and a slot ending in _data supplies
// the rows for the test of the same name.
class TestLockDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void checkPassword_data();
    void checkPassword();
    void okButtonFollowsField();
    void closingNeverUnlocks();

private:
    // Created once in initTestCase and kept for the whole run, so every row talks to the same
    // local server; only its request log is reset between rows.
    std::unique_ptr<ApiTestEnv> m_env;
};

void TestLockDialog::initTestCase()
{
    m_env = std::make_unique<ApiTestEnv>();
    // If the fixture could not start, its error string becomes the failure message, and a failed
    // initTestCase stops every later test.
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));
    // The session sends its requests to this address, so the dialog's server check reaches the
    // local fixture and not a configured server.
    vizozazsession::getInstance()->setDiskserver(m_env->server().serverAddress());
}

void TestLockDialog::checkPassword_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("loginPassword");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("serverChecks");

    // Columns: the user to log in, the password given to that login, the login type, the text
    // typed into the dialog, the expected acceptance, the expected error text and the expected
    // number of check requests. Type 0 rows keep the login password, so checking stays local and
    // no request is made.
    QTest::newRow("empty") << "alice" << "secret" << 0 << "" << false << "请输入密码!" << 0;
    QTest::newRow("wrong") << "alice" << "secret" << 0 << "secreT" << false << "密码错误！" << 0;
    QTest::newRow("right") << "alice" << "secret" << 0 << "secret" << true << "" << 0;
    // With type 1 the login keeps no password: an empty entry is still refused locally without a
    // request, while any typed text costs exactly one check request, whether it is right or wrong.
    QTest::newRow("outer id, empty") << "outer-alice" << "" << 1 << "" << false << "请输入密码!" << 0;
    QTest::newRow("outer id, wrong") << "outer-alice" << "" << 1 << "nope" << false << "密码错误！" << 1;
    QTest::newRow("outer id, right") << "outer-alice" << "" << 1 << "secret" << true << "" << 1;
}

void TestLockDialog::checkPassword()
{
    QFETCH(QString, who);
    QFETCH(QString, loginPassword);
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, error);
    QFETCH(int, serverChecks);

    vizozazsession *session = vizozazsession::getInstance();
    QVERIFY(session->login(who, loginPassword, type));
    // The log is reset after the login, so the login's own requests never count toward
    // serverChecks.
    m_env->reset();

    VerifyPasswordWithLockScreen dialog;
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("passwordLineEdit"));
    QVERIFY(field);
    QTest::keyClicks(field, typed);
    // Return drives the dialog the way a user would; since the dialog is never exec'd, the outcome
    // is read from result().
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(dialog.errorText(), error);
    QCOMPARE(m_env->requests(QStringLiteral("/checkBeforeClearing.do")).size(), serverChecks);

    // Whatever the row's outcome, clearPasswordAction must empty both the field and the error
    // text.
    dialog.clearPasswordAction();
    QVERIFY(field->text().isEmpty());
    QVERIFY(dialog.errorText().isEmpty());
}

void TestLockDialog::okButtonFollowsField()
{
    VerifyPasswordWithLockScreen dialog;
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("passwordLineEdit"));
    auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("oKButton"));
    QVERIFY(field && ok);
    // The button starts disabled with an empty field and then tracks the field's text: any text
    // enables it, and clearing disables it again.
    QVERIFY(!ok->isEnabled());
    field->setText(QStringLiteral("x"));
    QVERIFY(ok->isEnabled());
    field->clear();
    QVERIFY(!ok->isEnabled());
}

void TestLockDialog::closingNeverUnlocks()
{
    VerifyPasswordWithLockScreen dialog;
    // Dismissed through the close cross while running modally.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    });
    const int code = dialog.exec();
    QCOMPARE(code, int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());

    // A close request (window manager, Alt+F4) only hides the dialog.
    dialog.show();
    // close() returns false because the close event is ignored, yet the dialog is hidden and its
    // result stays Rejected, so a close request never counts as unlocking.
    QVERIFY(!dialog.close());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestLockDialog)
#include "tst_lockdialog.moc"
