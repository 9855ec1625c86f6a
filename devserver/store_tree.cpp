// Folder and file entries: lookups, the rows behind them, the name rules
// inside one folder, and sizes. Every public member takes the store's lock.
// The changes are in store_folders.cpp, store_recyclebin.cpp,
// store_movecopy.cpp and store_purge.cpp; the listings in store_listing.cpp.
#include "store.h"
#include "store_rows.h"

#include <QSet>

namespace vzdev {

// Takes no lock: callers must already hold m_mutex. An empty uuid selects the account's root
// folder, and rows of any status are returned.
std::optional<Dir> Store::dirLocked(qint64 account, const QString &uuid)
{
    if (uuid.isEmpty()) {
        Statement s(m_db, sql(kDirColumns, "WHERE account_id=? AND is_root=1").constData());
        s.bind(1, account);
        if (s.next())
            return readDir(s);
        return std::nullopt;
    }
    Statement s(m_db, sql(kDirColumns, "WHERE account_id=? AND uuid=?").constData());
    s.bind(1, account).bind(2, uuid);
    if (s.next())
        return readDir(s);
    return std::nullopt;
}

// Takes no lock and returns the file whatever its status.
std::optional<File> Store::fileLocked(qint64 account, const QString &uuid)
{
    Statement s(m_db, sql(kFileColumns, "WHERE account_id=? AND uuid=?").constData());
    s.bind(1, account).bind(2, uuid);
    if (s.next())
        return readFile(s);
    return std::nullopt;
}

std::optional<Dir> Store::dir(qint64 account, const QString &uuid)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return dirLocked(account, uuid);
}

std::optional<File> Store::file(qint64 account, const QString &uuid)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return fileLocked(account, uuid);
}

std::optional<File> Store::fileAnyAccount(const QString &uuid)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // No account filter: any account's file with this uuid matches.
    Statement s(m_db, sql(kFileColumns, "WHERE uuid=?").constData());
    s.bind(1, uuid);
    if (s.next())
        return readFile(s);
    return std::nullopt;
}

// Collects names from the folder up to the root, which contributes no name. For root → "Docs" →
// "A" this gives "/Docs/A", and the root itself gives "/". A missing parent ends the walk with the
// names gathered so far, and the 10000 cap stops a cyclic chain.
QString Store::absPath(const Dir &dir)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QStringList parts;
    Dir current = dir;
    for (int depth = 0; !current.isRoot && depth < 10000; ++depth) {
        parts.prepend(current.name);
        auto parent = dirLocked(current.accountId, current.parentUuid);
        if (!parent || current.parentUuid.isEmpty())
            break;
        current = *parent;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Starts at the root, and empty segments are skipped, so "" gives the root and "//Docs/" equals
// "Docs". Only in-place folders match, and duplicate names resolve to the lowest id.
std::optional<Dir> Store::dirByPath(qint64 account, const QString &path)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto current = dirLocked(account, QString());
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (!current)
            return std::nullopt;
        Statement s(m_db,
            sql(kDirColumns,
                "WHERE account_id=? AND parent_uuid=? AND name=? AND status=1 "
                "ORDER BY id LIMIT 1")
                .constData());
        s.bind(1, account).bind(2, current->uuid).bind(3, part);
        if (!s.next())
            return std::nullopt;
        current = readDir(s);
    }
    return current;
}

// Root rows are excluded; when several folders share the type, the lowest id wins.
std::optional<Dir> Store::specialDir(qint64 account, int specialType)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement s(m_db,
        sql(kDirColumns,
            "WHERE account_id=? AND special_type=? AND is_root=0 "
            "ORDER BY id LIMIT 1")
            .constData());
    s.bind(1, account).bind(2, specialType);
    if (s.next())
        return readDir(s);
    return std::nullopt;
}

