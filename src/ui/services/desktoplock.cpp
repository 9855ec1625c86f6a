/*
 * Polls the desktop's lock state over D-Bus on a worker thread and reports each change from
 * unlocked to locked. isDesktopLocked asks two screen-saver services on the session bus, then
 * logind's LockedHint on the system bus, and stops at the first yes. checkscreensaver holds a
 * timer and the last state it saw. DesktopLockMonitor moves it to its own thread, starts it with a
 * signal that crosses threads, and relays its edge signal back. Polling begins only after start().
 * Deleting the monitor either frees a checker that never started or quits the thread, which takes
 * the checker with it.
 */
#include "services/desktoplock.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>
#include <QTimer>

namespace {

// The first argument of a successful reply, or an invalid variant.
QVariant replyValue(const QDBusConnection &bus, const QDBusMessage &call, int timeoutMs)
{
    // Blocks until the reply arrives or timeoutMs passes; an error reply, a timeout or an empty
    // argument list all give an invalid variant.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().constFirst();
}

bool screenSaverActive(const QDBusConnection &bus, const QString &name, int timeoutMs)
{
    // The object path is the service name with dots turned into slashes: org.gnome.ScreenSaver
    // becomes /org/gnome/ScreenSaver. The interface name is the service name as well.
    const QString path = QLatin1Char('/') + QString(name).replace(QLatin1Char('.'), QLatin1Char('/'));
    const QVariant value = replyValue(bus,
        QDBusMessage::createMethodCall(name, path, name, QStringLiteral("GetActive")), timeoutMs);
    // Only a real boolean true counts; an invalid or non-bool reply means not locked.
    return value.type() == QVariant::Bool && value.toBool();
}

bool logindLockedHint(const QDBusConnection &bus, int timeoutMs)
{
    const QString service = QStringLiteral("org.freedesktop.login1");
    QDBusMessage bySession = QDBusMessage::createMethodCall(service,
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("GetSessionByPID"));
    // Asks for the session of this process's id. When no session path comes back, the conversion
    // below fails and the hint is false.
    bySession << quint32(QCoreApplication::applicationPid());
    const QVariant sessionPath = replyValue(bus, bySession, timeoutMs);
    if (!sessionPath.canConvert<QDBusObjectPath>())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(service,
        sessionPath.value<QDBusObjectPath>().path(),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    const QVariant hint = replyValue(bus, get, timeoutMs);
    // Properties.Get wraps the value in a variant; a missing or failed reply unwraps to false.
    return hint.value<QDBusVariant>().variant().toBool();
}

} // namespace

bool isDesktopLocked(
    const QDBusConnection &sessionBus, const QDBusConnection &systemBus, int callTimeoutMs)
{
    // The screen savers are asked first; logind is asked only when neither of them says locked or
    // the session bus is down.
    if (sessionBus.isConnected()) {
        if (screenSaverActive(sessionBus, QStringLiteral("org.freedesktop.ScreenSaver"), callTimeoutMs)
            || screenSaverActive(sessionBus, QStringLiteral("org.gnome.ScreenSaver"), callTimeoutMs))
            return true;
    }
    return systemBus.isConnected() && logindLockedHint(systemBus, callTimeoutMs);
}

checkscreensaver::checkscreensaver(QObject *parent)
    : QObject(parent)
{
}

void checkscreensaver::startcheckwork()
{
    // Created on first start rather than in the constructor, so the timer belongs to the thread
    // this slot runs on after moveToThread.
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &checkscreensaver::checktimeout);
    }
    m_pollTimer->start(m_pollIntervalMs);
}

void checkscreensaver::checktimeout()
{
    const bool locked = isDesktopLocked(
        QDBusConnection::sessionBus(), QDBusConnection::systemBus(), callTimeoutMs);
    // Emits only on the edge: staying locked over several polls sends one signal, and an unlocked
    // poll re-arms it.
    if (locked && !m_wasLocked)
        emit checkscreensaveractive();
    m_wasLocked = locked;
}

DesktopLockMonitor::DesktopLockMonitor(QObject *parent, int pollIntervalMs)
    : QObject(parent)
    , m_thread(new QThread(this))
    , m_checker(new checkscreensaver())
{
    m_thread->setObjectName(QStringLiteral("desktoplock"));
    m_checker->setPollInterval(pollIntervalMs);
    m_checker->moveToThread(m_thread);
    // The checker is freed when the thread finishes, which happens once the destructor quits it.
    connect(m_thread, &QThread::finished, m_checker, &QObject::deleteLater);
    connect(this, &DesktopLockMonitor::startRequested, m_checker, &checkscreensaver::startcheckwork);
    // This connection crosses threads, so locked() is delivered on the monitor's thread.
    connect(m_checker, &checkscreensaver::checkscreensaveractive, this, &DesktopLockMonitor::locked);
}

DesktopLockMonitor::~DesktopLockMonitor()
{
    // Never started means the thread never ran and finished never fires, so the checker has to be
    // deleted here.
    if (!m_started) {
        delete m_checker;
        return;
    }
    // The checker is deleted on its own thread as the thread finishes.
    m_thread->quit();
    m_thread->wait();
}

void DesktopLockMonitor::start()
{
    // A second call would restart the checker's timer; the flag makes start one-shot.
    if (m_started)
        return;
    m_started = true;
    m_thread->start();
    // Delivered on the checker's thread, where the poll timer is created and started.
    emit startRequested();
}
