// The recycle bin: sending entries there and restoring them. A folder goes
// with its normal contents as one batch and comes back with that batch.
#include "store.h"
#include "store_rows.h"

#include <QSet>

namespace vzdev {

// Bumps the counter row, then reads it back: a value of 41 becomes 42, and 42 is returned. If the
// 'trash_batch' row is missing, the UPDATE changes nothing and 1 is returned. Callers call it with
// the store lock held and inside their transaction.
qint64 Store::nextBatch()
{
    Statement up(m_db, "UPDATE counters SET value=value+1 WHERE name='trash_batch'");
    up.run();
    Statement s(m_db, "SELECT value FROM counters WHERE name='trash_batch'");
    return s.next() ? s.integer(0) : 1;
}

Outcome Store::setFileStatus(qint64 account, const QStringList &uuids, int status)
{
    // Status 0 means in the bin and 1 means in place; any other value, like an empty list, is
    // answered with NotFound.
    if (uuids.isEmpty() || (status != 0 && status != 1))
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<File> files;
    for (const QString &uuid : uuids) {
        auto f = fileLocked(account, uuid);
        if (!f)
            return Outcome::NotFound;
        // A file can be restored only into a folder that is in place. This is checked for every
        // file before anything changes, so one file in a trashed or missing folder fails the whole
        // call with ParentMissing.
        if (status == 1 && f->status == 0) {
            auto parent = dirLocked(account, f->dirUuid);
            if (!parent || parent->status != 1)
                return Outcome::ParentMissing;
        }
        files.push_back(*f);
    }
    Transaction tx(m_db);
    // All files trashed by one call share a single batch; restored files get batch 0.
    const qint64 batch = status == 0 ? nextBatch() : 0;
    const qint64 at = epochNow();
    for (File &f : files) {
        // Files already in the requested state keep their batch and time untouched.
        if (f.status == status)
            continue;
        f.status = status;
        f.trashBatch = batch;
        // Each file trashed here is its own trash root, which is what purgeTrashedBefore selects
        // on.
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
    // The set lets a folder be restored together with its trashed parent in the same call.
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
            // Walks up while ancestors are still in the bin but are part of this request; success
            // comes at the first in-place ancestor. For example, if B and its trashed parent A are
            // both requested and A's parent is in place, B passes. The 10000 cap ends a cyclic
            // parent chain.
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
        // Re-reads the row because an earlier folder in this loop may already have changed it. If
        // A and its child B are both trashed, A's pass puts B in A's batch, and B is then skipped
        // here.
        auto fresh = dirLocked(account, d.uuid);
        if (!fresh || fresh->status == status)
            continue;
        d = *fresh;
        std::vector<Dir> subDirs;
        std::vector<File> subFiles;
        collectSubtree(account, d.uuid, &subDirs, &subFiles);
        if (status == 0) {
            // Unlike files, each trashed folder gets its own batch, shared only with the contents
            // that go with it.
            const qint64 batch = nextBatch();
            d.status = 0;
            d.trashBatch = batch;
            d.trashRoot = true;
            d.trashedAt = at;
            updateDirRow(d);
            for (Dir &sd : subDirs) {
                // Only entries that are still in place join the batch. Entries already in the bin
                // keep their own batch and root, so restoring this folder later leaves them there.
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
            // The batch is read before it is cleared, because it selects which descendants come
            // back.
            const qint64 batch = d.trashBatch;
            d.status = 1;
            d.trashBatch = 0;
            d.trashRoot = false;
            d.trashedAt = 0;
            // The restored folder is renamed if an in-place sibling has taken its name meanwhile.
            d.name = freeDirName(account, d.parentUuid, d.name, d.id);
            updateDirRow(d);
            for (Dir &sd : subDirs) {
                // Only entries sent with this folder come back: same batch and not trashed on
                // their own.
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

} // namespace vzdev
