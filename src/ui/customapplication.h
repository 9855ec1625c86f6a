// The application object. Besides being the QApplication it watches every
// input event of the process for the idle lock: the lock timer runs while no
// mouse button or key is pressed and asks the main window to lock when it
// fires.
#pragma once

#include <QApplication>
#include <QString>

class QTimer;
class UserDbSession;

class CustomApplication : public QApplication
{
    Q_OBJECT
public:
    CustomApplication(int &argc, char **argv);
    ~CustomApplication() override;

    // Idle detection: button and key presses stop the lock timer, their
    // releases re-arm it.
    bool notify(QObject *receiver, QEvent *event) override;

    QTimer *idleLockTimer() const { return lockTimer; }
    bool isLockStopped() const { return lockStopped; }
    QString lockMinutesSetting() const { return lockMinutes; }

signals:
    // The idle time has passed: the main window hides itself and locks.
    void hideformwidget();

public slots:
    // Type 1 suspends idle locking; any other type arms the timer when the
    // settings ask for it.
    void showFormWidgetACtion(int type);
    // Suspends idle locking (before a change of account).
    void stopLockAction();
    // The lock timer fired.
    void timeOutSlot();

private:
    QTimer *lockTimer = nullptr; // child of the application
    bool lockStopped = false; // true while idle locking is suspended
    QString lockMinutes; // "lockwithmovemoustime" when the timer was last armed
    UserDbSession *m_userDb = nullptr; // set when the lock logic first runs
};
