// The hourly folder backup: started with the window, again an hour after each
// timer-started run, and whenever the settings dialog closes.
#include "mainwindow/vizozazform.h"

#include "backup/vizozazbackupsynchrontool.h"

#include <QTimer>

void vizOzazForm::initBackupSynchronTool()
{
    backupTool = new vizOzazBackupSynchronTool(this);
    if (!backupTimer) {
        backupTimer = new QTimer(this);
        backupTimer->setSingleShot(true);
        connect(backupTimer, &QTimer::timeout, this, &vizOzazForm::backupTimeOutSlot);
    }
    backupTool->startAction();
    startBackupAction();
}

void vizOzazForm::startBackupAction()
{
    if (backupTool && backupTool->hasBackupFolders())
        backupTimer->start(vizOzazBackupSynchronTool::backupIntervalMs);
}

void vizOzazForm::backupTimeOutSlot()
{
    backupTimer->stop();
    if (!backupTool)
        return;
    backupTool->startAction();
    // One connection however many hours pass: each run re-arms the timer once.
    connect(backupTool, &QThread::finished, this, &vizOzazForm::backupFinishAction,
        Qt::UniqueConnection);
}

void vizOzazForm::backupFinishAction()
{
    ++backupFinishedCount;
    if (backupTimer)
        backupTimer->start(vizOzazBackupSynchronTool::backupIntervalMs);
}
