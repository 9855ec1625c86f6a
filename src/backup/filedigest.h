// MD5 of a local file computed over bounded reads, together with the file's
// size and modification time, so a later pass can tell whether the file
// changed since it was hashed. Free functions; safe on any thread.
#pragma once

#include <QString>

class QFile;
#include <QtGlobal>

// What identifies one version of a file without reading it.
struct FileStamp
{
    qint64 size = -1; // -1: the file is missing or not a regular file
    qint64 mtimeMs = -1; // modification time, ms since the epoch
    quint64 device = 0; // which file it is: another file moved under
    quint64 inode = 0; // the name is another stamp

    bool isValid() const { return size >= 0; }
    bool operator==(const FileStamp &other) const
    {
        return size == other.size && mtimeMs == other.mtimeMs && device == other.device
            && inode == other.inode;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

struct FileDigest
{
    bool ok = false;
    QString md5; // lower-case hex; empty unless ok
    FileStamp stamp; // taken before the read and confirmed after it
};

// Largest read while hashing: a file never sits in memory whole.
constexpr qint64 kDigestReadSize = 4 * 1024 * 1024;

// Fresh stamp of a regular file; invalid for anything else, a symbolic link
// included (links are not followed).
FileStamp stampOfFile(const QString &path);

// Opens `file` read-only on `path` without following a link, and only if it
// is still the file `stamp` describes.
bool openStampedFile(QFile &file, const QString &path, const FileStamp &stamp);

// Hashes a regular file in reads of at most `readSize` bytes. Not ok when the
// file cannot be opened or read, is not a regular file (a link is not
// followed), or it changed or was replaced while it was read; nor when the
// calling thread is asked to stop.
FileDigest digestFile(const QString &path, qint64 readSize = kDigestReadSize);
