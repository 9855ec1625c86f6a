// The password check, the properties dialog and the download fly-in, against
// the drive server where they ask it something.
#include "api/apitestenv.h"
#include "api/vizozazsession.h"
#include "dialogs/fileproperty.h"
#include "dialogs/flyineffect.h"
#include "dialogs/securityverification.h"

#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QtTest>

// Each slot gets the state that init() leaves. cleanup() clears both static exec hooks, so a hook
// set by one test cannot answer the dialogs of the next.
class TestFileOpsDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void passwordButtonFollowsField();
    void passwordCheck_data();
    void passwordCheck();
    void passwordCloseRejects();
    void passwordExecHook();
    void properties_data();
    void properties();
    void propertiesOfUnknownEntryKeepRecord();
    void flyIn();

private:
    // Finds a button by object name among all of the dialog's descendants, and returns null when
    // no child has that name.
    static QPushButton *button(QWidget *dialog, const char *name)
    {
        return dialog->findChild<QPushButton *>(QLatin1String(name));
    }
    static QLineEdit *passwordField(QWidget *dialog)
    {
        return dialog->findChild<QLineEdit *>(QStringLiteral("passwordLineEdit"));
    }

    // Owns the test environment for the whole run. It is created in initTestCase and destroyed in
    // cleanupTestCase, so every test shares one server and one login.
    std::unique_ptr<ApiTestEnv> m_env;
};

void TestFileOpsDialogs::initTestCase()
{
    m_env = std::make_unique<ApiTestEnv>();
    // Stops the run at once with the environment's own error text if it did not come up.
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));
    // Logs in once for the whole run; passwordCheck expects the same password as this login to be
    // accepted.
    QVERIFY(vizozazsession::getInstance()->login(
        QStringLiteral("alice"), QStringLiteral("secret"), 0));
}

void TestFileOpsDialogs::init()
{
    // Runs before each test, and the request counts the tests compare depend on this reset.
    m_env->reset();
}

void TestFileOpsDialogs::cleanup()
{
    // The hooks are static and outlive each test, so an empty function is set back; a hook left
    // set would take over the exec() of later dialogs.
    SecurityVerification::setExecHook({});
    FileProperty::setExecHook({});
}

void TestFileOpsDialogs::cleanupTestCase()
{
    m_env.reset();
}

void TestFileOpsDialogs::passwordButtonFollowsField()
{
    SecurityVerification dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("安全验证"));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QLineEdit *field = passwordField(&dialog);
    QPushButton *confirm = button(&dialog, "confirmButton");
    QVERIFY(field && confirm);
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->placeholderText(), QStringLiteral("请输入登录密码"));
    QCOMPARE(confirm->text(), QStringLiteral("确认清空"));
    // The confirm button follows the field: disabled while it is empty, enabled after one
    // character, and disabled again once Backspace removes it.
    QVERIFY(!confirm->isEnabled());
    QTest::keyClicks(field, QStringLiteral("x"));
    QVERIFY(confirm->isEnabled());
    QTest::keyClick(field, Qt::Key_Backspace);
    QVERIFY(!confirm->isEnabled());

    // Return on an empty field asks for the password and sends nothing.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(dialog.errorText(), QStringLiteral("请输入密码!"));
    QCOMPARE(m_env->requests(QStringLiteral("/checkBeforeClearing.do")).size(), 0);
}

void TestFileOpsDialogs::passwordCheck_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("error");

    // Each row gives the typed password, whether the dialog accepts it and the expected error
    // text; only the login's password is accepted, and on success the error text is empty.
    QTest::newRow("right") << "secret" << true << "";
    QTest::newRow("wrong") << "secreT" << false << "密码错误！";
    // The characters &, + and % carry meaning in a form-encoded body; the test checks that the
    // server still received exactly these characters in passWord.
    QTest::newRow("characters of a form body") << "a&b+c%d" << false << "密码错误！";
}

