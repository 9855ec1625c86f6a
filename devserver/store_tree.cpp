// Folder and file entries: lookups, listings and the changes the drive's
// file operations make. Every member takes the store's lock.
#include "store.h"

#include <QDateTime>
#include <QSet>

namespace vzdev {

namespace {

const char kDirColumns[]
    = "SELECT id, uuid, account_id, parent_uuid, name, status, special_type, is_copy, updated, "
      "trash_batch, trash_root, trashed_at, is_root FROM dirs ";
const char kFileColumns[]
    = "SELECT id, uuid, account_id, dir_uuid, stem, ext, size, md5, status, is_copy, updated, "
      "trash_batch, trash_root, trashed_at FROM files ";

QByteArray sql(const char *columns, const char *rest)
{
    return QByteArray(columns) + rest;
}

Dir readDir(const Statement &s)
{
    Dir d;
    d.id = s.integer(0);
    d.uuid = s.text(1);
    d.accountId = s.integer(2);
    d.parentUuid = s.text(3);
    d.name = s.text(4);
    d.status = static_cast<int>(s.integer(5));
    d.specialType = static_cast<int>(s.integer(6));
    d.copy = s.integer(7) != 0;
    d.updated = s.text(8);
    d.trashBatch = s.integer(9);
    d.trashRoot = s.integer(10) != 0;
    d.trashedAt = s.integer(11);
    d.isRoot = s.integer(12) != 0;
    return d;
}

File readFile(const Statement &s)
{
    File f;
    f.id = s.integer(0);
    f.uuid = s.text(1);
    f.accountId = s.integer(2);
    f.dirUuid = s.text(3);
    f.stem = s.text(4);
    f.ext = s.text(5);
    f.size = s.integer(6);
    f.md5 = s.text(7);
    f.status = static_cast<int>(s.integer(8));
    f.copy = s.integer(9) != 0;
    f.updated = s.text(10);
    f.trashBatch = s.integer(11);
    f.trashRoot = s.integer(12) != 0;
    f.trashedAt = s.integer(13);
    return f;
}

template<typename Row, typename Reader>
std::vector<Row> readAll(Statement &s, Reader reader)
{
    std::vector<Row> rows;
    while (s.next())
        rows.push_back(reader(s));
    return rows;
}

qint64 epochNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// LIKE pattern matching `text` anywhere, with the wildcards of the text escaped.
QString likePattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

struct Transaction
{
    explicit Transaction(Database &db)
        : m_db(db)
    {
        m_db.exec("BEGIN IMMEDIATE");
    }
    ~Transaction() { m_db.exec(m_committed ? "COMMIT" : "ROLLBACK"); }
    void commit() { m_committed = true; }
    Database &m_db;
    bool m_committed = false;
};

} // namespace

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
    Statement s(m_db, sql(kFileColumns, "WHERE uuid=?").constData());
    s.bind(1, uuid);
    if (s.next())
        return readFile(s);
    return std::nullopt;
}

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

std::vector<Dir> Store::childDirs(qint64 account, const QString &parentUuid, int status)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto parent = dirLocked(account, parentUuid);
    if (!parent)
        return {};
    Statement s(m_db,
        sql(kDirColumns,
            "WHERE account_id=? AND parent_uuid=? AND status=? AND is_root=0 "
            "ORDER BY special_type DESC, name, id")
            .constData());
    s.bind(1, account).bind(2, parent->uuid).bind(3, status);
    return readAll<Dir>(s, readDir);
}

std::vector<File> Store::filesInDir(
    qint64 account, const QString &dirUuid, int status, qint64 start, qint64 limit, qint64 *total)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *total = 0;
    auto parent = dirLocked(account, dirUuid);
    if (!parent)
        return {};
    Statement count(
        m_db, "SELECT COUNT(*) FROM files WHERE account_id=? AND dir_uuid=? AND status=?");
    count.bind(1, account).bind(2, parent->uuid).bind(3, status);
    if (count.next())
        *total = count.integer(0);
    Statement s(m_db,
        sql(kFileColumns,
            "WHERE account_id=? AND dir_uuid=? AND status=? "
            "ORDER BY stem || ext, id LIMIT ? OFFSET ?")
            .constData());
    s.bind(1, account).bind(2, parent->uuid).bind(3, status).bind(4, limit).bind(5, start);
    return readAll<File>(s, readFile);
}

