/*
 * Maps failed requests and local write errors onto TransferCodes status codes and answers
 * free-space questions for downloads. freeBytes() asks a replaceable, mutex-guarded probe first.
 * Without one it asks QStorageInfo about the nearest existing ancestor, so folders not yet created
 * can still be measured. ofLocalWrite() and hasRoomForDownload() both build on freeBytes() and
 * treat -1 as unknown.
 */
#include "transferfailure.h"

#include "api/syncrequest.h"
#include "transfercodes.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStorageInfo>

#include <cerrno>

using namespace TransferCodes;

namespace TransferFailure {

namespace {

QMutex &probeMutex()
{
    static QMutex mutex;
    return mutex;
}

std::function<qint64(const QString &)> &probe()
{
    static std::function<qint64(const QString &)> function;
    return function;
}

// Climbs parent by parent until a path exists, stopping at the root, whose parent is itself. For
// /data/new/a with only /data present, the result is /data.
QString existingAncestor(const QString &path)
{
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

} // namespace

int ofReply(const SyncReply &reply)
{
    // Unreadable, or cut off for being longer than asked for: the server's
    // fault.
    if (reply.ok || reply.tooLong)
        return StatusServerError;
    return ofFailedRequest(reply.httpStatus);
}

// For example, 503 gives StatusServerError, 404 StatusRefused, and 0, or any status below 400,
// StatusNetworkFailed.
int ofFailedRequest(int httpStatus)
{
    if (httpStatus >= 500)
        return StatusServerError;
    if (httpStatus >= 400)
        return StatusRefused;
    return StatusNetworkFailed;
}

int ofLocalWrite(int error, const QString &dir, qint64 needed)
{
#ifdef EDQUOT
    if (error == EDQUOT)
        return StatusDiskFull;
#endif
    if (error == ENOSPC)
        return StatusDiskFull;
    const qint64 free = freeBytes(dir);
    // With 100 bytes free and 200 needed, the result is StatusDiskFull; with free space unknown
    // (-1), it is StatusFailed.
    return free >= 0 && free < needed ? StatusDiskFull : StatusFailed;
}

qint64 freeBytes(const QString &path)
{
    {
        // The lock covers both reading and calling the probe, so a concurrent setFreeBytesProbe()
        // cannot swap it mid-call.
        QMutexLocker lock(&probeMutex());
        if (probe())
            return probe()(path);
    }
    const QStorageInfo storage(existingAncestor(path));
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

bool hasRoomForDownload(
    const QString &blockDir, qint64 blockBytes, const QString &target, qint64 fileBytes)
{
    const QString blockRoot = existingAncestor(blockDir);
    const QString targetRoot = existingAncestor(QFileInfo(target).absolutePath());
    const qint64 blockFree = freeBytes(blockRoot);
    const qint64 targetFree = freeBytes(targetRoot);
    // The blocks stay until the merged file is in place: on one file system
    // both must fit at once.
    if (QStorageInfo(blockRoot).rootPath() == QStorageInfo(targetRoot).rootPath())
        return blockFree < 0 || blockFree >= blockBytes + fileBytes;
    // On separate file systems each side only needs its own share, for example 10 MiB for blocks
    // on one and 1 GiB for the file on the other.
    return (blockFree < 0 || blockFree >= blockBytes)
        && (targetFree < 0 || targetFree >= fileBytes);
}

void setFreeBytesProbe(std::function<qint64(const QString &)> function)
{
    QMutexLocker lock(&probeMutex());
    probe() = std::move(function);
}

} // namespace TransferFailure
