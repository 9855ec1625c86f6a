// One transfer handed from the main window to the scheduler. A plain record:
// the scheduler owns every task given to it and deletes it on cancel or when
// the scheduler itself goes away.
#pragma once

#include <QString>
#include <QtGlobal>

class loadfiletask
{
public:
    QString fileType; // uploads: text after the last "." of the name; downloads: empty
    QString dirUuid; // uploads: server folder receiving the file (may be empty)
    QString fileUuid; // the task's key: server file id (downloads) or a fresh id (uploads)
    QString baseName; // file name towards the server / final local file name
    QString localPath; // uploads: file to read; downloads: file to create
    QString localDir; // downloads: the chosen local folder
    QString serverPath; // stored server path of a task restored from the database
    qint64 loadedsize = 0;
    qint64 filesize = 0;
    qint8 loadtype = 0; // task state, see TransferCodes::LoadState
};
