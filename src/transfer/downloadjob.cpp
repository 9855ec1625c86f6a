// The download path of the worker: file info, ranged 1 MiB block fetches
// into numbered block files under a per-file temporary directory, resume
// from the complete blocks on disk, merge with MD5 verification.
#include "filethread.h"

#include "backgroundmd5.h"

#include "api/entrydecoding.h"
#include "api/formencoding.h"
#include "api/syncrequest.h"
#include "app/utils.h"
#include "store/userdbsession.h"
#include "transfercodes.h"
#include "transferlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSaveFile>
#include <QUrl>

using namespace TransferCodes;

namespace {

// A request with only what the download operations send: the cookie header,
// TLS trust and the stall timeout.
QNetworkRequest bareRequest(const QUrl &url, const QList<QNetworkCookie> &cookies)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(cookies));
    applyTransportSettings(request);
    return request;
}

} // namespace

void filethread::downloadfile()
{
    if (!getonefileinfo()) {
        // The server could not be asked: that says nothing about the file
        // being gone, and without its MD5 nothing fetched could be verified.
        emitStatus(StatusFailed);
        return;
    }
    if (filesize < 1) {
        emitStatus(StatusSourceMissing);
        return;
    }
    downloadblock();
}

bool filethread::getonefileinfo()
{
    const QUrl url(m_serverBase + QStringLiteral("/velto/cloud/rfi/findRcFileInfoByIdList"));
    const QByteArray body = QStringLiteral("uuid=%1&rfiFileStatus=1").arg(fileUuid).toUtf8();
    QNetworkRequest request = bareRequest(url, m_cookies);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const SyncReply reply = syncPost(m_manager, request, body);
    if (!reply.ok) {
        qCDebug(lcTransfer) << "file info request failed, network error" << reply.error;
        return false;
    }
    QJsonObject json;
    if (!parseJsonObject(reply.body, json)) {
        qCDebug(lcTransfer) << "file info reply unreadable";
        return false;
    }
    const QJsonValue data = json.value(QStringLiteral("data"));
    QJsonObject entry;
    if (data.isObject() && !data.toObject().isEmpty())
        entry = data.toObject();
    else if (data.isArray() && !data.toArray().isEmpty())
        entry = data.toArray().first().toObject();
    serverMd5 = entry.value(QStringLiteral("md5")).toString();
    // Sizes are 64-bit: a file of 2 GiB or more is still a file.
    filesize = fileSizeText(entry.value(QStringLiteral("rfiFileSize"))).toLongLong();
    return true;
}

QString filethread::blockFilePath(qint64 n) const
{
    return tempDir + QStringLiteral("/temp") + QString::number(n);
}

void filethread::checkSubsectionFileAction()
{
    // Every block below the resume point must be on disk with exactly its
    // length; a missing, empty or short one is where fetching starts again.
    const qint64 total = blockCount(filesize);
    doneBlocks = 0;
    for (qint64 n = 1; n <= total; ++n) {
        const QFileInfo block(blockFilePath(n));
        if (!block.isFile() || block.size() != blockLength(filesize, n))
            break;
        doneBlocks = n;
    }
}

