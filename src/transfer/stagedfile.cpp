#include "stagedfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

StagedFile::StagedFile(const QString &finalPath)
    : m_finalPath(finalPath)
{
    // A link keeps pointing where it did: the file it names is the one
    // replaced.
    const QFileInfo info(finalPath);
    if (info.isSymLink() && info.exists())
        m_finalPath = info.canonicalFilePath();
}

StagedFile::~StagedFile()
{
    discard();
}

bool StagedFile::fail(const QString &what)
{
    m_error = what + QStringLiteral(": ") + errnoText();
    return false;
}

bool StagedFile::open()
{
    discard();
    struct stat existing
    {
    };
    const QByteArray finalName = QFile::encodeName(m_finalPath);
    const bool replacing = ::stat(finalName.constData(), &existing) == 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString candidate = m_finalPath + QLatin1Char('.')
            + QString::number(QRandomGenerator::global()->generate() & 0xffffff, 36);
        // Private until it is complete when it will take an existing file's
        // place (which may be private itself).
        m_fd = ::open(QFile::encodeName(candidate).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        if (m_fd >= 0)
            m_tempPath = candidate;
        else if (errno != EEXIST)
            return fail(QStringLiteral("cannot create a file beside ") + m_finalPath);
    }
    if (m_fd < 0)
        return fail(QStringLiteral("no free temporary name beside ") + m_finalPath);
    if (replacing && ::fchmod(m_fd, existing.st_mode & 07777) != 0) {
        fail(QStringLiteral("cannot set the permissions of ") + m_tempPath);
        discard();
        return false;
    }
    return true;
}

bool StagedFile::commit()
{
    if (m_fd < 0) {
        m_error = QStringLiteral("not open");
        return false;
    }
    struct stat existing
    {
    };
    const QByteArray finalName = QFile::encodeName(m_finalPath);
    const bool replacing = ::stat(finalName.constData(), &existing) == 0;
    if (replacing && ::fdatasync(m_fd) != 0) {
        fail(QStringLiteral("cannot write ") + m_tempPath + QStringLiteral(" to disk"));
        discard();
        return false;
    }
    if (::close(m_fd) != 0) {
        m_fd = -1;
        fail(QStringLiteral("cannot close ") + m_tempPath);
        discard();
        return false;
    }
    m_fd = -1;
    if (::rename(QFile::encodeName(m_tempPath).constData(), finalName.constData()) != 0) {
        fail(QStringLiteral("cannot rename ") + m_tempPath);
        discard();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void StagedFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        m_tempPath.clear();
    }
}
