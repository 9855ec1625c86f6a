// The transfer scheduler: owns every upload and download task of the
// logged-in user, hands waiting tasks to a fixed set of worker threads (one
// upload and one download per 2-second tick, newest first, and the next
// waiting task of a direction whenever one of its workers ends), pauses, resumes
// and cancels single tasks or whole directions, relays the workers' reports
// to the main window and grows or shrinks its worker set.
//
// Lives on the main thread; every operation and slot runs there. Workers
// report through queued connections.
#pragma once

#include "app/records.h"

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
};