std::vector<File> Store::filesByCategory(
    qint64 account, const QString &category, qint64 start, qint64 limit, qint64 *total)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *total = 0;
    Statement count(
        m_db, "SELECT COUNT(*) FROM files WHERE account_id=? AND category=? AND status=1");
    count.bind(1, account).bind(2, category);
    if (count.next())
        *total = count.integer(0);
    Statement s(m_db,
        sql(kFileColumns,
            "WHERE account_id=? AND category=? AND status=1 "
            "ORDER BY stem || ext, id LIMIT ? OFFSET ?")
            .constData());
    s.bind(1, account).bind(2, category).bind(3, limit).bind(4, start);
    return readAll<File>(s, readFile);
}

void Store::search(qint64 account, const QString &name, int status, qint64 start, qint64 limit,
    std::vector<Dir> *dirs, std::vector<File> *files, qint64 *total)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    dirs->clear();
    files->clear();
    *total = 0;
    // The bin shows what the user deleted; the folders' contents stay hidden
    // inside them.
    const char *filter = status == 0 ? "status=0 AND trash_root=1" : "status=1";
    const QString pattern = likePattern(name);
    const QByteArray dirWhere = QByteArray("WHERE account_id=? AND is_root=0 AND ") + filter
        + " AND name LIKE ? ESCAPE '\\' ";
    const QByteArray fileWhere
        = QByteArray("WHERE account_id=? AND ") + filter + " AND (stem || ext) LIKE ? ESCAPE '\\' ";
    qint64 dirCount = 0;
    qint64 fileCount = 0;
    {
        Statement c(m_db, (QByteArray("SELECT COUNT(*) FROM dirs ") + dirWhere).constData());
        c.bind(1, account).bind(2, pattern);
        if (c.next())
            dirCount = c.integer(0);
        Statement f(m_db, (QByteArray("SELECT COUNT(*) FROM files ") + fileWhere).constData());
        f.bind(1, account).bind(2, pattern);
        if (f.next())
            fileCount = f.integer(0);
    }
    *total = dirCount + fileCount;
    const qint64 end = limit < 0 ? *total : start + limit;
    if (start < dirCount) {
        Statement s(m_db,
            (QByteArray(kDirColumns) + dirWhere + "ORDER BY name, id LIMIT ? OFFSET ?")
                .constData());
        s.bind(1, account).bind(2, pattern).bind(3, std::min(end, dirCount) - start).bind(4, start);
        *dirs = readAll<Dir>(s, readDir);
    }
    if (end > dirCount) {
        const qint64 fileStart = std::max<qint64>(0, start - dirCount);
        const qint64 fileLimit = end - dirCount - fileStart;
        if (fileLimit > 0) {
            Statement s(m_db,
                (QByteArray(kFileColumns) + fileWhere + "ORDER BY stem || ext, id LIMIT ? OFFSET ?")
                    .constData());
            s.bind(1, account).bind(2, pattern).bind(3, fileLimit).bind(4, fileStart);
            *files = readAll<File>(s, readFile);
        }
    }
}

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

QString Store::freeFileName(qint64 account, const QString &dirUuid, const QString &stem,
    const QString &ext, qint64 exceptId)
{
    QString candidate = stem;
    for (int n = 1; fileNameTaken(account, dirUuid, candidate + ext, exceptId); ++n)
        candidate = QStringLiteral("%1(%2)").arg(stem).arg(n);
    return candidate;
}

QString Store::freeDirName(
    qint64 account, const QString &parentUuid, const QString &name, qint64 exceptId)
{
    QString candidate = name;
    for (int n = 1; dirNameTaken(account, parentUuid, candidate, exceptId); ++n)
        candidate = QStringLiteral("%1(%2)").arg(name).arg(n);
    return candidate;
}

