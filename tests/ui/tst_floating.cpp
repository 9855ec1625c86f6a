// The floating ball and its popup: the popup's rows fed by transfer updates,
// the ball's placement, dragging and tucking at the right edge, hover and
// context menu commands.
#include "dialogs/custommenu.h"
#include "rules/floatfeed.h"
#include "rules/floatgeometry.h"
#include "floating/floatloadwidget.h"
#include "floating/floatwidget.h"
#include "store/userdbsession.h"
#include "uiresources.h"

#include <QCursor>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Builds a transfer update whose key also names the file (the key plus ".txt"); loadtype and
// progress are narrowed to qint8, so the values passed here stay small.
FloatLoadFileInformation message(const QString &key, int loadtype, int progress = 0)
{
    FloatLoadFileInformation info;
    info.fileuuid = key;
    info.filename = key + QStringLiteral(".txt");
    info.loadtype = qint8(loadtype);
    info.progress = qint8(progress);
    return info;
}

// A 1280×800 screen at the origin; the ball size used below is 110×30, so a ball flush with the
// right edge sits at x 1280 − 110 = 1170.
const QRect kScreen(0, 0, 1280, 800);

} // namespace

class TestFloating : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void feed_data();
    void feed();
    void popupTabs();

    void geometry();
    void cursorNearBall_data();
    void cursorNearBall();

    void dragStopsAtRightEdge();
    void tuckAndComeBack();
    void hoverShowsPopupOnlyWithTransfers();
    void menuCommands_data();
    void menuCommands();
    void openMainWindow();

private:
    // Serves as HOME for the whole run and lives as long as the test object, so whatever the code
    // under test writes there is removed afterwards.
    QTemporaryDir m_home;
};

// Runs once before any test function: HOME and QStandardPaths test mode keep files written by the
// code under test away from the real user directories, and resources and metatypes are set up once
// for all tests.
void TestFloating::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    registerRecordMetaTypes();
    initUiResources();
}

// Each step is (loadtype, progress); loadtype -1 removes the transfer.
void TestFloating::feed_data()
{
    QTest::addColumn<QList<QPoint>>("steps");
    QTest::addColumn<int>("tab"); // of key "k": 0 no row, 1 upload, 2 download, 3 hidden
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("progress");
    // rows counts model rows, which include rows no longer shown: a finished or removed transfer
    // keeps its row in tab 3, and a key that starts again after finishing adds a second row.
    QTest::addColumn<int>("rows");

    QTest::newRow("new upload") << QList<QPoint> {{1, 0}} << 1 << true << 0 << 1;
    QTest::newRow("new download") << QList<QPoint> {{2, 5}} << 2 << true << 5 << 1;
    QTest::newRow("progress") << QList<QPoint> {{2, 10}, {2, 60}} << 2 << true << 60 << 1;
    // Loadtype 3 on a known upload moves it to the hidden tab 3 with progress 100 and makes
    // contains() false, while the model keeps its one row.
    QTest::newRow("finished") << QList<QPoint> {{1, 40}, {3, 100}} << 3 << false << 100 << 1;
    // Removing keeps the last progress, 40, on the hidden row, so recordOf still answers for the
    // key.
    QTest::newRow("removed") << QList<QPoint> {{2, 40}, {-1, 0}} << 3 << false << 40 << 1;
    // Loadtype 5 on a known upload changes nothing and progress stays 30, whereas the same 5 as
    // the first message creates an upload row, as the restored rows below show.
    QTest::newRow("other state ignored") << QList<QPoint> {{1, 30}, {5, 0}} << 1 << true << 30 << 1;
    QTest::newRow("finished, then again") << QList<QPoint> {{1, 0}, {3, 100}, {1, 5}} << 1 << true << 5 << 2;
    // Removing a key never seen leaves tab 0 and no row.
    QTest::newRow("removing unknown") << QList<QPoint> {{-1, 0}} << 0 << false << 0 << 0;
    // Restored from the database: the stored state decides the tab.
    QTest::newRow("restored paused upload") << QList<QPoint> {{5, 20}} << 1 << true << 20 << 1;
    QTest::newRow("restored waiting upload") << QList<QPoint> {{7, 0}} << 1 << true << 0 << 1;
    QTest::newRow("restored paused download") << QList<QPoint> {{6, 20}} << 2 << true << 20 << 1;
    QTest::newRow("restored waiting download") << QList<QPoint> {{8, 0}} << 2 << true << 0 << 1;
    // States 3, 4 and 9 as the first message create no row at all, so tabOf gives 0 and the model
    // stays empty.
    QTest::newRow("restored finished upload") << QList<QPoint> {{3, 100}} << 0 << false << 0 << 0;
    QTest::newRow("restored finished download") << QList<QPoint> {{4, 100}} << 0 << false << 0 << 0;
    QTest::newRow("restored instant upload") << QList<QPoint> {{9, 100}} << 0 << false << 0 << 0;
}

