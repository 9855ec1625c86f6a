// A transfer worker: one thread that carries out one task at a time for the
// scheduler, either an upload (local MD5, pre-check with instant upload,
// block check, 1 MiB block posts, merge) or a download (file info, ranged
// block fetches into numbered block files, merge with MD5 verification).
//
// The object lives on the main thread; addTask() runs there before start(),
// run() and everything it calls run on the worker thread. The only member
// written from outside while the thread runs is stopFlag. run() builds its own
// QNetworkAccessManager carrying a copy of the session's cookies, so nothing
// of the network stack is shared with another thread.
#pragma once

#include "app/records.h"
#include "backup/filedigest.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkRequest>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class BackgroundMd5;
class QFile;
class QJsonObject;
class StagedFile;
class QNetworkAccessManager;
class loadfiletask;
struct SyncReply;

class filethread : public QThread
{
    Q_OBJECT
public:
    explicit filethread(QObject *parent = nullptr);
    ~filethread() override;

    // Copies the task (main thread, before start()). Takes the session's
    // cookies unless setCookies() gave explicit ones.
    void addTask(const loadfiletask *task);

    // Cookies to send instead of the session's (the command-line client and
    // tests that run without the process-wide session).
    void setCookies(const QList<QNetworkCookie> &cookies);

    // Key of the task handed to the worker.
    QString currentFileUuid() const { return fileUuid; }

    // Tests: called on the worker thread once every block of a download is
    // on disk, just before the merge.
    void setBeforeMergeHook(std::function<void()> hook) { m_beforeMerge = std::move(hook); }

    // MD5 of a file as lower-case hex, computed over bounded reads. False (and
    // `out` unchanged) when the file cannot be opened or ends early, or when
    // `stop` is set meanwhile.
    static bool getfilemd5(
        const QString &path, QString &out, const std::atomic_bool *stop = nullptr);

    // Set by the scheduler to ask the worker to stop (it is read before every
    // block); set by the worker itself when run() ends, which marks it idle.
    std::atomic_bool stopFlag {true};
    int loadKind = 0; // 1 upload, 2 download
    // Counted by the scheduler on the main thread: runs it started, and
    // ends (finished signals) it has seen. A finished signal that arrives
    // while a later run was already started belongs to an earlier run.
    quint64 runsStarted = 0;
    quint64 runsEnded = 0;

signals:
    void updatepoolloadfileprocess(const int &loadtype, const QString &fileUuid,
        const qint64 &loadedsize, const qint64 &totalsize, const int &ntime, const int &type,
        const Diskfileinformation &fileInfo);
    void updatepoolloadfilestatus(const int &loadtype, const QString &fileuuid, const int &nstatus);
    void stoploadfileblock(const QString &fileUuid, const qint64 &fileblock);
    // A download's planned name was taken by the time it was complete: it
    // was saved as `localPath` instead. Emitted before the finished report.
    void downloadSavedAs(const QString &fileUuid, const QString &localPath);

protected:
    void run() override;

private:
    // --- upload path (uploadjob.cpp) ---
    void uploadfile();
    int beforecheckfileinfo();
    // Returns false when the loop stopped early for a reason that already
    // reported itself (stop request, refused block, missing file).
    bool uploadblock();
    // Sends blocks `first`..last with up to `inFlight` posts open; reports
    // every outcome but success itself. True when all were confirmed.
    bool sendBlocks(qint64 first, int inFlight);
    // Failure of the last pre-check that did not go through (network,
    // server error, refusal or a local read).
    int preCheckFailure = 0;
    bool checkuploadwhichblock(const QString &fileMd5, qint64 n, qint64 size);
    void checksuccessuploadfile();
    // After a merge that got no readable answer: the entry the merge would
    // have made (this name, or the server's numbered form of it, with this
    // size and MD5) in the target folder, if the server made it after all.
    bool findMergedEntry(QJsonObject *entry);

    // --- download path (downloadjob.cpp) ---
    void downloadfile();
    // StatusOk, or the failure of the info request (network, server error,
    // unreadable reply).
    int getonefileinfo();
    void downloadblock();
    // Creates or checks the task's block folder (tempDir); false when it
    // cannot be used.
    bool prepareBlockFolder();
    void checkSubsectionFileAction();
    // Hashes the complete block files found on disk, in order. False (the
    // unreadable block file removed) when one no longer matches the scan.
    bool hashBlocksOnDisk(BackgroundMd5 &hash);
    // `blocksMd5` is the MD5 of all blocks in order, taken as they arrived.
    void fileMergeAction(const QString &blocksMd5);
    QString blockFilePath(qint64 n) const;
    bool openBlockFile(QFile &part, qint64 n, QIODevice::OpenMode mode) const;
    // Creates or checks the folders between the download folder and the
    // target; false when one is a link or the target lies outside.
    bool prepareTargetFolder();
    // Gives the merged file its name, or the next free one when something
    // took the name meanwhile. The path used, or empty on failure.
    QString putMergedFileInPlace(StagedFile &merged);
    // Block file n opened for writing, emptied; null when it cannot be.
    std::unique_ptr<QFile> openBlockForWriting(qint64 n) const;

    // --- shared plumbing (filethread.cpp) ---
    QNetworkRequest serverRequest(const QString &path) const;
    SyncReply postForm(const QString &path, const QByteArray &body) const;
    int elapsedSeconds() const;
    void emitProgress(qint64 loaded, qint64 total, int seconds, int kind);
    void emitStatus(int nstatus);

    // Task copy (written by addTask before start, read by run).
    QString fileType;
    QString dirUuid;
    QString fileUuid;
    QString baseName;
    QString localPath;
    QString localDir;
    QString md5; // uploads: lower-case hex MD5 of the local file
    qint64 filesize = 0;
    qint64 loadedsize = 0;
    Diskfileinformation fileInfo;

    // Download path.
    QString serverMd5;
    QString tempDir;
    qint64 doneBlocks = 0;

    QString m_serverBase; // captured on the main thread by addTask
    QList<QNetworkCookie> m_cookies; // copy used by this worker's requests
    bool m_explicitCookies = false;
    QNetworkAccessManager *m_manager = nullptr; // exists only while run() runs
    QElapsedTimer m_blockClock; // started when the block phase begins
    std::function<void()> m_beforeMerge;
    int m_blocksInFlight = 1; // taken from the transfer settings by addTask
    bool m_sentOutOfOrder = false; // some blocks of this upload went side by side
    FileStamp m_hashedStamp; // the local file as it was when its MD5 was taken
};
