// The upload path of the worker: local MD5, pre-check (instant upload when
// the server already holds the content), block check until the first block
// the server lacks, 1 MiB multipart block posts, merge.
#include "filethread.h"

#include "api/entrydecoding.h"
#include "api/filepresentation.h"
#include "api/formencoding.h"
#include "api/syncrequest.h"
#include "api/vizozazserverapitool.h"
#include "blocksinflight.h"
#include "ratebudget.h"
#include "transfercodes.h"
#include "transferfailure.h"
#include "transferlog.h"
#include "transfertuning.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>

using namespace TransferCodes;

namespace {

// Results of the pre-check.
enum PreCheck {
    PreCheckFailed = 0,
    PreCheckSendBlocks = 1,
    PreCheckNoSpace = 2,
    PreCheckMissing = 4,
    PreCheckInstant = 6
};

QString replyMessage(const QJsonObject &reply)
{
    return reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("msg")).toString();
}

} // namespace

void filethread::uploadfile()
{
    if (stopFlag) {
        // Paused before it began.
        loadedsize = 0;
        emitStatus(StatusOk);
        return;
    }
    switch (beforecheckfileinfo()) {
    case PreCheckSendBlocks:
        if (uploadblock() && !stopFlag)
            checksuccessuploadfile();
        break;
    case PreCheckNoSpace:
        loadedsize = 0;
        emitStatus(StatusNoSpace);
        break;
    case PreCheckMissing:
        stopFlag = true;
        emitStatus(StatusSourceMissing);
        break;
    case PreCheckInstant:
        loadedsize = 0;
        emitProgress(filesize, filesize, 1, ProgressInstant);
        break;
    default:
        loadedsize = 0;
        // Stopped while hashing is a pause, not a failure.
        emitStatus(stopFlag ? StatusOk : preCheckFailure);
        break;
    }
}

int filethread::beforecheckfileinfo()
{
    const QFileInfo local(localPath);
    if (!local.exists() || !local.isFile())
        return PreCheckMissing;
    preCheckFailure = StatusFailed;

    filesize = local.size();
    fileInfo.fileSize = QString::number(filesize);
    fileInfo.showSize = getShowSizeWithFileSize(fileInfo.fileSize);
    m_hashedStamp = stampOfFile(localPath);
    if (!getfilemd5(localPath, md5, &stopFlag)) {
        // Unreadable, changed size while being read, or asked to stop:
        // nothing sensible to ask the server about.
        md5.clear();
        return PreCheckFailed;
    }
    fileInfo.md5 = md5;

    // The name is escaped like every other form value: an "&" or "+" in a
    // file name must not split or alter the body.
    QString body = QStringLiteral("md5=%1&fileName=%2&fileSize=%3")
                       .arg(md5, URLEncoderWithUrl(baseName), QString::number(filesize));
    if (!dirUuid.isEmpty())
        body = QStringLiteral("%1&dirUuid=%2").arg(body, dirUuid);

    const SyncReply reply
        = postForm(QStringLiteral("/velto/cloud/rfi/checkBeforeUpload"), body.toUtf8());
    QJsonObject json;
    if (!reply.ok || !parseJsonObject(reply.body, json)) {
        qCDebug(lcTransfer) << "pre-check reply unusable, network error" << reply.error;
        preCheckFailure = TransferFailure::ofReply(reply);
        return PreCheckFailed;
    }
    preCheckFailure = StatusRefused;
    if (!json.value(QStringLiteral("success")).toBool()) {
        const QJsonArray errors = json.value(QStringLiteral("actionErrors")).toArray();
        if (!errors.isEmpty() && errors.first().toString().contains(QStringLiteral("容量不足")))
            return PreCheckNoSpace;
        return PreCheckFailed;
    }
    const QJsonObject data = json.value(QStringLiteral("data")).toObject();
    const QString msg = data.value(QStringLiteral("msg")).toString();
    if (msg == QStringLiteral("秒传成功")) {
        fileInfo.uuid = data.value(QStringLiteral("fileUuid")).toString();
        fileInfo.fileName = data.value(QStringLiteral("fileName")).toString() + fileType;
        fileInfo.lastUpdateTime
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return PreCheckInstant;
    }
    if (msg == QStringLiteral("校验成功"))
        return PreCheckSendBlocks;
    return PreCheckFailed;
}

