#include "loadfilethreadpool.h"

#include "filethread.h"
#include "loadfiletask.h"
#include "stagedfile.h"
#include "store/userdbsession.h"
#include "transfercodes.h"
#include "transferlog.h"

#include <QMutexLocker>
#include <QTimer>

#include <algorithm>

using namespace TransferCodes;

loadfilethreadpool::loadfilethreadpool(QObject *parent)
    : QObject(parent)
{
    registerRecordMetaTypes();
}

loadfilethreadpool::~loadfilethreadpool()
{
    if (startTimer)
        startTimer->stop();
    QList<filethread *> workers = busyUploadThreads + busyDownloadThreads;
    workers.append(QList<filethread *>(freeUploadThreads.begin(), freeUploadThreads.end()));
    workers.append(QList<filethread *>(freeDownloadThreads.begin(), freeDownloadThreads.end()));
    for (filethread *worker : qAsConst(workers))
        destroyWorker(worker);
    qDeleteAll(allTasks);
}

int loadfilethreadpool::threadCountFromSetting(const QString &text)
{
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    return ok && count >= 1 ? count : defaultThreadCount;
}

filethread *loadfilethreadpool::createWorker(int loadKind)
{
    auto *worker = new filethread();
    worker->loadKind = loadKind;
    return worker;
}

void loadfilethreadpool::addWorker(int loadKind)
{
    filethread *worker = createWorker(loadKind);
    worker->loadKind = loadKind;
    worker->stopFlag = true;
    // Queued: the workers emit from their own threads, and even a report
    // sent from this thread must not run inside the caller.
    connect(worker, &QThread::finished, this, &loadfilethreadpool::onthreadfinished,
        Qt::QueuedConnection);
    connect(worker, &filethread::updatepoolloadfileprocess, this,
        &loadfilethreadpool::onupdatefileprocess, Qt::QueuedConnection);
    connect(worker, &filethread::updatepoolloadfilestatus, this,
        &loadfilethreadpool::onupdatepoolloadfilestatus, Qt::QueuedConnection);
    connect(worker, &filethread::stoploadfileblock, this, &loadfilethreadpool::onloadfileblock,
        Qt::QueuedConnection);
    connect(worker, &filethread::downloadSavedAs, this, &loadfilethreadpool::ondownloadsavedas,
        Qt::QueuedConnection);
    if (loadKind == Upload)
        freeUploadThreads.push_back(worker);
    else
        freeDownloadThreads.push_back(worker);
}

void loadfilethreadpool::createfilethread()
{
    QString setting;
    UserDbSession::getInstance()->GetSettingsTable(QStringLiteral("downloadcount"), setting);
    const int count = threadCountFromSetting(setting);
    {
        QMutexLocker lock(&poolMutex);
        settingThreadCount = count;
        while (threadCount < count) {
            addWorker(Upload);
            addWorker(Download);
            ++threadCount;
        }
    }
    if (!startTimer) {
        startTimer = new QTimer(this);
        connect(startTimer, &QTimer::timeout, this, &loadfilethreadpool::ontimerout);
    }
    startTimer->start(tickIntervalMs);
}

void loadfilethreadpool::SetSetingThreadcount(const int &count)
{
    settingThreadCount = count;
}

int loadfilethreadpool::GetThreadCount() const
{
    return settingThreadCount;
}

void loadfilethreadpool::addtask(loadfiletask *task, int queueNow)
{
    // A download restored after a kill during its merge may have left a
    // partial temporary file beside its target; only that file goes.
    if (isDownloadListState(task->loadtype) && !task->localPath.isEmpty())
        StagedFile::removeLeftovers(task->localPath);
    QMutexLocker lock(&poolMutex);
    allTasks.append(task);
    if (!queueNow)
        return;
    if (task->loadtype == UploadPaused || task->loadtype == UploadWaiting)
        waitUploadTasks.push_front(task);
    else if (task->loadtype == DownloadPaused || task->loadtype == DownloadWaiting)
        waitDownloadTasks.push_front(task);
}