void TestFloating::feed()
{
    QFETCH(QList<QPoint>, steps);
    QFETCH(int, tab);
    QFETCH(bool, shown);
    QFETCH(int, progress);
    QFETCH(int, rows);

    QStandardItemModel model;
    FloatFeed feed(&model);
    const QString key = QStringLiteral("k");
    // Steps replay in order against one key: a negative x removes it, any other x is sent as the
    // loadtype with y as the progress.
    for (const QPoint &step : steps) {
        if (step.x() < 0)
            feed.remove(key);
        else
            feed.update(message(key, step.x(), step.y()));
    }
    QCOMPARE(feed.tabOf(key), tab);
    QCOMPARE(feed.contains(key), shown);
    QCOMPARE(feed.isEmpty(), !shown);
    QCOMPARE(model.rowCount(), rows);
    // recordOf is only read when tab is non-zero, because tab 0 means no record exists for the
    // key.
    if (tab)
        QCOMPARE(int(feed.recordOf(key).progress), progress);
}

void TestFloating::popupTabs()
{
    FloatLoadWidget popup;
    QVERIFY(!popup.IsShowWidget()); // no transfers: no popup
    popup.OnUpdateFloatWidgetData(message(QStringLiteral("u1"), 1));
    popup.OnUpdateFloatWidgetData(message(QStringLiteral("u2"), 5));
    popup.OnUpdateFloatWidgetData(message(QStringLiteral("d1"), 6));
    QVERIFY(popup.IsShowWidget());
    // Two uploads (states 1 and 5) and one download (state 6); the upload tab is current by
    // default, so 2 rows show.
    QCOMPARE(popup.visibleRowCount(), 2);

    auto *tabs = popup.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->tabText(0), QStringLiteral("上传列表"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("下载列表"));
    // visibleRowCount counts only the current tab's rows, so switching to downloads gives 1.
    tabs->setCurrentIndex(1);
    QCOMPARE(popup.visibleRowCount(), 1);

    // A finished download leaves the tab at once; its row stays in the model.
    popup.OnUpdateFloatWidgetData(message(QStringLiteral("d1"), 3, 100));
    QCOMPARE(popup.visibleRowCount(), 0);
    // The model still holds all three rows: u1, u2 and the finished d1.
    QCOMPARE(popup.model()->rowCount(), 3);
    tabs->setCurrentIndex(0);
    // Deleting u2 while the upload tab is current leaves only u1 visible.
    popup.OnDelOneLoadFile(QStringLiteral("u2"));
    QCOMPARE(popup.visibleRowCount(), 1);

    // Showing the popup again starts on the upload tab.
    tabs->setCurrentIndex(1);
    // Nothing but IsShowWidget comes between setCurrentIndex(1) and the tab check below, so that
    // call is what resets the tab.
    QVERIFY(popup.IsShowWidget());
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(popup.visibleRowCount(), 1);
}

void TestFloating::geometry()
{
    using namespace FloatGeometry;
    const QSize ball(110, 30);
    // Both expected positions fit x = screen left + width − 400 and y = 36: 0 + 1280 − 400 = 880,
    // 1280 + 1920 − 400 = 2800.
    QCOMPARE(initialPosition(kScreen), QPoint(880, 36));
    QCOMPARE(initialPosition(QRect(1280, 0, 1920, 1080)), QPoint(2800, 36));
    // The ball goes to the global cursor minus the press offset: (500, 300) − (10, 10) = (490,
    // 290).
    QCOMPARE(dragPosition(QPoint(500, 300), QPoint(10, 10), ball, kScreen), QPoint(490, 290));
    // Near the edge x is clamped: 1275 − 10 = 1265 would leave the ball partly off screen, so it
    // stops at 1280 − 110 = 1170, while y is still 100 − 10 = 90.
    QCOMPARE(dragPosition(QPoint(1275, 100), QPoint(10, 10), ball, kScreen), QPoint(1170, 90));

    // atRightEdge accepts the flush x 1170 and one pixel short of it, 1169, but not 1168;
    // pastRightEdge only begins beyond flush, at 1171.
    QVERIFY(atRightEdge(QRect(QPoint(1170, 36), ball), kScreen));
    QVERIFY(atRightEdge(QRect(QPoint(1169, 36), ball), kScreen));
    QVERIFY(!atRightEdge(QRect(QPoint(1168, 36), ball), kScreen));
    QVERIFY(!pastRightEdge(QRect(QPoint(1170, 36), ball), kScreen));
    QVERIFY(pastRightEdge(QRect(QPoint(1171, 36), ball), kScreen));

    // Tucking moves the ball to x 1238, leaving 1280 − 1238 = 42 pixels visible with y and size
    // kept, and shownGeometry brings it back to the flush x 1170.
    const QRect tucked = tuckedGeometry(QRect(QPoint(1170, 36), ball), kScreen);
    QCOMPARE(tucked, QRect(QPoint(1238, 36), ball));
    QCOMPARE(shownGeometry(tucked, kScreen), QRect(QPoint(1170, 36), ball));
    // The popup is right-aligned with the ball and 3 pixels below it: x = 1000 + 110 − 260 = 850,
    // y = 36 + 30 + 3 = 69.
    QCOMPARE(popupPosition(QRect(QPoint(1000, 36), ball), QSize(260, 240)), QPoint(850, 69));
}

