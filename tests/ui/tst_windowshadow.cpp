// The main window's painted shadow: a transparent margin with a soft edge
// where windows are composited, no margin where they are not.
#include "mainwindow/windowshadow.h"

#include <QWidget>
#include <QtTest>

class TestWindowShadow : public QObject
{
    Q_OBJECT
private slots:
    void paintsIntoTheMargin();
};

void TestWindowShadow::paintsIntoTheMargin()
{
    // The offscreen platform keeps the alpha channel, as a compositor does.
    QVERIFY(WindowShadow::translucencyAvailable());
    QWidget window;
    window.resize(200, 100);
    auto *body = new QWidget(&window);
    body->setAutoFillBackground(true);
    QVERIFY(WindowShadow::install(&window));
    QCOMPARE(window.contentsMargins(),
        QMargins(WindowShadow::kMargin, WindowShadow::kMargin, WindowShadow::kMargin,
            WindowShadow::kMargin));
    const QImage image = window.grab().toImage();
    const int y = image.height() / 2;
    const int inner = qAlpha(image.pixel(WindowShadow::kMargin - 1, y));
    const int outer = qAlpha(image.pixel(0, y));
    QVERIFY2(inner > outer, qPrintable(QStringLiteral("%1 <= %2").arg(inner).arg(outer)));
    QVERIFY(inner > 0);
}

QTEST_MAIN(TestWindowShadow)
#include "tst_windowshadow.moc"
