// The client's side of the web view helper, with small scripts standing in
// for the helper: which addresses start one, what it is told and how, and
// that a helper that is missing, crashes or outlives the client is handled.
#include "api/deploymentguard.h"
#include "dialogs/webviewlauncher.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Fixture that drives WebViewLauncher with shell scripts written into a temporary directory. These
// scripts record what the launcher passes to them and print the JSON event lines the launcher
// reads.
class TestWebViewLauncher : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void previewRequest_data();
    void previewRequest();
    void refusedAddressStartsNothing_data();
    void refusedAddressStartsNothing();
    void requestGoesOnInputNotCommandLine();
    void failingHelperReportsFailure_data();
    void failingHelperReportsFailure();
    void crashAfterCloseIsQuiet();
    void requestAfterCloseStartsNewHelper();
    void helperEndsWithTheClient();

private:
    // Writes an executable script that first changes to its own directory, so relative files such
    // as args or started land in m_dir. Returns an empty path if the file cannot be written.
    QString script(const QString &name, const QByteArray &body);
    Diskfileinformation entry() const;

    // Lives as long as the fixture, so every script and marker file stays in place until all tests
    // have run.
    QTemporaryDir m_dir;
};

void TestWebViewLauncher::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

QString TestWebViewLauncher::script(const QString &name, const QByteArray &body)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

Diskfileinformation TestWebViewLauncher::entry() const
{
    Diskfileinformation file;
    file.fileName = QStringLiteral("报告.pdf");
    file.fileType = QStringLiteral(".pdf");
    // The tests below look for this uuid in the query of the request's URL.
    file.uuid = QStringLiteral("u-1");
    return file;
}

void TestWebViewLauncher::previewRequest_data()
{
    // Rules the rows pin down: only http and https are accepted, and the address must match the
    // preview server's scheme, host and port, where an explicit 443 matches https's default.
    // Cookies go along only when the viewer is the drive server. An empty or host-less address is
    // refused.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("previewServer");
    QTest::addColumn<QString>("driveServer");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("withCookies");

    const QString drive = QStringLiteral("http://drive.test:8080");
    const QString viewer = QStringLiteral("http://view.test");
    QTest::newRow("viewer page") << "http://view.test/yl/view.html?f=1" << viewer << drive << true
                                 << false;
    QTest::newRow("viewer is the drive: cookies go along")
        << "http://drive.test:8080/yl/view.html" << drive << drive << true << true;
    QTest::newRow("https viewer, default port") << "https://view.test:443/v"
                                                << "https://view.test" << drive << true << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << viewer << drive << false << false;
    QTest::newRow("file") << "file:///etc/passwd" << viewer << drive << false << false;
    QTest::newRow("data") << "data:text/html,x" << viewer << drive << false << false;
    QTest::newRow("ftp") << "ftp://view.test/v"
                         << "ftp://view.test" << drive << false << false;
    QTest::newRow("another host") << "http://evil.test/v" << viewer << drive << false << false;
    QTest::newRow("another port") << "http://view.test:81/v" << viewer << drive << false << false;
    QTest::newRow("another scheme") << "https://view.test/v" << viewer << drive << false << false;
    QTest::newRow("viewer not a web address") << "file:///x"
                                              << "file:///" << drive << false << false;
    QTest::newRow("no host") << "http:///v" << viewer << drive << false << false;
    QTest::newRow("javascript preview server")
        << "javascript:alert(1)//x" << "javascript:alert(1)" << drive << false << false;
    QTest::newRow("empty") << "" << viewer << drive << false << false;
}

