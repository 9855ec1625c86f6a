#include "backupfileuploader.h"

#include "api/blockuploadbody.h"
#include "api/formencoding.h"
#include "api/syncrequest.h"
#include "api/vizozazserverapitool.h"
#include "backuplog.h"
#include "backuprequests.h"
#include "transfer/ratebudget.h"
#include "transfer/transfertuning.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QThread>
#include <QUrl>

namespace {
const QString kPrecheckPath = QStringLiteral("/velto/cloud/rfi/checkBeforeUpload");
const QString kBlockPath = QStringLiteral("/velto/cloud/rfi/uploadEexcerpt");
const QString kMergePath = QStringLiteral("/velto/cloud/rfi/mergeEexcerpts");

QString dataMessage(const QJsonObject &reply)
{
    return reply.value(QLatin1String("data")).toObject().value(QLatin1String("msg")).toString();
}

bool stopRequested()
{
    QThread *thread = QThread::currentThread();
    return thread && thread->isInterruptionRequested();
}
} // namespace

BackupFileUploader::BackupFileUploader(
    QNetworkAccessManager *manager, const QList<QNetworkCookie> &cookies)
    : m_manager(manager)
    , m_cookies(cookies)
{ }

BackupFileUploader::Result BackupFileUploader::upload(
    const QString &localPath, const FileDigest &digest, const QString &dirUuid)
{
    m_fileName = QFileInfo(localPath).fileName();
    // Changed between the folder pass and now: the pre-check would announce
    // content the file no longer has.
    if (stampOfFile(localPath) != digest.stamp)
        return stampOfFile(localPath).isValid() ? Result::Changed : Result::Unreadable;

    // One arg() call: chained calls would substitute again inside the
    // encoded name ("%25", "%2B").
    const QString common = QStringLiteral("md5=%1&fileName=%2&fileSize=%3&dirUuid=%4")
                               .arg(digest.md5, URLEncoderWithUrl(m_fileName),
                                   QString::number(digest.stamp.size), dirUuid);
    if (precheckIsInstant(common))
        return Result::Instant;
    if (digest.stamp.size == 0)
        return Result::EmptySkipped;

    Result outcome = Result::MergeRefused;
    if (!sendBlocks(localPath, digest, outcome))
        return outcome;

    // The suffix is part of the local name and may hold '&', '+' or '%' too.
    const QString mergeBody = QStringLiteral("%1&fileType=%2")
                                  .arg(common, URLEncoderWithUrl(QFileInfo(localPath).suffix()));
    QJsonObject reply;
    if (!postForm(kMergePath, mergeBody, true, reply))
        return Result::MergeRefused;
    if (dataMessage(reply) != QStringLiteral("合并成功")) {
        qCDebug(lcBackup) << "merge not confirmed for" << localPath;
        return Result::MergeRefused;
    }
    return Result::Merged;
}

bool BackupFileUploader::precheckIsInstant(const QString &body)
{
    QJsonObject reply;
    // Any failure here just means the blocks have to go up.
    if (!postForm(kPrecheckPath, body, false, reply))
        return false;
    return reply.value(QLatin1String("success")).toBool()
        && dataMessage(reply) == QStringLiteral("秒传成功");
}

bool BackupFileUploader::sendBlocks(
    const QString &localPath, const FileDigest &digest, Result &outcome)
{
    // Not through a link, and only the very file that was hashed.
    QFile file(localPath);
    if (!openStampedFile(file, localPath, digest.stamp)) {
        outcome = stampOfFile(localPath).isValid() ? Result::Changed : Result::Unreadable;
        return false;
    }

    const qint64 size = digest.stamp.size;
    const qint64 count = qMax<qint64>(1, (size + blockSize - 1) / blockSize);
    QCryptographicHash sent(QCryptographicHash::Md5);
    const QUrl url(vizOzazServerApitool::serverBase() + kBlockPath);
    bool stoppedEarly = false;

    for (qint64 number = 1; number <= count; ++number) {
        if (stopRequested()) {
            outcome = Result::Interrupted;
            return false;
        }
        const qint64 want = number < count ? blockSize : size - (count - 1) * blockSize;
        const QByteArray bytes = file.read(want);
        if (bytes.size() != want) {
            // Shrank under us, or a read error: the MD5 would be wrong.
            outcome = file.error() == QFileDevice::NoError ? Result::Changed : Result::Unreadable;
            return false;
        }
        sent.addData(bytes);
        // The backup shares the uploads' rate limit.
        if (!TransferTuning::uploadBudget().waitFor(want, stopRequested)) {
            outcome = Result::Interrupted;
            return false;
        }

        QNetworkRequest request = blockUploadRequest();
        request.setUrl(url);
        setRequestCookies(request, m_cookies);
        const BlockUploadBody post
            = blockUploadBody({want, count, number, digest.md5, m_fileName}, bytes);
        request.setHeader(QNetworkRequest::ContentTypeHeader, post.contentType);
        const SyncReply result = syncPost(m_manager, request, post.body);
        if (!result.ok) {
            qCDebug(lcBackup) << "block" << number << "of" << count << "failed for" << localPath;
            outcome = Result::BlockFailed;
            return false;
        }
        QJsonObject json;
        if (!parseJsonObject(result.body, json)
            || dataMessage(json) != QStringLiteral("上传成功")) {
            // The server decides at the merge whether what it holds is whole.
            qCDebug(lcBackup) << "block" << number << "not accepted for" << localPath;
            stoppedEarly = true;
            break;
        }
    }

    // A merge under the announced MD5 is only honest if the file is still
    // the one that was hashed: same stamp, and (when every byte went up) the
    // bytes sent hash to that MD5.
    if (stampOfFile(localPath) != digest.stamp
        || (!stoppedEarly
            && (!file.atEnd() || QString::fromLatin1(sent.result().toHex()) != digest.md5))) {
        qCDebug(lcBackup) << "file changed during upload, not merged:" << localPath;
        outcome = Result::Changed;
        return false;
    }
    return true;
}

bool BackupFileUploader::postForm(
    const QString &path, const QString &body, bool browserHeaders, QJsonObject &reply)
{
    QNetworkRequest request = browserHeaders ? createNetworkRequest() : standardNetworkRequest();
    request.setUrl(QUrl(vizOzazServerApitool::serverBase() + path));
    setRequestCookies(request, m_cookies);
    const SyncReply result = syncPost(m_manager, request, body.toUtf8());
    return result.ok && parseJsonObject(result.body, reply);
}
