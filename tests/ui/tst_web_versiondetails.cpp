// The version dialog shows the version history compiled into the program,
// in a web view that keeps nothing on disk, in the helper process too.
#include "dialogs/webviewlauncher.h"
#include "versiondetails.h"
#include "uiresources.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#ifndef VZ_WEBVIEW_HELPER
#error "VZ_WEBVIEW_HELPER must name the helper executable"
#endif

// Tests of the VersionDetails dialog, both in this process and through the helper process, with
// QStandardPaths in test mode.
class TestVersionDetails : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Test mode makes QStandardPaths return test-only directories, so nothing touches the
        // user's real locations.
        QStandardPaths::setTestModeEnabled(true);
        initUiResources();
    }
    void showsTheCompiledInPage();
    void closeCrossAccepts();
    void showsThroughHelper();
};

void TestVersionDetails::showsTheCompiledInPage()
{
    VersionDetails dialog;
    QWebEngineView *view = dialog.webView();
    QVERIFY(view);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Exactly one load is expected; a second loadFinished would fail the comparison.
    QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
    QVERIFY(loaded.first().first().toBool());
    QCOMPARE(view->url(), QUrl(QStringLiteral("qrc:/web/version.html")));

    // The page has text, and rendered it.
    QString text;
    // toPlainText answers through a callback, so the next line polls until the text arrives.
    view->page()->toPlainText([&text](const QString &result) { text = result; });
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 10000);
    // On failure, the message shows the first 200 characters that were actually rendered.
    QVERIFY2(text.contains(QStringLiteral("版本")), qPrintable(text.left(200)));
    const QImage image = view->grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.width() > 100 && image.height() > 100);

    // Nothing persistent: off the record, no local storage, no context menu.
    QVERIFY(view->page()->profile()->isOffTheRecord());
    QCOMPARE(view->page()->profile()->persistentCookiesPolicy(),
        QWebEngineProfile::NoPersistentCookies);
    QVERIFY(!view->settings()->testAttribute(QWebEngineSettings::LocalStorageEnabled));
    QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
}

void TestVersionDetails::closeCrossAccepts()
{
    VersionDetails dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The close control is a QLabel found by object name; clicking it must hide the dialog and
    // accept it.
    QTest::mouseClick(dialog.findChild<QLabel *>(QStringLiteral("closeLabel")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestVersionDetails::showsThroughHelper()
{
    WebViewLauncher launcher;
    launcher.setProgram(QStringLiteral(VZ_WEBVIEW_HELPER));
    QSignalSpy shown(&launcher, &WebViewLauncher::shown);
    launcher.showVersionDetails();
    QVERIFY(shown.wait(30000));
    // The page's text, dark on white, shows up in the helper's view.
    bool hasText = false;
    QDeadlineTimer deadline(20000);
    // Takes samples until any pixel has a grey level below 100, meaning dark text on the white
    // page, or until 20 seconds pass. Each sample is scanned in full, but the scan stops at the
    // first dark pixel.
    while (!hasText && !deadline.hasExpired()) {
        QSignalSpy sampled(&launcher, &WebViewLauncher::sampled);
        launcher.requestSample();
        QVERIFY(sampled.wait(10000));
        const QImage image = sampled.first().first().value<QImage>();
        for (int y = 0; y < image.height() && !hasText; ++y)
            for (int x = 0; x < image.width() && !hasText; ++x)
                hasText = qGray(image.pixel(x, y)) < 100;
        if (!hasText)
            QTest::qWait(200);
    }
    QVERIFY(hasText);
    // The helper keeps running after showing the page; nothing here closes it.
    QVERIFY(launcher.isRunning());
}

QTEST_MAIN(TestVersionDetails)
#include "tst_web_versiondetails.moc"