void TestWebViewLauncher::previewRequest()
{
    QFETCH(QString, address);
    QFETCH(QString, previewServer);
    QFETCH(QString, driveServer);
    QFETCH(bool, accepted);
    QFETCH(bool, withCookies);

    // A session cookie for the one row where the viewer and the drive server are the same.
    const QList<QNetworkCookie> session {QNetworkCookie("JSESSIONID", "s3cret")};
    const auto request = WebViewLauncher::previewRequest(
        address, QStringLiteral("报告.pdf"), previewServer, driveServer, session);
    // previewRequest returns an empty optional when it refuses; a refused row ends here.
    QCOMPARE(bool(request), accepted);
    if (!request)
        return;
    QCOMPARE(request->url, QUrl(address));
    QCOMPARE(request->title, QStringLiteral("报告.pdf"));
    // Whatever the viewer, the only frame origin allowed is the drive server.
    QCOMPARE(request->frameOrigins, QList<QUrl> {QUrl(driveServer)});
    QCOMPARE(request->cookies.size(), withCookies ? 1 : 0);

    // What the helper reads back is what was meant.
    const auto decoded = webview::decodeRequest(webview::encode(*request));
    QVERIFY(decoded);
    QCOMPARE(decoded->url, request->url);
    QCOMPARE(decoded->title, request->title);
    QCOMPARE(decoded->frameOrigins, request->frameOrigins);
    QCOMPARE(decoded->cookies.size(), request->cookies.size());
}

void TestWebViewLauncher::refusedAddressStartsNothing_data()
{
    QTest::addColumn<QString>("previewServer");
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("file") << "file:///etc";
    QTest::newRow("data") << "data:text/html,x";
}

void TestWebViewLauncher::refusedAddressStartsNothing()
{
    QFETCH(QString, previewServer);
    DeploymentGuard guard;
    Deployment::setPreviewServerAddress(previewServer);
    const QString marker = m_dir.filePath(QStringLiteral("started"));
    QFile::remove(marker);
    WebViewLauncher launcher;
    launcher.setProgram(script(QStringLiteral("marks"), "touch started; cat >/dev/null"));
    QSignalSpy failed(&launcher, &WebViewLauncher::failed);
    // The refusal shows in the return value alone: no process is started and failed is not
    // emitted.
    QVERIFY(!launcher.showPreview(entry()));
    QVERIFY(!launcher.isRunning());
    // Gives a wrongly started script time to create its marker before the check.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(marker));
    QCOMPARE(failed.count(), 0); // the caller says it cannot preview
}

void TestWebViewLauncher::requestGoesOnInputNotCommandLine()
{
    DeploymentGuard guard;
    // The preview server is left empty and the drive server is set to port 9. The test then
    // expects the request's URL to use the drive server's host, 127.0.0.1.
    Deployment::setServerAddress(QStringLiteral("http://127.0.0.1:9"));
    Deployment::setPreviewServerAddress(QString());
    WebViewLauncher launcher;
    // The script records its arguments, its environment and the first line of its input, then
    // prints a shown event and a successful loaded event before it exits.
    launcher.setProgram(script(QStringLiteral("records"),
        "printf '%s\\n' \"$@\" > args; env > environment; head -n 1 > input\n"
        "printf '{\"event\":\"shown\"}\\n{\"event\":\"loaded\",\"ok\":true}\\n'"));
    QSignalSpy shown(&launcher, &WebViewLauncher::shown);
    QSignalSpy loaded(&launcher, &WebViewLauncher::loaded);
    QSignalSpy finished(&launcher, &WebViewLauncher::finished);
    QSignalSpy failed(&launcher, &WebViewLauncher::failed);
    QVERIFY(launcher.showPreview(entry()));
    // finished comes after the script exits, so by then all of its files are written and every
    // event has been read.
    QVERIFY(finished.wait(10000));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(loaded.count(), 1);
    QVERIFY(loaded.first().first().toBool());
    QCOMPARE(failed.count(), 0);

    QFile args(m_dir.filePath(QStringLiteral("args")));
    QVERIFY(args.open(QIODevice::ReadOnly));
    // The request must not appear among the arguments; the script received none at all.
    QCOMPARE(args.readAll().trimmed(), QByteArray());
    QFile input(m_dir.filePath(QStringLiteral("input")));
    QVERIFY(input.open(QIODevice::ReadOnly));
    const auto request = webview::decodeRequest(input.readAll());
    QVERIFY(request);
    QCOMPARE(request->kind, webview::Request::Preview);
    QCOMPARE(request->title, QStringLiteral("报告.pdf"));
    QCOMPARE(request->url.host(), QStringLiteral("127.0.0.1"));
    QVERIFY(request->url.query().contains(QLatin1String("u-1")));
}

