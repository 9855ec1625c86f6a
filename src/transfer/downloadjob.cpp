// The download path of the worker: file info, ranged 1 MiB block fetches
// into numbered block files under a per-file temporary directory, resume
// from the complete blocks on disk, merge with MD5 verification.
#include "filethread.h"

#include "backgroundmd5.h"
#include "blockcopy.h"
#include "blocksinflight.h"
#include "ratebudget.h"
#include "stagedfile.h"
#include "transferfailure.h"

#include "api/entrydecoding.h"
#include "api/formencoding.h"
#include "api/syncrequest.h"
#include "app/localnames.h"
#include "app/safefs.h"
#include "app/utils.h"
#include "store/userdbsession.h"
#include "transfercodes.h"
#include "transferlog.h"
#include "transfertuning.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUrl>

#include <cerrno>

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
    const int info = getonefileinfo();
    if (info != StatusOk) {
        // The server could not be asked: that says nothing about the file
        // being gone, and without its MD5 nothing fetched could be verified.
        emitStatus(info);
        return;
    }
    if (filesize < 1) {
        emitStatus(StatusSourceMissing);
        return;
    }
    downloadblock();
}

int filethread::getonefileinfo()
{
    const QUrl url(m_serverBase + QStringLiteral("/velto/cloud/rfi/findRcFileInfoByIdList"));
    const QByteArray body = QStringLiteral("uuid=%1&rfiFileStatus=1").arg(fileUuid).toUtf8();
    QNetworkRequest request = bareRequest(url, m_cookies);
    request.setHeader(
        QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const SyncReply reply = syncPost(m_manager, request, body);
    if (!reply.ok) {
        qCDebug(lcTransfer) << "file info request failed, network error" << reply.error;
        return TransferFailure::ofReply(reply);
    }
    QJsonObject json;
    if (!parseJsonObject(reply.body, json)) {
        qCDebug(lcTransfer) << "file info reply unreadable";
        return StatusServerError;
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
    return StatusOk;
}

QString filethread::blockFilePath(qint64 n) const
{
    return tempDir + QStringLiteral("/temp") + QString::number(n);
}

bool filethread::openBlockFile(QFile &part, qint64 n, QIODevice::OpenMode mode) const
{
    // Never through a link: a block written through one would overwrite
    // whatever file it names.
    return SafeFs::openFile(part, blockFilePath(n), mode);
}

bool filethread::prepareBlockFolder()
{
    QString tempRoot;
    UserDbSession::getInstance()->getTempFilePath(tempRoot);
    if (tempRoot.isEmpty()) {
        qCWarning(lcTransfer) << "no temporary directory for downloads";
        return false;
    }
    tempDir = tempRoot + QLatin1Char('/') + getMD5Encode(fileUuid);
    // The blocks go only into a plain folder of this user's, closed to
    // others: a link there, or a folder someone else made, is refused.
    QString why;
    if (!SafeFs::ensurePrivateFolder(tempDir, &why)) {
        qCWarning(lcTransfer).noquote() << "block folder refused:" << tempDir << "-" << why;
        return false;
    }
    return true;
}

void filethread::checkSubsectionFileAction()
{
    // Every block below the resume point must be on disk with exactly its
    // length; a missing, empty or short one is where fetching starts again.
    const qint64 total = blockCount(filesize);
    doneBlocks = 0;
    for (qint64 n = 1; n <= total; ++n) {
        const QFileInfo block(blockFilePath(n));
        if (block.isSymLink() || !block.isFile() || block.size() != blockLength(filesize, n))
            break;
        doneBlocks = n;
    }
}

bool filethread::hashBlocksOnDisk(BackgroundMd5 &hash)
{
    // The blocks kept from an earlier attempt come first in the file, so
    // they are hashed before anything is fetched. One read per block into two
    // alternating buffers: the helper hashes one while the next is read.
    QByteArray buffers[2];
    for (qint64 n = 1; n <= doneBlocks; ++n) {
        // A pause waits for this thread. Stopped, nothing is fetched or
        // merged after this, so the digest left unfinished is never used.
        if (stopFlag)
            break;
        const qint64 length = blockLength(filesize, n);
        QByteArray &buffer = buffers[n % 2];
        if (buffer.size() < length)
            buffer.resize(int(length));
        QFile part;
        const bool good = openBlockFile(part, n, QIODevice::ReadOnly | QIODevice::Unbuffered)
            && part.size() == length && part.read(buffer.data(), length) == length;
        if (!good) {
            // Changed since the resume scan: fetch it again next time.
            qCWarning(lcTransfer) << "block file" << n << "unreadable on resume";
            part.close();
            QFile::remove(blockFilePath(n));
            hash.wait();
            return false;
        }
        hash.add(buffer.constData(), length);
    }
    hash.wait(); // the buffers go now
    return true;
}

void filethread::downloadblock()
{
    if (!prepareBlockFolder()) {
        emitStatus(StatusFailed);
        return;
    }
    checkSubsectionFileAction();
    // Better said now than after an hour of fetching: the blocks still to
    // come and the merged file must both fit.
    const qint64 toFetch = qMax<qint64>(0, filesize - doneBlocks * blockSize);
    if (!TransferFailure::hasRoomForDownload(tempDir, toFetch, localPath, filesize)) {
        qCWarning(lcTransfer) << "not enough free space for" << localPath;
        emitStatus(StatusDiskFull);
        return;
    }

    // The MD5 of the whole file is taken while it arrives, in file order:
    // the blocks kept on disk first, then each fetched block on the helper
    // thread while the next ones are on their way. The merge is then a plain
    // copy of the very bytes hashed.
    BackgroundMd5 hash;
    if (!hashBlocksOnDisk(hash)) {
        emitStatus(StatusFailed);
        return;
    }

    m_blockClock.start();
    const qint64 total = blockCount(filesize);

    QUrl url(m_serverBase + QStringLiteral("/velto/cloud/rfi/normalDownload"));
    QNetworkRequest request = bareRequest(url, m_cookies);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    // A "#" would end the query early; it is the one character of a name the
    // form escaping leaves that a URL cannot carry in its query.
    const QString name
        = URLEncoderWithUrl(baseName).replace(QLatin1Char('#'), QLatin1String("%23"));

    BlockDownloader::Job job;
    job.manager = m_manager;
    job.request = [&](qint64 n) {
        url.setQuery(QStringLiteral("fileUuid=%1&customFileName=%2&offset=%3&length=%4")
                         .arg(fileUuid, name, QString::number(blockOffset(n)),
                             QString::number(blockLength(filesize, n))));
        QNetworkRequest block = request;
        block.setUrl(url);
        return block;
    };
    job.openBlock = [this](qint64 n) { return openBlockForWriting(n); };
    job.blockDir = tempDir;
    job.filesize = filesize;
    job.firstBlock = doneBlocks + 1;
    job.inFlight = m_blocksInFlight;
    job.stop = &stopFlag;
    job.budget = &TransferTuning::downloadBudget();
    job.hash = &hash;
    job.fetched
        = [this](qint64 bytes) { emitProgress(bytes, filesize, elapsedSeconds(), ProgressReport); };
    BlockDownloader downloader(job);
    const BlockDownloader::Outcome outcome = downloader.run();

    if (outcome == BlockDownloader::Outcome::Failed) {
        stopFlag = true;
        const int failure = downloader.failureStatus();
        emitStatus(failure != StatusOk ? failure : int(StatusFailed));
    } else if (downloader.contiguousBlocks() < total) {
        emit stoploadfileblock(fileUuid, downloader.contiguousBlocks());
    } else if (stopFlag) {
        emitStatus(StatusOk);
    } else {
        fileMergeAction(hash.result());
    }
}

std::unique_ptr<QFile> filethread::openBlockForWriting(qint64 n) const
{
    auto part = std::make_unique<QFile>();
    if (!openBlockFile(
            *part, n, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return nullptr;
    return part;
}

void filethread::fileMergeAction(const QString &blocksMd5)
{
    if (m_beforeMerge)
        m_beforeMerge();
    if (blocksMd5 != serverMd5) {
        // The blocks are not the server's file: nothing is merged, the target
        // stays as it was, and the blocks go so a retry fetches it all again.
        deleteDirWithPath(tempDir);
        emitProgress(filesize, filesize, 0, ProgressReport);
        emitStatus(StatusVerifyFailed);
        return;
    }

    const qint64 total = blockCount(filesize);
    if (!prepareTargetFolder()) {
        emitStatus(StatusFailed);
        return;
    }

    // The merged bytes go to a new private file beside the target, which is
    // given the target's name only once complete (and verified): nothing
    // half written ever shows under that name, and a failed merge leaves
    // nothing behind. The block files stay until the file is in place, so a
    // merge cut short (a crash) simply runs again from them.
    StagedFile target(localPath);
    if (!target.open()) {
        const int openError = errno;
        qCWarning(lcTransfer) << "cannot create" << localPath << target.errorString();
        emitStatus(TransferFailure::ofLocalWrite(
            openError, QFileInfo(localPath).absolutePath(), filesize));
        return;
    }
    BlockCopier copier;
    for (qint64 n = 1; n <= total; ++n) {
        const qint64 length = blockLength(filesize, n);
        QFile part;
        if (!openBlockFile(part, n, QIODevice::ReadOnly | QIODevice::Unbuffered)
            || part.size() != length) {
            // Vanished or changed since it was hashed: fetch it again.
            qCWarning(lcTransfer) << "block file" << n << "unreadable at merge";
            part.close();
            QFile::remove(blockFilePath(n));
            emitStatus(StatusFailed);
            return;
        }
        if (!copier.copy(part.handle(), target.handle(), (n - 1) * blockSize, length)) {
            const int copyError = errno;
            qCWarning(lcTransfer) << "merging block" << n << "into" << localPath
                                  << "failed:" << qt_error_string(copyError);
            emitStatus(TransferFailure::ofLocalWrite(
                copyError, QFileInfo(localPath).absolutePath(), filesize - (n - 1) * blockSize));
            return;
        }
    }
    const QString saved = putMergedFileInPlace(target);
    if (saved.isEmpty()) {
        qCWarning(lcTransfer) << "cannot put" << localPath << "in place" << target.errorString();
        emitStatus(StatusFailed);
        return;
    }
    deleteDirWithPath(tempDir);
    if (saved != localPath) {
        localPath = saved;
        emit downloadSavedAs(fileUuid, saved);
    }
    emitProgress(0, 0, 0, ProgressFinished);
}

bool filethread::prepareTargetFolder()
{
    // The folders from the chosen download folder down to the file are made
    // when missing and must be plain folders: a link put in place of one of
    // them would send the file somewhere else. The chosen folder itself may
    // be reached through links of the user's.
    const QString parent = QDir::cleanPath(QFileInfo(localPath).absolutePath());
    const QString root = QDir::cleanPath(localDir);
    if (localDir.isEmpty())
        return QDir().mkpath(parent);
    if (parent != root && !LocalNames::isInside(root, parent)) {
        qCWarning(lcTransfer) << "download target outside its download folder refused:"
                              << localPath;
        return false;
    }
    QString path = root;
    const QString below = parent == root ? QString() : QDir(root).relativeFilePath(parent);
    for (const QString &part : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        const SafeFs::Kind kind = SafeFs::kindOf(path);
        if (kind == SafeFs::Kind::Missing && QDir().mkdir(path))
            continue;
        if (kind != SafeFs::Kind::Folder) {
            qCWarning(lcTransfer) << "download folder refused (a link or not a folder):" << path;
            return false;
        }
    }
    return true;
}

QString filethread::putMergedFileInPlace(StagedFile &merged)
{
    // The name was free when the download was planned. Whatever has appeared
    // under it since (a file, a folder, a link someone planted) is left as
    // it is and never written through: the file takes the next free name,
    // as a download does whose name is taken when it is queued.
    const QFileInfo planned(localPath);
    const QDir dir = planned.absoluteDir();
    QString path = localPath;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (merged.commitTo(path))
            return path;
        if (!merged.nameTaken())
            return QString();
        const QString name = LocalNames::uniqueName(dir.absolutePath(), planned.fileName(), {});
        if (name.isEmpty())
            return QString();
        path = dir.absoluteFilePath(name);
        qCInfo(lcTransfer).noquote()
            << "download target" << localPath << "was taken meanwhile; saving as" << path;
    }
    return QString();
}