bool loadfilethreadpool::isBusy()
{
    QMutexLocker lock(&poolMutex);
    for (filethread *worker : qAsConst(runningTasks)) {
        if (!worker->stopFlag)
            return true;
    }
    return false;
}

// --- handing out work -------------------------------------------------------

void loadfilethreadpool::ontimerout()
{
    {
        QMutexLocker lock(&poolMutex);
        if (waitUploadTasks.empty() && waitDownloadTasks.empty())
            return;
    }
    starttask();
}

void loadfilethreadpool::starttask()
{
    QMutexLocker lock(&poolMutex);
    addWorkersUpToSetting();
    startOneSide(
        waitUploadTasks, freeUploadThreads, busyUploadThreads, UploadWaiting, UploadRunning);
    startOneSide(waitDownloadTasks, freeDownloadThreads, busyDownloadThreads, DownloadWaiting,
        DownloadRunning);
}

void loadfilethreadpool::startOneSide(TaskQueue &waiting, WorkerQueue &free,
    QList<filethread *> &busy, qint8 waitingState, qint8 runningState)
{
    if (waiting.empty() || free.empty())
        return;
    loadfiletask *task = waiting.front();
    if (task->loadtype != waitingState) {
        // Running, paused or finished since it was queued (a task resumed
        // while still queued sits in the queue twice): nothing to start, and
        // left at the front it would hold up every task behind it.
        waiting.pop_front();
        return;
    }

    filethread *worker = free.front();
    task->loadtype = runningState;
    worker->addTask(task);
    waiting.pop_front();
    free.pop_front();
    busy.append(worker);
    runningTasks.insert(task, worker);
    worker->stopFlag = false;
    ++worker->runsStarted;
    worker->start(QThread::InheritPriority);
}

// --- worker set -------------------------------------------------------------

void loadfilethreadpool::addWorkersUpToSetting()
{
    while (threadCount < settingThreadCount) {
        addWorker(Upload);
        addWorker(Download);
        ++threadCount;
    }
}

void loadfilethreadpool::removeSurplusWorkers()
{
    // Only idle workers go; with none idle on a side the rest waits for the
    // next cancel.
    while (threadCount > settingThreadCount && !freeUploadThreads.empty()
        && !freeDownloadThreads.empty()) {
        filethread *upload = freeUploadThreads.front();
        filethread *download = freeDownloadThreads.front();
        freeUploadThreads.pop_front();
        freeDownloadThreads.pop_front();
        destroyWorker(upload);
        destroyWorker(download);
        --threadCount;
    }
}

void loadfilethreadpool::stopWorker(filethread *worker)
{
    // No quit(): the worker runs no event loop of its own, and quit() would
    // cut short the local loop that waits for the reply in flight, handing
    // the worker a half-received block as if it were complete.
    worker->stopFlag = true;
    worker->wait();
}

void loadfilethreadpool::destroyWorker(filethread *worker)
{
    stopWorker(worker);
    worker->disconnect(this);
    delete worker;
}

template<typename Pred>
void loadfilethreadpool::stopRunning(Pred pred, bool pause)
{
    for (auto it = runningTasks.begin(); it != runningTasks.end();) {
        if (!pred(it.key())) {
            ++it;
            continue;
        }
        if (pause)
            it.key()->loadtype = pausedState(it.key()->loadtype);
        stopWorker(it.value());
        it = runningTasks.erase(it);
    }
}

void loadfilethreadpool::stopBusyWorkers(QList<filethread *> &busy, WorkerQueue &free)
{
    for (filethread *worker : qAsConst(busy)) {
        stopWorker(worker);
        free.push_back(worker);
    }
    busy.clear();
}

void loadfilethreadpool::removeFromQueue(TaskQueue &queue, const loadfiletask *task)
{
    queue.erase(std::remove(queue.begin(), queue.end(), task), queue.end());
}

