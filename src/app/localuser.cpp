/*
 * Checks and locates per-user places: folderProblem() builds on SafeFs::isOwnPlainFolder() and
 * then rejects group or other permission bits, runtimeFolder() prefers a private XDG_RUNTIME_DIR
 * and otherwise makes a private folder under the cache location, isForeign() judges what sits at a
 * path, and peerUid() reads the peer's credentials from a Unix socket.
 */
#include "localuser.h"

#include "safefs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LocalUser {

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

QString folderProblem(const QString &path)
{
    QString error;
    if (!SafeFs::isOwnPlainFolder(path, &error))
        return QStringLiteral("%1: %2").arg(path, error);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1: %2").arg(path, systemError(errno));
    // Any group or other bit fails; a folder of mode 0750 reports "mode 0750", printed in octal
    // with four zero-padded digits.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("%1 is open to other users (mode %2)")
            .arg(path)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

QString runtimeFolder(QString *error)
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && folderProblem(runtime).isEmpty())
        return runtime;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty()) {
        *error = QStringLiteral("no private runtime folder and no cache folder");
        return QString();
    }
    const QString own = QDir(cache).filePath(QStringLiteral("vizozaz-run"));
    QString why;
    if (!SafeFs::ensurePrivateFolder(own, &why)) {
        *error = QStringLiteral("%1: %2").arg(own, why);
        return QString();
    }
    return own;
}

bool isForeign(const QString &path, uid_t uid, bool socket)
{
    struct stat st {};
    // Nothing there (ENOENT) is not foreign; any other lstat failure counts as foreign.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno != ENOENT;
    const bool kindOk = socket ? S_ISSOCK(st.st_mode) : S_ISREG(st.st_mode);
    return !kindOk || st.st_uid != uid;
}

bool peerUid(qintptr socketDescriptor, uid_t *uid)
{
    if (socketDescriptor < 0)
        return false;
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED gives the credentials of the connected peer; a reply of another length is
    // treated as no answer.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials)
        return false;
    *uid = credentials.uid;
    return true;
}

} // namespace LocalUser
