// Notices when the desktop session locks its screen, so that the client can
// lock itself too. Each poll asks, over D-Bus, GetActive of
// org.freedesktop.ScreenSaver and then of org.gnome.ScreenSaver on the
// session bus, and finally logind's LockedHint of this process's session on
// the system bus. No bus or no such service means "not locked", silently.
//
// The checker runs on a thread of its own (D-Bus calls block for up to
// callTimeoutMs); DesktopLockMonitor owns that thread.
#pragma once

#include <QDBusConnection>
#include <QObject>

class QThread;
class QTimer;

// Whether any of the desktop's lock services reports a locked screen.
bool isDesktopLocked(const QDBusConnection &sessionBus, const QDBusConnection &systemBus,
    int callTimeoutMs);

class checkscreensaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultPollIntervalMs = 5000;
    static constexpr int callTimeoutMs = 500;

    explicit checkscreensaver(QObject *parent = nullptr);

    // Before startcheckwork(); tests shorten it.
    void setPollInterval(int ms) { m_pollIntervalMs = ms; }

signals:
    // The desktop went from unlocked to locked.
    void checkscreensaveractive();

public slots:
    void startcheckwork();
    void checktimeout();

private:
    QTimer *m_pollTimer = nullptr; // created on first start, on the checker's thread
    int m_pollIntervalMs = defaultPollIntervalMs;
    bool m_wasLocked = false;
};

// Owns a checker and its thread; locked() arrives on the thread that made
// the monitor. Deleting the monitor stops both.
class DesktopLockMonitor : public QObject
{
    Q_OBJECT
public:
    explicit DesktopLockMonitor(
        QObject *parent = nullptr, int pollIntervalMs = checkscreensaver::defaultPollIntervalMs);
    ~DesktopLockMonitor() override;

    // Starts polling (once; later calls do nothing).
    void start();
    bool isRunning() const { return m_started; }

signals:
    void locked();
    void startRequested(); // internal: starts the checker on its thread

private:
    QThread *m_thread = nullptr;
    checkscreensaver *m_checker = nullptr; // lives on m_thread
    bool m_started = false;
};
