// The preview window against the drive server's viewer page: a picture
// and a PDF render, in the window itself and through the helper process the
// client starts; the profile keeps nothing, and the view stays on the viewer.
#include "api/apitestenv.h"
#include "dialogs/webviewlauncher.h"
#include "previewfile.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtTest>

#include <signal.h>

#ifndef VZ_WEBVIEW_HELPER
#error "VZ_WEBVIEW_HELPER must name the helper executable"
#endif

// Fixture for PreviewFile and for the helper process that WebViewLauncher starts, both run against
// the local drive server from ApiTestEnv. One window is shared by all the in-window tests, so each
// test either loads its own file first or clears the view before it checks colours.
class TestWebPreview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void pictureRenders();
    void pdfRenders();
    void refusedAddress_data();
    void refusedAddress();
    void navigationAwayBlocked();
    void closeClearsAndReuses();
    void throughHelper_data();
    void throughHelper();
    void helperRefusesOtherAddresses();

private:
    // Reports success only when previewFileWithUrl accepts the entry and the view's next
    // loadFinished arrives within 20 seconds carrying true. The spy exists before the call, so a
    // load that finishes at once is still counted.
    static bool loadAndWait(PreviewFile &window, const Diskfileinformation &entry);
    // Checks every fourth pixel in each direction, so a 640 by 480 grab costs 160 by 120 lookups.
    // A pixel counts when red is above 200 and green and blue are below 60; the fill colour 230,
    // 20, 20 passes and white does not.
    static bool hasRed(const QImage &image);

    // Drive server shared by every test; it is released after the window so that nothing still
    // points at it.
    std::unique_ptr<ApiTestEnv> m_env;
    std::unique_ptr<PreviewFile> m_window;
    // Both entries are uploaded once in initTestCase and then previewed by several tests.
    Diskfileinformation m_picture;
    Diskfileinformation m_pdf;
};

void TestWebPreview::initTestCase()
{
    m_env = std::make_unique<ApiTestEnv>();
    // Every later step needs the server, so setup stops here with the environment's own error.
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));

    QImage image(64, 48, QImage::Format_RGB32);
    // The same red that hasRed looks for, so any visible part of the rendered picture is enough to
    // pass.
    image.fill(QColor(230, 20, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "PNG"));
    m_picture.fileName = QStringLiteral("红色.png");
    m_picture.fileType = QStringLiteral(".png");
    m_picture.fileSize = QString::number(png.size());
    // An empty uuid means the upload failed, which the next check catches before any test relies
    // on it.
    m_picture.uuid = m_env->server().putFile(QString(), m_picture.fileName, png);
    QVERIFY(!m_picture.uuid.isEmpty());

    // A one-page document filled red: the browser's own viewer shows it in
    // a frame loaded from the drive server.
    QByteArray pdf;
    {
        // The inner block ends the painter, then the writer, then the buffer, which completes the
        // document in pdf before its size is read below.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A6));
        QPainter painter(&writer);
        // Paints the whole printable area, converted to device pixels at the writer's own
        // resolution, so the rendered page is red edge to edge.
        painter.fillRect(QRect(QPoint(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()),
            QColor(230, 20, 20));
    }
        m_pdf.fileName = QStringLiteral("红页.pdf");
    m_pdf.fileType = QStringLiteral(".pdf");
    m_pdf.fileSize = QString::number(pdf.size());
    m_pdf.uuid = m_env->server().putFile(QString(), m_pdf.fileName, pdf);
    QVERIFY(!m_pdf.uuid.isEmpty());


    // Built after the uploads and shown, so that grab() returns rendered pixels rather than an
    // unpainted widget.
    m_window = std::make_unique<PreviewFile>();
    m_window->resize(640, 480);
    m_window->show();
}

void TestWebPreview::cleanupTestCase()
{
    // The window goes before the server it may still be talking to.
    m_window.reset();
    m_env.reset();
}

