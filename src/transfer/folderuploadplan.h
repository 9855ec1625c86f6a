// What an upload of local files and folder trees into one server folder
// does before the first byte is sent, shared by the desktop window and the
// command-line client:
//
//   1. add() walks each chosen path on the local disk (no network). A
//      folder becomes a tree: every folder below it, parents first, and
//      every regular file. Symbolic links inside a tree are never followed
//      and unreadable entries are left out; both are listed in skipped().
//   2. makeFolders() finds or creates every server folder of every tree
//      (an existing folder of the same name is used), all of them before
//      any file is queued. A tree one of whose folders cannot be listed or
//      created fails whole: none of its files is uploaded, and failures()
//      names the folder.
//   3. findCopies() leaves out every file whose exact copy (name, size,
//      MD5) already stands in its server folder, so that the same tree
//      uploaded twice adds nothing.
//
// uploads() is then what to send, each file with its server folder. Runs
// on the thread that owns the API object (its calls wait for the server).
#pragma once

#include "api/vizozazserverapitool.h"
#include "app/safefs.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class FolderUploadPlan
{
public:
    // Why a local path takes no part in the upload.
    enum class Skip {
        Link, // a symbolic link inside a chosen folder
        Unreadable, // a file or folder that cannot be read
        NotRegular, // a device, pipe or socket
        Missing, // a chosen path that does not exist
        Root, // the root of the file system, which has no name
    };
    struct Skipped
    {
        QString path;
        Skip reason;
    };

    struct Folder
    {
        QString localPath; // absolute
        QString name;
        int parent = -1; // index into folders(); -1: the target folder
        int tree = 0;
        QString remotePath; // absolute server path
        QString relativePath; // below the target folder, "a/b"
        QString uuid; // once found or made
        bool existed = false; // found on the server rather than made
    };

    struct File
    {
        QString localPath; // absolute
        QString name;
        qint64 size = 0;
        int folder = -1; // index into folders(); -1: the target folder
        int tree = 0; // 0: chosen on its own
        QString dirUuid; // the server folder, once known
        QString remoteDir; // its absolute path
        QString copyUuid; // the exact copy already there (findCopies)
    };

    enum class Failure { Listing, Creation };
    struct TreeFailure
    {
        // The chosen folder, or for files chosen on their own, those files.
        QStringList localPaths;
        Failure kind;
        QString remotePath; // the folder that failed
        QString relativePath; // the same below the target; empty for the target
        vizOzazServerApitool::CallFailure call;
    };

    // `targetUuid` "" is the root; `targetPath` names it in messages.
    FolderUploadPlan(const QString &targetUuid, const QString &targetPath);

    // Walks a chosen path: a folder becomes a tree, a file goes straight
    // into the target. A chosen link stands for what it leads to; links
    // below a chosen folder are never followed.
    void add(const QString &path);

    // Files and folders the walk found.
    int fileCount() const { return m_files.size(); }
    int treeCount() const { return m_trees.size() - 1; }
    const QList<Folder> &folders() const { return m_folders; }
    const QList<File> &files() const { return m_files; }
    const QList<Skipped> &skipped() const { return m_skipped; }
    QStringList skippedPaths(Skip reason) const;

    // Takes out (and returns) the files `refuse` says no to, such as those
    // the single-file size rule refuses; call before makeFolders().
    QList<File> takeFiles(const std::function<bool(const File &)> &refuse);

    // Step 2. False when some tree failed.
    bool makeFolders(vizOzazServerApitool *api);
    // Step 3. A folder whose files cannot be listed fails its tree. False
    // when some tree failed.
    bool findCopies(vizOzazServerApitool *api);

    // Files to send: of trees that did not fail, without a copy in place,
    // each local file once per server folder.
    QList<File> uploads() const;
    // Files left out because their exact copy is already there.
    QList<File> copies() const;
    const QList<TreeFailure> &failures() const { return m_failures; }

    // The single-file size rule: with a limit (bytes, 0 = none) a file must
    // be larger than 0 and at most the limit.
    static bool fitsSizeLimit(qint64 size, qint64 limit);
    static QString joinRemote(const QString &dir, const QString &name);

private:
    struct Tree
    {
        QString localPath; // empty for tree 0, the files chosen on their own
        bool failed = false;
    };

    void addFolder(const QString &path, const QString &name, int parent, int tree);
    void addFile(const QString &path, int folder, int tree);
    void fail(int tree, Failure kind, const QString &remotePath, const QString &relativePath,
        vizOzazServerApitool::CallFailure call);
    QString dirUuidOf(int folder) const;
    QString remotePathOf(int folder) const;

    QString m_targetUuid;
    QString m_targetPath;
    QList<Tree> m_trees; // [0]: the files chosen on their own
    QList<Folder> m_folders; // parents before their children
    QList<File> m_files;
    QList<Skipped> m_skipped;
    QList<TreeFailure> m_failures;
    QSet<SafeFs::FileId> m_walked; // real folders already walked
    bool m_foldersMade = false;
};
