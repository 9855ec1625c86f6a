// What a failed step of a transfer means: the status code a worker reports
// for it (see TransferCodes::Status), and whether the local disk has room for
// what a download still has to write. Kept apart from the workers so that
// every place that fails classifies the same way.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

struct SyncReply;

namespace TransferFailure {

// A request that got no usable reply: an HTTP error status of 500 or more
// is a server error, any other HTTP error a refusal, and everything without
// an HTTP status (refused or reset connection, timeout, a reply cut short) a
// network failure; a reply cut off for being longer than asked for, and one
// that arrived whole (`reply.ok`) but could not be read, are server errors.
int ofReply(const SyncReply &reply);
// The same for a request that failed with this HTTP status (0 for none).
int ofFailedRequest(int httpStatus);

// A local write or file creation that failed with `error` (errno): a full
// disk or exhausted quota is StatusDiskFull, anything else StatusFailed.
// When `error` says nothing, `dir` is asked for `needed` free bytes.
int ofLocalWrite(int error, const QString &dir, qint64 needed);

// Free bytes on the file system holding `path` (or its nearest existing
// parent); -1 when unknown.
qint64 freeBytes(const QString &path);

// Whether a download can write `blockBytes` more into its block folder
// `blockDir` and then merge `fileBytes` into `target`. Unknown free space
// counts as room: the write errors still catch a full disk.
bool hasRoomForDownload(
    const QString &blockDir, qint64 blockBytes, const QString &target, qint64 fileBytes);

// Replaces the free-space query (tests that fake a full disk); an empty
// function restores the real one.
void setFreeBytesProbe(std::function<qint64(const QString &)> probe);

} // namespace TransferFailure