bool TestWebPreview::loadAndWait(PreviewFile &window, const Diskfileinformation &entry)
{
    QSignalSpy finished(window.webView(), &QWebEngineView::loadFinished);
    if (!window.previewFileWithUrl(entry))
        return false;
    return finished.wait(20000) && finished.last().first().toBool();
}

bool TestWebPreview::hasRed(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    }
    return false;
}

void TestWebPreview::pictureRenders()
{
    QWebEngineProfile *profile = m_window->profile();
    // The profile's privacy settings are checked before any load, as they must hold from the
    // start.
    QVERIFY(profile->isOffTheRecord());
    QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);
    QCOMPARE(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    QVERIFY(!profile->settings()->testAttribute(QWebEngineSettings::LocalStorageEnabled));
    QCOMPARE(m_window->webView()->contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);

    QVERIFY(loadAndWait(*m_window, m_picture));
    QCOMPARE(m_window->titleText(), m_picture.fileName);
    QCOMPARE(m_window->webView()->url().host(), QStringLiteral("127.0.0.1"));
    // Polls, because the picture can appear some time after loadFinished.
    QTRY_VERIFY_WITH_TIMEOUT(hasRed(m_window->webView()->grab().toImage()), 10000);
    // The viewer fetched the picture from the drive server without a session.
    QVERIFY(!m_env->requests(QStringLiteral("/downloadPreviewFile.png")).isEmpty());
    // During an ordinary preview the page must not have refused any address.
    QVERIFY(m_window->page()->blockedUrls().isEmpty());
}

void TestWebPreview::pdfRenders()
{
    // No red left over from the picture before.
    m_window->webView()->load(QUrl(QStringLiteral("about:blank")));
    // Waiting until no red is left means that any red seen afterwards can only come from the PDF.
    QTRY_VERIFY_WITH_TIMEOUT(!hasRed(m_window->webView()->grab().toImage()), 10000);
    QVERIFY(loadAndWait(*m_window, m_pdf));
    QTRY_VERIFY_WITH_TIMEOUT(hasRed(m_window->webView()->grab().toImage()), 15000);
    // On failure, the message names the first refused address.
    QVERIFY2(m_window->page()->blockedUrls().isEmpty(),
        qPrintable(m_window->page()->blockedUrls().value(0).toString()));
}

void TestWebPreview::refusedAddress_data()
{
    QTest::addColumn<QString>("previewServer");
    QTest::newRow("javascript") << "javascript:alert(1)";
    QTest::newRow("file") << "file:///etc";
    QTest::newRow("data") << "data:text/html,x";
}

void TestWebPreview::refusedAddress()
{
    QFETCH(QString, previewServer);
    DeploymentGuard guard;
    // With the preview server set to a non-web address, the window must refuse the entry, settle
    // on about:blank and send nothing to the drive server. Clearing the server's requests first
    // keeps earlier tests' traffic out of the check.
    Deployment::setPreviewServerAddress(previewServer);
    m_env->server().clearRequests();
    QVERIFY(!m_window->previewFileWithUrl(m_picture));
    QTRY_COMPARE(m_window->webView()->url(), QUrl(QStringLiteral("about:blank")));
    QVERIFY(m_env->server().requests().isEmpty());
}

void TestWebPreview::navigationAwayBlocked()
{
    QVERIFY(loadAndWait(*m_window, m_picture));
    // The viewer address is kept, so the test can show that the page stayed there after a
    // navigation was refused.
    const QUrl viewer = m_window->webView()->url();
    QSignalSpy blocked(m_window->page(), &PreviewPage::navigationBlocked);
    m_window->page()->runJavaScript(
        QStringLiteral("window.location.href = 'http://example.invalid/elsewhere';"));
    QVERIFY(blocked.wait(10000));
    // The blocked signal carries the refused address as its first argument.
    QCOMPARE(blocked.first().first().toUrl().host(), QStringLiteral("example.invalid"));
    QCOMPARE(m_window->webView()->url(), viewer);

    // A script cannot open a window of its own.
    QVariant opened = QStringLiteral("unanswered");
    m_window->page()->runJavaScript(
        QStringLiteral("window.open('http://example.invalid/popup') === null;"),
        [&opened](const QVariant &result) { opened = result; });
    QTRY_COMPARE(opened, QVariant(true));
    QCOMPARE(m_window->webView()->url(), viewer);
}

