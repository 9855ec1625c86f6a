// Start-up pieces that need no running event loop: the command line, the
// launch text and its login against the drive server, the style sheet file
// and the font mapping.
#include "startup.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "devserverfixture.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Path under which the dev server records login requests; launchLogin counts them.
const QString kLogin = QStringLiteral("/doLogin.action");
}

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void options_data();
    void options();
    void launchText_data();
    void launchText();
    void launchLogin_data();
    void launchLogin();
    void styleSheetFile_data();
    void styleSheetFile();
    void chineseFontFamilies_data();
    void chineseFontFamilies();

private:
    QTemporaryDir m_home;
    std::unique_ptr<DevServerFixture> m_server;
};

void TestStartup::initTestCase()
{
    // Test mode together with HOME in a temporary folder keeps the standard paths and the style
    // file away from the real home.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    DevServerFixture::Options serverOptions;
    // The only account, with a plus sign in the name and a space in the password, which the "plus
    // is no separator" row relies on.
    serverOptions.accounts << DevServerFixture::Account{
        QStringLiteral("a+b"), QStringLiteral("p w"), QString(), -1};
    m_server = std::make_unique<DevServerFixture>(serverOptions);
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // Points logins at the fixture, so loginWithLaunchText sends its requests there.
    Deployment::setServerAddress(m_server->serverAddress());
    QCoreApplication::setApplicationName(QStringLiteral("vizozaz"));
    // The "version" row expects the application name and this version in the message.
    QCoreApplication::setApplicationVersion(QStringLiteral(VIZOZAZ_VERSION));
}

void TestStartup::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("launch");
    QTest::addColumn<QString>("messagePart");
    const int run = ProgramOptions::Run;
    const int error = ProgramOptions::UsageError;
    QTest::newRow("nothing") << QStringList{"vizozaz"} << run << "" << "" << "";
    QTest::newRow("launch url") << QStringList{"vizozaz", "vizOzaz://a%20b"} << run << ""
                                << "vizOzaz://a%20b" << "";
    QTest::newRow("server and url")
        << QStringList{"vizozaz", "--server", "http://127.0.0.1:9000", "vizozaz://x"} << run
        << "http://127.0.0.1:9000" << "vizozaz://x" << "";
    QTest::newRow("server=")
        << QStringList{"vizozaz", "--server=https://drive.example.org"} << run
        << "https://drive.example.org" << "" << "";
    // A scheme other than http fails the same way as a missing host, and the message names the
    // option.
    QTest::newRow("server not http")
        << QStringList{"vizozaz", "--server", "ftp://host"} << error << "" << "" << "--server";
    QTest::newRow("server without host")
        << QStringList{"vizozaz", "--server", "http://"} << error << "" << "" << "--server";
    // Repeating the option is an error even when both values are valid.
    QTest::newRow("server twice")
        << QStringList{"vizozaz", "--server", "http://a", "--server", "http://b"} << error << ""
        << "" << "more than once";
    QTest::newRow("unknown option")
        << QStringList{"vizozaz", "--bogus"} << error << "" << "" << "bogus";
    QTest::newRow("version") << QStringList{"vizozaz", "--version"}
                             << int(ProgramOptions::Version) << "" << ""
                             << "vizozaz " VIZOZAZ_VERSION;
    QTest::newRow("help") << QStringList{"vizozaz", "--help"} << int(ProgramOptions::Help) << ""
                          << "" << "--server <URL>";
}

void TestStartup::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, outcome);
    QFETCH(QString, server);
    QFETCH(QString, launch);
    QFETCH(QString, messagePart);
    const ProgramOptions options = parseProgramOptions(arguments);
    QCOMPARE(int(options.outcome), outcome);
    // Only a Run outcome has a server and a launch argument; the other outcomes are checked only
    // for part of their message.
    if (outcome == ProgramOptions::Run) {
        QCOMPARE(options.server, server);
        QCOMPARE(options.launchArgument, launch);
    } else {
        QVERIFY2(options.message.contains(messagePart), qPrintable(options.message));
    }
}

void TestStartup::launchText_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << "" << "";
    // The scheme prefix alone leaves nothing, and text that is only decoded spaces also becomes
    // empty.
    QTest::newRow("prefix alone") << "vizOzaz://" << "";
    QTest::newRow("only escaped spaces") << "vizOzaz://%20%20" << "";
    QTest::newRow("two fields") << "vizOzaz://alice%20secret" << "alice secret";
    QTest::newRow("lower-case scheme") << "vizozaz://alice%20secret" << "alice secret";
    QTest::newRow("upper-case scheme") << "VIZOZAZ://alice%20secret" << "alice secret";
    // Only %20 turns into a space; a plus sign is kept as it is.
    QTest::newRow("plus stays") << "vizOzaz://a+b%20p+w" << "a+b p+w";
    QTest::newRow("prefix inside") << "vizOzaz://a%20vizOzaz://b" << "a b";
    // Spaces inside the text are kept, so the empty middle field of "id  1" survives.
    QTest::newRow("three fields") << "vizOzaz://id%20%201" << "id  1";
    QTest::newRow("chinese") << "vizOzaz://%E5%BC%A0%E4%B8%89%20pw" << "张三 pw";
}

