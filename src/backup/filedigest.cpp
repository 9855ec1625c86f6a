#include "filedigest.h"

#include "app/safefs.h"
#include "backuplog.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThread>

#include <sys/stat.h>

namespace {

FileStamp stampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    stamp.mtimeMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    return stamp;
}

} // namespace

FileStamp stampOfFile(const QString &path)
{
    // lstat: a link is not the file it names. FIFOs, sockets and devices are
    // not files to back up either: opening a FIFO for reading would block
    // until some writer appears.
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return FileStamp();
    return stampOf(st);
}

bool openStampedFile(QFile &file, const QString &path, const FileStamp &stamp)
{
    if (!stamp.isValid() || !SafeFs::openFile(file, path, QIODevice::ReadOnly))
        return false;
    struct stat st
    {
    };
    if (::fstat(file.handle(), &st) != 0 || stampOf(st) != stamp) {
        file.close();
        return false;
    }
    return true;
}

FileDigest digestFile(const QString &path, qint64 readSize)
{
    FileDigest result;
    const FileStamp before = stampOfFile(path);
    if (!before.isValid())
        return result;

    QFile file(path);
    if (!openStampedFile(file, path, before)) {
        qCDebug(lcBackup) << "cannot open for hashing (unreadable, or replaced):" << path;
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
