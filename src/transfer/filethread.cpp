#include "filethread.h"

#include "api/filepresentation.h"
#include "api/syncrequest.h"
#include "api/vizozazsession.h"
#include "loadfiletask.h"
#include "transfercodes.h"
#include "transferlog.h"
#include "transfertuning.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QUrl>

#include <fcntl.h>

Q_LOGGING_CATEGORY(lcTransfer, "vizozaz.transfer")

namespace {

// The MD5 pass reads the file in pieces of this size. Far below the 50 MiB a
// read may take: small reads stay in the CPU cache and keep memory flat.
constexpr qint64 md5ReadSize = 1024 * 1024;

} // namespace

filethread::filethread(QObject *parent)
    : QThread(parent)
{
    registerRecordMetaTypes();
}

filethread::~filethread() = default;

void filethread::addTask(const loadfiletask *task)
{
    fileType = task->fileType;
    dirUuid = task->dirUuid;
    fileUuid = task->fileUuid;
    baseName = task->baseName;
    localPath = task->localPath;
    localDir = task->localDir;
    filesize = task->filesize > 0 ? task->filesize : 0;
    loadedsize = task->loadedsize > 0 ? task->loadedsize : 0;
    loadKind = task->loadtype;

    // A worker runs many tasks in turn: nothing of the previous one may leak.
    md5.clear();
    serverMd5.clear();
    tempDir.clear();
    doneBlocks = 0;
    m_blocksInFlight = TransferTuning::blocksInFlight();

    fileInfo = Diskfileinformation();
    fileInfo.fileName = baseName + fileType;
    fileInfo.baseName = baseName;
    fileInfo.fileSize = QString::number(filesize);
    fileInfo.showSize = getShowSizeWithFileSize(fileInfo.fileSize);
    fileInfo.localDir = localDir;
    fileInfo.parentUuid = dirUuid;
    fileInfo.fileType = fileType;
    fileInfo.isDirectory = 0;
    fileInfo.smallIcon = QStringLiteral(":/image/iconmin/") + getFileTypeImage(fileType);
    fileInfo.largeIcon = QStringLiteral(":/image/iconmax/") + getFileTypeImage(fileType);
    fileInfo.isRecycled = 0;

    m_serverBase = vizOzazServerApitool::serverBase();
    if (!m_explicitCookies)
        m_cookies = vizozazsession::getInstance()->getcookies();
}

void filethread::setCookies(const QList<QNetworkCookie> &cookies)
{
    m_cookies = cookies;
    m_explicitCookies = true;
}

bool filethread::getfilemd5(const QString &path, QString &out, const std::atomic_bool *stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer(int(qMin(size, md5ReadSize)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        // A pause waits for this thread: a large file must not hold it up.
        if (stop && *stop)
            return false;
        const qint64 want = qMin(size - done, qint64(buffer.size()));
        const qint64 got = file.read(buffer.data(), want);
        if (got <= 0) {
            // The file shrank (or failed) while being read: no digest.
            qCWarning(lcTransfer) << "MD5 read ended early at" << done << "of" << size;
            return false;
        }
        hash.addData(buffer.constData(), int(got));
        done += got;
    }
    out = QString::fromLatin1(hash.result().toHex());
    return true;
}

void filethread::run()
{
    // Created here so that it, its connections and its sockets belong to this
    // thread; gone (with every reply it still holds) when run() returns.
    QNetworkAccessManager manager;
    m_manager = &manager;

    if (loadKind == TransferCodes::Upload)
        uploadfile();
    else if (loadKind == TransferCodes::Download)
        downloadfile();

    m_manager = nullptr;
    stopFlag = true;
}

QNetworkRequest filethread::serverRequest(const QString &path) const
{
    QNetworkRequest request = standardNetworkRequest();
    request.setUrl(QUrl(m_serverBase + path));
    request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(m_cookies));
    return request;
}

SyncReply filethread::postForm(const QString &path, const QByteArray &body) const
{
    return syncPost(m_manager, serverRequest(path), body);
}

int filethread::elapsedSeconds() const
{
    return m_blockClock.isValid() ? int(m_blockClock.elapsed() / 1000) : 0;
}

void filethread::emitProgress(qint64 loaded, qint64 total, int seconds, int kind)
{
    emit updatepoolloadfileprocess(loadKind, fileUuid, loaded, total, seconds, kind, fileInfo);
}

void filethread::emitStatus(int nstatus)
{
    emit updatepoolloadfilestatus(loadKind, fileUuid, nstatus);
}