void TestFloating::cursorNearBall_data()
{
    // Positions are relative to the top-left corner of a 110×30 ball: the near area reaches 29
    // pixels to the left and 49 above, and ends at the ball's last row, y 29.
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<bool>("near");
    QTest::newRow("on the ball") << QPoint(50, 15) << true;
    QTest::newRow("left limit") << QPoint(-29, 0) << true;
    QTest::newRow("past the left limit") << QPoint(-30, 0) << false;
    QTest::newRow("top limit") << QPoint(0, -49) << true;
    QTest::newRow("above") << QPoint(0, -50) << false;
    QTest::newRow("bottom row") << QPoint(0, 29) << true;
    QTest::newRow("below the ball") << QPoint(0, 30) << false;
}

void TestFloating::cursorNearBall()
{
    QFETCH(QPoint, cursor);
    QFETCH(bool, near);
    QCOMPARE(FloatGeometry::cursorNearBall(cursor, QSize(110, 30)), near);
}

void TestFloating::dragStopsAtRightEdge()
{
    FloatWidget ball;
    ball.setScreenGeometry(kScreen);
    ball.move(600, 100);
    ball.show();
    // The press at local (10, 10) fixes the grab offset; each move then places the ball at the
    // global position minus it, e.g. (700, 210) − (10, 10) = (690, 200).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(610, 110), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ball, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(700, 210), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ball, &move);
    QCOMPARE(ball.pos(), QPoint(690, 200));
    // A global x of 1400 would give 1390, off the screen, so the ball is held at 1170 as in the
    // geometry test.
    QMouseEvent far(QEvent::MouseMove, QPointF(10, 10), QPointF(1400, 210), Qt::NoButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&ball, &far);
    QCOMPARE(ball.pos(), QPoint(1170, 200)); // flush with the edge
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(1400, 210),
        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&ball, &release);
    // This move comes after the release and carries no buttons, so it must not drag.
    QMouseEvent after(QEvent::MouseMove, QPointF(10, 10), QPointF(300, 300), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&ball, &after);
    QCOMPARE(ball.pos(), QPoint(1170, 200)); // released: moves no more
}

void TestFloating::tuckAndComeBack()
{
    FloatWidget ball;
    ball.setScreenGeometry(kScreen);
    // With a zero animation duration the x checks below can read the final position right after
    // each call, without waiting for a slide.
    ball.setAnimationDuration(0);
    ball.move(1170, 100);
    ball.show();

    // The cursor close by, over where the popup opens: wait.
    QCursor::setPos(ball.pos() + QPoint(-10, 10));
    // The cursor at (−10, 10) relative to the ball lies inside the near area tested above, so
    // leaving only starts the ball timer with a 1000 ms interval.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&ball, &leave);
    QVERIFY(ball.ballTimer()->isActive());
    QCOMPARE(ball.ballTimer()->interval(), 1000);
    // The timeout slot is called directly instead of waiting for the timer; with the cursor still
    // near, the timer keeps running and x stays 1170.
    ball.OnBallHideSlot();
    QVERIFY(ball.ballTimer()->isActive());
    QCOMPARE(ball.x(), 1170);

    // Gone elsewhere: the ball slides right, 42 pixels staying on screen.
    QCursor::setPos(QPoint(100, 500));
    // With the cursor far off, the slot stops the timer and tucks the ball to 1238.
    ball.OnBallHideSlot();
    QVERIFY(!ball.ballTimer()->isActive());
    QCOMPARE(ball.x(), 1238);

    QEvent enter(QEvent::Enter);
    // Entering the tucked ball brings it straight back to the flush x 1170.
    QApplication::sendEvent(&ball, &enter);
    QCOMPARE(ball.x(), 1170);

    // Away from the edge nothing tucks.
    ball.move(600, 100);
    // At x 600 the ball is far from the flush x 1170, so the slot leaves it in place.
    QApplication::sendEvent(&ball, &leave);
    ball.OnBallHideSlot();
    QCOMPARE(ball.x(), 600);
}

