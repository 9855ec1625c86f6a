// The rows of the transfer list and everything that keeps them right: one
// item per transfer in a single model (role 256 = the page it belongs to,
// role 257 = its Diskloadingfileinformation), the lookup from transfer key to
// row, the upload keys that stop a file being queued twice, the per-page
// counters, what the scheduler's reports do to a row, the row commands
// (pause, resume, remove, pause/resume/cancel all, clear finished) and the
// round trip through the account database.
//
// Needs no window: the main window owns one, forwards the scheduler's
// signals to it and turns its signals into page texts, sounds and popups.
// Lives on the GUI thread.
//
// Progress reports only touch an in-memory pending record (a map lookup);
// the pending records are written to the model at most every
// `flushIntervalMs`, so the views repaint a few times a second however fast
// the workers report. Every other operation writes the pending records first.
//
// The account database follows the rows as they change, so that a crash
// loses nothing but the last few seconds of progress: a row is written when
// it is added and whenever its state changes (in one transaction per turn of
// the event loop, however many rows changed), its progress at most every
// `persistIntervalMs` while it runs, and it is deleted as soon as it is
// removed. Unfinished rows are stored paused, with the status they stopped
// with, which is what the next start shows.
//
// A failed row keeps its status code (TransferCodes::Status); its reason is
// the row's tool tip and accessible description. A row whose task waits for
// an automatic retry is a waiting row with a retryable status, and counts
// the seconds left in its `filetime`.
#pragma once

#include "app/records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QElapsedTimer>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QStandardItemModel;
class QTimer;
class loadfilethreadpool;
class loadfiletask;

namespace TransferRoles {
constexpr int ListKind = Qt::UserRole; // int, see TransferRows::ListKind
constexpr int Record = Qt::UserRole + 1; // Diskloadingfileinformation
} // namespace TransferRoles

class TransferRows : public QObject
{
    Q_OBJECT
public:
    // The page a row is shown on.
    enum ListKind { Removed = 0, UploadPage = 1, DownloadPage = 2, FinishedPage = 3 };

    static constexpr int flushIntervalMs = 100;
    static constexpr int persistIntervalMs = 3000;
    // Selected-plus-active files above this many are refused (the messages
    // quote maxTransfers + 1).
    static constexpr int maxTransfers = 499;

    explicit TransferRows(QObject *parent = nullptr);
    ~TransferRows() override;

    // The scheduler that runs the tasks (not owned; may be null in tests
    // that only look at rows).
    // Also takes the scheduler's retry reports and gives it the standard
    // retry delays.
    void setScheduler(loadfilethreadpool *pool);
    loadfilethreadpool *scheduler() const { return m_pool; }

    // How long progress may wait before it is written (tests shorten it).
    void setPersistInterval(int ms);

    QStandardItemModel *loadFileModel() const { return m_model; }
    const QMap<QString, QModelIndex> &loadingIndexMap() const { return m_indexMap; }
    const QMap<QString, QString> &uploadKeyMap() const { return m_uploadKeys; }
    const QMap<QString, Diskloadingfileinformation> &savedLoadFileMap() const { return m_saved; }
    int uploadingCount() const { return m_uploadingCount; }
    int downloadingCount() const { return m_downloadingCount; }
    int finishedCount() const { return m_finishedCount; }

    // The current record of a listed transfer, pending progress included.
    // False when the key is not in loadingIndexMap.
    bool record(const QString &fileUuid, Diskloadingfileinformation *out) const;
    static Diskloadingfileinformation recordAt(const QModelIndex &index);

    // --- queuing --------------------------------------------------------
    // Active transfers of a direction (1 upload, other values download).
    int getLoadingFileCount(int direction) const;

    struct UploadResult
    {
        bool refused = false; // over the count limit: nothing queued
        int queued = 0;
        QStringList rejected; // names refused by the size rule
        QString message; // what to tell the user, empty for nothing
    };
    // Queues local files for upload into the server folder `dirUuid`:
    // count limit, size rule (`limit` bytes, 0 = none), duplicate check.
    UploadResult queueUploads(const QStringList &paths, const QString &dirUuid, qint64 limit);

