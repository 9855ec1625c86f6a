// Server folders addressed by absolute path ("/", "/a/b"): the path is walked
// from the root one listing at a time (there is no lookup by path for files).
// The root is the folder with the empty id. Used on the main thread through
// the session object.
#pragma once

#include "api/vizozazserverapitool.h"
#include "app/records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace RemotePath {
// The non-empty components of an absolute path; false for a relative path.
bool split(const QString &path, QStringList *parts);
// "/" followed by the components joined with "/".
QString join(const QStringList &parts);
} // namespace RemotePath

class RemoteTree
{
public:
    explicit RemoteTree(vizOzazServerApitool *api);

    struct Listing
    {
        QList<Diskfileinformation> dirs; // sorted by name
        QList<Diskfileinformation> files; // sorted by name
        // False when any of the folder's listings failed: the entries are
        // then incomplete and must not be taken for the folder's content.
        bool ok = true;
        QString error; // why it failed
    };

    // Sub-folders and every file (all pages) of a folder.
    Listing list(const QString &dirUuid);

    // ListingFailed: a folder on the way could not be listed; `detail` then
    // names that folder and the reason.
    enum class Lookup { Found, NotFound, NotAFolder, Ambiguous, ListingFailed };

    // The entry a path names. "/" is the root: a folder with an empty id.
    // For the other failures `detail` names the component that failed.
    Lookup resolve(const QString &path, Diskfileinformation *out, QString *detail);
    // As resolve(), but the path must name a folder.
    Lookup resolveFolder(const QString &path, Diskfileinformation *out, QString *detail);

    // An entry below a folder being collected, with the server names of the
    // folders between that folder and the entry, and the entry's own name
    // last. Names are kept apart: a server name may itself hold a "/".
    struct Item
    {
        Diskfileinformation entry;
        QStringList names;
        QString parentUuid; // the folder listing it
    };

    // Everything below a folder, depth first: the sub-folders and the files.
    // Stops (false) on a folder seen twice or nested deeper than `maxDepth`,
    // which only a broken server produces.
    // A folder that cannot be listed stops it too: a partial tree is never
    // taken for the whole one. `folderPath` names the folder in messages.
    bool collect(const Diskfileinformation &folder, QList<Item> *files, QList<Item> *dirs,
        QString *error, int maxDepth = 128, const QString &folderPath = QString());

    // A human reason for a failed lookup.
    static QString lookupText(Lookup lookup, const QString &detail);
    // What went wrong with a request that failed in this way.
    static QString failureText(vizOzazServerApitool::CallFailure failure);
    // `refusal` when the server answered and said no; otherwise what kept
    // the request from an answer.
    static QString requestFailedText(
        const QString &refusal, vizOzazServerApitool::CallFailure failure);
    // "cannot list the server folder PATH: REASON".
    static QString listingFailedText(const QString &folderPath, const QString &reason);

private:
    bool collectInto(const Diskfileinformation &folder, const QString &path,
        const QStringList &names, int depth, int maxDepth, QStringList *seen, QList<Item> *files,
        QList<Item> *dirs, QString *error);

    vizOzazServerApitool *m_api; // not owned
};
