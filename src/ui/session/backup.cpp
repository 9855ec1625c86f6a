// The hourly folder backup: started with the window, again an hour after each
// timer-started run, and whenever the settings dialog closes.
#include "session/sessioncontrol.h"

#include "backup/vizozazbackupsynchrontool.h"

#include <QTimer>

void SessionControl::initBackupSynchronTool()
{
    backupTool = new vizOzazBackupSynchronTool(this);
    if (!backupTimer) {
        backupTimer = new QTimer(this);
        backupTimer->setSingleShot(true);
        connect(backupTimer, &QTimer::timeout, this, &SessionControl::backupTimeOutSlot);
    }
    backupTool->startAction();
    startBackupAction();
}

void SessionControl::startBackupAction()
{
    if (backupTool && backupTool->hasBackupFolders())
        backupTimer->start(vizOzazBackupSynchronTool::backupIntervalMs);
}

void SessionControl::backupTimeOutSlot()
{
    backupTimer->stop();
    if (!backupTool)
        return;
    backupTool->startAction();
    // One connection however many hours pass: each run re-arms the timer once.
    connect(backupTool, &QThread::finished, this, &SessionControl::backupFinishAction,
        Qt::UniqueConnection);
}

void SessionControl::backupFinishAction()
{
    ++backupFinishedCount;
    if (backupTimer)
        backupTimer->start(vizOzazBackupSynchronTool::backupIntervalMs);
}
