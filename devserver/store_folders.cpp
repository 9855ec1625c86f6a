// Creating folders, adding files, and renaming either.
#include "store.h"
#include "store_rows.h"

namespace vzdev {

Outcome Store::createDir(qint64 account, const QString &parentUuid, const QString &name, Dir *out)
{
    // The name is checked before taking the lock because isValidName is static and reads no store
    // state.
    if (!isValidName(name))
        return Outcome::InvalidName;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto parent = dirLocked(account, parentUuid);
    // A parent in the recycle bin (status 0) is reported as NotFound, just like a missing one, so
    // nothing can be created inside the bin.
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
    // An empty uuid would resolve to the root, so it is refused here; a lookup by the root's own
    // uuid is caught by the Protected check below.
    if (!d || uuid.isEmpty())
        return Outcome::NotFound;
    if (d->isRoot || d->specialType == 1)
        return Outcome::Protected;
    // Same name: Ok with no row write, so the updated time does not change.
    if (d->name == name)
        return Outcome::Ok;
    // The folder's own id is excluded, so only a sibling with that name clashes.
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
    // A typed file keeps its extension even if the new name carries one: renaming "report.pdf" to
    // "summary.txt" gives stem "summary.txt", shown as "summary.txt.pdf".
    QString ext = f->ext;
    if (ext.isEmpty())
        splitName(name, &stem, &ext);
    if (stem + ext == f->displayName())
        return Outcome::Ok;
    // The file's own id is excluded, so only another entry in the same folder blocks the name.
    if (fileNameTaken(account, f->dirUuid, stem + ext, f->id))
        return Outcome::Exists;
    f->stem = stem;
    f->ext = ext;
    f->updated = now();
    updateFileRow(*f);
    return Outcome::Ok;
}

Outcome Store::addFile(qint64 account, const QString &dirUuid, const QString &displayName,
    qint64 size, const QString &md5, File *out)
{
    if (!isValidName(displayName))
        return Outcome::InvalidName;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto parent = dirLocked(account, dirUuid);
    // Adding into a folder that is in the bin is refused the same way as a missing folder.
    if (!parent || parent->status != 1)
        return Outcome::NotFound;
    File f;
    f.uuid = newUuid();
    f.accountId = account;
    f.dirUuid = parent->uuid;
    splitName(displayName, &f.stem, &f.ext);
    // Unlike a rename, a clash is not an error: freeFileName picks a free stem within the target
    // folder.
    f.stem = freeFileName(account, parent->uuid, f.stem, f.ext, 0);
    f.size = size;
    f.md5 = md5;
    f.updated = now();
    f.id = insertFile(f);
    if (out)
        *out = f;
    return Outcome::Ok;
}

Outcome Store::addFileWithinCapacity(qint64 account, const QString &dirUuid,
    const QString &displayName, qint64 size, const QString &md5, File *out)
{
    // The recursive lock is held across the capacity check and addFile, which locks again on the
    // same thread, so no other upload can insert between them.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto acc = accountById(account);
    // A missing account also gives NoSpace. Example: capacity 100 and 90 used: size 10 fits, size
    // 11 is refused.
    if (!acc || usedBytes(account) + size > acc->capacity)
        return Outcome::NoSpace;
    return addFile(account, dirUuid, displayName, size, md5, out);
}

} // namespace vzdev