void TestWebPreview::closeClearsAndReuses()
{
    QVERIFY(loadAndWait(*m_window, m_picture));
    // The close button is found by object name; clicking it must hide the window and clear the
    // view.
    QPushButton *close = m_window->findChild<QPushButton *>(QStringLiteral("closeButton"));
    QVERIFY(close);
    close->click();
    QVERIFY(!m_window->isVisible());
    QTRY_COMPARE(m_window->webView()->url(), QUrl(QStringLiteral("about:blank")));

    // The same window must work again after being closed.
    m_window->show();
    QVERIFY(loadAndWait(*m_window, m_picture));
    QTRY_VERIFY_WITH_TIMEOUT(hasRed(m_window->webView()->grab().toImage()), 10000);
}

void TestWebPreview::throughHelper_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::newRow("picture") << false;
    QTest::newRow("pdf") << true;
}

// What the client does: the helper process shows the page, and its picture
// comes back over the helper's output.
void TestWebPreview::throughHelper()
{
    QFETCH(bool, pdf);
    m_env->server().clearRequests();
    // The pid is kept outside the block, so the helper can be checked after its launcher is
    // destroyed.
    qint64 pid = 0;
    {
        WebViewLauncher launcher;
        launcher.setProgram(QStringLiteral(VZ_WEBVIEW_HELPER));
        QSignalSpy loaded(&launcher, &WebViewLauncher::loaded);
        QSignalSpy failed(&launcher, &WebViewLauncher::failed);
        QVERIFY(launcher.showPreview(pdf ? m_pdf : m_picture));
        pid = launcher.processId();
        QVERIFY(pid > 0);
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.first().first().toBool());

        QImage picture;
        // Stores the latest sample. The launcher is destroyed at the end of the block, so this
        // connection and its captured reference end with it.
        connect(&launcher, &WebViewLauncher::sampled, this, [&picture](const QImage &image) { picture = image; });
        QDeadlineTimer deadline(20000);
        // Asks for one sample at a time until one shows red or 20 seconds pass, with a short pause
        // between tries that show no red.
        while (!hasRed(picture) && !deadline.hasExpired()) {
            QSignalSpy sampled(&launcher, &WebViewLauncher::sampled);
            launcher.requestSample();
            QVERIFY(sampled.wait(10000));
            if (!hasRed(picture))
                QTest::qWait(200);
        }
        QVERIFY2(hasRed(picture), "the helper's view never showed the red file");
        QVERIFY(!m_env->requests(pdf ? QStringLiteral("/downloadPreviewFile.pdf")
                                     : QStringLiteral("/downloadPreviewFile.png")).isEmpty());
        QCOMPARE(failed.count(), 0);
    }
    // The helper went with its launcher (the client).
    QTRY_VERIFY(::kill(pid_t(pid), 0) != 0);
}

// The helper checks the address again: anything but http or https is refused,
// nothing loads, and the client hears that it failed.
void TestWebPreview::helperRefusesOtherAddresses()
{
    WebViewLauncher launcher;
    launcher.setProgram(QStringLiteral(VZ_WEBVIEW_HELPER));
    QSignalSpy failed(&launcher, &WebViewLauncher::failed);
    QSignalSpy finished(&launcher, &WebViewLauncher::finished);
    webview::Request request;
    // The request goes straight to the helper, which skips the client's own address check, so any
    // refusal has to come from the helper itself.
    request.url = QUrl(QStringLiteral("file:///etc/passwd"));
    request.title = QStringLiteral("passwd");
    QVERIFY(launcher.showRequest(request));
    // The helper has to exit by itself, and it must report failure at least once before or at that
    // point.
    QVERIFY(finished.wait(30000));
    QVERIFY(failed.count() > 0);
}

QTEST_MAIN(TestWebPreview)
#include "tst_web_preview.moc"
