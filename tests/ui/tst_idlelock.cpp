// Idle locking in the application object: button and key presses stop the
// lock timer, their releases restart it, mouse moves do nothing, and the
// timeout asks the window to lock exactly once.
#include "customapplication.h"
#include "store/userdbsession.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestIdleLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void arming_data();
    void arming();
    void inputEvents_data();
    void inputEvents();
    void suspended_data();
    void suspended();
    void timeoutLocksOnce();

private:
    // The cast holds only because main() below builds a CustomApplication rather than using
    // QTEST_MAIN.
    static CustomApplication *app() { return static_cast<CustomApplication *>(qApp); }
    void setLock(const QString &flag, const QString &minutes);

    QTemporaryDir m_home;
    QWidget *m_widget = nullptr;
    // Incremented by each init(), so every test function gets its own database user u1, u2, … and
    // sees no settings written by an earlier one.
    int m_account = 0;
};

void TestIdleLock::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
}

void TestIdleLock::init()
{
    UserDbSession *db = UserDbSession::getInstance();
    // The previous test's database is closed before switching to the next user name.
    db->closeDatabase();
    QVERIFY(db->setDbUserinformation(
        QStringLiteral("tester"), QStringLiteral("u%1").arg(++m_account)));
    // Stops any timer left armed, so each test starts from an unarmed, unstopped state.
    app()->stopLockAction();
    // A shown, exposed line edit receives the mouse and key events the tests send; the test fails
    // if it never becomes exposed.
    m_widget = new QLineEdit;
    m_widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
}

void TestIdleLock::cleanup()
{
    delete m_widget;
    m_widget = nullptr;
    app()->stopLockAction();
}

void TestIdleLock::setLock(const QString &flag, const QString &minutes)
{
    // Both lock settings are stored as strings: the on flag and the idle time in minutes.
    UserDbSession::getInstance()->InsertSettingsTable(QStringLiteral("islockwithmovemous"), flag);
    UserDbSession::getInstance()->InsertSettingsTable(
        QStringLiteral("lockwithmovemoustime"), minutes);
}

void TestIdleLock::arming_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("interval"); // 0: not armed
    // The interval is minutes × 60000 ms: 5 gives 300000 and 90 gives 5400000; an empty or zero
    // time falls back to 600000, ten minutes.
    QTest::newRow("on, 5 minutes") << "1" << "5" << 300000;
    QTest::newRow("on, 90 minutes") << "1" << "90" << 5400000;
    QTest::newRow("on, no minutes: default") << "1" << "" << 600000;
    QTest::newRow("on, zero minutes: default") << "1" << "0" << 600000;
    // Of the flags tested, only "1" arms the timer; "0", an empty value and "yes" leave it off.
    QTest::newRow("off") << "0" << "5" << 0;
    QTest::newRow("never set") << "" << "5" << 0;
    QTest::newRow("not a number") << "yes" << "5" << 0;
}

void TestIdleLock::arming()
{
    QFETCH(QString, flag);
    QFETCH(QString, minutes);
    QFETCH(int, interval);
    setLock(flag, minutes);
    // Type 0 arms the timer according to the settings just written; type 1 suspends it, as
    // suspended() shows.
    app()->showFormWidgetACtion(0);
    QTimer *timer = app()->idleLockTimer();
    QCOMPARE(timer->isActive(), interval != 0);
    if (interval) {
        QCOMPARE(timer->interval(), interval);
        QVERIFY(!app()->isLockStopped());
    }

    // With the flag off, no click or key stroke ever starts the timer.
    QTest::mouseClick(m_widget, Qt::LeftButton);
    QTest::keyClick(m_widget, Qt::Key_A);
    QCOMPARE(timer->isActive(), interval != 0);
}

void TestIdleLock::inputEvents_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("activeAfter");
    QTest::newRow("mouse press") << "mousePress" << false;
    QTest::newRow("mouse press, release") << "mouseClick" << true;
    QTest::newRow("key press") << "keyPress" << false;
    QTest::newRow("key press, release") << "keyClick" << true;
    QTest::newRow("mouse press, moves") << "pressMove" << false;
}