    // One local file and the server folder it goes into.
    struct UploadItem
    {
        QString path;
        QString dirUuid;
    };
    // As above, each file into its own folder, without the count limit
    // (the caller checked it with uploadLimitMessage()).
    UploadResult queueUploads(const QList<UploadItem> &items, qint64 limit);

    // The count-limit message for an upload of `fileCount` files, or empty
    // when the list has room for them. With `fromFolders` it also gives the
    // number of files and the room left.
    QString uploadLimitMessage(int fileCount, bool fromFolders) const;

    // The count-limit message for a download of `checkedCount` entries, or
    // empty when it may go ahead.
    QString downloadLimitMessage(int checkedCount) const;

    // Lists a server folder's direct children. False when the listing
    // failed (so a failure is not mistaken for an empty folder).
    using FolderLister = std::function<bool(const Diskfileinformation &dir,
        QList<Diskfileinformation> &files, QList<Diskfileinformation> &dirs)>;

    struct DownloadResult
    {
        QList<Diskfileinformation> started; // entries to animate
        int queued = 0; // files queued
        QStringList messages; // each shown on its own
    };
    // Queues the chosen server entries for download into the local folder
    // `dir`; folders are listed through `lister` and recreated below `dir`.
    DownloadResult queueDownloads(
        const QList<Diskfileinformation> &entries, const QString &dir, const FolderLister &lister);

    // Creates a row (both also add the row's key to loadingIndexMap).
    void addUpLoadingFileItem(const loadfiletask &task, qint64 size);
    void addDownLoadingFileItem(const Diskfileinformation &entry, const QString &localPath);

    // --- the scheduler's reports ---------------------------------------
    void on_updateloadfile(const int &loadtype, const QString &fileUuid, const qint64 &loadedsize,
        const qint64 &filesize, const int &ntime, const int &type,
        const Diskfileinformation &fileInfo);
    void on_updatepoolfilestatus(const int &loadtype, const QString &fileuuid, const int &nstatus);
    void ondelonepooltask(const int &loadtype);
    void onstartLoadTask(const int &kind);
    // A download was saved under another local name than planned.
    void onDownloadSavedAs(const QString &fileUuid, const QString &localPath);
    void onRetryScheduled(const int &loadtype, const QString &fileUuid, const int &nstatus,
        const int &delayMs, const int &attempt);
    void onRetryStarted(const int &loadtype, const QString &fileUuid);
    // Counts down the seconds of the rows waiting for a retry (a 1-second
    // timer calls it while there are any).
    void updateRetryCountdown();

    // --- row commands ----------------------------------------------------
    // A running row's button: its state pauses or resumes it, -1 removes it.
    void loadingfileview_delitem(const QString &fileUuid, const int &nType);
    // A finished row's "清除记录".
    void loadedfileview_delitem(const QString &fileUuid);
    void resumeAll(int direction); // 1 uploads, 2 downloads
    void pauseAll(int direction);
    void pauseEverything();
    void cancelAll(int direction);
    bool hasTransfers(int direction) const; // some row in an active state
    void clearFinished(); // finished rows and every database row

    // Whether "全部暂停" is the button to show for a direction: some row runs
    // or waits.
    bool isRunning(int direction) const;

    // Deletes the block folder of one download (nothing for an empty key).
    static void deleteOneDownloadTempFileData(const Diskloadingfileinformation &record);

    // --- database round trip ------------------------------------------------
    // Rebuilds the rows from the database; unfinished transfers are handed to
    // the scheduler paused.
    void getloadfilefromdbtomodel();
    // Writes every row that changed since it was last read or written (at
    // exit). Returns how many were written.
    int setloadfilefrommodeltodb();
    // Writes the rows changed since the last write (state changes and
    // progress), in one transaction. Returns how many were written. Runs by
    // itself; tests call it to write at once.
    int saveChanges();