// --- single tasks -----------------------------------------------------------

void loadfilethreadpool::onfileitemopt(const QString &fileUuid, const int &nType)
{
    switch (itemRequest(nType)) {
    case ItemRequest::Resume:
        startpausetask(fileUuid);
        break;
    case ItemRequest::Pause:
        pausetask(fileUuid, nType);
        break;
    case ItemRequest::Cancel:
        canceltask(fileUuid);
        break;
    case ItemRequest::Ignore:
        break;
    }
}

void loadfilethreadpool::pausetask(const QString &fileUuid, int)
{
    dropRetry(fileUuid);
    stopTask(fileUuid);
}

void loadfilethreadpool::stopTask(const QString &fileUuid)
{
    QMutexLocker lock(&poolMutex);
    stopRunning([&](const loadfiletask *task) { return task->fileUuid == fileUuid; }, true);
}

void loadfilethreadpool::startpausetask(const QString &fileUuid)
{
    dropRetry(fileUuid);
    QMutexLocker lock(&poolMutex);
    for (loadfiletask *task : qAsConst(allTasks)) {
        if (task->fileUuid != fileUuid)
            continue;
        if (task->loadtype == DownloadPaused) {
            task->loadtype = DownloadWaiting;
            waitDownloadTasks.push_front(task);
        } else if (task->loadtype == UploadPaused) {
            task->loadtype = UploadWaiting;
            waitUploadTasks.push_front(task);
        }
    }
}

void loadfilethreadpool::canceltask(const QString &fileUuid)
{
    QList<int> removedStates;
    dropRetry(fileUuid);
    {
        QMutexLocker lock(&poolMutex);
        stopRunning([&](const loadfiletask *task) { return task->fileUuid == fileUuid; }, false);
        for (auto it = allTasks.begin(); it != allTasks.end();) {
            loadfiletask *task = *it;
            if (task->fileUuid != fileUuid) {
                ++it;
                continue;
            }
            removeFromQueue(waitUploadTasks, task);
            removeFromQueue(waitDownloadTasks, task);
            removedStates.append(task->loadtype);
            delete task;
            it = allTasks.erase(it);
        }
        removeSurplusWorkers();
    }
    for (int state : qAsConst(removedStates))
        emit delonepooltask(state);
}

// --- relays -----------------------------------------------------------------

