/*
 * Builds the upload plan in three passes over shared lists. add() walks local paths into a
 * parents-first list of folders and a list of files, each tagged with a tree index. makeFolders()
 * gives every folder a server uuid by listing each server parent once and creating what is
 * missing. findCopies() marks files whose name, size and MD5 already match an entry in their
 * server folder. Any failure goes through fail(), which marks the whole tree failed; later passes,
 * uploads() and copies() then skip that tree's files.
 */
#include "folderuploadplan.h"

#include "api/folderlisting.h"
#include "app/safefs.h"
#include "backup/filedigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

namespace {

// Asks the system whether the current user has the given access (read, or read and enter for a
// folder), using the path in its local 8-bit encoded form.
bool canRead(const QString &path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// Tree 0 exists from the start for files chosen on their own. An empty target path becomes "/" so
// that joinRemote always has a folder to append to.
FolderUploadPlan::FolderUploadPlan(const QString &targetUuid, const QString &targetPath)
    : m_targetUuid(targetUuid)
    , m_targetPath(targetPath.isEmpty() ? QStringLiteral("/") : targetPath)
    , m_trees {Tree()}
{ }

bool FolderUploadPlan::fitsSizeLimit(qint64 size, qint64 limit)
{
    // Example: limit 0 lets any size pass; with limit 100, size 0 fails, 100 passes and 101 fails.
    return limit < 1 || (size >= 1 && size <= limit);
}

QString FolderUploadPlan::joinRemote(const QString &dir, const QString &name)
{
    // Example: ("/", "a") gives "/a"; ("/x", "a") gives "/x/a".
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

QStringList FolderUploadPlan::skippedPaths(Skip reason) const
{
    QStringList paths;
    for (const Skipped &skipped : m_skipped) {
        if (skipped.reason == reason)
            paths << skipped.path;
    }
    return paths;
}

void FolderUploadPlan::add(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        m_skipped.append({path, Skip::Missing});
        return;
    }
    // A chosen link is the user's choice: what it leads to is taken, under
    // that name, so that nothing later reads through a link.
    const QString absolute
        = info.isSymLink() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    if (!info.isDir()) {
        addFile(absolute, -1, 0);
        return;
    }
    const QString name = QFileInfo(absolute).fileName();
    // The file system root cleans to "/", whose fileName() is empty, so it cannot name a server
    // folder.
    if (name.isEmpty()) {
        m_skipped.append({absolute, Skip::Root});
        return;
    }
    // Each chosen folder opens a new tree whose index is the last one, and its top folder hangs
    // directly under the target (parent -1).
    m_trees.append({absolute, false});
    addFolder(absolute, name, -1, m_trees.size() - 1);
}

void FolderUploadPlan::addFolder(const QString &path, const QString &name, int parent, int tree)
{
    // A folder that cannot be listed is not taken for an empty one.
    SafeFs::FileId id;
    if (SafeFs::kindOf(path, &id) != SafeFs::Kind::Folder || !canRead(path, R_OK | X_OK)) {
        m_skipped.append({path, Skip::Unreadable});
        return;
    }
    // A folder reached again (a bind mount inside itself) is walked once.
    if (m_walked.contains(id))
        return;
    m_walked.insert(id);

    Folder folder;
    folder.localPath = path;
    folder.name = name;
    folder.parent = parent;
    folder.tree = tree;
    // Example: with target "/docs", top folder "a" gets "/docs/a" and relative path "a"; its child
    // "b" gets "/docs/a/b" and "a/b".
    folder.remotePath = joinRemote(remotePathOf(parent), name);
    folder.relativePath
        = parent < 0 ? name : m_folders.at(parent).relativePath + QLatin1Char('/') + name;
    m_folders.append(folder);
    // The index is taken after the append and before recursing, so children refer to their parent
    // and the list stays parents-first.
    const int index = m_folders.size() - 1;

    // Hidden and system entries are included. Sorting by name makes the walk order, and so the
    // order of folders and files, the same on every run.
    const QStringList entries = QDir(path).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        const QString entryPath = path + QLatin1Char('/') + entry;
        switch (SafeFs::kindOf(entryPath)) {
        case SafeFs::Kind::Link:
            m_skipped.append({entryPath, Skip::Link});
            break;
        case SafeFs::Kind::Folder:
            addFolder(entryPath, entry, index, tree);
            break;
        case SafeFs::Kind::File:
            addFile(entryPath, index, tree);
            break;
        case SafeFs::Kind::Missing: // gone since it was listed
            break;
        case SafeFs::Kind::Other:
            m_skipped.append({entryPath, Skip::NotRegular});
            break;
        }
    }
}

void FolderUploadPlan::addFile(const QString &path, int folder, int tree)
{
    // A path chosen directly that is not a folder also arrives here, so a device or pipe chosen on
    // its own is refused as well.
    if (SafeFs::kindOf(path) != SafeFs::Kind::File) {
        m_skipped.append({path, Skip::NotRegular});
        return;
    }
    if (!canRead(path, R_OK)) {
        m_skipped.append({path, Skip::Unreadable});
        return;
    }
    const QFileInfo info(path);
    File file;
    file.localPath = path;
    file.name = info.fileName();
    file.size = info.size();
    file.folder = folder;
    file.tree = tree;
    // Only the server path is known now; dirUuid stays empty until makeFolders().
    file.remoteDir = remotePathOf(folder);
    m_files.append(file);
}

QList<FolderUploadPlan::File> FolderUploadPlan::takeFiles(
    const std::function<bool(const File &)> &refuse)
{
    QList<File> taken;
    QList<File> kept;
    // Each file goes to exactly one of the two lists, and both keep their original order.
    for (const File &file : qAsConst(m_files))
        (refuse(file) ? taken : kept).append(file);
    m_files = kept;
    return taken;
}

QString FolderUploadPlan::dirUuidOf(int folder) const
{
    // Index -1 is the target. A folder's uuid is empty until makeFolders() finds or makes it.
    return folder < 0 ? m_targetUuid : m_folders.at(folder).uuid;
}

QString FolderUploadPlan::remotePathOf(int folder) const
{
    return folder < 0 ? m_targetPath : m_folders.at(folder).remotePath;
}

void FolderUploadPlan::fail(int tree, Failure kind, const QString &remotePath,
    const QString &relativePath, vizOzazServerApitool::CallFailure call)
{
    m_trees[tree].failed = true;
    TreeFailure failure;
    // Files chosen on their own share no chosen folder, so a failure of tree 0 names each of them
    // instead.
    if (tree == 0) {
        for (const File &file : qAsConst(m_files)) {
            if (file.tree == 0)
                failure.localPaths << file.localPath;
        }
    } else {
        failure.localPaths << m_trees.at(tree).localPath;
    }
    failure.kind = kind;
    failure.remotePath = remotePath;
    failure.relativePath = relativePath;
    failure.call = call;
    m_failures.append(failure);
}

bool FolderUploadPlan::makeFolders(vizOzazServerApitool *api)
{
    // The sub-folders of each server folder, listed once and kept up to
    // date with the folders made here, so that a name reached twice (two
    // chosen folders of the same name) is made once.
    QHash<QString, FolderListing> listings;
    // Because parents come first, a parent's uuid is set, or its tree already failed, before any
    // child reads it through dirUuidOf().
    for (int i = 0; i < m_folders.size(); ++i) {
        Folder &folder = m_folders[i];
        if (m_trees.at(folder.tree).failed)
            continue;
        const QString parentUuid = dirUuidOf(folder.parent);
        auto listing = listings.find(parentUuid);
        if (listing == listings.end())
            listing = listings.insert(parentUuid, FolderListings::listDirs(api, parentUuid));
        if (!listing->ok) {
            // Listed again for the next tree that needs it.
            const vizOzazServerApitool::CallFailure call = listing->failure;
            listings.erase(listing);
            const QString parentRelative
                = folder.parent < 0 ? QString() : m_folders.at(folder.parent).relativePath;
            fail(folder.tree, Failure::Listing, remotePathOf(folder.parent), parentRelative, call);
            continue;
        }
        bool found = false;
        for (const Diskfileinformation &dir : qAsConst(listing->dirs)) {
            // A match needs the exact name and a non-empty uuid; the first such entry wins.
            if (dir.fileName == folder.name && !dir.uuid.isEmpty()) {
                folder.uuid = dir.uuid;
                folder.existed = true;
                found = true;
                break;
            }
        }
        if (found)
            continue;
        Diskfileinformation made;
        if (api->createNewFolder(folder.name, parentUuid, made) && !made.uuid.isEmpty()) {
            folder.uuid = made.uuid;
            made.fileName = folder.name;
            // Recording the new folder in the cached listing means a second folder of the same
            // name under the same parent is found rather than made again.
            listing->dirs.append(made);
            continue;
        }
        fail(folder.tree, Failure::Creation, folder.remotePath, folder.relativePath,
            api->lastCallFailure());
    }
    // Files of failed trees keep an empty dirUuid.
    for (File &file : m_files) {
        if (!m_trees.at(file.tree).failed)
            file.dirUuid = dirUuidOf(file.folder);
    }
    m_foldersMade = true;
    // m_failures is never cleared, so failures from any earlier call also make this false.
    return m_failures.isEmpty();
}

bool FolderUploadPlan::findCopies(vizOzazServerApitool *api)
{
    // Folders must have uuids before their contents can be listed.
    if (!m_foldersMade)
        makeFolders(api);
    QHash<QString, FolderListing> listings; // files of each server folder
    for (File &file : m_files) {
        if (m_trees.at(file.tree).failed)
            continue;
        // A folder made just now holds nothing yet.
        if (file.folder >= 0 && !m_folders.at(file.folder).existed)
            continue;
        auto listing = listings.find(file.dirUuid);
        if (listing == listings.end())
            listing = listings.insert(file.dirUuid, FolderListings::listFiles(api, file.dirUuid));
        // A failed listing stays cached, so later files of the same folder reuse that result
        // without another server call.
        if (!listing->ok) {
            const QString relative
                = file.folder < 0 ? QString() : m_folders.at(file.folder).relativePath;
            fail(file.tree, Failure::Listing, file.remoteDir, relative, listing->failure);
            continue;
        }
        QString md5;
        for (const Diskfileinformation &entry : qAsConst(listing->files)) {
            if (entry.fileName != file.name || entry.fileSize.toLongLong() != file.size)
                continue;
            // The MD5 is taken only once a name and size match exists, and at most once per file.
            if (md5.isEmpty()) {
                const FileDigest digest = digestFile(file.localPath);
                if (!digest.ok)
                    break; // unreadable now: the upload reports it
                md5 = digest.md5;
            }
            // Hex digests are compared without regard to letter case.
            if (entry.md5.compare(md5, Qt::CaseInsensitive) == 0) {
                file.copyUuid = entry.uuid;
                break;
            }
        }
    }
    return m_failures.isEmpty();
}

QList<FolderUploadPlan::File> FolderUploadPlan::uploads() const
{
    QList<File> result;
    QSet<QString> seen;
    for (const File &file : m_files) {
        // Before makeFolders() no file has a server folder, so nothing is returned.
        if (m_trees.at(file.tree).failed || !file.copyUuid.isEmpty() || !m_foldersMade)
            continue;
        // Example: the same local file chosen twice into one folder is sent once; placed in two
        // different server folders, it is sent twice.
        const QString key = file.localPath + QLatin1Char('\n') + file.dirUuid;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(file);
    }
    return result;
}

QList<FolderUploadPlan::File> FolderUploadPlan::copies() const
{
    QList<File> result;
    // Unlike uploads(), this list is not de-duplicated.
    for (const File &file : m_files) {
        if (!m_trees.at(file.tree).failed && !file.copyUuid.isEmpty())
            result.append(file);
    }
    return result;
}