qint64 Store::nextBatch()
{
    Statement up(m_db, "UPDATE counters SET value=value+1 WHERE name='trash_batch'");
    up.run();
    Statement s(m_db, "SELECT value FROM counters WHERE name='trash_batch'");
    return s.next() ? s.integer(0) : 1;
}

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

Outcome Store::createDir(qint64 account, const QString &parentUuid, const QString &name, Dir *out)
{
    if (!isValidName(name))
        return Outcome::InvalidName;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto parent = dirLocked(account, parentUuid);
    if (!parent || parent->status != 1)
        return Outcome::NotFound;
    if (dirNameTaken(account, parent->uuid, name, 0))
        return Outcome::Exists;
    Dir d;
    d.uuid = newUuid();
    d.accountId = account;
    d.parentUuid = parent->uuid;
    d.name = name;
    d.updated = now();
    d.id = insertDir(d);
    if (out)
        *out = d;
    return Outcome::Ok;
}

Outcome Store::renameDir(qint64 account, const QString &uuid, const QString &name)
{
    if (!isValidName(name))
        return Outcome::InvalidName;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto d = dirLocked(account, uuid);
    if (!d || uuid.isEmpty())
        return Outcome::NotFound;
    if (d->isRoot || d->specialType == 1)
        return Outcome::Protected;
    if (d->name == name)
        return Outcome::Ok;
    if (dirNameTaken(account, d->parentUuid, name, d->id))
        return Outcome::Exists;
    d->name = name;
    d->updated = now();
    updateDirRow(*d);
    return Outcome::Ok;
}

Outcome Store::renameFile(qint64 account, const QString &uuid, const QString &name)
{
    if (!isValidName(name))
        return Outcome::InvalidName;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto f = fileLocked(account, uuid);
    if (!f)
        return Outcome::NotFound;
    // The client edits the name without its type; a file that has a type
    // keeps it, one without takes the new name's extension.
    QString stem = name;
    QString ext = f->ext;
    if (ext.isEmpty())
        splitName(name, &stem, &ext);
    if (stem + ext == f->displayName())
        return Outcome::Ok;
    if (fileNameTaken(account, f->dirUuid, stem + ext, f->id))
        return Outcome::Exists;
    f->stem = stem;
    f->ext = ext;
    f->updated = now();
    updateFileRow(*f);
    return Outcome::Ok;
}

Outcome Store::setFileStatus(qint64 account, const QStringList &uuids, int status)
{
    if (uuids.isEmpty() || (status != 0 && status != 1))
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<File> files;
    for (const QString &uuid : uuids) {
        auto f = fileLocked(account, uuid);
        if (!f)
            return Outcome::NotFound;
        if (status == 1 && f->status == 0) {
            auto parent = dirLocked(account, f->dirUuid);
            if (!parent || parent->status != 1)
                return Outcome::ParentMissing;
        }
        files.push_back(*f);
    }
    Transaction tx(m_db);
    const qint64 batch = status == 0 ? nextBatch() : 0;
    const qint64 at = epochNow();
    for (File &f : files) {
        if (f.status == status)
            continue;
        f.status = status;
        f.trashBatch = batch;
        f.trashRoot = status == 0;
        f.trashedAt = status == 0 ? at : 0;
        if (status == 1)
            f.stem = freeFileName(account, f.dirUuid, f.stem, f.ext, f.id);
        updateFileRow(f);
    }
    tx.commit();
    return Outcome::Ok;
}