void loadfilethreadpool::onupdatefileprocess(const int &loadtype, const QString &fileUuid,
    const qint64 &loadedsize, const qint64 &filesize, const int &ntime, const int &type,
    const Diskfileinformation &fileInfo)
{
    int relays = 0;
    {
        QMutexLocker lock(&poolMutex);
        for (auto it = runningTasks.begin(); it != runningTasks.end();) {
            loadfiletask *task = it.key();
            if (task->fileUuid != fileUuid) {
                ++it;
                continue;
            }
            task->loadedsize = loadedsize;
            ++relays;
            if (type == ProgressFinished || type == ProgressInstant) {
                // Done: the task no longer holds its worker (which may soon
                // run another task), and no pause or resume of the whole
                // direction may ever send it again.
                if (task->loadtype == UploadRunning)
                    task->loadtype = type == ProgressInstant ? UploadInstant : UploadFinished;
                else if (task->loadtype == DownloadRunning)
                    task->loadtype = DownloadFinished;
                it = runningTasks.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (relays > 0) {
        if (type == ProgressReport)
            noteProgress(fileUuid, loadedsize);
        else
            dropRetry(fileUuid);
    }
    for (int i = 0; i < relays; ++i)
        emit updatepoolfileprocess(loadtype, fileUuid, loadedsize, filesize, ntime, type, fileInfo);
}

void loadfilethreadpool::onupdatepoolloadfilestatus(
    const int &loadtype, const QString &fileuuid, const int &nstatus)
{
    bool running = false;
    bool known = false;
    {
        QMutexLocker lock(&poolMutex);
        for (auto it = runningTasks.constBegin(); it != runningTasks.constEnd(); ++it)
            running = running || it.key()->fileUuid == fileuuid;
        for (const loadfiletask *task : qAsConst(allTasks))
            known = known || task->fileUuid == fileuuid;
    }
    if (known && !running) {
        // Paused or cancelled while its last request failed: what the user
        // asked for stands, and nothing is retried.
        emit updatepoolfilestatus(loadtype, fileuuid, StatusOk);
        return;
    }
    stopTask(fileuuid);
    if (scheduleRetry(loadtype, fileuuid, nstatus))
        return;
    dropRetry(fileuuid);
    emit updatepoolfilestatus(loadtype, fileuuid, nstatus);
}

void loadfilethreadpool::onloadfileblock(const QString &fileUuid, const qint64 &fileblock)
{
    QMutexLocker lock(&poolMutex);
    for (loadfiletask *task : qAsConst(allTasks)) {
        if (task->fileUuid == fileUuid && fileblock > task->loadedsize)
            task->loadedsize = fileblock;
    }
}

void loadfilethreadpool::ondownloadsavedas(const QString &fileUuid, const QString &localPath)
{
    {
        QMutexLocker lock(&poolMutex);
        for (loadfiletask *task : qAsConst(allTasks)) {
            if (task->fileUuid == fileUuid && isDownloadListState(task->loadtype))
                task->localPath = localPath;
        }
    }
    emit downloadSavedAs(fileUuid, localPath);
}

void loadfilethreadpool::onthreadfinished()
{
    // The worker whose run() ended. Its own reports were queued before this
    // signal, so a task it still holds got none.
    auto *ended = qobject_cast<filethread *>(sender());
    if (ended && ++ended->runsEnded < ended->runsStarted) {
        // The end of an earlier run of a worker that was released (below,
        // by another worker's end) and given a new task before this signal
        // arrived: the new run's reports and end are still to come.
        emit workerFreed();
        return;
    }
    QList<QPair<int, QString>> silent;
    {
        QMutexLocker lock(&poolMutex);
        // Every worker whose run is over goes back to the free queue, even
        // one whose own end is still on its way.
        auto release = [&](QList<filethread *> &busy, WorkerQueue &free) {
            for (auto it = busy.begin(); it != busy.end();) {
                filethread *worker = *it;
                if (!worker->stopFlag) {
                    ++it;
                    continue;
                }
                stopWorker(worker);
                free.push_back(worker);
                it = busy.erase(it);
            }
        };
        release(busyUploadThreads, freeUploadThreads);
        release(busyDownloadThreads, freeDownloadThreads);
        // A task still held by the worker that has ended was left without a
        // report: pause it and say so, rather than leave a row that looks
        // busy with nobody working on it. (Its worker may have been released
        // already by another's end; its tasks are checked all the same.)
        for (auto run = runningTasks.begin(); ended && run != runningTasks.end();) {
            if (run.value() != ended) {
                ++run;
                continue;
            }
            loadfiletask *task = run.key();
            silent.append({ended->loadKind, task->fileUuid});
            task->loadtype = pausedState(task->loadtype);
            run = runningTasks.erase(run);
        }
    }
    for (const auto &entry : qAsConst(silent)) {
        qCWarning(lcTransfer) << "worker ended without a report";
        emit updatepoolfilestatus(entry.first, entry.second, StatusFailed);
    }
    // A worker is free: the next waiting task need not wait for the tick.
    ontimerout();
    emit workerFreed();
}

// --- whole directions -------------------------------------------------------

void loadfilethreadpool::resumeAll(qint8 paused, qint8 waiting, TaskQueue &queue, int signalKind)
{
    // Tasks waiting for a retry start now with the rest.
    dropRetries(paused == UploadPaused ? Upload : Download);
    int resumed = 0;
    {
        QMutexLocker lock(&poolMutex);
        for (loadfiletask *task : qAsConst(allTasks)) {
            if (task->loadtype != paused)
                continue;
            task->loadtype = waiting;
            queue.push_front(task);
            ++resumed;
        }
    }
    for (int i = 0; i < resumed; ++i)
        emit startLoadTask(signalKind);
}

void loadfilethreadpool::startalluploadtask()
{
    resumeAll(UploadPaused, UploadWaiting, waitUploadTasks, 5);
}

void loadfilethreadpool::startalldownloadtask()
{
    resumeAll(DownloadPaused, DownloadWaiting, waitDownloadTasks, 6);
}

void loadfilethreadpool::pauseDirection(qint8 running, qint8 waiting, qint8 paused,
    QList<filethread *> &busy, WorkerQueue &free, TaskQueue &queue)
{
    dropRetries(paused == UploadPaused ? Upload : Download);
    QMutexLocker lock(&poolMutex);
    stopBusyWorkers(busy, free);
    stopRunning(
        [&](const loadfiletask *task) {
            return task->loadtype == running || task->loadtype == waiting;
        },
        false);
    for (loadfiletask *task : qAsConst(allTasks)) {
        if (task->loadtype == running || task->loadtype == waiting)
            task->loadtype = paused;
    }
    queue.clear();
}

void loadfilethreadpool::pauseAllUpThread()
{
    pauseDirection(UploadRunning, UploadWaiting, UploadPaused, busyUploadThreads, freeUploadThreads,
        waitUploadTasks);
}

void loadfilethreadpool::pauseAllDownThread()
{
    pauseDirection(DownloadRunning, DownloadWaiting, DownloadPaused, busyDownloadThreads,
        freeDownloadThreads, waitDownloadTasks);
}

void loadfilethreadpool::pauseAllThread()
{
    dropRetries(0);
    QMutexLocker lock(&poolMutex);
    stopBusyWorkers(busyUploadThreads, freeUploadThreads);
    stopBusyWorkers(busyDownloadThreads, freeDownloadThreads);
    stopRunning([](const loadfiletask *) { return true; }, false);
    for (loadfiletask *task : qAsConst(allTasks))
        task->loadtype = pausedState(task->loadtype);
    waitUploadTasks.clear();
    waitDownloadTasks.clear();
}

void loadfilethreadpool::cancelDirection(
    qint8 running, qint8 paused, qint8 waiting, TaskQueue &queue)
{
    dropRetries(paused == UploadPaused ? Upload : Download);
    QMutexLocker lock(&poolMutex);
    stopRunning(
        [&](const loadfiletask *task) {
            return task->loadtype == running || task->loadtype == paused
                || task->loadtype == waiting;
        },
        false);
    for (loadfiletask *task : qAsConst(allTasks)) {
        if (task->loadtype == running || task->loadtype == waiting)
            task->loadtype = paused;
    }
    queue.clear();
}

void loadfilethreadpool::cancelalluploadtask()
{
    cancelDirection(UploadRunning, UploadPaused, UploadWaiting, waitUploadTasks);
}

void loadfilethreadpool::cancelalldownloadtask()
{
    cancelDirection(DownloadRunning, DownloadPaused, DownloadWaiting, waitDownloadTasks);
}

void loadfilethreadpool::closepool()
{
    if (startTimer && startTimer->isActive())
        startTimer->stop();
    dropRetries(0);
    QMutexLocker lock(&poolMutex);
    waitUploadTasks.clear();
    waitDownloadTasks.clear();
    stopRunning([](const loadfiletask *) { return true; }, true);
    for (loadfiletask *task : qAsConst(allTasks))
        task->loadtype = pausedState(task->loadtype);
    stopBusyWorkers(busyUploadThreads, freeUploadThreads);
    stopBusyWorkers(busyDownloadThreads, freeDownloadThreads);
}
