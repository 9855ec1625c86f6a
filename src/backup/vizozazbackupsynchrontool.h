// The folder backup: mirrors the local folders chosen in the settings into
// the drive's backup root ("我的资源"), once at start and then an hour after
// each run. Each chosen folder gets a server folder of its own name, sub-
// folders are created to match, and a local file is uploaded unless the
// server folder already has a file of that name with the same MD5. Server
// files without a local counterpart are left alone. Works silently.
//
// Threads: the object lives on the main thread. startAction() and
// on_updateBFAbsolutePath() run there and are the only code that touches the
// database. run() works on the backup thread with its own server client
// (created in run(), so its network manager belongs to that thread) carrying
// a copy of the session's cookies.
//
// The main window's drivers stay thin: start the hourly timer with
// backupIntervalMs when hasBackupFolders(), call startAction() on timeout and
// restart the timer on finished().
#pragma once

#include "app/records.h"
#include "app/safefs.h"
#include "backupfileuploader.h"

#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkCookie>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>

class vizOzazServerApitool;

// What one run did; read after finished().
struct BackupRunStats
{
    int foldersCreated = 0;
    // Not found on the server and not created there, or a server folder
    // that could not be listed: nothing below them was backed up (a failed
    // listing is never taken for an empty folder); the next run tries again.
    int foldersFailed = 0;
    int filesUnchanged = 0; // a server file of that name had the same MD5
    int filesUploaded = 0; // merged or instant
    int filesFailed = 0; // left for the next run (upload failed or refused)
    int filesSkipped = 0; // unreadable, changed while read, or empty
    int serverCopiesReplaced = 0;
    bool rootMissing = false; // the backup root could not be read: nothing done
    // Symbolic links met inside the chosen folders, by path: never followed
    // (a link may lead anywhere, "/" included), each named once in the log.
    QStringList linksSkipped;
    // Folders reached a second time within one chosen folder (a bind mount
    // of a folder already backed up): walked once only.
    int foldersSeenTwice = 0;
};

class vizOzazBackupSynchronTool : public QThread
{
    Q_OBJECT
public:
    static constexpr int backupIntervalMs = 3600000;

    explicit vizOzazBackupSynchronTool(QObject *parent = nullptr);
    // Asks a run in progress to stop at the next file or block, and waits.
    ~vizOzazBackupSynchronTool() override;

    // Main thread. Reloads the backup folders and the folder map from the
    // database and starts a run with them. While a run is in progress the
    // reload still happens (hasBackupFolders() follows it) but no second run
    // starts; the run keeps the lists it started with. Returns whether a run
    // started.
    bool startAction();

    // Main thread. One run over the given folders instead of the stored ones
    // (the command-line client's "backup DIR..."); the stored list of backup
    // folders is neither read nor changed. The folder map is reloaded and
    // stored as by startAction().
    bool startActionWithFolders(const QList<BackupFilePath> &folders);

    // Main thread: whether the latest reload found a backup folder.
    bool hasBackupFolders() const;

    // Cookies to send instead of the process-wide session's (tests and the
    // command-line client). Main thread, before startAction().
    void setCookies(const QList<QNetworkCookie> &cookies);

    // Valid once finished() was emitted, until the next startAction().
    BackupRunStats lastRunStats() const { return m_stats; }

signals:
    // Emitted at the end of run(): the folder map has entries to store.
    void updateBFAbsolutePath();

public slots:
    // Main thread: writes every entry of the folder map to the database.
    void on_updateBFAbsolutePath();

protected:
    void run() override;

private:
    // Hands `folders` and the cookies to a new run and starts it, unless a
    // run is in progress.
    bool startRun(const QList<BackupFilePath> &folders);
    // Mirrors local `folder` into server folder `serverDir`; a top folder is
    // first given a server folder of its own name inside `serverDir`. Links
    // inside are never followed; the chosen top folder itself may be reached
    // through one, as the user chose it.
    void SynchronizeFile(bool top, const QString &folder, const Diskfileinformation &serverDir);
    void noteLinkSkipped(const QString &path);
    void noteSeenTwice(const QString &path);
    // Finds or creates the server folder for local `folder` inside `parentUuid`.
    bool mkdirectory(const QString &folder, const QString &parentUuid, Diskfileinformation &dir);
    // Sub-folders and files of a server folder, keyed by name; `ok` false
    // when either listing failed.
    QMap<QString, Diskfileinformation> serverFileList(const QString &dirUuid, bool *ok);
    void synchronizeOneFile(const QString &path, const QString &name,
        const QMap<QString, Diskfileinformation> &serverEntries,
        const Diskfileinformation &serverDir);
    void uploadfile(
        const QString &path, const FileDigest &digest, const Diskfileinformation &serverDir);
    QString folderMapServerPath(const QString &folder);

    // Main thread: the latest reload, and the cookies for the next run.
    QList<BackupFilePath> m_backupFolders;
    QMap<QString, BackupFilePath> m_storedFolderMap;
    QList<QNetworkCookie> m_cookies;
    bool m_cookiesInjected = false;

    // Handed to the run by startAction() before start(); read by run() only.
    QList<BackupFilePath> m_runFolders;
    QList<QNetworkCookie> m_runCookies;

    // Guards m_folderMap: run() extends it while a late on_updateBFAbsolutePath
    // of the previous run may still be reading it on the main thread.
    mutable QMutex m_mapMutex;
    QMap<QString, BackupFilePath> m_folderMap;

    // Backup thread only, while run() works.
    vizOzazServerApitool *m_api = nullptr;
    BackupFileUploader *m_uploader = nullptr;
    Diskfileinformation m_backupRoot;
    BackupRunStats m_stats;
    QString m_separator;
    // The real folders (device and inode) walked for the current chosen
    // folder: none is walked twice, however many paths lead to it.
    QSet<SafeFs::FileId> m_visited;
};
