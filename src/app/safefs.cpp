#include "safefs.h"

#include <QDir>
#include <QFile>
#include <QHash>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFs {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a folder could not be opened as one.
QString refusal(const QString &path, int error)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return QStringLiteral("a symbolic link, not a folder");
    if (error == ENOTDIR)
        return QStringLiteral("not a folder");
    return errnoText(error);
}

// Creates `path` and its missing parents with mode 0700 (a mode the umask
// cannot widen). An existing component is left as it is.
bool makeFolders(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(encoded(path).constData(), &st) == 0)
        return true;
    const QString parent = QDir::cleanPath(path + QStringLiteral("/.."));
    if (parent != path && !makeFolders(parent))
        return false;
    return ::mkdir(encoded(path).constData(), 0700) == 0 || errno == EEXIST;
}

// Narrows the object open at `fd` to `mode` when this user owns it.
// Returns whether the mode was changed.
bool narrow(int fd, const struct stat &st, mode_t mode)
{
    if (st.st_uid != ::geteuid() || (st.st_mode & 07777) == mode)
        return false;
    return ::fchmod(fd, mode) == 0;
}

int tightenAt(int dirFd, int depthLeft)
{
    int changed = 0;
    // fdopendir takes the descriptor over; the caller keeps its own.
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return 0;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st
        {
        };
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            // The folder is closed to others before anything in it is looked
            // at, so nothing in it can be swapped meanwhile. One that was
            // closed already is not walked: what it holds is out of others'
            // reach, and a start need not open every block of a download.
            if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && narrow(fd, st, 0700)) {
                ++changed;
                if (depthLeft > 0)
                    changed += tightenAt(fd, depthLeft - 1);
            }
            ::close(fd);
        } else if (S_ISREG(st.st_mode)) {
            const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                changed += narrow(fd, st, 0600) ? 1 : 0;
            ::close(fd);
        }
        // Links, sockets, FIFOs: neither followed nor changed.
    }
    ::closedir(dir);
    return changed;
}

} // namespace

uint qHash(const FileId &id, uint seed)
{
    return ::qHash(qMakePair(id.device, id.inode), seed);
}

Kind kindOf(const QString &path, FileId *id)
{
    struct stat st
    {
    };
    if (::lstat(encoded(path).constData(), &st) != 0)
        return Kind::Missing;
    if (id) {
        id->device = quint64(st.st_dev);
        id->inode = quint64(st.st_ino);
    }
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    return Kind::Other;
}

int openNoFollow(const QString &path, int flags, mode_t mode)
{
    return ::open(encoded(path).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool openFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    const bool writing = mode & QIODevice::WriteOnly;
    int flags = writing ? ((mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY) | O_CREAT : O_RDONLY;
    // A FIFO planted under the name must not block the open.
    const int fd = openNoFollow(path, flags | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0
        || (writing && (mode & QIODevice::Truncate) && ::ftruncate(fd, 0) != 0)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    if (file.fileName().isEmpty())
        file.setFileName(path);
    if (!file.open(fd, mode & ~QIODevice::Truncate, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = EIO;
        return false;
    }
    return true;
}

bool isOwnPlainFolder(const QString &path, QString *error)
{
    const int fd = openNoFollow(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        if (error)
            *error = refusal(path, errno);
        return false;
    }
    struct stat st
    {
    };
    const bool stated = ::fstat(fd, &st) == 0;
    const bool ok = stated && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (!ok && error)
        *error = stated ? QStringLiteral("owned by another user (uid %1)").arg(st.st_uid)
                        : refusal(path, errno);
    ::close(fd);
    return ok;
}

bool ensurePrivateFolder(const QString &path, QString *error)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    if (!makeFolders(clean)) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    const int fd = openNoFollow(clean, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        if (error)
            *error = refusal(clean, errno);
        return false;
    }
    struct stat st
    {
    };
    const bool stated = ::fstat(fd, &st) == 0;
    bool ok = stated && st.st_uid == ::geteuid();
    if (!ok && error)
        *error = stated ? QStringLiteral("owned by another user (uid %1)").arg(st.st_uid)
                        : refusal(clean, errno);
    if (ok && (st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        if (error)
            *error = errnoText(errno);
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool ensurePrivateFile(const QString &path)
{
    const int fd = openNoFollow(path, O_RDONLY | O_CREAT | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600)
        ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

int tightenTree(const QString &root, int maxDepth)
{
    const int fd = openNoFollow(root, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return 0;
    int changed = 0;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()) {
        changed += narrow(fd, st, 0700) ? 1 : 0;
        changed += tightenAt(fd, maxDepth - 1);
    }
    ::close(fd);
    return changed;
}

bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    // No RENAME_NOREPLACE here: a second name for the file fails just the
    // same when the name is taken.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
    // Nor hard links (FAT and the like): the name is claimed by a new empty
    // file first and then replaced by the complete one. What is replaced is
    // that claim, never something that was there before.
    const int claim
        = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (claim < 0)
        return false;
    ::close(claim);
    if (::rename(source.constData(), target.constData()) == 0)
        return true;
    const int error = errno;
    ::unlink(target.constData());
    errno = error;
    return false;
}

} // namespace SafeFs
