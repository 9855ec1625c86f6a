// The main window's frame: opening against the drive server, the page
// switch, list and grid, selection and the space display.
#include "mainwindowfixture.h"

#include <QStackedWidget>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensOnTheRootFolder();

private:
    std::unique_ptr<MainWindowFixture> fx;
};

void TestMainWindow::initTestCase()
{
    fx = std::make_unique<MainWindowFixture>();
    QVERIFY2(fx->isReady(), qPrintable(fx->errorString()));
}

void TestMainWindow::cleanupTestCase()
{
    fx.reset();
}

void TestMainWindow::opensOnTheRootFolder()
{
    fx->server().createFolder(QString(), QStringLiteral("资料"));
    fx->server().putFile(QString(), QStringLiteral("报告.txt"), QByteArray("hello"));
    vizOzazForm *w = fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    const QStringList names = probe.entryNames();
    QVERIFY2(names.contains(QStringLiteral("资料")), qPrintable(names.join(QLatin1Char(','))));
    QVERIFY(names.contains(QStringLiteral("报告.txt")));
    QCOMPARE(names.first(), QStringLiteral("我的资源"));
    QCOMPARE(probe.crumbTexts(), QStringList {QStringLiteral("我的网盘")});
    QCOMPARE(probe.child<QLabel>("loadFileLabel")->text(), QStringLiteral("共 %1 项").arg(names.size()));
    QCOMPARE(probe.child<QStackedWidget>("stackedWidget")->currentWidget(), probe.child("filepage"));
    QCOMPARE(w->windowTitle(), QStringLiteral("网盘"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
