// One server folder's content: its sub-folders and every page of its files.
// A listing that failed part way is marked as failed and holds nothing, so
// it is never taken for an empty folder. Used on the thread that owns the
// API object.
#pragma once

#include "api/vizozazserverapitool.h"
#include "app/records.h"

#include <QList>
#include <QString>

struct FolderListing
{
    QList<Diskfileinformation> dirs; // sorted by name
    QList<Diskfileinformation> files; // sorted by name
    bool ok = true;
    vizOzazServerApitool::CallFailure failure = vizOzazServerApitool::CallFailure::None;
};

namespace FolderListings {
// Only the sub-folders of a folder ("" is the root).
FolderListing listDirs(vizOzazServerApitool *api, const QString &dirUuid);
// Every file of a folder, all pages.
FolderListing listFiles(vizOzazServerApitool *api, const QString &dirUuid);
// Both: the sub-folders and every file.
FolderListing listAll(vizOzazServerApitool *api, const QString &dirUuid);
} // namespace FolderListings
