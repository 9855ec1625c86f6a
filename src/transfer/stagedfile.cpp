/*
 * Stages a file under a hidden temporary name beside its final path and moves it into place with a
 * rename that never replaces anything. open() first removes leftovers that match the final name's
 * stem. It then creates a freshly tagged file exclusively, and the caller writes through its
 * descriptor. commitTo() closes the descriptor once and renames the file. A taken name keeps the
 * temporary file for another commitTo(), while any other failure, and the destructor, remove it
 * through discard().
 */
#include "stagedfile.h"

#include "app/safefs.h"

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
    // errno is read when this runs, so fail() must come straight after the failing call, before
    // anything else can overwrite errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The part of a temporary name that depends on the final name only.
QString temporaryStem(const QString &finalPath)
{
    // Only the last path component is hashed, in its local 8-bit encoding, so the stem is the same
    // however the directory is spelled. Its length is fixed: ".vz-", 16 hex digits and "-" make 21
    // characters for a final name of any length.
    const QByteArray name = QFile::encodeName(QFileInfo(finalPath).fileName());
    return QStringLiteral(".vz-")
        + QString::fromLatin1(
            QCryptographicHash::hash(name, QCryptographicHash::Md5).toHex().left(16))
        + QLatin1Char('-');
}

QString randomTag()
{
    // 36 symbols in 6 positions give 36^6, about 2.2 billion tags per stem.
    const QString digits = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += digits.at(int(QRandomGenerator::global()->bounded(36)));
    return tag;
}

} // namespace

bool StagedFile::isTemporaryNameOf(const QString &fileName, const QString &finalPath)
{
    // Anchored at both ends: after the stem only six digits or lowercase letters and ".part"
    // qualify, so stem + "a1b2c3.part" matches but stem + "a1b2c3.part.bak" does not.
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
    // Hidden is needed because every stem starts with a dot. The wildcard is looser than the real
    // pattern, so each name is checked again below.
    const QStringList candidates = dir.entryList(
        {stem + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &name : candidates) {
        const QFileInfo candidate(dir.filePath(name));
        // Anything that only shares the prefix, or is a link or not a regular file, is left
        // untouched.
        if (!isTemporaryNameOf(name, finalPath) || candidate.isSymLink() || !candidate.isFile())
            continue;
        // A removal that fails is neither counted nor reported.
        if (QFile::remove(candidate.filePath()))
            ++removed;
    }
    return removed;
}

StagedFile::StagedFile(const QString &finalPath)
    : m_finalPath(finalPath)
{ }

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
    // Reopening drops any earlier temporary file first, so a second open() leaks neither a
    // descriptor nor a file.
    discard();
    m_nameTaken = false;
    // What a merge cut short left behind for this very file goes first.
    removeLeftovers(m_finalPath);
    const QString prefix = QFileInfo(m_finalPath).absolutePath() + QLatin1Char('/')
        + temporaryStem(m_finalPath);
    // Only a name collision (EEXIST) tries another random tag, at most 100 times. Any other error
    // ends open() at once with errno in the message.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString candidate = prefix + randomTag() + QStringLiteral(".part");
        // Exclusive: never an existing file, never through a link.
        m_fd = ::open(QFile::encodeName(candidate).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            m_tempPath = candidate;
        else if (errno != EEXIST)
            return fail(QStringLiteral("cannot create a file beside ") + m_finalPath);
    }
    if (m_fd < 0)
        return fail(QStringLiteral("no free temporary name beside ") + m_finalPath);
    return true;
}

bool StagedFile::commitTo(const QString &path)
{
    m_nameTaken = false;
    if (m_tempPath.isEmpty()) {
        m_error = QStringLiteral("not open");
        return false;
    }
    if (m_fd >= 0) {
        // m_fd is cleared before close(), so discard() never closes the descriptor a second time,
        // even when close() fails.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            fail(QStringLiteral("cannot close ") + m_tempPath);
            discard();
            return false;
        }
    }
    // When the target exists, m_tempPath is kept and the descriptor is already closed, so a later
    // commitTo() with another path simply retries the rename.
    if (!SafeFs::renameNoReplace(m_tempPath, path)) {
        if (errno == EEXIST) {
            m_nameTaken = true;
            m_error = path + QStringLiteral(" is taken");
            return false;
        }
        fail(QStringLiteral("cannot rename ") + m_tempPath);
        discard();
        return false;
    }
    // Once the path is cleared, discard() and the destructor leave the committed file alone.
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