void TestStartup::launchText()
{
    QFETCH(QString, argument);
    QFETCH(QString, text);
    QCOMPARE(launchTextOfArgument(argument), text);
}

void TestStartup::launchLogin_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("body"); // of the login request; empty: none sent
    QTest::newRow("no argument") << "" << false << "";
    QTest::newRow("prefix alone") << "vizOzaz://" << false << "";
    // Without a password, or with an empty account name, no login request is sent at all.
    QTest::newRow("account only") << "vizOzaz://alice" << false << "";
    QTest::newRow("empty account") << "vizOzaz://%20secret" << false << "";
    QTest::newRow("name and password")
        << "vizOzaz://alice%20secret" << true << "cractName=alice&cractPwd=secret";
    QTest::newRow("lower-case scheme")
        << "vizozaz://alice%20secret" << true << "cractName=alice&cractPwd=secret";
    // The text splits into "a+b", "p" and "w", so the password sent is "p" and the fixture's "p w"
    // does not match; the body form-encodes the plus as %2B.
    QTest::newRow("plus is no separator")
        << "vizOzaz://a+b%20p%20w" << false << "cractName=a%2Bb&cractPwd=p";
    // "outer-alice  1" splits into "outer-alice", an empty field and "1"; with type 1 only the
    // outer id is sent.
    QTest::newRow("outer id, type 1")
        << "vizOzaz://outer-alice%20%201" << true << "cractOuterUuid=outer-alice";
    // A third field that is not a number still gives the plain name and password login.
    QTest::newRow("type not a number")
        << "vizOzaz://alice%20secret%20x" << true << "cractName=alice&cractPwd=secret";
    QTest::newRow("refused") << "vizOzaz://alice%20wrong" << false
                             << "cractName=alice&cractPwd=wrong";
}

void TestStartup::launchLogin()
{
    QFETCH(QString, argument);
    QFETCH(bool, loggedIn);
    QFETCH(QString, body);
    // Only this row's requests are counted.
    m_server->clearRequests();
    QCOMPARE(loginWithLaunchText(launchTextOfArgument(argument)), loggedIn);
    const QJsonArray logins = m_server->requests(kLogin);
    QCOMPARE(logins.size(), body.isEmpty() ? 0 : 1);
    if (!body.isEmpty())
        QCOMPARE(logins.first().toObject().value(QLatin1String("body")).toString(), body);
}

void TestStartup::styleSheetFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("plain") << QByteArray("QWidget{color:red;}") << "QWidget{color:red;}";
    // The 13 bytes are cut at the NUL, so only "QLabel{}" becomes the sheet.
    QTest::newRow("up to a NUL") << QByteArray("QLabel{}\0junk", 13) << "QLabel{}";
    QTest::newRow("utf-8") << QByteArray("QLabel{font-family:\"\xe5\xbe\xae\xe8\xbd\xaf\xe9\x9b\x85\xe9\xbb\x91\";}")
                           << "QLabel{font-family:\"微软雅黑\";}";
    QTest::newRow("missing file") << QByteArray() << "";
}

void TestStartup::styleSheetFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, sheet);
    // Removed first, so the "missing file" row finds no file left over from an earlier row.
    const QString path = m_home.filePath(QStringLiteral("style.qss"));
    QFile::remove(path);
    // A null QByteArray is the "missing file" row, for which no file is written.
    if (!content.isNull()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A non-empty sheet is set beforehand, so the missing-file row shows that setStyle really sets
    // "".
    qApp->setStyleSheet(QStringLiteral("QWidget{}"));
    setStyle(path);
    QCOMPARE(qApp->styleSheet(), sheet);
    // Resets the application sheet, so later rows and tests start without one.
    qApp->setStyleSheet(QString());
}

void TestStartup::chineseFontFamilies_data()
{
    QTest::addColumn<QString>("family");
    QTest::newRow("latin name") << "Microsoft Yahei";
    QTest::newRow("latin name, other case") << "Microsoft YaHei";
    QTest::newRow("chinese name") << "微软雅黑";
}

void TestStartup::chineseFontFamilies()
{
    QFETCH(QString, family);
    installFontSubstitutions();
    QFont font(family);
    font.setPixelSize(14);
    // QFontInfo reports the family that was actually matched, so every spelling must land on the
    // same substitute family, which has to be installed on the test machine.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Noto Sans CJK SC"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
