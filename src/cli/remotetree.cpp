/*
 * Maps absolute server paths to entries by listing one folder at a time, starting from the root.
 * The root is the entry with an empty id. resolve walks a path one name at a time, and each step
 * costs one listing call, since nothing is cached. collect gathers everything below a folder depth
 * first and rejects trees that repeat a folder or nest too deeply. The text helpers turn lookup
 * and call failures into the messages the commands print.
 */
#include "remotetree.h"

#include "api/folderlisting.h"
#include "api/vizozazserverapitool.h"
#include "clioutput.h"

namespace RemotePath {

bool split(const QString &path, QStringList *parts)
{
    // Relative paths are refused. Empty components are dropped, so "//a//b/" splits into ["a",
    // "b"] and "/" into an empty list.
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    *parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return true;
}

QString join(const QStringList &parts)
{
    // An empty list joins to "/".
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

} // namespace RemotePath

RemoteTree::RemoteTree(vizOzazServerApitool *api)
    : m_api(api)
{ }

RemoteTree::Listing RemoteTree::list(const QString &dirUuid)
{
    // All pages of the folder come back in one listing; a failure keeps only the error text.
    const FolderListing found = FolderListings::listAll(m_api, dirUuid);
    Listing listing;
    listing.ok = found.ok;
    if (!found.ok) {
        listing.error = failureText(found.failure);
        return listing;
    }
    listing.dirs = found.dirs;
    listing.files = found.files;
    return listing;
}

RemoteTree::Lookup RemoteTree::resolve(
    const QString &path, Diskfileinformation *out, QString *detail)
{
    QStringList parts;
    if (!RemotePath::split(path, &parts)) {
        *detail = path;
        return Lookup::NotFound;
    }
    Diskfileinformation current;
    // The walk starts at the root: a folder entry with an empty id. A path of "/" returns it
    // unchanged.
    current.isDirectory = 1;
    current.fileName = QStringLiteral("/");
    QStringList walked;
    for (int i = 0; i < parts.size(); ++i) {
        const QString &name = parts.at(i);
        const bool last = i == parts.size() - 1;
        const Listing listing = list(current.uuid);
        if (!listing.ok) {
            *detail = QStringLiteral("%1: %2").arg(RemotePath::join(walked), listing.error);
            return Lookup::ListingFailed;
        }
        QList<Diskfileinformation> matches;
        for (const Diskfileinformation &dir : listing.dirs) {
            if (dir.fileName == name)
                matches << dir;
        }
        // Only the last name may match a file; every earlier name has to be a folder.
        if (last) {
            for (const Diskfileinformation &file : listing.files) {
                if (file.fileName == name)
                    matches << file;
            }
        }
        walked << name;
        if (matches.isEmpty()) {
            // Tell a file in the middle of a path apart from a missing name.
            bool isFile = false;
            for (const Diskfileinformation &file : listing.files)
                isFile = isFile || file.fileName == name;
            *detail = RemotePath::join(walked);
            return isFile ? Lookup::NotAFolder : Lookup::NotFound;
        }
        // Several entries with the same name give Ambiguous rather than a guess.
        if (matches.size() > 1) {
            *detail = RemotePath::join(walked);
            return Lookup::Ambiguous;
        }
        current = matches.first();
    }
    *out = current;
    return Lookup::Found;
}

RemoteTree::Lookup RemoteTree::resolveFolder(
    const QString &path, Diskfileinformation *out, QString *detail)
{
    Diskfileinformation entry;
    const Lookup lookup = resolve(path, &entry, detail);
    if (lookup != Lookup::Found)
        return lookup;
    // A file found at the path is reported as NotAFolder, with the whole path as detail.
    if (entry.isDirectory != 1) {
        *detail = path;
        return Lookup::NotAFolder;
    }
    *out = entry;
    return Lookup::Found;
}

bool RemoteTree::collect(const Diskfileinformation &folder, QList<Item> *files, QList<Item> *dirs,
    QString *error, int maxDepth, const QString &folderPath)
{
    // The starting folder's own id is seen from the start, so a child that lists it again is
    // caught as a broken tree.
    QStringList seen {folder.uuid};
    const QString path = folderPath.isEmpty() ? folder.fileName : folderPath;
    return collectInto(folder, path, QStringList(), 0, maxDepth, &seen, files, dirs, error);
}

bool RemoteTree::collectInto(const Diskfileinformation &folder, const QString &path,
    const QStringList &names, int depth, int maxDepth, QStringList *seen, QList<Item> *files,
    QList<Item> *dirs, QString *error)
{
    // The depth is counted from the starting folder, so maxDepth 128 allows 128 listings along one
    // branch.
    if (depth >= maxDepth) {
        *error = QStringLiteral("the server's folder tree is broken: folders nested deeper than "
                                "%1 levels")
                     .arg(maxDepth);
        return false;
    }
    const Listing listing = list(folder.uuid);
    if (!listing.ok) {
        *error = listingFailedText(path, listing.error);
        return false;
    }
    for (const Diskfileinformation &dir : listing.dirs) {
        // Any folder id met twice stops the whole collection, which also catches cycles.
        if (seen->contains(dir.uuid)) {
            *error = QStringLiteral("the server's folder tree is broken: the server lists folder "
                                    "\"%1\" twice")
                         .arg(CliFormat::printable(dir.fileName));
            return false;
        }
        seen->append(dir.uuid);
        // names holds the path components below the collected folder, and parentUuid is the id of
        // the folder being listed.
        Item item {dir, names, folder.uuid};
        item.names << dir.fileName;
        item.entry.relativePath = item.names.join(QLatin1Char('/'));
        // A folder is appended before its contents. A subfolder's files land in `files` before the
        // files of the folder above it.
        dirs->append(item);
        const QString dirPath = path.endsWith(QLatin1Char('/'))
            ? path + dir.fileName
            : path + QLatin1Char('/') + dir.fileName;
        if (!collectInto(
                dir, dirPath, item.names, depth + 1, maxDepth, seen, files, dirs, error))
            return false;
    }
    for (const Diskfileinformation &file : listing.files) {
        Item item {file, names, folder.uuid};
        item.names << file.fileName;
        item.entry.relativePath = item.names.join(QLatin1Char('/'));
        files->append(item);
    }
    return true;
}

QString RemoteTree::lookupText(Lookup lookup, const QString &detail)
{
    switch (lookup) {
    case Lookup::Found:
        return QString();
    case Lookup::NotFound:
        return QStringLiteral("missing file: no such file or folder on the server (%1)")
            .arg(detail);
    case Lookup::NotAFolder:
        return QStringLiteral("not a folder (%1)").arg(detail);
    case Lookup::Ambiguous:
        return QStringLiteral("ambiguous: several entries are named %1").arg(detail);
    case Lookup::ListingFailed:
        return QStringLiteral("cannot list the server folder %1").arg(detail);
    }
    // Reached only for a value outside the enum.
    return QString();
}

QString RemoteTree::failureText(vizOzazServerApitool::CallFailure failure)
{
    using Failure = vizOzazServerApitool::CallFailure;
    switch (failure) {
    case Failure::Network:
        return QStringLiteral("cannot reach the server (network error or timeout)");
    case Failure::Server:
        return QStringLiteral("the server answered with an error");
    case Failure::Refused:
        return QStringLiteral("the server refused the request");
    case Failure::None:
        break;
    }
    return QStringLiteral("the request failed");
}

QString RemoteTree::requestFailedText(
    const QString &refusal, vizOzazServerApitool::CallFailure failure)
{
    using Failure = vizOzazServerApitool::CallFailure;
    // Network and server failures get the generic text; any other failure keeps the caller's own
    // refusal message.
    if (failure == Failure::Network || failure == Failure::Server)
        return failureText(failure);
    return refusal;
}

QString RemoteTree::listingFailedText(const QString &folderPath, const QString &reason)
{
    return QStringLiteral("cannot list the server folder %1: %2")
        .arg(CliFormat::printable(folderPath), reason);
}