bool filethread::uploadblock()
{
    m_blockClock.start();
    m_sentOutOfOrder = false;
    const qint64 total = blockCount(filesize);
    if (!QFileInfo(localPath).isFile()) {
        stopFlag = true;
        emitStatus(StatusSourceMissing);
        return false;
    }

    // Blocks are asked about one by one until the first one the server
    // lacks; from there on every block is sent without asking.
    qint64 first = 1;
    if (filesize > 0) {
        for (; first <= total; ++first) {
            if (stopFlag) {
                emit stoploadfileblock(fileUuid, (first - 1) * blockSize);
                return false;
            }
            if (!checkuploadwhichblock(md5, first, blockLength(filesize, first)))
                break;
            emitProgress(loadedsize, filesize, elapsedSeconds(), ProgressReport);
        }
        if (first > total)
            return true;
    }
    return sendBlocks(filesize > 0 ? first : total + 1, m_blocksInFlight);
}

bool filethread::sendBlocks(qint64 first, int inFlight)
{
    if (first > blockCount(filesize))
        return true;
    BlockUploader::Job job;
    job.request = serverRequest(QStringLiteral("/velto/cloud/rfi/uploadEexcerpt"));
    job.request.setRawHeader("Charsert", "UTF-8");
    job.request.setRawHeader("Connection", "keep-alive");
    job.request.setRawHeader("Accept", "application/json");
    job.localPath = localPath;
    job.filesize = filesize;
    job.md5 = md5;
    job.fileName = baseName;
    job.firstBlock = first;
    job.inFlight = inFlight;
    job.stop = &stopFlag;
    job.budget = &TransferTuning::uploadBudget();
    job.confirmed = [this](qint64 bytes) {
        loadedsize = bytes;
        emitProgress(loadedsize, filesize, elapsedSeconds(), ProgressReport);
    };
    BlockUploader uploader(job);
    const BlockUploader::Outcome outcome = uploader.run();
    if (uploader.sentOutOfOrder())
        m_sentOutOfOrder = true;
    switch (outcome) {
    case BlockUploader::Outcome::Done:
        return true;
    case BlockUploader::Outcome::Stopped:
        emit stoploadfileblock(fileUuid, uploader.contiguousBlocks() * blockSize);
        return false;
    case BlockUploader::Outcome::Refused:
        // Refused: report it, or the row would look busy with no worker on it.
        stopFlag = true;
        emit stoploadfileblock(fileUuid, uploader.refusedBlock() * blockSize);
        emitStatus(StatusRefused);
        return false;
    case BlockUploader::Outcome::NetworkFailed:
        // A failure to retry, not a refusal: the next run asks which blocks
        // the server has and sends the rest.
        stopFlag = true;
        emit stoploadfileblock(fileUuid,
            uploader.anyConfirmed() ? qMin(filesize, uploader.contiguousBlocks() * blockSize)
                                    : loadedsize);
        emitStatus(uploader.failureStatus() != StatusOk ? uploader.failureStatus()
                                                        : int(StatusNetworkFailed));
        return false;
    case BlockUploader::Outcome::LocalFailed:
        stopFlag = true;
        emitStatus(QFileInfo(localPath).isFile() ? StatusFailed : StatusSourceMissing);
        return false;
    }
    return false;
}

bool filethread::checkuploadwhichblock(const QString &fileMd5, qint64 n, qint64 size)
{
    QNetworkRequest request = serverRequest(QStringLiteral("/velto/cloud/rfi/checkExcerpt"));
    request.setRawHeader("Charsert", "UTF-8");
    request.setRawHeader("Connection", "keep-alive");
    const QString body = QStringLiteral("md5=%1").arg(fileMd5)
        + QStringLiteral("&excerptNO=%1").arg(n) + QStringLiteral("&excerptSize=%1").arg(size);
    const SyncReply reply = syncPost(m_manager, request, body.toUtf8());
    QJsonObject json;
    if (!reply.ok || !parseJsonObject(reply.body, json))
        return false;
    return replyMessage(json) == QStringLiteral("已上传");
}

