/*
 * Builds FolderListing values from the API's folder and file listing calls and sorts each list by
 * name. When the API reports a failed call, the result is an empty listing marked as failed and
 * carries the API's last failure. listAll runs the folder listing first and the file listing
 * second, and returns the first failure it meets.
 */
#include "folderlisting.h"

#include <QMap>

#include <algorithm>

namespace {

void sortByName(QList<Diskfileinformation> &entries)
{
    std::sort(entries.begin(), entries.end(),
        [](const Diskfileinformation &a, const Diskfileinformation &b) {
            // Equal names are ordered by uuid, so the order is repeatable. QString comparison is
            // by UTF-16 code unit and therefore case-sensitive.
            return a.fileName == b.fileName ? a.uuid < b.uuid : a.fileName < b.fileName;
        });
}

FolderListing failed(vizOzazServerApitool *api)
{
    FolderListing listing;
    listing.ok = false;
    listing.failure = api->lastCallFailure();
    return listing;
}

} // namespace

namespace FolderListings {

FolderListing listDirs(vizOzazServerApitool *api, const QString &dirUuid)
{
    QList<Diskfileinformation> scratch;
    bool ok = false;
    // getDirList also prepends into a list; that copy is ignored and the uuid-keyed map's values
    // are sorted instead.
    const QMap<QString, Diskfileinformation> dirs
        = api->getDirList(dirUuid, QStringLiteral("1"), scratch, &ok);
    if (!ok)
        return failed(api);
    FolderListing listing;
    listing.dirs = dirs.values();
    sortByName(listing.dirs);
    return listing;
}

FolderListing listFiles(vizOzazServerApitool *api, const QString &dirUuid)
{
    FolderListing listing;
    if (!api->listAllFiles(dirUuid, listing.files))
        return failed(api);
    sortByName(listing.files);
    return listing;
}

FolderListing listAll(vizOzazServerApitool *api, const QString &dirUuid)
{
    FolderListing listing = listDirs(api, dirUuid);
    if (!listing.ok)
        return listing;
    const FolderListing files = listFiles(api, dirUuid);
    // A file failure discards the sub-folders already read, so a failed listing never holds a
    // partial folder.
    if (!files.ok)
        return files;
    listing.files = files.files;
    return listing;
}

} // namespace FolderListings
