// The scheduler's automatic retries: a task that failed for a passing reason
// waits out the next delay of the schedule, paused and out of the queues,
// then goes back to the front of its queue and resumes from where it stands
// (the upload asks which blocks the server holds, the download keeps its
// block files). Everything here runs on the main thread.
#include "loadfilethreadpool.h"

#include "loadfiletask.h"
#include "transfercodes.h"
#include "transferlog.h"

#include <QMutexLocker>
#include <QTimer>

using namespace TransferCodes;

// Three entries, so with this schedule a failure is retried at most three times before
// scheduleRetry reports it.
QList<int> loadfilethreadpool::standardRetryDelaysMs()
{
    return {2000, 10000, 60000};
}

void loadfilethreadpool::setRetryDelays(const QList<int> &delaysMs)
{
    // Retries already pending keep their due times. Only later failures read the new list, so a
    // shorter list can end a running count at the next failure.
    m_retryDelays = delaysMs;
}

bool loadfilethreadpool::scheduleRetry(int loadKind, const QString &fileUuid, int nstatus)
{
    // A failure that is not retryable is reported at once, and any existing count is left as it
    // is.
    if (!isRetryableStatus(nstatus))
        return false;
    // operator[] creates a zeroed count on the first failure. loadKind is written each time so
    // that dropRetries can match the entry by direction.
    RetryCount &count = m_retryCounts[fileUuid];
    count.loadKind = loadKind;
    // With the standard delays, attempts 0, 1 and 2 schedule 2 s, 10 s and 60 s. A fourth failure
    // without progress finds attempts at 3, so the count is forgotten and the failure is reported.
    if (count.attempts >= m_retryDelays.size()) {
        m_retryCounts.remove(fileUuid);
        return false;
    }
    {
        QMutexLocker lock(&poolMutex);
        const loadfiletask *found = nullptr;
        // There is no break, so if several tasks share the uuid, the last one in addtask order is
        // the one checked.
        for (const loadfiletask *task : qAsConst(allTasks)) {
            if (task->fileUuid == fileUuid)
                found = task;
        }
        // Cancelled meanwhile, or already resumed by the user.
        if (!found || (found->loadtype != UploadPaused && found->loadtype != DownloadPaused)) {
            m_retryCounts.remove(fileUuid);
            return false;
        }
        // Progress at the moment of failure, so noteProgress can tell a retry that moved forward
        // from one that failed at the same place.
        count.loadedAtFailure = found->loadedsize;
    }
    // A negative delay counts as immediate. attempts is raised after the delay is read, so the
    // signal counts from 1.
    const int delay = qMax(0, m_retryDelays.at(count.attempts));
    ++count.attempts;
    // Started on the first scheduled retry; every dueMs is measured on this clock.
    if (!m_retryClock.isValid())
        m_retryClock.start();
    m_retries.insert(fileUuid, {m_retryClock.elapsed() + delay, loadKind});
    qCDebug(lcTransfer) << "retry" << count.attempts << "in" << delay << "ms after status"
                        << nstatus;
    armRetryTimer();
    emit retryScheduled(loadKind, fileUuid, nstatus, delay, count.attempts);
    return true;
}

void loadfilethreadpool::dropRetry(const QString &fileUuid)
{
    m_retryCounts.remove(fileUuid);
    // Re-arms only when a pending entry was actually removed, so the timer moves to the next due
    // time or stops.
    if (m_retries.remove(fileUuid))
        armRetryTimer();
}

void loadfilethreadpool::dropRetries(int loadKind)
{
    for (auto it = m_retries.begin(); it != m_retries.end();) {
        // loadKind 0 clears every entry, and the armRetryTimer call below then stops the timer.
        if (loadKind == 0 || it->loadKind == loadKind)
            it = m_retries.erase(it);
        else
            ++it;
    }
    for (auto it = m_retryCounts.begin(); it != m_retryCounts.end();) {
        if (loadKind == 0 || it->loadKind == loadKind)
            it = m_retryCounts.erase(it);
        else
            ++it;
    }
    armRetryTimer();
}

void loadfilethreadpool::noteProgress(const QString &fileUuid, qint64 loaded)
{
    const auto found = m_retryCounts.constFind(fileUuid);
    // The count resets only while no retry is pending and only past the failure point. For
    // example, failing at 40 MB and later reporting 41 MB starts over from attempt 0.
    if (found != m_retryCounts.constEnd() && !m_retries.contains(fileUuid)
        && loaded > found->loadedAtFailure)
        m_retryCounts.remove(fileUuid);
}

void loadfilethreadpool::armRetryTimer()
{
    // Created lazily as a child of the scheduler. It is single shot because it is always re-armed
    // for the earliest due entry.
    if (!m_retryTimer) {
        m_retryTimer = new QTimer(this);
        m_retryTimer->setSingleShot(true);
        connect(m_retryTimer, &QTimer::timeout, this, [this] { runDueRetries(); });
    }
    if (m_retries.isEmpty()) {
        m_retryTimer->stop();
        return;
    }
    qint64 next = m_retries.constBegin()->dueMs;
    for (const PendingRetry &retry : qAsConst(m_retries))
        next = qMin(next, retry.dueMs);
    const qint64 now = m_retryClock.isValid() ? m_retryClock.elapsed() : 0;
    // The clamp keeps the int conversion in range and fires a past due time at once.
    m_retryTimer->start(int(qBound<qint64>(0, next - now, 24 * 3600 * 1000)));
}

void loadfilethreadpool::runDueRetries(bool all)
{
    const qint64 now = m_retryClock.isValid() ? m_retryClock.elapsed() : 0;
    QList<QPair<int, QString>> started;
    {
        // The queues are changed under poolMutex, but signals are only collected in `started` and
        // emitted after the lock is released.
        QMutexLocker lock(&poolMutex);
        for (auto it = m_retries.begin(); it != m_retries.end();) {
            if (!all && it->dueMs > now) {
                ++it;
                continue;
            }
            const QString key = it.key();
            // Erased even when the task is gone or no longer paused, so a cancelled or resumed
            // task simply loses its retry.
            it = m_retries.erase(it);
            for (loadfiletask *task : qAsConst(allTasks)) {
                if (task->fileUuid != key)
                    continue;
                if (task->loadtype == UploadPaused) {
                    task->loadtype = UploadWaiting;
                    // Pushed to the front so it starts ahead of the other waiting uploads.
                    waitUploadTasks.push_front(task);
                } else if (task->loadtype == DownloadPaused) {
                    task->loadtype = DownloadWaiting;
                    waitDownloadTasks.push_front(task);
                } else {
                    continue;
                }
                started.append({task->loadtype == UploadWaiting ? int(Upload) : int(Download), key});
            }
        }
    }
    // Called after the lock is released, for the entries still pending.
    armRetryTimer();
    for (const auto &entry : qAsConst(started))
        emit retryStarted(entry.first, entry.second);
    // A retry does not wait for the next tick.
    if (!started.isEmpty())
        starttask();
}