void TestIdleLock::inputEvents()
{
    QFETCH(QString, input);
    QFETCH(bool, activeAfter);
    setLock(QStringLiteral("1"), QStringLiteral("5"));
    app()->showFormWidgetACtion(0);
    QTimer *timer = app()->idleLockTimer();
    QVERIFY(timer->isActive());

    // Mouse moves alone neither stop nor restart the idle time.
    const int before = timer->remainingTime();
    QTest::mouseMove(m_widget, QPoint(3, 3));
    QTest::mouseMove(m_widget, QPoint(9, 5));
    QVERIFY(timer->isActive());
    QVERIFY(timer->remainingTime() <= before);

    if (input == QLatin1String("mousePress")) {
        QTest::mousePress(m_widget, Qt::LeftButton);
    } else if (input == QLatin1String("mouseClick")) {
        QTest::mouseClick(m_widget, Qt::LeftButton);
    } else if (input == QLatin1String("keyPress")) {
        QTest::keyPress(m_widget, Qt::Key_A);
    } else if (input == QLatin1String("keyClick")) {
        QTest::keyClick(m_widget, Qt::Key_A);
    } else {
        // The press stops the timer, and the moves that follow do not start it again.
        QTest::mousePress(m_widget, Qt::LeftButton);
        QTest::mouseMove(m_widget, QPoint(5, 5));
        QTest::mouseMove(m_widget, QPoint(6, 7));
    }
    QCOMPARE(timer->isActive(), activeAfter);
    if (activeAfter)
        QCOMPARE(timer->interval(), 300000); // the whole idle time again

    // Let go of anything still held.
    QTest::mouseRelease(m_widget, Qt::LeftButton);
    QTest::keyRelease(m_widget, Qt::Key_A);
}

void TestIdleLock::suspended_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("type 1") << "type1";
    QTest::newRow("stopLockAction") << "stop";
}

void TestIdleLock::suspended()
{
    QFETCH(QString, how);
    setLock(QStringLiteral("1"), QStringLiteral("5"));
    app()->showFormWidgetACtion(0);
    // Type 1 and stopLockAction both leave the lock stopped, after which neither clicks nor keys
    // restart the timer.
    if (how == QLatin1String("type1"))
        app()->showFormWidgetACtion(1);
    else
        app()->stopLockAction();
    QVERIFY(app()->isLockStopped());
    QVERIFY(!app()->idleLockTimer()->isActive());
    QTest::mouseClick(m_widget, Qt::LeftButton);
    QTest::keyClick(m_widget, Qt::Key_A);
    QVERIFY(!app()->idleLockTimer()->isActive());

    // Any other type arms it again.
    app()->showFormWidgetACtion(0);
    QVERIFY(app()->idleLockTimer()->isActive());
}

void TestIdleLock::timeoutLocksOnce()
{
    setLock(QStringLiteral("1"), QStringLiteral("5"));
    app()->showFormWidgetACtion(0);
    QSignalSpy locks(app(), &CustomApplication::hideformwidget);
    QTimer *timer = app()->idleLockTimer();
    // Restarting at 20 ms keeps the 5-minute interval out of the test; QTRY_COMPARE_WITH_TIMEOUT
    // waits up to 5000 ms for the single hideformwidget emission.
    timer->start(20); // the idle time, shortened
    QTRY_COMPARE_WITH_TIMEOUT(locks.count(), 1, 5000);
    QVERIFY(!timer->isActive());
    QVERIFY(app()->isLockStopped());

    // While locked, input does not re-arm it and nothing fires again.
    QTest::mouseClick(m_widget, Qt::LeftButton);
    QVERIFY(!timer->isActive());
    // The slot is called directly after locking and must not emit hideformwidget a second time.
    app()->timeOutSlot(); // a late timeout
    QCOMPARE(locks.count(), 1);
}

// A hand-written main takes the place of QTEST_MAIN so that qApp is a CustomApplication, which
// app() relies on; qExec then runs every private slot.
int main(int argc, char **argv)
{
    CustomApplication app(argc, argv);
    TestIdleLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_idlelock.moc"
