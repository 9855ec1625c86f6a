#include "filedigest.h"

#include "backuplog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

FileStamp stampOfFile(const QString &path)
{
    FileStamp stamp;
    QFileInfo info(path);
    info.setCaching(false);
    // FIFOs, sockets and devices are not files to back up: opening a FIFO
    // for reading would block until some writer appears.
    if (!info.exists() || !info.isFile())
        return stamp;
    stamp.size = info.size();
    stamp.mtimeMs = info.lastModified().toMSecsSinceEpoch();
    return stamp;
}

FileDigest digestFile(const QString &path, qint64 readSize)
{
    FileDigest result;
    const FileStamp before = stampOfFile(path);
    if (!before.isValid())
        return result;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcBackup) << "cannot open for hashing:" << path << file.errorString();
        return result;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer;
    qint64 total = 0;
    for (;;) {
        // A run asked to stop is waited for: a large file must not hold it up.
        if (QThread::currentThread()->isInterruptionRequested()) {
            qCDebug(lcBackup) << "hashing stopped:" << path;
            return result;
        }
        buffer.resize(int(qMax<qint64>(1, readSize)));
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            qCDebug(lcBackup) << "read failed while hashing:" << path << file.errorString();
            return result;
        }
        if (got == 0)
            break;
        hash.addData(buffer.constData(), int(got));
        total += got;
    }
    file.close();

    // Reading to the end rather than to the size noted before catches a
    // file that grew or shrank meanwhile; the stamp catches an overwrite.
    if (total != before.size || stampOfFile(path) != before) {
        qCDebug(lcBackup) << "file changed while hashing:" << path;
        return result;
    }
    result.ok = true;
    result.md5 = QString::fromLatin1(hash.result().toHex());
    result.stamp = before;
    return result;
}
