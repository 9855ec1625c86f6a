// File contents: one file per MD5 under "blobs/xx/<md5>". Upload blocks
// and their merge are in store_staging.cpp.
#include "files.h"
#include "store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vzdev {

// Blobs are spread over subfolders named by the first two hex characters of the MD5, so an MD5
// starting "ab12" lives under blobs/ab/.
QString Store::blobPath(const QString &md5) const
{
    return QStringLiteral("%1/blobs/%2/%3").arg(m_dataDir, md5.left(2), md5);
}

qint64 Store::blobSize(const QString &md5) const
{
    QFileInfo info(blobPath(md5));
    // A directory at that path also gives -1, so only a regular file counts as stored content.
    return info.isFile() ? info.size() : -1;
}

bool Store::storeBlob(const QByteArray &bytes, QString *md5)
{
    const QString sum
        = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    if (md5)
        *md5 = sum;
    // Content already stored at the same size is treated as present, so identical uploads share
    // one blob and it is not rewritten.
    if (blobSize(sum) == bytes.size())
        return true;
    const QString path = blobPath(sum);
    QDir().mkpath(QFileInfo(path).path());
    return writeAtomically(QFileInfo(path).path(), path, bytes);
}

void Store::pinContent(const QString &md5)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Pins are counted, so two uploads of the same content each need their own unpin before the
    // blob can be collected.
    ++m_pinnedContent[md5];
}

void Store::unpinContent(const QString &md5)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_pinnedContent.find(md5);
    // Unpinning an MD5 that is not pinned does nothing; the entry is erased at zero so
    // collectGarbage's count() sees only live pins.
    if (it != m_pinnedContent.end() && --it->second == 0)
        m_pinnedContent.erase(it);
}

// Called with the store's lock held.
void Store::collectGarbage(const QStringList &md5s)
{
    for (const QString &md5 : md5s) {
        if (m_pinnedContent.count(md5))
            continue;
        Statement s(m_db, "SELECT 1 FROM files WHERE md5=? LIMIT 1");
        s.bind(1, md5);
        // The blob goes only when no file row of any account or status still names the MD5, so
        // entries in the bin keep their content.
        if (!s.next())
            QFile::remove(blobPath(md5));
    }
}

bool Store::corruptContent(const QString &md5)
{
    QFile f(blobPath(md5));
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // An empty blob has no byte to flip, so one byte is written, which changes its size and hash.
    if (f.size() == 0)
        return f.write("x", 1) == 1;
    const qint64 middle = f.size() / 2;
    f.seek(middle);
    char c = 0;
    if (!f.getChar(&c))
        return false;
    f.seek(middle);
    // XOR with a nonzero mask always changes the middle byte, so the size stays the same but the
    // MD5 no longer matches.
    return f.putChar(static_cast<char>(c ^ 0x5a));
}

} // namespace vzdev