Outcome Store::setDirStatus(qint64 account, const QStringList &uuids, int status)
{
    if (uuids.isEmpty() || (status != 0 && status != 1))
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<Dir> dirs;
    QSet<QString> requested;
    for (const QString &uuid : uuids) {
        auto d = uuid.isEmpty() ? std::nullopt : dirLocked(account, uuid);
        if (!d)
            return Outcome::NotFound;
        if (d->isRoot || d->specialType == 1)
            return Outcome::Protected;
        dirs.push_back(*d);
        requested.insert(d->uuid);
    }
    if (status == 1) {
        // A folder comes back only into a folder that is (or comes back) in place.
        for (const Dir &d : dirs) {
            if (d.status == 1)
                continue;
            Dir current = d;
            bool ok = false;
            for (int depth = 0; depth < 10000; ++depth) {
                auto parent = dirLocked(account, current.parentUuid);
                if (!parent)
                    break;
                if (parent->status == 1) {
                    ok = true;
                    break;
                }
                if (!requested.contains(parent->uuid))
                    break;
                current = *parent;
            }
            if (!ok)
                return Outcome::ParentMissing;
        }
    }
    Transaction tx(m_db);
    const qint64 at = epochNow();
    for (Dir d : dirs) {
        auto fresh = dirLocked(account, d.uuid);
        if (!fresh || fresh->status == status)
            continue;
        d = *fresh;
        std::vector<Dir> subDirs;
        std::vector<File> subFiles;
        collectSubtree(account, d.uuid, &subDirs, &subFiles);
        if (status == 0) {
            const qint64 batch = nextBatch();
            d.status = 0;
            d.trashBatch = batch;
            d.trashRoot = true;
            d.trashedAt = at;
            updateDirRow(d);
            for (Dir &sd : subDirs) {
                if (sd.status != 1)
                    continue;
                sd.status = 0;
                sd.trashBatch = batch;
                sd.trashRoot = false;
                sd.trashedAt = at;
                updateDirRow(sd);
            }
            for (File &sf : subFiles) {
                if (sf.status != 1)
                    continue;
                sf.status = 0;
                sf.trashBatch = batch;
                sf.trashRoot = false;
                sf.trashedAt = at;
                updateFileRow(sf);
            }
        } else {
            const qint64 batch = d.trashBatch;
            d.status = 1;
            d.trashBatch = 0;
            d.trashRoot = false;
            d.trashedAt = 0;
            d.name = freeDirName(account, d.parentUuid, d.name, d.id);
            updateDirRow(d);
            for (Dir &sd : subDirs) {
                if (sd.status != 0 || sd.trashBatch != batch || sd.trashRoot)
                    continue;
                sd.status = 1;
                sd.trashBatch = 0;
                sd.trashedAt = 0;
                updateDirRow(sd);
            }
            for (File &sf : subFiles) {
                if (sf.status != 0 || sf.trashBatch != batch || sf.trashRoot)
                    continue;
                sf.status = 1;
                sf.trashBatch = 0;
                sf.trashedAt = 0;
                updateFileRow(sf);
            }
        }
    }
    tx.commit();
    return Outcome::Ok;
}

Outcome Store::moveOrCopyFiles(
    qint64 account, const QStringList &uuids, const QString &targetUuid, bool copy)
{
    if (uuids.isEmpty())
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto target = dirLocked(account, targetUuid);
    if (!target || target->status != 1)
        return Outcome::NotFound;
    std::vector<File> files;
    qint64 added = 0;
    for (const QString &uuid : uuids) {
        auto f = fileLocked(account, uuid);
        if (!f)
            return Outcome::NotFound;
        files.push_back(*f);
        added += f->size;
    }
    if (copy) {
        auto acc = accountById(account);
        if (!acc || usedBytes(account) + added > acc->capacity)
            return Outcome::NoSpace;
    }
    Transaction tx(m_db);
    for (File f : files) {
        if (copy) {
            f.uuid = newUuid();
            f.copy = true;
            f.id = 0;
        }
        // A move out of the bin into a folder is a restore.
        f.status = 1;
        f.trashBatch = 0;
        f.trashRoot = false;
        f.trashedAt = 0;
        f.dirUuid = target->uuid;
        f.stem = freeFileName(account, target->uuid, f.stem, f.ext, f.id);
        f.updated = now();
        if (copy)
            insertFile(f);
        else
            updateFileRow(f);
    }
    tx.commit();
    return Outcome::Ok;
}

