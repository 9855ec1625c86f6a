// The transfer scheduler: owns every upload and download task of the
// logged-in user, hands waiting tasks to a fixed set of worker threads (one
// upload and one download per 2-second tick, newest first, and the next
// waiting task of a direction whenever one of its workers ends), pauses, resumes
// and cancels single tasks or whole directions, relays the workers' reports
// to the main window and grows or shrinks its worker set.
//
// A task that failed for a passing reason (TransferCodes::isRetryableStatus)
// is tried again by itself after each of the retry delays in turn, from where
// it stands; only when they are used up is the failure reported. A pause or
// cancel by the user drops the retries still due.
//
// Lives on the main thread; every operation and slot runs there. Workers
// report through queued connections.
#pragma once

#include "app/records.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <deque>

class QTimer;
class filethread;
class loadfiletask;

class loadfilethreadpool : public QObject
{
    Q_OBJECT
public:
    explicit loadfilethreadpool(QObject *parent = nullptr);
    ~loadfilethreadpool() override;

    static constexpr int tickIntervalMs = 2000;
    static constexpr int defaultThreadCount = 3;

    // Worker count from the "downloadcount" setting text: an integer of at
    // least 1, otherwise the default.
    static int threadCountFromSetting(const QString &text);

    void createfilethread();
    void SetSetingThreadcount(const int &count);
    int GetThreadCount() const;
    // Adding a download also removes the leftover temporary files of a merge
    // cut short beside its target (StagedFile::removeLeftovers).
    void addtask(loadfiletask *task, int queueNow);
    bool isBusy();

    void startalluploadtask();
    void startalldownloadtask();
    void pauseAllUpThread();
    void pauseAllDownThread();
    void pauseAllThread();
    void cancelalluploadtask();
    void cancelalldownloadtask();
    void closepool();

    // The delays before the automatic retries of one failure, in order;
    // empty (the default) means none. standardRetryDelaysMs() is the desktop
    // client's: about 2 s, 10 s and 60 s.
    static QList<int> standardRetryDelaysMs();
    void setRetryDelays(const QList<int> &delaysMs);
    QList<int> retryDelays() const { return m_retryDelays; }
    // Tasks waiting for an automatic retry.
    int pendingRetryCount() const { return m_retries.size(); }
    bool isRetryPending(const QString &fileUuid) const { return m_retries.contains(fileUuid); }

public slots:
    void ontimerout();
    void onfileitemopt(const QString &fileUuid, const int &nType);
    void onupdatefileprocess(const int &loadtype, const QString &fileUuid, const qint64 &loadedsize,
        const qint64 &filesize, const int &ntime, const int &type,
        const Diskfileinformation &fileInfo);
    void onupdatepoolloadfilestatus(
        const int &loadtype, const QString &fileuuid, const int &nstatus);
    void onloadfileblock(const QString &fileUuid, const qint64 &fileblock);
    void ondownloadsavedas(const QString &fileUuid, const QString &localPath);
    void onthreadfinished();
    void pausetask(const QString &fileUuid, int nType = 0);
    void startpausetask(const QString &fileUuid);
    void canceltask(const QString &fileUuid);
    // Starts every retry whose time has come (the retry timer calls it);
    // with `all` set, every pending one at once.
    void runDueRetries(bool all = false);

signals:
    void updatepoolfileprocess(const int &loadtype, const QString &fileUuid,
        const qint64 &loadedsize, const qint64 &filesize, const int &ntime, const int &type,
        const Diskfileinformation &fileInfo);
    void updatepoolfilestatus(const int &loadtype, const QString &fileuuid, const int &nstatus);
    void delonepooltask(const int &loadtype);
    void startLoadTask(const int &kind);
    // A worker has ended its task and is free again (the scheduler has
    // already handed it the next waiting task, if any).
    void workerFreed();
    // A download was saved under another name than planned, its planned one
    // having been taken meanwhile; comes before its finished report.
    void downloadSavedAs(const QString &fileUuid, const QString &localPath);
    // A task failed for a passing reason and is tried again in `delayMs`;
    // `nstatus` is the failure. `attempt` counts the retries of this
    // failure, from 1.
    void retryScheduled(const int &loadtype, const QString &fileUuid, const int &nstatus,
        const int &delayMs, const int &attempt);
    // The retry's time has come: the task waits for a worker again.
    void retryStarted(const int &loadtype, const QString &fileUuid);

protected:
    // Makes one worker of a direction (1 upload, 2 download). Tests replace
    // it to run scripted workers without a network.
    virtual filethread *createWorker(int loadKind);
    // Creates a worker through createWorker(), connects it and queues it idle.
    void addWorker(int loadKind);