    // Writes pending progress to the model now.
    void flushPending();
    QModelIndex liveRow(
        const QString &fileUuid, Diskloadingfileinformation *record, bool unfinishedOnly);

    // --- pure helpers ------------------------------------------------------
    static QString uploadKey(const QString &name, const QString &path, const QString &size);
    // Text after the last "." of a name; empty when the name has none.
    static QString typeOfName(const QString &name);
    // Speed and remaining time of a transfer; `seconds` 0 counts as 1.
    static void conceptfileinfo(const qint64 &loaded, const qint64 &total, int &seconds,
        QString &loadedText, QString &speedText, QString &remainText);
    // The badge over the transfer button: empty for 0, "99+" from 100.
    static QString badgeText(int active);
    // The task that resumes a stored or paused transfer.
    static loadfiletask *taskFromRecord(const Diskloadingfileinformation &record);

signals:
    // A page's row count changed (page texts, empty states, badge).
    void countsChanged();
    // Some row started, stopped, paused or finished ("全部暂停" or "全部开始").
    void runStateChanged();
    // Ask the scheduler to pause (5, 6) a task.
    void loadingFilePauseAction(const QString &fileUuid, const int &nType);
    void updateFloatWidgetData(const FloatLoadFileInformation &info);
    void delfloatwidgetoneloadfile(const QString &fileUuid);
    // A transfer finished; `fileInfo` is the server's entry of an upload.
    void transferFinished(const Diskloadingfileinformation &record,
        const Diskfileinformation &fileInfo, int direction);

private:
    QModelIndex appendRow(const Diskloadingfileinformation &record, ListKind kind);
    // A row's new state: the model, its tool tip and the database (soon).
    void writeRecord(const QModelIndex &index, const Diskloadingfileinformation &record);
    void setFailureRoles(const QModelIndex &index, const Diskloadingfileinformation &record);
    // Marks a row for the next database write; `soon` writes it in this turn
    // of the event loop, otherwise within persistIntervalMs.
    void markDirty(const QModelIndex &index, const QString &fileUuid, bool soon);
    // Writes the rows of `indexes` that differ from what the database holds.
    int writeChanged(const QList<QPersistentModelIndex> &indexes);
    void setListKind(const QModelIndex &index, ListKind kind);
    void countKind(ListKind kind, int delta);
    void removeRow(const QModelIndex &index, const Diskloadingfileinformation &record);
    void clearRows();
    void emitFloat(const Diskloadingfileinformation &record, qint8 loadtype);
    // Absolute paths already promised to listed downloads.
    QSet<QString> reservedDownloadPaths() const;
    // Queues one file (or, for empty content, makes it at once). False with
    // a message when the local file cannot be made.
    bool startDownload(const Diskfileinformation &row, const QString &localPath,
        const QString &root, DownloadResult &result);
    bool queueFolder(const Diskfileinformation &folder, const QString &root, const QString &top,
        const FolderLister &lister, QSet<QString> &reserved, DownloadResult &result);

    QStandardItemModel *m_model; // child
    QTimer *m_flushTimer; // child, single shot
    QTimer *m_saveSoonTimer; // child, single shot, 0 ms: state changes
    QTimer *m_persistTimer; // child, single shot: progress
    QTimer *m_countdownTimer; // child, 1 s while rows wait for a retry
    loadfilethreadpool *m_pool = nullptr; // not owned

    QMap<QString, QModelIndex> m_indexMap; // listed, unfinished or restored rows
    QMap<QString, QString> m_uploadKeys; // queued, running or paused uploads
    QMap<QString, Diskloadingfileinformation> m_saved; // as last written to the database
    QHash<QString, Diskloadingfileinformation> m_pending; // progress not yet in the model
    QHash<QString, QPersistentModelIndex> m_dirty; // rows to write at the next save
    QHash<QString, qint64> m_retryDue; // key -> when its retry starts, on m_clock
    QElapsedTimer m_clock;
    int m_uploadingCount = 0;
    int m_downloadingCount = 0;
    int m_finishedCount = 0;
    bool m_resumingAll = false; // inside resumeAll()'s call of the scheduler
};
