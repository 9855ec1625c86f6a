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

// Status code of a transfer (`nstatus`).
enum Status : int {
    StatusOk = 0,
    StatusVerifyFailed = 1,
    StatusFailed = 2,
    StatusNoSpace = 3,
    StatusSourceMissing = 4,
};

// The text a row of the running list shows for a status in a given state.
// Empty means "show the progress".
inline QString statusText(int nstatus, qint8 state)
{
    const bool paused = state == UploadPaused || state == DownloadPaused;
    const bool waiting = state == UploadWaiting || state == DownloadWaiting;
    switch (nstatus) {
    case StatusVerifyFailed:
        return QStringLiteral("校验失败");
    case StatusNoSpace:
        return QStringLiteral("容量不足");
    case StatusSourceMissing:
        return QStringLiteral("文件已删除");
    case StatusFailed:
        if (paused)
            return QStringLiteral("暂停");
        if (waiting)
            return QStringLiteral("等待中...");
        return QStringLiteral("操作失败");
    default:
        if (paused)
            return QStringLiteral("暂停");
        if (waiting)
            return QStringLiteral("等待中...");
        return QString();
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