void filethread::downloadblock()
{
    QString tempRoot;
    UserDbSession::getInstance()->getTempFilePath(tempRoot);
    if (tempRoot.isEmpty()) {
        qCWarning(lcTransfer) << "no temporary directory for downloads";
        emitStatus(StatusFailed);
        return;
    }
    tempDir = tempRoot + QLatin1Char('/') + getMD5Encode(fileUuid);
    if (!QDir().mkpath(tempDir)) {
        qCWarning(lcTransfer) << "cannot create" << tempDir;
        emitStatus(StatusFailed);
        return;
    }
    checkSubsectionFileAction();

    m_blockClock.start();
    const qint64 total = blockCount(filesize);
    qint64 startByte = doneBlocks * blockSize;
    bool error = false;
    qint64 passed = doneBlocks;

    QUrl url(m_serverBase + QStringLiteral("/velto/cloud/rfi/normalDownload"));
    QNetworkRequest request = bareRequest(url, m_cookies);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    // A "#" would end the query early; it is the one character of a name the
    // form escaping leaves that a URL cannot carry in its query.
    const QString name
        = URLEncoderWithUrl(baseName).replace(QLatin1Char('#'), QLatin1String("%23"));

    for (qint64 n = doneBlocks + 1; n <= total; ++n) {
        if (stopFlag)
            break;
        const qint64 length = blockLength(filesize, n);
        QFile part(blockFilePath(n));
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qCWarning(lcTransfer) << "cannot write block file" << n;
            error = true;
            stopFlag = true;
            passed = n;
            break;
        }
        url.setQuery(QStringLiteral("fileUuid=%1&customFileName=%2&offset=%3&length=%4")
                         .arg(fileUuid, name, QString::number(startByte), QString::number(length)));
        request.setUrl(url);
        const SyncReply reply = syncGet(m_manager, request);
        if (reply.ok && reply.body.size() == length && part.write(reply.body) == length
            && part.flush()) {
            startByte += length;
            emitProgress(startByte, filesize, elapsedSeconds(), ProgressReport);
        } else {
            // Left empty, so the next attempt fetches this block again.
            qCDebug(lcTransfer) << "block" << n << "failed, network error" << reply.error << "bytes"
                                << reply.body.size() << "of" << length;
            part.resize(0);
            error = true;
            stopFlag = true;
        }
        part.close();
        passed = n;
    }

    if (error)
        emitStatus(StatusFailed);
    else if (passed < total)
        emit stoploadfileblock(fileUuid, passed);
    else if (stopFlag)
        emitStatus(StatusOk);
    else
        fileMergeAction();
}

void filethread::fileMergeAction()
{
    const qint64 total = blockCount(filesize);
    QDir().mkpath(QFileInfo(localPath).absolutePath());

    // The merged bytes go to a new file beside the target and replace it
    // only once complete and verified: an existing file is never left half
    // overwritten, and a failed download leaves nothing behind.
    QSaveFile target(localPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(lcTransfer) << "cannot create" << localPath << target.errorString();
        emitStatus(StatusFailed);
        return;
    }

    // The MD5 is taken over the very bytes written, in the same order, on a
    // helper thread while this one writes: the merged file is not read a
    // second time, and hashing and writing share the two cores.
    // (The buffers outlive the hasher, which may still be reading one.)
    QByteArray buffers[2] = {QByteArray(int(blockSize), Qt::Uninitialized),
        QByteArray(int(blockSize), Qt::Uninitialized)};
    BackgroundMd5 hash;
    for (qint64 n = 1; n <= total; ++n) {
        const qint64 length = blockLength(filesize, n);
        char *buffer = buffers[n % 2].data();
        QFile part(blockFilePath(n));
        const bool good = part.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
            && part.size() == length && part.read(buffer, length) == length;
        if (!good) {
            // Vanished or changed since the resume scan: fetch it again.
            qCWarning(lcTransfer) << "block file" << n << "unreadable at merge";
            part.close();
            QFile::remove(blockFilePath(n));
            target.cancelWriting();
            emitStatus(StatusFailed);
            return;
        }
        hash.add(buffer, length);
        if (target.write(buffer, length) != length) {
            qCWarning(lcTransfer) << "writing" << localPath << "failed" << target.errorString();
            target.cancelWriting();
            emitStatus(StatusFailed);
            return;
        }
    }

    const QString merged = hash.result();
    if (merged != serverMd5) {
        target.cancelWriting(); // the new file goes; the target stays untouched
        deleteDirWithPath(tempDir);
        emitProgress(filesize, filesize, 0, ProgressReport);
        emitStatus(StatusVerifyFailed);
        return;
    }
    if (!target.commit()) {
        qCWarning(lcTransfer) << "cannot put" << localPath << "in place" << target.errorString();
        emitStatus(StatusFailed);
        return;
    }
    deleteDirWithPath(tempDir);
    emitProgress(0, 0, 0, ProgressFinished);
}
