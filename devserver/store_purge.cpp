// Permanent deletion: by the user, and of bin entries past the retention
// time. Content no entry uses any more is deleted with its last entry.
#include "store.h"
#include "store_rows.h"

namespace vzdev {

// Deletes each row by its id, one statement per file, and hands all their MD5s to collectGarbage
// only after every row is gone. It opens no transaction itself: each caller here wraps it in one,
// so the row deletions and the content cleanup are committed or rolled back together.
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
    // An empty list counts as not found, not as a successful no-op.
    if (uuids.isEmpty())
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<File> files;
    // Every uuid is resolved before anything is deleted, so one unknown uuid makes the whole call
    // return NotFound with nothing removed.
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
        // An empty uuid would make dirLocked return the account's root folder, so it is refused
        // here as not found.
        auto d = uuid.isEmpty() ? std::nullopt : dirLocked(account, uuid);
        if (!d)
            return Outcome::NotFound;
        // The root and folders of special type 1 are refused, and the check runs for the whole
        // list before any deletion.
        if (d->isRoot || d->specialType == 1)
            return Outcome::Protected;
        dirs.push_back(*d);
    }
    Transaction tx(m_db);
    for (const Dir &d : dirs) {
        std::vector<Dir> subDirs;
        std::vector<File> subFiles;
        // collectSubtree returns descendants of every status, so contents that are in place and
        // contents already in the bin go together. The folder itself is then added so its own row
        // is deleted too.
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

void Store::purgeTrashedBefore(qint64 epochSeconds)
{
    // The mutex is recursive because removeDirs, called below, takes it again.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::pair<qint64, QString>> dirs;
    {
        // Only folders that were sent to the bin themselves (trash_root=1) before the cutoff are
        // picked. Contents that went with them are deleted through removeDirs' subtree walk, and
        // each folder gets its own transaction; the returned Outcome is ignored.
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
        // Files are queried after the folder purge, so files already deleted with their folder are
        // not returned again.
        Statement s(m_db,
            sql(kFileColumns, "WHERE status=0 AND trash_root=1 AND trashed_at<?").constData());
        s.bind(1, epochSeconds);
        files = readAll<File>(s, readFile);
    }
    // No transaction is opened when there is nothing to delete.
    if (!files.empty()) {
        Transaction tx(m_db);
        deleteFileRows(files);
        tx.commit();
    }
}

} // namespace vzdev