void TestWebViewLauncher::failingHelperReportsFailure_data()
{
    // Each row is a different way to fail: the program is missing, it crashes at once, it exits
    // with an error, it refuses the request, or it crashes after showing its window.
    QTest::addColumn<QByteArray>("body"); // empty: no helper there at all
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$");
    QTest::newRow("fails") << QByteArray("exit 1");
    QTest::newRow("refuses") << QByteArray("printf '{\"event\":\"refused\"}\\n'; exit 3");
    QTest::newRow("crashes while showing")
        << QByteArray("printf '{\"event\":\"shown\"}\\n'; sleep 0.2; kill -SEGV $$");
}

void TestWebViewLauncher::failingHelperReportsFailure()
{
    QFETCH(QByteArray, body);
    WebViewLauncher launcher;
    launcher.setProgram(body.isEmpty() ? m_dir.filePath(QStringLiteral("no-such-helper"))
                                       : script(QStringLiteral("fails"), body));
    QSignalSpy failed(&launcher, &WebViewLauncher::failed);
    QSignalSpy finished(&launcher, &WebViewLauncher::finished);
    webview::Request request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:9/v"));
    QVERIFY(launcher.showRequest(request));
    // For a missing program, failed may already have fired during showRequest, so the test waits
    // only if it has not.
    QVERIFY(failed.count() > 0 || failed.wait(10000));
    // Told once, however the helper said it.
    if (!body.isEmpty())
        QVERIFY(finished.count() > 0 || finished.wait(10000));
    // However the helper failed, failed is emitted exactly once.
    QCOMPARE(failed.count(), 1);
}

// A helper whose window the user closed may stumble on its way out: the
// user is not told about a preview that cannot fail any more.
void TestWebViewLauncher::crashAfterCloseIsQuiet()
{
    WebViewLauncher launcher;
    // The script reports closed before it crashes, and the launcher must stay quiet about a crash
    // that follows a close.
    launcher.setProgram(script(QStringLiteral("closes"),
        "printf '{\"event\":\"shown\"}\\n{\"event\":\"closed\"}\\n'; kill -SEGV $$"));
    QSignalSpy failed(&launcher, &WebViewLauncher::failed);
    QSignalSpy finished(&launcher, &WebViewLauncher::finished);
    launcher.showVersionDetails();
    QVERIFY(finished.wait(10000));
    QCOMPARE(failed.count(), 0);
}

// A helper whose window was closed takes a moment to end; a request made
// meanwhile goes to a new helper rather than to the one on its way out.
void TestWebViewLauncher::requestAfterCloseStartsNewHelper()
{
    WebViewLauncher launcher;
    launcher.setProgram(script(QStringLiteral("lingers"),
        "printf '{\"event\":\"shown\"}\\n{\"event\":\"closed\"}\\n'; sleep 5"));
    QSignalSpy shown(&launcher, &WebViewLauncher::shown);
    launcher.showVersionDetails();
    QVERIFY(shown.wait(10000));
    const qint64 first = launcher.processId();
    QTRY_VERIFY(first != 0);
    // Processes pending events, so that the closed line is handled before the next request is
    // made.
    QTest::qWait(0); // the "closed" line is read with the "shown" one
    launcher.showVersionDetails();
    QVERIFY(launcher.isRunning());
    // A different pid shows that the second request started a new process.
    QVERIFY(launcher.processId() != first);
}

void TestWebViewLauncher::helperEndsWithTheClient()
{
    const QString marker = m_dir.filePath(QStringLiteral("ended"));
    QFile::remove(marker);
    {
        WebViewLauncher launcher;
        // The script ends only when its input reaches end of file, then leaves a marker. The
        // marker can exist only if destroying the launcher closed that input and waited for the
        // script to exit.
        launcher.setProgram(script(QStringLiteral("waits"), "cat >/dev/null; touch ended"));
        launcher.showVersionDetails();
        QVERIFY(launcher.isRunning());
    }
    // Its input closed with the launcher, and it ended by itself.
    QVERIFY(QFile::exists(marker));
}

QTEST_MAIN(TestWebViewLauncher)
#include "tst_webviewlauncher.moc"
