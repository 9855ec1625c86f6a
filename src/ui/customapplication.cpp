#include "customapplication.h"

#include "store/userdbsession.h"

#include <QEvent>
#include <QTimer>

CustomApplication::CustomApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , lockTimer(new QTimer(this))
{
    connect(lockTimer, &QTimer::timeout, this, &CustomApplication::timeOutSlot);
}

CustomApplication::~CustomApplication() = default;

namespace {
const QString kLockWithMouse = QStringLiteral("islockwithmovemous");
const QString kLockMinutes = QStringLiteral("lockwithmovemoustime");
constexpr int kDefaultLockMinutes = 10;

bool isOne(const QString &text)
{
    return text.trimmed().toInt() == 1;
}

// An unusable minutes text falls back to the default rather than to a zero
// interval, which would lock at once.
int lockIntervalMs(const QString &minutesText)
{
    bool ok = false;
    const int minutes = minutesText.trimmed().toInt(&ok);
    return (ok && minutes > 0 && minutes <= 24 * 60 ? minutes : kDefaultLockMinutes) * 60000;
}
} // namespace

// Idle detection. Only button and key input counts as activity: a press stops
// the timer (nobody is idle while holding a button), its release starts the
// idle time again. Mouse moves, the wheel and everything else leave the timer
// alone. Nothing is read before the lock logic ran once (no account yet).
bool CustomApplication::notify(QObject *receiver, QEvent *event)
{
    if (!lockStopped && m_userDb) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
            lockTimer->stop();
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        {
            QString enabled;
            m_userDb->GetSettingsTable(kLockWithMouse, enabled);
            if (isOne(enabled))
                lockTimer->start(lockIntervalMs(lockMinutes));
            break;
        }
        default:
            break;
        }
    }
    return QApplication::notify(receiver, event);
}

void CustomApplication::showFormWidgetACtion(int type)
{
    if (!m_userDb)
        m_userDb = UserDbSession::getInstance();
    if (type == 1) {
        lockStopped = true;
        lockTimer->stop();
        return;
    }
    QString enabled;
    m_userDb->GetSettingsTable(kLockWithMouse, enabled);
    if (!isOne(enabled))
        return;
    lockStopped = false;
    lockMinutes.clear();
    m_userDb->GetSettingsTable(kLockMinutes, lockMinutes);
    lockTimer->start(lockIntervalMs(lockMinutes));
}

void CustomApplication::stopLockAction()
{
    lockStopped = true;
    lockTimer->stop();
}

void CustomApplication::timeOutSlot()
{
    if (lockStopped)
        return; // already asked to lock, or suspended meanwhile
    lockStopped = true;
    lockTimer->stop();
    emit hideformwidget();
}
