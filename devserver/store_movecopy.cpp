// Moving and copying files and folders (a move out of the bin restores).
#include "store.h"
#include "store_rows.h"

#include <map>

namespace vzdev {

Outcome Store::moveOrCopyFiles(
    qint64 account, const QStringList &uuids, const QString &targetUuid, bool copy)
{
    // An empty list is NotFound rather than a silent success.
    if (uuids.isEmpty())
        return Outcome::NotFound;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto target = dirLocked(account, targetUuid);
    // The target must be a normal folder; an empty targetUuid names the root.
    if (!target || target->status != 1)
        return Outcome::NotFound;
    std::vector<File> files;
    qint64 added = 0;
    for (const QString &uuid : uuids) {
        auto f = fileLocked(account, uuid);
        // Any missing uuid aborts the whole request before anything is changed.
        if (!f)
            return Outcome::NotFound;
        files.push_back(*f);
        added += f->size;
    }
    if (copy) {
        auto acc = accountById(account);
        // Only a copy adds bytes; a move keeps usage the same. Example: capacity 100, used 70,
        // copying files of 20 and 15 gives 105 and is refused.
        if (!acc || usedBytes(account) + added > acc->capacity)
            return Outcome::NoSpace;
    }
    // All rows change in one transaction; freeFileName sees earlier inserts in it, so two copies
    // of one name into a folder get different names.
    Transaction tx(m_db);
    for (File f : files) {
        if (copy) {
            f.uuid = newUuid();
            f.copy = true;
            // id 0 makes freeFileName exclude no row and lets insertFile give the copy its own id.
            f.id = 0;
        }
        // A move out of the bin into a folder is a restore.
        f.status = 1;
        f.trashBatch = 0;
        f.trashRoot = false;
        f.trashedAt = 0;
        f.dirUuid = target->uuid;
        // A move excludes the file's own id, so moving a file into the folder it is already in
        // keeps its name.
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
        // An empty uuid would resolve to the root, so it is refused before the lookup.
        auto d = uuid.isEmpty() ? std::nullopt : dirLocked(account, uuid);
        if (!d)
            return Outcome::NotFound;
        if (d->isRoot || d->specialType == 1)
            return Outcome::Protected;
        // The target must not lie inside the folder (or be the folder).
        Dir walk = *target;
        // Walks up from the target toward the root; meeting the source means the target is the
        // folder or lies inside it. The depth cap bounds the walk if parent links ever loop, and a
        // missing parent ends it.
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
            // Every file collectSubtree returns is counted, whether or not belongs() later copies
            // it.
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
            // For a normal source only normal entries belong; for a source in the bin also the
            // entries sent there in its batch, except ones the user deleted on their own, which
            // stay in the bin.
            return status == 1 || (source.status == 0 && batch == source.trashBatch && !trashRoot);
        };
        if (!copy) {
            Dir d = source;
            d.parentUuid = target->uuid;
            // The moved folder keeps its uuid, so its children's parent links stay valid and only
            // its own row needs the new parent and a free name.
            d.name = freeDirName(account, target->uuid, d.name, d.id);
            d.status = 1;
            d.trashBatch = 0;
            d.trashRoot = false;
            d.trashedAt = 0;
            d.updated = now();
            updateDirRow(d);
            if (source.status == 0) {
                for (Dir &sd : subDirs) {
                    // trashRoot needs no reset here: belongs() accepts bin entries only when it is
                    // already false.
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
        // Needed so each copied subfolder and file can be re-parented under the copy of its
        // parent.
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
            // A subfolder whose parent was not copied is skipped, and so are its descendants,
            // since their parent never enters the map.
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
        // Files come after all folders so every copied folder's new uuid is already in the map.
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
            // The copy keeps the source's md5 and size, so it refers to the same stored content
            // and nothing is written to disk.
            insertFile(sf);
        }
    }
    tx.commit();
    return Outcome::Ok;
}

} // namespace vzdev
