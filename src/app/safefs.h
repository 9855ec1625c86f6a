// File system calls that never follow a symbolic link the program did not
// choose to follow, and that keep the account's data private. QFile and
// QDir cannot say "do not follow" or "do not replace", so these use the
// POSIX calls directly. Free functions; safe on any thread.
//
// Only the last component of a path is protected: the folders above it are
// taken as they are (the user may well keep the download folder behind a
// link of their own).
#pragma once

#include <QIODevice>
#include <QString>
#include <QtGlobal>

#include <sys/types.h>

class QFile;

namespace SafeFs {

// What is at a path, seen without following a link there.
enum class Kind { Missing, File, Folder, Link, Other };

// Device and inode of a file system object: the same pair is the same
// object, whatever path reached it.
struct FileId
{
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileId &o) const { return device == o.device && inode == o.inode; }
    bool operator!=(const FileId &o) const { return !(*this == o); }
};
uint qHash(const FileId &id, uint seed = 0);

// lstat() of `path`; `id` is filled when something is there.
Kind kindOf(const QString &path, FileId *id = nullptr);

// open(2) with O_NOFOLLOW and O_CLOEXEC added: a link as the last component
// fails with ELOOP. -1 and errno on failure.
int openNoFollow(const QString &path, int flags, mode_t mode = 0600);

// Opens `file` (not yet open) on `path` without following a link there.
// ReadOnly opens an existing file; WriteOnly creates a missing file with
// mode 0600 and, with Truncate, empties it. The QFile owns the descriptor.
// False (errno set) when a link or anything but a regular file is there.
bool openFile(QFile &file, const QString &path, QIODevice::OpenMode mode);

// A folder for the account's private data: a missing one is created 0700
// (missing parents too, also 0700); an existing one must be a plain folder
// (not a link) owned by this user, and is narrowed to 0700. False, with
// `error` saying why, otherwise.
bool ensurePrivateFolder(const QString &path, QString *error = nullptr);

// Whether `path` is a plain folder (not a link) owned by this user.
bool isOwnPlainFolder(const QString &path, QString *error = nullptr);

// A file of private data: created empty with mode 0600 when missing, an
// existing regular file of this user narrowed to 0600. Never follows a link;
// false when a link or anything but a regular file is there.
bool ensurePrivateFile(const QString &path);

// Narrows what earlier versions left under `root` (itself included) to
// 0700 for folders and 0600 for files. Links are neither followed nor
// changed, objects of other users are left alone, a folder below `root`
// that is closed to others already is not walked, and the walk stops
// `maxDepth` folders down. Returns how many modes were changed.
int tightenTree(const QString &root, int maxDepth = 4);

// Gives the complete file at `from` the name `to` in the same folder
// without ever replacing what is there (a file, a folder, a link):
// renameat2(RENAME_NOREPLACE), or link() and unlink() on file systems
// without it. False with errno EEXIST when `to` is taken.
bool renameNoReplace(const QString &from, const QString &to);

} // namespace SafeFs
