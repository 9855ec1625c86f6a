#include "customapplication.h"

#include <QTimer>

CustomApplication::CustomApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , lockTimer(new QTimer(this))
{
    connect(lockTimer, &QTimer::timeout, this, &CustomApplication::timeOutSlot);
}

CustomApplication::~CustomApplication() = default;

// The idle-lock behaviour (notify, the three slots, hideformwidget) is filled
// in with the main window's tray and lock; until then input is delivered
// unchanged and the timer is never armed.
bool CustomApplication::notify(QObject *receiver, QEvent *event)
{
    return QApplication::notify(receiver, event);
}

void CustomApplication::showFormWidgetACtion(int type)
{
    Q_UNUSED(type)
}

void CustomApplication::stopLockAction()
{
    lockStopped = true;
    lockTimer->stop();
}

void CustomApplication::timeOutSlot()
{
    lockStopped = true;
    lockTimer->stop();
    emit hideformwidget();
}
