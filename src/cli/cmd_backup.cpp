// backup: one run of the folder backup over the given local folders. Each
// folder is mirrored into a server folder of its name inside the drive's
// backup root; the list of folders the desktop client backs up hourly is
// left as it is.
#include "commands.h"

#include "backup/vizozazbackupsynchrontool.h"
#include "clioutput.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>

// Collects the folders to back up, runs the backup thread to its end while a local event loop
// waits, then turns the run's statistics into errors and a summary. An operand that is not a local
// folder is reported and left out, but the remaining folders still run. The exit status is still
// Failed in that case, even when the backup itself succeeds.
int runBackup(CommandEnv &env)
{
    QList<BackupFilePath> folders;
    QJsonArray names;
    bool failed = false;
    for (const QString &operand : env.args.operands) {
        const QFileInfo info(operand);
        if (!info.isDir()) {
            env.out.error(operand, QStringLiteral("missing file: no such local folder"));
            failed = true;
            continue;
        }
        BackupFilePath folder;
        folder.localfilePath = QDir::cleanPath(info.absoluteFilePath());
        // Each folder gets its own stamp of the form yyyyMMddhhmmsszzz: 17 digits, down to the
        // millisecond, taken when that operand is read.
        folder.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        folders.append(folder);
        names.append(folder.localfilePath);
    }
    // Every operand was rejected, or none was given, so there is nothing to start. Each rejection
    // has already been reported above.
    if (folders.isEmpty())
        return CliExit::Failed;

    vizOzazBackupSynchronTool tool;
    QEventLoop loop;
    // The connection is made before the thread starts, so a quick run cannot emit finished before
    // anything listens for it.
    QObject::connect(&tool, &QThread::finished, &loop, &QEventLoop::quit);
    if (!tool.startActionWithFolders(folders)) {
        env.out.error(QStringLiteral("backup"), QStringLiteral("the backup could not start"));
        return CliExit::Failed;
    }
    // If the thread has already ended, exec() is not entered, because no later finished signal
    // would come to stop the loop.
    if (!tool.isFinished())
        loop.exec();
    // The statistics are read only after the thread has ended, so they describe the whole run.
    const BackupRunStats stats = tool.lastRunStats();

    // Each kind of problem gets its own error line. Any of them makes the exit status Failed,
    // while the counts are still printed below.
    if (stats.rootMissing) {
        env.out.error(QStringLiteral("backup"),
            QStringLiteral("network: the drive's backup folder could not be read; "
                           "nothing was backed up"));
        failed = true;
    }
    if (stats.filesFailed > 0) {
        env.out.error(QStringLiteral("backup"),
            QStringLiteral("%1 file(s) could not be uploaded (network, timeout or "
                           "capacity); the next run tries again")
                .arg(stats.filesFailed));
        failed = true;
    }
    if (stats.foldersFailed > 0) {
        env.out.error(QStringLiteral("backup"),
            QStringLiteral("%1 folder(s) could not be listed or created on the drive, nothing "
                           "below them was backed up; the next run tries again")
                .arg(stats.foldersFailed));
        failed = true;
    }
    if (env.out.json()) {
        QJsonObject document;
        document.insert(QStringLiteral("folders"), names);
        document.insert(QStringLiteral("foldersCreated"), stats.foldersCreated);
        document.insert(QStringLiteral("foldersFailed"), stats.foldersFailed);
        document.insert(QStringLiteral("filesUploaded"), stats.filesUploaded);
        document.insert(QStringLiteral("filesUnchanged"), stats.filesUnchanged);
        document.insert(QStringLiteral("filesFailed"), stats.filesFailed);
        document.insert(QStringLiteral("filesSkipped"), stats.filesSkipped);
        document.insert(QStringLiteral("serverCopiesReplaced"), stats.serverCopiesReplaced);
        document.insert(
            QStringLiteral("linksSkipped"), QJsonArray::fromStringList(stats.linksSkipped));
        // "ok" also turns false when an operand was rejected before the run, not only when the run
        // itself had failures.
        document.insert(QStringLiteral("ok"), !failed);
        env.out.document(document);
    } else {
        env.out.line(QStringLiteral("backup: %1 uploaded, %2 unchanged, %3 replaced, %4 skipped, "
                                    "%5 failed, %6 folder(s) created")
                         .arg(stats.filesUploaded)
                         .arg(stats.filesUnchanged)
                         .arg(stats.serverCopiesReplaced)
                         .arg(stats.filesSkipped)
                         .arg(stats.filesFailed)
                         .arg(stats.foldersCreated));
        // Each link is named once, here: a link may lead anywhere, so none is
        // followed.
        for (const QString &link : qAsConst(stats.linksSkipped))
            env.out.line(
                QStringLiteral("not followed (symbolic link): %1").arg(CliFormat::printable(link)));
    }
    return failed ? CliExit::Failed : CliExit::Ok;
}
