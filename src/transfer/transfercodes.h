// The codes every part of the client uses for transfers: task states, the
// direction of a transfer, the requests a transfer row can make, the kinds of
// progress report and the status codes with the text a row shows for each.
#pragma once

#include <QString>
#include <QtGlobal>

namespace TransferCodes {

// Task state (`loadtype` of a task and of a transfer record).
enum LoadState : qint8 {
    UploadRunning = 1,
    DownloadRunning = 2,
    UploadFinished = 3,
    DownloadFinished = 4,
    UploadPaused = 5,
    DownloadPaused = 6,
    UploadWaiting = 7,
    DownloadWaiting = 8,
    UploadInstant = 9, // finished because the server already held the content
};

// Running or waiting becomes paused; every other state is left alone.
constexpr qint8 pausedState(qint8 state)
{
    switch (state) {
    case UploadRunning:
    case UploadWaiting:
        return UploadPaused;
    case DownloadRunning:
    case DownloadWaiting:
        return DownloadPaused;
    default:
        return state;
    }
}

// Paused becomes waiting; every other state is left alone.
constexpr qint8 resumedState(qint8 state)
{
    switch (state) {
    case UploadPaused:
        return UploadWaiting;
    case DownloadPaused:
        return DownloadWaiting;
    default:
        return state;
    }
}

// States listed as uploads / downloads in the transfer list.
constexpr bool isUploadListState(qint8 state)
{
    return state == UploadRunning || state == UploadPaused || state == UploadWaiting;
}
constexpr bool isDownloadListState(qint8 state)
{
    return state == DownloadRunning || state == DownloadPaused || state == DownloadWaiting;
}

// Direction of a transfer; also the kind of a worker.
enum Direction : int {
    Upload = 1,
    Download = 2,
};

// What a row's request code (`nType`) asks of the scheduler.
enum class ItemRequest { Ignore, Resume, Pause, Cancel };

constexpr ItemRequest itemRequest(int nType)
{
    switch (nType) {
    case 1:
    case 2:
    case 7:
    case 8:
        return ItemRequest::Resume;
    case 5:
    case 6:
        return ItemRequest::Pause;
    case -1:
        return ItemRequest::Cancel;
    default:
        return ItemRequest::Ignore;
    }
}

// Kind of a progress report.
enum ProgressKind : int {
    ProgressReport = 0,
    ProgressFinished = 1,
    ProgressInstant = 2, // upload finished by the pre-check alone
};

// Status code of a transfer (`nstatus`): why it stopped. Kept with the row
// in the database, so a restored row still says why it failed.
enum Status : int {
    StatusOk = 0, // running, or stopped because someone asked it to
    StatusVerifyFailed = 1, // the merged data did not match its MD5
    StatusFailed = 2, // a local step failed: reading, writing, making a folder
    StatusNoSpace = 3, // the drive refused the upload: its capacity is used up
    StatusSourceMissing = 4, // the file to send or fetch no longer exists
    StatusNetworkFailed = 5, // no usable answer: refused or reset connection, timeout, cut reply
    StatusServerError = 6, // an error status (5xx) or a reply that cannot be read
    StatusRefused = 7, // the server answered and refused (a block, a merge)
    StatusDiskFull = 8, // the local disk has no room for the download
};

// A failure that may pass by itself (the network, an overloaded server): the
// transfer is tried again from where it stands. A refusal, a missing file or
// a full disk will not change on its own and is reported at once.
constexpr bool isRetryableStatus(int nstatus)
{
    return nstatus == StatusNetworkFailed || nstatus == StatusServerError;
}

constexpr bool isFailureStatus(int nstatus)
{
    return nstatus != StatusOk;
}

// The text a row of the running list shows for a status in a given state.
// Empty means "show the progress". A failed row keeps its failure's text
// whatever its state, so it never reads like a pause the user chose; a
// waiting row with a passing failure is waiting for its retry.
inline QString statusText(int nstatus, qint8 state)
{
    const bool paused = state == UploadPaused || state == DownloadPaused;
    const bool waiting = state == UploadWaiting || state == DownloadWaiting;
    if (waiting && isRetryableStatus(nstatus))
        return QStringLiteral("等待重试");
    switch (nstatus) {
    case StatusOk:
        if (paused)
            return QStringLiteral("暂停");
        if (waiting)
            return QStringLiteral("等待中...");
        return QString();
    case StatusVerifyFailed:
        return QStringLiteral("校验失败");
    case StatusNoSpace:
    case StatusDiskFull:
        return QStringLiteral("容量不足");
    case StatusSourceMissing:
        return QStringLiteral("文件已删除");
    default:
        return QStringLiteral("操作失败");
    }
}

// Why a transfer failed, in the words of the row's tool tip; empty for none.
inline QString failureReason(int nstatus)
{
    switch (nstatus) {
    case StatusOk:
        return QString();
    case StatusVerifyFailed:
        return QStringLiteral("文件校验失败");
    case StatusNoSpace:
        return QStringLiteral("云盘容量不足");
    case StatusSourceMissing:
        return QStringLiteral("文件已删除");
    case StatusNetworkFailed:
        return QStringLiteral("网络连接失败");
    case StatusServerError:
    case StatusRefused:
        return QStringLiteral("服务器返回错误");
    case StatusDiskFull:
        return QStringLiteral("磁盘空间不足");
    default:
        return QStringLiteral("本地文件读写失败");
    }
}

// Block arithmetic shared by both directions: 1 MiB blocks numbered from 1,
// at least one block even for an empty file, the last one holding the rest.
constexpr qint64 blockSize = 1048576;

constexpr qint64 blockCount(qint64 filesize)
{
    if (filesize < blockSize)
        return 1;
    return (filesize + blockSize - 1) / blockSize;
}

constexpr qint64 blockOffset(qint64 n)
{
    return (n - 1) * blockSize;
}

constexpr qint64 blockLength(qint64 filesize, qint64 n)
{
    if (n < blockCount(filesize))
        return blockSize;
    const qint64 rest = filesize % blockSize;
    return rest > 0 ? rest : (filesize > 0 ? blockSize : 0);
}

} // namespace TransferCodes