void TestFileOpsDialogs::passwordCheck()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QString, error);
    SecurityVerification dialog;
    dialog.show();
    QTest::keyClicks(passwordField(&dialog), password);
    QTest::mouseClick(button(&dialog, "confirmButton"), Qt::LeftButton);

    // One click on confirm decides the result. An accepted dialog also hides itself, and a
    // rejected one stays open to show its error.
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.isVisible(), !accepted);
    QCOMPARE(dialog.errorText(), error);
    const QJsonArray sent = m_env->requests(QStringLiteral("/checkBeforeClearing.do"));
    // Exactly one check request per click, sent as POST and carrying the typed password unchanged.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().toObject().value(QLatin1String("fields")).toObject().value(
                 QLatin1String("passWord")).toString(),
        password);
    QCOMPARE(sent.first().toObject().value(QLatin1String("method")).toString(),
        QStringLiteral("POST"));
}

void TestFileOpsDialogs::passwordCloseRejects()
{
    SecurityVerification dialog;
    dialog.show();
    QTest::keyClicks(passwordField(&dialog), QStringLiteral("secret"));
    // Closing with a password already typed rejects the dialog without asking the server.
    button(&dialog, "closeButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_env->requests(QStringLiteral("/checkBeforeClearing.do")).size(), 0);
}

void TestFileOpsDialogs::passwordExecHook()
{
    // The seam drives the real dialog: a wrong then a right password.
    int attempts = 0;
    // The hook stands in for exec(): it fills the field and clicks confirm on the real dialog. It
    // returns -1 if a failed attempt does not show the wrong-password text, which makes the exec()
    // comparison fail.
    SecurityVerification::setExecHook([&](SecurityVerification *dialog) {
        QLineEdit *field = passwordField(dialog);
        for (const QString &password : {QStringLiteral("nope"), QStringLiteral("secret")}) {
            ++attempts;
            field->setText(password);
            button(dialog, "confirmButton")->click();
            if (dialog->result() == QDialog::Accepted)
                break;
            if (dialog->errorText() != QStringLiteral("密码错误！"))
                return -1;
        }
        return dialog->result();
    });
    SecurityVerification dialog;
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // Two attempts and two server requests show that the wrong password did not end the dialog.
    QCOMPARE(attempts, 2);
    QCOMPARE(m_env->requests(QStringLiteral("/checkBeforeClearing.do")).size(), 2);
}

void TestFileOpsDialogs::properties_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("dirName");
    QTest::addColumn<QString>("fileName"); // the server's name of the file
    QTest::addColumn<QString>("shownName");

    // In the file row the server's name and the shown name are the same; in the folder row the
    // shown name is the folder's own name.
    const QString plain = QStringLiteral("笔记.txt");
    QTest::newRow("file") << false
                          << QStringList {"类型：txt", "位置：我的网盘/资料", "大小：5.00B"}
                          << "资料" << plain << plain;
    // The folder's size line counts the five-byte file inside it, and its contents line counts
    // that file plus the sub-folder that properties() creates.
    QTest::newRow("folder") << true
                            << QStringList {"类型：文件夹", "位置：我的网盘", "大小：5.00B",
                                   "包含：1个文件，1个文件夹"}
                            << "资料夹" << plain << "资料夹";
    // Would read "笔记exe.txt" where the override is honoured.
    QTest::newRow("file with a right-to-left override")
        << false << QStringList {"类型：txt", "位置：我的网盘/资料二", "大小：5.00B"} << "资料二"
        << QString::fromUtf8("笔记\u202Etxt.exe")
        << QString(QString::fromUtf8("笔记") + QChar(QChar::ReplacementCharacter)
               + QStringLiteral("txt.exe"));
}

