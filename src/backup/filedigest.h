// MD5 of a local file computed over bounded reads, together with the file's
// size and modification time, so a later pass can tell whether the file
// changed since it was hashed. Free functions; safe on any thread.
#pragma once

#include <QString>
#include <QtGlobal>

// What identifies one version of a file without reading it.
struct FileStamp
{
    qint64 size = -1; // -1: the file is missing or not a regular file
    qint64 mtimeMs = -1; // modification time, ms since the epoch

    bool isValid() const { return size >= 0; }
    bool operator==(const FileStamp &other) const
    {
        return size == other.size && mtimeMs == other.mtimeMs;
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

// Fresh (uncached) stamp of a regular file; invalid for anything else.
FileStamp stampOfFile(const QString &path);

// Hashes a regular file in reads of at most `readSize` bytes. Not ok when the
// file cannot be opened or read, is not a regular file, or its size or mtime
// changed while it was read; nor when the calling thread is asked to stop.
FileDigest digestFile(const QString &path, qint64 readSize = kDigestReadSize);