    using WorkerQueue = std::deque<filethread *>;
    using TaskQueue = std::deque<loadfiletask *>;

    int threadCount = 0;
    int settingThreadCount = 0;
    // Every worker is in exactly one of these four.
    WorkerQueue freeUploadThreads;
    WorkerQueue freeDownloadThreads;
    QList<filethread *> busyUploadThreads;
    QList<filethread *> busyDownloadThreads;
    // Newest at the front; the front starts first.
    TaskQueue waitUploadTasks;
    TaskQueue waitDownloadTasks;
    QList<loadfiletask *> allTasks; // owned, in order of addtask
    QMap<loadfiletask *, filethread *> runningTasks;
    // Guards the queues, lists and map above. Non-recursive: no signal is
    // emitted and no other locking operation is called while it is held.
    QMutex poolMutex;
    QTimer *startTimer = nullptr; // child of the scheduler

private:
    void starttask();
    void startOneSide(TaskQueue &waiting, WorkerQueue &free, QList<filethread *> &busy,
        qint8 waitingState, qint8 runningState);
    void addWorkersUpToSetting();
    void removeSurplusWorkers();
    // The one place a worker is stopped: ask it to stop and wait until its
    // thread has ended (a block in flight is finished first).
    static void stopWorker(filethread *worker);
    void destroyWorker(filethread *worker);
    // Stops and erases every running entry whose task matches `pred`;
    // applies the pause mapping when `pause` is set.
    template<typename Pred>
    void stopRunning(Pred pred, bool pause);
    void stopBusyWorkers(QList<filethread *> &busy, WorkerQueue &free);
    static void removeFromQueue(TaskQueue &queue, const loadfiletask *task);
    void resumeAll(qint8 pausedState, qint8 waitingState, TaskQueue &queue, int signalKind);
    void pauseDirection(qint8 runningState, qint8 waitingState, qint8 pausedState,
        QList<filethread *> &busy, WorkerQueue &free, TaskQueue &queue);
    void cancelDirection(
        qint8 runningState, qint8 pausedState, qint8 waitingState, TaskQueue &queue);
    // Stops a running task and marks it paused (a user's pause, or a worker
    // that reported a failure).
    void stopTask(const QString &fileUuid);

    // --- automatic retries (retryschedule.cpp) ---
    struct PendingRetry
    {
        qint64 dueMs = 0; // on m_retryClock
        int loadKind = 0;
    };
    struct RetryCount
    {
        int loadKind = 0;
        int attempts = 0; // retries of the current failure so far
        qint64 loadedAtFailure = 0; // progress beyond this starts a new count
    };
    // Schedules the next retry of a failed task. False when the failure is
    // not retried or the retries are used up (the failure is then reported).
    bool scheduleRetry(int loadKind, const QString &fileUuid, int nstatus);
    // Forgets the retries of a task (user's pause, resume, cancel, finish).
    void dropRetry(const QString &fileUuid);
    // Forgets the retries of a direction's tasks (Upload, Download; 0: all).
    void dropRetries(int loadKind);
    // A progress report: progress past the failure starts a fresh count.
    void noteProgress(const QString &fileUuid, qint64 loaded);
    void armRetryTimer();

    QList<int> m_retryDelays;
    QHash<QString, PendingRetry> m_retries; // main thread only, like the timer
    QHash<QString, RetryCount> m_retryCounts;
    QTimer *m_retryTimer = nullptr; // child, single shot
    QElapsedTimer m_retryClock;
};