void filethread::checksuccessuploadfile()
{
    QString body = QStringLiteral("md5=%1&fileName=%2&fileSize=%3")
                       .arg(md5, URLEncoderWithUrl(baseName), QString::number(filesize));
    if (!dirUuid.isEmpty())
        body = QStringLiteral("%1&dirUuid=%2").arg(body, dirUuid);
    if (!fileType.isEmpty())
        body = QStringLiteral("%1&fileType=%2").arg(body, URLEncoderWithUrl(fileType));

    const SyncReply reply
        = postForm(QStringLiteral("/velto/cloud/rfi/mergeEexcerpts"), body.toUtf8());
    QJsonObject json;
    QJsonObject data;
    QJsonObject entry;
    if (reply.ok && parseJsonObject(reply.body, json)) {
        data = json.value(QStringLiteral("data")).toObject();
        entry = data.value(QStringLiteral("rcFileInfo")).toObject();
    } else if (!stopFlag && findMergedEntry(&entry)) {
        // The reply was lost but the server merged: retrying would store
        // the file a second time as "name(1)".
        qCDebug(lcTransfer) << "merge reply lost; the merged entry is on the server";
        data.insert(QStringLiteral("msg"), QStringLiteral("合并成功"));
    } else {
        // A lost merge request must show as a failure the user can retry.
        qCDebug(lcTransfer) << "merge reply unusable, network error" << reply.error;
        loadedsize = 0;
        emitStatus(TransferFailure::ofReply(reply));
        return;
    }

    if (data.value(QStringLiteral("msg")).toString() != QStringLiteral("合并成功")
        && m_sentOutOfOrder && !stopFlag && stampOfFile(localPath) == m_hashedStamp) {
        // Blocks sent side by side may reach a server in another order than
        // they were sent; one that joins them as they arrive refuses the
        // result. The file goes once more, in order, before that counts -
        // unless it changed since its MD5 was taken, which explains the
        // refusal as well.
        qCInfo(lcTransfer) << "merge refused after blocks sent side by side; sending in order";
        m_sentOutOfOrder = false;
        loadedsize = 0;
        if (sendBlocks(1, 1) && !stopFlag)
            checksuccessuploadfile();
        return;
    }

    const QString name = entry.value(QStringLiteral("rfiFileName")).toString();
    const QString type = entry.value(QStringLiteral("rfiFileType")).toString();
    fileInfo.fileName = name + type;
    fileInfo.baseName = name;
    fileInfo.fileSize = fileSizeText(entry.value(QStringLiteral("rfiFileSize")));
    fileInfo.showSize = getShowSizeWithFileSize(fileInfo.fileSize);
    fileInfo.md5 = md5;
    fileInfo.uuid = entry.value(QStringLiteral("uuid")).toString();
    fileInfo.parentUuid = dirUuid;
    fileInfo.fileType = type;
    fileInfo.smallIcon = QStringLiteral(":/image/iconmin/") + getFileTypeImage(type);
    fileInfo.largeIcon = QStringLiteral(":/image/iconmax/") + getFileTypeImage(type);
    fileInfo.lastUpdateTime = entry.value(QStringLiteral("lastUpdateTime")).toVariant().toString();
    fileInfo.copy = entry.value(QStringLiteral("copy")).toBool(false);
    fileInfo.isDirectory = 0;
    fileInfo.isRecycled = 0;
    loadedsize = 0;

    if (data.value(QStringLiteral("msg")).toString() == QStringLiteral("合并成功"))
        emitProgress(filesize, filesize, 1, ProgressFinished);
    else
        emitStatus(StatusVerifyFailed);
}

bool filethread::findMergedEntry(QJsonObject *entry)
{
    vizOzazServerApitool api;
    api.setcookies(m_cookies);
    // The pre-check found this content nowhere on the server, so an entry
    // with it under this name (or a numbered one) is the merge's.
    Diskfileinformation file;
    if (!api.findFileEntry(dirUuid, baseName, filesize, md5, &file))
        return false;
    entry->insert(QStringLiteral("rfiFileName"), file.baseName);
    entry->insert(QStringLiteral("rfiFileType"), file.fileType);
    entry->insert(QStringLiteral("rfiFileSize"), filesize);
    entry->insert(QStringLiteral("uuid"), file.uuid);
    entry->insert(QStringLiteral("lastUpdateTime"), file.lastUpdateTime);
    entry->insert(QStringLiteral("copy"), file.copy);
    return true;
}
