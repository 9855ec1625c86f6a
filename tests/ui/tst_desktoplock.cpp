// The desktop-lock check against fake screen savers on a private session
// bus. The test starts itself again under dbus-run-session so it never talks
// to a real desktop session, and points the system bus nowhere.
#include "services/desktoplock.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// Environment variable that tells the two processes apart: empty means this is the outer run,
// which relaunches itself; the relaunched child has it set and runs the tests.
const char kPrivateBusMarker[] = "VZ_DESKTOPLOCK_PRIVATE_BUS";

class FakeScreenSaver : public QObject
{
    Q_OBJECT
public:
    // Atomic because GetActive reads it on the service's thread while setActive writes it from the
    // test's thread.
    std::atomic_bool active {false};
};

class FreedesktopScreenSaver : public FakeScreenSaver
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    // Exported through ExportAllSlots, so this slot answers GetActive on the interface named by
    // Q_CLASSINFO.
    bool GetActive() { return active; }
};

class GnomeScreenSaver : public FakeScreenSaver
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.ScreenSaver")
public slots:
    bool GetActive() { return active; }
};

// A fake service on a connection and a thread of its own, so that a
// blocking call from the test's thread is answered.
class FakeService
{
public:
    // The connection is opened under the service's own name, so each fake has a separate
    // connection. The thread is started and the object moved onto it, so its slots are served
    // there while the test's thread is blocked in a synchronous call.
    FakeService(FakeScreenSaver *object, const QString &name)
        : m_object(object)
        , m_name(name)
        , m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name))
    {
        m_thread.start();
        m_object->moveToThread(&m_thread);
        // The object path comes from the service name, e.g. "org.gnome.ScreenSaver" becomes
        // "/org/gnome/ScreenSaver".
        const QString path = QLatin1Char('/') + QString(name).replace(QLatin1Char('.'), QLatin1Char('/'));
        // Both the object and the name must register for isRegistered to report true.
        m_ok = m_bus.registerObject(path, m_object, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(name);
    }
    // Teardown releases the name and the connection first, then posts the object's deletion to its
    // own thread, and only then stops that thread and waits for it.
    ~FakeService()
    {
        m_bus.unregisterService(m_name);
        QDBusConnection::disconnectFromBus(m_name);
        // The object lives on m_thread, so its deletion is queued there through invokeMethod
        // rather than run from this thread.
        QMetaObject::invokeMethod(m_object, "deleteLater");
        m_thread.quit();
        m_thread.wait();
    }
    bool isRegistered() const { return m_ok; }
    void setActive(bool on) { m_object->active = on; }

private:
    // Declared first, so it is constructed first and destroyed after the other members.
    QThread m_thread;
    FakeScreenSaver *m_object;
    QString m_name;
    QDBusConnection m_bus;
    bool m_ok = false;
};

bool locked()
{
    // Asks the private session bus and the system bus, which main points at a path that does not
    // exist, passing 2000 as the limit.
    return isDesktopLocked(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), 2000);
}

} // namespace

class TestDesktopLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void noServiceMeansUnlocked();
    void noBusMeansUnlocked();
    void eachService_data();
    void eachService();
    void checkerReportsTheTurnToLocked();
    void monitorPollsOnItsThread();
};

void TestDesktopLock::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no private session bus");
}

void TestDesktopLock::noServiceMeansUnlocked()
{
    QVERIFY(!locked());
}

void TestDesktopLock::noBusMeansUnlocked()
{
    // A connection looked up by a name that was never opened, so it is not connected; the check
    // must then report unlocked for both buses.
    const QDBusConnection none(QStringLiteral("not-connected"));
    QVERIFY(!none.isConnected());
    QVERIFY(!isDesktopLocked(none, none, 100));
}

void TestDesktopLock::eachService_data()
{
    QTest::addColumn<bool>("gnome");
    QTest::newRow("org.freedesktop.ScreenSaver") << false;
    QTest::newRow("org.gnome.ScreenSaver") << true;
}

void TestDesktopLock::eachService()
{
    QFETCH(bool, gnome);
    // The static_cast gives both arms of the conditional a common pointer type; FakeService takes
    // over the object.
    FakeService service(gnome ? static_cast<FakeScreenSaver *>(new GnomeScreenSaver)
                              : new FreedesktopScreenSaver,
        gnome ? QStringLiteral("org.gnome.ScreenSaver")
              : QStringLiteral("org.freedesktop.ScreenSaver"));
    QVERIFY(service.isRegistered());
    QVERIFY(!locked());
    service.setActive(true);
    // Each change of the atomic flag shows up on the next check, with no caching between calls.
    QVERIFY(locked());
    service.setActive(false);
    QVERIFY(!locked());
}

void TestDesktopLock::checkerReportsTheTurnToLocked()
{
    FakeService service(new FreedesktopScreenSaver, QStringLiteral("org.freedesktop.ScreenSaver"));
    QVERIFY(service.isRegistered());
    checkscreensaver checker;
    QSignalSpy turned(&checker, &checkscreensaver::checkscreensaveractive);
    // The signal fires only on a change into locked: unlocked gives 0, locked gives 1, still
    // locked stays 1, and unlocked then locked again gives 2.
    checker.checktimeout();
    QCOMPARE(turned.count(), 0);
    service.setActive(true);
    checker.checktimeout();
    checker.checktimeout(); // still locked: no second report
    QCOMPARE(turned.count(), 1);
    service.setActive(false);
    checker.checktimeout();
    service.setActive(true);
    checker.checktimeout();
    QCOMPARE(turned.count(), 2);
}

void TestDesktopLock::monitorPollsOnItsThread()
{
    FakeService service(new FreedesktopScreenSaver, QStringLiteral("org.freedesktop.ScreenSaver"));
    QVERIFY(service.isRegistered());
    // 50 is the polling interval handed to the monitor; the slot records the thread it runs on, so
    // the test can show that the report arrives on the test's thread.
    DesktopLockMonitor monitor(nullptr, 50);
    QThread *receivedOn = nullptr;
    int reports = 0;
    connect(&monitor, &DesktopLockMonitor::locked, this, [&] {
        receivedOn = QThread::currentThread();
        ++reports;
    });
    monitor.start();
    QVERIFY(monitor.isRunning());
    service.setActive(true);
    // QTRY_COMPARE_WITH_TIMEOUT keeps the event loop turning for up to 5000 ms, so the signal
    // queued from the monitor's thread can be delivered.
    QTRY_COMPARE_WITH_TIMEOUT(reports, 1, 5000);
    QCOMPARE(receivedOn, QThread::currentThread());
}

int main(int argc, char **argv)
{
    // Outer run: mark the child, cut off the system bus, and run this same binary under
    // dbus-run-session with the same arguments.
    if (qEnvironmentVariableIsEmpty(kPrivateBusMarker)) {
        // Run again on a private session bus, with no system bus.
        qputenv(kPrivateBusMarker, "1");
        // Points the system bus at a socket path that does not exist, so no system bus can be
        // reached from the child.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vizozaz-test-system-bus");
        // "--" tells dbus-run-session that what follows is the program to run and its arguments.
        QStringList args {QStringLiteral("--"), QString::fromLocal8Bit(argv[0])};
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("dbus-run-session"), args);
        if (!child.waitForStarted()) {
            fprintf(stderr, "dbus-run-session is needed to run this test (package dbus)\n");
            return 1;
        }
        child.waitForFinished(-1);
        // The child's exit code is passed on only on a normal exit; a crash yields 1.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
    }
    // Reached only in the child, where the private session bus is already running.
    QCoreApplication app(argc, argv);
    TestDesktopLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktoplock.moc"