void TestFileOpsDialogs::properties()
{
    QFETCH(bool, folder);
    QFETCH(QStringList, lines);
    QFETCH(QString, dirName);
    QFETCH(QString, fileName);
    QFETCH(QString, shownName);
    // Builds a folder holding a sub-folder and a five-byte file, then clears the request log so
    // that only the dialog's own request is seen.
    DevServerFixture &server = m_env->server();
    const QString dir = server.createFolder(QString(), dirName);
    QVERIFY(!dir.isEmpty());
    server.createFolder(dir, QStringLiteral("子目录"));
    const QString file = server.putFile(dir, fileName, "hello");
    server.clearRequests();

    Diskfileinformation entry;
    // For a file the type line comes from fileType, so ".txt" shows as txt even when the name ends
    // in .exe.
    entry.uuid = folder ? dir : file;
    entry.isDirectory = folder ? 1 : 0;
    entry.fileName = folder ? dirName : fileName;
    entry.fileType = folder ? QString() : QStringLiteral(".txt");
    entry.smallIcon = QStringLiteral(":/image/iconmin/file.png");
    entry.localDir = QStringLiteral("我的空间");

    FileProperty dialog;
    dialog.setFileInformation(entry);
    // setFileInformation asks the server at once; folders are sent in dirUuids and files in
    // fileUuids.
    QCOMPARE(m_env->lastField(QStringLiteral("/showObjectProperties"),
                 folder ? QStringLiteral("dirUuids") : QStringLiteral("fileUuids")),
        entry.uuid);
    QCOMPARE(dialog.shownName(), shownName);
    QStringList shown = dialog.shownLines();
    QVERIFY(!shown.isEmpty());
    // The modification time differs on every run, so only its prefix is checked before the line is
    // dropped from the comparison.
    QVERIFY2(shown.last().startsWith(QStringLiteral("修改时间：")), qPrintable(shown.last()));
    shown.removeLast();
    QCOMPARE(shown, lines);

    // Shown with the seam: nothing modal, the dialog's result comes back.
    FileProperty::setExecHook([](FileProperty *shownDialog) {
        // Returns -1 if the record set earlier has been lost, so the comparison catches it.
        return shownDialog->fileInformation().uuid.isEmpty() ? -1 : int(QDialog::Rejected);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void TestFileOpsDialogs::propertiesOfUnknownEntryKeepRecord()
{
    Diskfileinformation entry;
    entry.uuid = QStringLiteral("no-such-uuid");
    entry.fileName = QStringLiteral("gone.pdf");
    entry.fileType = QStringLiteral(".pdf");
    entry.showSize = QStringLiteral("1.00KB");
    entry.lastUpdateTime = QStringLiteral("2024-01-01 00:00:00");
    FileProperty dialog;
    // The server has no entry with this uuid. The expected lines therefore come from the record
    // itself, using its showSize and lastUpdateTime, with the location shown as the drive root.
    dialog.setFileInformation(entry);
    QCOMPARE(dialog.shownLines(),
        (QStringList {QStringLiteral("类型：pdf"), QStringLiteral("位置：我的网盘"),
            QStringLiteral("大小：1.00KB"), QStringLiteral("修改时间：2024-01-01 00:00:00")}));
}

void TestFileOpsDialogs::flyIn()
{
    QWidget host;
    host.resize(800, 600);
    host.show();
    // The effect's label stays hidden until start() is called.
    FlyInEffect effect(&host);
    QLabel *label = effect.animationLabel();
    QVERIFY(label->isHidden());

    effect.start(QStringLiteral(":/image/iconmin/pic.png"), QPoint(180, 200), QPoint(600, 0));
    QVERIFY(label->isVisible());
    // The label starts at the start point at 30x30 and grows to 60x60 at the end point over 500 ms
    // (QPropertyAnimation durations are in milliseconds).
    QCOMPARE(label->geometry(), QRect(180, 200, 30, 30));
    QCOMPARE(effect.flyAnimation()->duration(), 500);
    QCOMPARE(effect.flyAnimation()->endValue().toRect(), QRect(600, 0, 60, 60));
    // At 250 ms, halfway, the width lies strictly between 30 and 60. At 500 ms the geometry equals
    // the end value and the label is hidden again.
    effect.flyAnimation()->setCurrentTime(250);
    QVERIFY(label->geometry().width() > 30 && label->geometry().width() < 60);
    effect.flyAnimation()->setCurrentTime(500);
    QCOMPARE(label->geometry(), QRect(600, 0, 60, 60));
    QVERIFY(label->isHidden());
}

QTEST_MAIN(TestFileOpsDialogs)
#include "tst_fileops_dialogs.moc"