Outcome Store::moveOrCopyDirs(
    qint64 account, const QStringList &uuids, const QString &targetUuid, bool copy)
{
    if (uuids.isEmpty())
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto target = dirLocked(account, targetUuid);
    if (!target || target->status != 1)
        return Outcome::NotFound;
    std::vector<Dir> dirs;
    for (const QString &uuid : uuids) {
        auto d = uuid.isEmpty() ? std::nullopt : dirLocked(account, uuid);
        if (!d)
            return Outcome::NotFound;
        if (d->isRoot || d->specialType == 1)
            return Outcome::Protected;
        // The target must not lie inside the folder (or be the folder).
        Dir walk = *target;
        for (int depth = 0; depth < 10000; ++depth) {
            if (walk.uuid == d->uuid)
                return Outcome::IntoItself;
            if (walk.isRoot)
                break;
            auto parent = dirLocked(account, walk.parentUuid);
            if (!parent)
                break;
            walk = *parent;
        }
        dirs.push_back(*d);
    }
    if (copy) {
        qint64 added = 0;
        for (const Dir &d : dirs) {
            std::vector<Dir> subDirs;
            std::vector<File> subFiles;
            collectSubtree(account, d.uuid, &subDirs, &subFiles);
            for (const File &f : subFiles)
                added += f.size;
        }
        auto acc = accountById(account);
        if (!acc || usedBytes(account) + added > acc->capacity)
            return Outcome::NoSpace;
    }
    Transaction tx(m_db);
    for (const Dir &source : dirs) {
        std::vector<Dir> subDirs;
        std::vector<File> subFiles;
        collectSubtree(account, source.uuid, &subDirs, &subFiles);
        // Entries that belong with the folder: normal ones, and for a folder
        // in the bin the ones that went there with it.
        auto belongs = [&source](int status, qint64 batch, bool trashRoot) {
            return status == 1 || (source.status == 0 && batch == source.trashBatch && !trashRoot);
        };
        if (!copy) {
            Dir d = source;
            d.parentUuid = target->uuid;
            d.name = freeDirName(account, target->uuid, d.name, d.id);
            d.status = 1;
            d.trashBatch = 0;
            d.trashRoot = false;
            d.trashedAt = 0;
            d.updated = now();
            updateDirRow(d);
            if (source.status == 0) {
                for (Dir &sd : subDirs) {
                    if (sd.status == 0 && belongs(sd.status, sd.trashBatch, sd.trashRoot)) {
                        sd.status = 1;
                        sd.trashBatch = 0;
                        sd.trashedAt = 0;
                        updateDirRow(sd);
                    }
                }
                for (File &sf : subFiles) {
                    if (sf.status == 0 && belongs(sf.status, sf.trashBatch, sf.trashRoot)) {
                        sf.status = 1;
                        sf.trashBatch = 0;
                        sf.trashedAt = 0;
                        updateFileRow(sf);
                    }
                }
            }
            continue;
        }
        std::map<QString, QString> newUuids; // old folder uuid -> copy's uuid
        Dir top = source;
        top.uuid = newUuid();
        top.parentUuid = target->uuid;
        top.name = freeDirName(account, target->uuid, source.name, 0);
        top.status = 1;
        top.copy = true;
        top.trashBatch = 0;
        top.trashRoot = false;
        top.trashedAt = 0;
        top.updated = now();
        insertDir(top);
        newUuids[source.uuid] = top.uuid;
        // collectSubtree yields parents before their children.
        for (Dir sd : subDirs) {
            if (!belongs(sd.status, sd.trashBatch, sd.trashRoot))
                continue;
            auto parent = newUuids.find(sd.parentUuid);
            if (parent == newUuids.end())
                continue;
            const QString oldUuid = sd.uuid;
            sd.uuid = newUuid();
            sd.parentUuid = parent->second;
            sd.status = 1;
            sd.copy = true;
            sd.trashBatch = 0;
            sd.trashRoot = false;
            sd.trashedAt = 0;
            insertDir(sd);
            newUuids[oldUuid] = sd.uuid;
        }
        for (File sf : subFiles) {
            if (!belongs(sf.status, sf.trashBatch, sf.trashRoot))
                continue;
            auto parent = newUuids.find(sf.dirUuid);
            if (parent == newUuids.end())
                continue;
            sf.uuid = newUuid();
            sf.dirUuid = parent->second;
            sf.status = 1;
            sf.copy = true;
            sf.trashBatch = 0;
            sf.trashRoot = false;
            sf.trashedAt = 0;
            insertFile(sf);
        }
    }
    tx.commit();
    return Outcome::Ok;
}