void TestFloating::hoverShowsPopupOnlyWithTransfers()
{
    FloatWidget ball;
    ball.setScreenGeometry(kScreen);
    ball.move(1000, 36);
    ball.show();
    QEvent enter(QEvent::Enter);
    // With no transfer fed yet, entering the ball does not show the popup.
    QApplication::sendEvent(&ball, &enter);
    QVERIFY(!ball.popup()->isVisible());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&ball, &leave);
    // One running upload (state 1) is enough for the next enter to show the popup.
    ball.OnUpdateFloatWidgetData(message(QStringLiteral("u1"), 1, 30));
    QApplication::sendEvent(&ball, &enter);
    QVERIFY(ball.popup()->isVisible());
    // The same placement as popupPosition: right-aligned at x 1000 + 110, 3 pixels below the
    // ball's bottom at 36 + 30.
    QCOMPARE(ball.popup()->pos(), QPoint(1000 + 110 - ball.popup()->width(), 36 + 30 + 3));

    // Leaving the popup hides it a second later unless the ball is hovered.
    QApplication::sendEvent(&ball, &leave);
    QEvent popupLeave(QEvent::Leave);
    QApplication::sendEvent(ball.popup(), &popupLeave);
    QVERIFY(ball.popupTimer()->isActive());
    // The ball was left before the popup, so calling the popup timer's slot directly hides the
    // popup and stops that timer.
    ball.OnFloatFileWidgetHideSlot();
    QVERIFY(!ball.popupTimer()->isActive());
    QVERIFY(!ball.popup()->isVisible());
}

void TestFloating::menuCommands_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("signal");
    // Each row pairs a menu title with the signal it should emit; SIGNAL() gives the signature
    // form that QSignalSpy accepts as a const char pointer.
    QTest::newRow("打开主面板") << "打开主面板" << QByteArray(SIGNAL(showVizOzazMainWidget()));
    QTest::newRow("全部开始") << "全部开始" << QByteArray(SIGNAL(startAllTask()));
    QTest::newRow("全部暂停") << "全部暂停" << QByteArray(SIGNAL(stopAllTask()));
    QTest::newRow("查看传输列表") << "查看传输列表" << QByteArray(SIGNAL(checkLiskTask()));
    QTest::newRow("设置") << "设置" << QByteArray(SIGNAL(showSetWidget()));
    QTest::newRow("退出") << "退出" << QByteArray(SIGNAL(setExitVizOzaz()));
}

void TestFloating::menuCommands()
{
    QFETCH(QString, title);
    QFETCH(QByteArray, signal);
    FloatWidget ball;
    ball.setScreenGeometry(kScreen);
    ball.move(1000, 36);
    ball.show();
    // A transfer is fed so that entering shows the popup, which the menu must then hide.
    ball.OnUpdateFloatWidgetData(message(QStringLiteral("u1"), 1));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&ball, &enter);
    QVERIFY(ball.popup()->isVisible());

    // The menu replaces the popup, right-aligned under the ball.
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5));
    QApplication::sendEvent(&ball, &menuEvent);
    QVERIFY(!ball.popup()->isVisible());
    // QTRY_VERIFY_WITH_TIMEOUT keeps processing events for up to 2000 ms, so a menu shown later
    // from the event loop still passes.
    QTRY_VERIFY_WITH_TIMEOUT(ball.menu()->isVisible(), 2000);

    // One spy on the chosen signal and one on each of the other five check that a title emits
    // exactly its own signal and nothing else.
    QSignalSpy chosen(&ball, signal.constData());
    const QList<QByteArray> all = {SIGNAL(showVizOzazMainWidget()), SIGNAL(startAllTask()),
        SIGNAL(stopAllTask()), SIGNAL(checkLiskTask()), SIGNAL(showSetWidget()),
        SIGNAL(setExitVizOzaz())};
    QList<QSignalSpy *> others;
    for (const QByteArray &s : all) {
        if (s != signal)
            others << new QSignalSpy(&ball, s.constData());
    }
    // Emitting the menu's own click signal with the title replaces real mouse input on the menu.
    emit ball.menu()->menuItemClickedSignals(title);
    QCOMPARE(chosen.count(), 1);
    for (QSignalSpy *spy : others)
        QCOMPARE(spy->count(), 0);
    qDeleteAll(others);
}

void TestFloating::openMainWindow()
{
    FloatWidget ball;
    ball.show();
    QSignalSpy open(&ball, &FloatWidget::showVizOzazMainWidget);
    // A left double click and a Return key press each emit showVizOzazMainWidget once, so the
    // count goes to 1, then 2.
    QTest::mouseDClick(&ball, Qt::LeftButton, {}, QPoint(20, 15));
    QCOMPARE(open.count(), 1);
    QTest::keyClick(&ball, Qt::Key_Return);
    QCOMPARE(open.count(), 2);
}

QTEST_MAIN(TestFloating)
#include "tst_floating.moc"