// Returns the new row's id; the bind order follows the column list.
qint64 Store::insertDir(const Dir &d)
{
    Statement s(m_db,
        "INSERT INTO dirs (uuid, account_id, parent_uuid, name, status, special_type, is_copy, "
        "updated, trash_batch, trash_root, trashed_at, is_root) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(1, d.uuid)
        .bind(2, d.accountId)
        .bind(3, d.parentUuid)
        .bind(4, d.name)
        .bind(5, d.status)
        .bind(6, d.specialType)
        .bind(7, d.copy)
        .bind(8, d.updated)
        .bind(9, d.trashBatch)
        .bind(10, d.trashRoot)
        .bind(11, d.trashedAt)
        .bind(12, d.isRoot);
    s.run();
    return m_db.lastInsertId();
}

qint64 Store::insertFile(const File &f)
{
    // The category is not a File field: it is derived from the extension on every insert and
    // update.
    Statement s(m_db,
        "INSERT INTO files (uuid, account_id, dir_uuid, stem, ext, category, size, md5, status, "
        "is_copy, updated, trash_batch, trash_root, trashed_at) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(1, f.uuid)
        .bind(2, f.accountId)
        .bind(3, f.dirUuid)
        .bind(4, f.stem)
        .bind(5, f.ext)
        .bind(6, categoryOf(f.ext))
        .bind(7, f.size)
        .bind(8, f.md5)
        .bind(9, f.status)
        .bind(10, f.copy)
        .bind(11, f.updated)
        .bind(12, f.trashBatch)
        .bind(13, f.trashRoot)
        .bind(14, f.trashedAt);
    s.run();
    return m_db.lastInsertId();
}

// Writes only the parent, name, status, time and bin fields; the account, special type, copy flag
// and root flag keep their inserted values.
void Store::updateDirRow(const Dir &d)
{
    Statement s(m_db,
        "UPDATE dirs SET parent_uuid=?, name=?, status=?, updated=?, trash_batch=?, trash_root=?, "
        "trashed_at=? WHERE id=?");
    s.bind(1, d.parentUuid)
        .bind(2, d.name)
        .bind(3, d.status)
        .bind(4, d.updated)
        .bind(5, d.trashBatch)
        .bind(6, d.trashRoot)
        .bind(7, d.trashedAt)
        .bind(8, d.id);
    s.run();
}

// The uuid, account, MD5 and copy flag are never rewritten here.
void Store::updateFileRow(const File &f)
{
    Statement s(m_db,
        "UPDATE files SET dir_uuid=?, stem=?, ext=?, category=?, size=?, status=?, updated=?, "
        "trash_batch=?, trash_root=?, trashed_at=? WHERE id=?");
    s.bind(1, f.dirUuid)
        .bind(2, f.stem)
        .bind(3, f.ext)
        .bind(4, categoryOf(f.ext))
        .bind(5, f.size)
        .bind(6, f.status)
        .bind(7, f.updated)
        .bind(8, f.trashBatch)
        .bind(9, f.trashRoot)
        .bind(10, f.trashedAt)
        .bind(11, f.id);
    s.run();
}

// Compares against stem and extension joined. Only in-place files count, and exceptId leaves out
// the entry being renamed or restored so it never clashes with itself.
bool Store::fileNameTaken(
    qint64 account, const QString &dirUuid, const QString &name, qint64 exceptId)
{
    Statement s(m_db,
        "SELECT 1 FROM files WHERE account_id=? AND dir_uuid=? AND status=1 AND stem || ext=? "
        "AND id<>? LIMIT 1");
    s.bind(1, account).bind(2, dirUuid).bind(3, name).bind(4, exceptId);
    return s.next();
}

bool Store::dirNameTaken(
    qint64 account, const QString &parentUuid, const QString &name, qint64 exceptId)
{
    Statement s(m_db,
        "SELECT 1 FROM dirs WHERE account_id=? AND parent_uuid=? AND status=1 AND name=? "
        "AND id<>? LIMIT 1");
    s.bind(1, account).bind(2, parentUuid).bind(3, name).bind(4, exceptId);
    return s.next();
}

// The suffix goes on the stem, before the extension. With "a.txt" and "a(1).txt" taken, the loop
// returns "a(2)".
QString Store::freeFileName(qint64 account, const QString &dirUuid, const QString &stem,
    const QString &ext, qint64 exceptId)
{
    QString candidate = stem;
    for (int n = 1; fileNameTaken(account, dirUuid, candidate + ext, exceptId); ++n)
        candidate = QStringLiteral("%1(%2)").arg(stem, QString::number(n));
    return candidate;
}

QString Store::freeDirName(
    qint64 account, const QString &parentUuid, const QString &name, qint64 exceptId)
{
    QString candidate = name;
    // Same numbering as freeFileName: with "x" and "x(1)" taken among in-place siblings, this
    // gives "x(2)".
    for (int n = 1; dirNameTaken(account, parentUuid, candidate, exceptId); ++n)
        candidate = QStringLiteral("%1(%2)").arg(name, QString::number(n));
    return candidate;
}

// Walks depth first with an explicit stack and collects descendants of every status, but not the
// starting folder. It appends to the caller's vectors without clearing them, and the seen set
// keeps a folder reached twice, or a cycle, from being visited again.
void Store::collectSubtree(
    qint64 account, const QString &dirUuid, std::vector<Dir> *dirs, std::vector<File> *files)
{
    std::vector<QString> pending {dirUuid};
    QSet<QString> seen {dirUuid};
    while (!pending.empty()) {
        const QString current = pending.back();
        pending.pop_back();
        Statement fs(m_db, sql(kFileColumns, "WHERE account_id=? AND dir_uuid=?").constData());
        fs.bind(1, account).bind(2, current);
        while (fs.next())
            files->push_back(readFile(fs));
        Statement ds(m_db,
            sql(kDirColumns, "WHERE account_id=? AND parent_uuid=? AND is_root=0").constData());
        ds.bind(1, account).bind(2, current);
        while (ds.next()) {
            Dir d = readDir(ds);
            if (seen.contains(d.uuid))
                continue;
            seen.insert(d.uuid);
            pending.push_back(d.uuid);
            dirs->push_back(d);
        }
    }
}

qint64 Store::usedBytes(qint64 account)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Sums files of every status, bin included; COALESCE turns an account with no files into 0.
    Statement s(m_db, "SELECT COALESCE(SUM(size), 0) FROM files WHERE account_id=?");
    s.bind(1, account);
    return s.next() ? s.integer(0) : 0;
}

// Counts only descendants whose status matches the folder's own, so a trashed folder reports its
// trashed contents from any batch. The folder itself is not counted, and an unknown uuid returns
// the default-constructed properties.
DirProperties Store::dirProperties(qint64 account, const QString &uuid)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    DirProperties p;
    auto d = dirLocked(account, uuid);
    if (!d)
        return p;
    std::vector<Dir> subDirs;
    std::vector<File> subFiles;
    collectSubtree(account, d->uuid, &subDirs, &subFiles);
    for (const Dir &sd : subDirs)
        p.dirs += sd.status == d->status ? 1 : 0;
    for (const File &f : subFiles) {
        if (f.status == d->status) {
            ++p.files;
            p.totalSize += f.size;
        }
    }
    return p;
}

bool Store::setRecordedSize(const QString &fileUuid, qint64 size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Matches by uuid across all accounts.
    Statement s(m_db, "UPDATE files SET size=? WHERE uuid=?");
    s.bind(1, size).bind(2, fileUuid);
    // True only when the statement runs and the database reports at least one changed row.
    return s.run() && m_db.changes() > 0;
}

} // namespace vzdev