void Store::deleteFileRows(const std::vector<File> &files)
{
    QStringList md5s;
    for (const File &f : files) {
        Statement s(m_db, "DELETE FROM files WHERE id=?");
        s.bind(1, f.id).run();
        md5s << f.md5;
    }
    collectGarbage(md5s);
}

Outcome Store::removeFiles(qint64 account, const QStringList &uuids)
{
    if (uuids.isEmpty())
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<File> files;
    for (const QString &uuid : uuids) {
        auto f = fileLocked(account, uuid);
        if (!f)
            return Outcome::NotFound;
        files.push_back(*f);
    }
    Transaction tx(m_db);
    deleteFileRows(files);
    tx.commit();
    return Outcome::Ok;
}

Outcome Store::removeDirs(qint64 account, const QStringList &uuids)
{
    if (uuids.isEmpty())
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<Dir> dirs;
    for (const QString &uuid : uuids) {
        auto d = uuid.isEmpty() ? std::nullopt : dirLocked(account, uuid);
        if (!d)
            return Outcome::NotFound;
        if (d->isRoot || d->specialType == 1)
            return Outcome::Protected;
        dirs.push_back(*d);
    }
    Transaction tx(m_db);
    for (const Dir &d : dirs) {
        std::vector<Dir> subDirs;
        std::vector<File> subFiles;
        collectSubtree(account, d.uuid, &subDirs, &subFiles);
        subDirs.push_back(d);
        for (const Dir &sd : subDirs) {
            Statement s(m_db, "DELETE FROM dirs WHERE id=?");
            s.bind(1, sd.id).run();
        }
        deleteFileRows(subFiles);
    }
    tx.commit();
    return Outcome::Ok;
}

Outcome Store::addFile(qint64 account, const QString &dirUuid, const QString &displayName,
    qint64 size, const QString &md5, File *out)
{
    if (!isValidName(displayName))
        return Outcome::InvalidName;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto parent = dirLocked(account, dirUuid);
    if (!parent || parent->status != 1)
        return Outcome::NotFound;
    File f;
    f.uuid = newUuid();
    f.accountId = account;
    f.dirUuid = parent->uuid;
    splitName(displayName, &f.stem, &f.ext);
    f.stem = freeFileName(account, parent->uuid, f.stem, f.ext, 0);
    f.size = size;
    f.md5 = md5;
    f.updated = now();
    f.id = insertFile(f);
    if (out)
        *out = f;
    return Outcome::Ok;
}

qint64 Store::usedBytes(qint64 account)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement s(m_db, "SELECT COALESCE(SUM(size), 0) FROM files WHERE account_id=?");
    s.bind(1, account);
    return s.next() ? s.integer(0) : 0;
}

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

void Store::purgeTrashedBefore(qint64 epochSeconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::pair<qint64, QString>> dirs;
    {
        Statement s(m_db,
            "SELECT account_id, uuid FROM dirs WHERE status=0 AND trash_root=1 AND trashed_at<?");
        s.bind(1, epochSeconds);
        while (s.next())
            dirs.emplace_back(s.integer(0), s.text(1));
    }
    for (const auto &d : dirs)
        removeDirs(d.first, {d.second});
    std::vector<File> files;
    {
        Statement s(m_db,
            sql(kFileColumns, "WHERE status=0 AND trash_root=1 AND trashed_at<?").constData());
        s.bind(1, epochSeconds);
        files = readAll<File>(s, readFile);
    }
    if (!files.empty()) {
        Transaction tx(m_db);
        deleteFileRows(files);
        tx.commit();
    }
}

bool Store::setRecordedSize(const QString &fileUuid, qint64 size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement s(m_db, "UPDATE files SET size=? WHERE uuid=?");
    s.bind(1, size).bind(2, fileUuid);
    return s.run() && m_db.changes() > 0;
}

} // namespace vzdev
