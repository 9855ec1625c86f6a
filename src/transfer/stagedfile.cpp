#include "stagedfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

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

// The part of a temporary name that depends on the final name only.
QString temporaryStem(const QString &finalPath)
{
    const QByteArray name = QFile::encodeName(QFileInfo(finalPath).fileName());
    return QStringLiteral(".vz-")
        + QString::fromLatin1(
            QCryptographicHash::hash(name, QCryptographicHash::Md5).toHex().left(16))
        + QLatin1Char('-');
}

QString randomTag()
{
    const QString digits = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += digits.at(int(QRandomGenerator::global()->bounded(36)));
    return tag;
}

} // namespace

bool StagedFile::isTemporaryNameOf(const QString &fileName, const QString &finalPath)
{
    static const QRegularExpression tag(QStringLiteral("^[0-9a-z]{6}\\.part$"));
    const QString stem = temporaryStem(finalPath);
    return fileName.startsWith(stem) && tag.match(fileName.mid(stem.size())).hasMatch();
}

int StagedFile::removeLeftovers(const QString &finalPath)
{
    const QFileInfo info(finalPath);
    const QDir dir = info.absoluteDir();
    const QString stem = temporaryStem(finalPath);
    int removed = 0;
    const QStringList candidates = dir.entryList(
        {stem + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : candidates) {
        const QFileInfo candidate(dir.filePath(name));
        if (!isTemporaryNameOf(name, finalPath) || candidate.isSymLink() || !candidate.isFile())
            continue;
        if (QFile::remove(candidate.filePath()))
            ++removed;
    }
    return removed;
}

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
    // What a merge cut short left behind for this very file goes first.
    removeLeftovers(m_finalPath);
    const QString prefix = QFileInfo(m_finalPath).absolutePath() + QLatin1Char('/')
        + temporaryStem(m_finalPath);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString candidate = prefix + randomTag() + QStringLiteral(".part");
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
