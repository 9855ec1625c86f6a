// The scheduler without a network: scripted workers stand in for the real
// ones, and the hand-out tick is driven by calling ontimerout() directly.
#include "store/userdbsession.h"
#include "transfer/filethread.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"

#include <QHash>
#include <QMutex>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace TransferCodes;

namespace {

// What a scripted worker does with the task it is handed, by task key.
enum class Script { RunUntilStopped, Fail, FailWithStatus, Finish, EndSilently };

// Workers read scripts from their own threads while the test thread writes them, so both hashes
// below are only touched inside the helpers that take this lock. Entries are never removed, so a
// key keeps its script for later tests unless a test sets it again.
QMutex scriptMutex;
QHash<QString, Script> scripts; // guarded by scriptMutex
// Also read and written only under scriptMutex, through setFailure and failureFor.
QHash<QString, int> failStatuses; // FailWithStatus: the status, by task key

// Stores the script and its status under one lock, so a worker can never read FailWithStatus for a
// key whose status is not yet stored.
void setFailure(const QString &uuid, int nstatus)
{
    QMutexLocker lock(&scriptMutex);
    scripts.insert(uuid, Script::FailWithStatus);
    failStatuses.insert(uuid, nstatus);
}

// A key with no stored status yields 0, the default of QHash::value.
int failureFor(const QString &uuid)
{
    QMutexLocker lock(&scriptMutex);
    return failStatuses.value(uuid);
}

// Overwrites any earlier script for the key. That is how a test switches a task's behaviour before
// it runs again.
void setScript(const QString &uuid, Script script)
{
    QMutexLocker lock(&scriptMutex);
    scripts.insert(uuid, script);
}

// Unscripted keys default to RunUntilStopped, so tests only script the tasks that must end on
// their own.
Script scriptFor(const QString &uuid)
{
    QMutexLocker lock(&scriptMutex);
    return scripts.value(uuid, Script::RunUntilStopped);
}

// Runs on the worker's own thread. It emits the same signals a transfer would, but the outcome
// comes from the script for the task it was handed, not from any network work.
class ScriptedWorker : public filethread
{
protected:
    // The pool hands the worker a task, and this body reads the task's key, acts out its script
    // and returns. The pool then sees the thread end.
    void run() override
    {
        // Read once at the start, so every signal below names the task this run began with, even
        // if the worker is given another task later.
        const QString uuid = currentFileUuid();
        switch (scriptFor(uuid)) {
        case Script::RunUntilStopped:
            // Like a worker moving blocks: notices the flag between blocks.
            while (!stopFlag)
                QThread::msleep(1);
            // Sent only after the pool raises stopFlag, reporting a position of 1048576 bytes,
            // which is one block.
            emit stoploadfileblock(uuid, 1048576);
            break;
        case Script::Fail:
            // Failure with the fixed StatusFailed code. The pool is expected to pause the task and
            // relay this once.
            emit updatepoolloadfilestatus(loadKind, uuid, StatusFailed);
            break;
        case Script::FailWithStatus:
            // Status taken from setFailure. The retry tests use this to choose between retried and
            // non-retried failures.
            emit updatepoolloadfilestatus(loadKind, uuid, failureFor(uuid));
            break;
        case Script::Finish:
            // One final progress event: 10 of 10 bytes, one block, ProgressFinished, and an empty
            // Diskfileinformation.
            emit updatepoolloadfileprocess(
                loadKind, uuid, 10, 10, 1, ProgressFinished, Diskfileinformation());
            break;
        case Script::EndSilently:
            // Nothing is emitted. The pool must notice the end of the thread by itself and report
            // a failure.
            break;
        }
        // Set after every branch, so the flag reads true once run returns, whatever the script
        // was.
        stopFlag = true;
    }
};

// Lifts the pool's protected queues, worker lists and counters into public view for the checks. It
// also overrides createWorker, so every worker the pool builds is a ScriptedWorker.
class TestPool : public loadfilethreadpool
{
public:
    using loadfilethreadpool::allTasks;
    using loadfilethreadpool::busyDownloadThreads;
    using loadfilethreadpool::busyUploadThreads;
    using loadfilethreadpool::freeDownloadThreads;
    using loadfilethreadpool::freeUploadThreads;
    using loadfilethreadpool::runningTasks;
    using loadfilethreadpool::settingThreadCount;
    using loadfilethreadpool::threadCount;
    using loadfilethreadpool::waitDownloadTasks;
    using loadfilethreadpool::waitUploadTasks;

    // Workers for a pool that was never given a timer.
    void makeWorkers(int count)
    {
        // The target count is set first, and the loop then raises threadCount to it, adding one
        // upload and one download worker per step. For example, makeWorkers(3) on a fresh pool
        // adds six workers. A smaller count adds nothing, because the loop only grows.
        SetSetingThreadcount(count);
        // poolMutex is held while threadCount and the worker lists change.
        QMutexLocker lock(&poolMutex);
        while (threadCount < settingThreadCount) {
            addWorker(Upload);
            addWorker(Download);
            ++threadCount;
        }
    }

protected:
    // loadKind is set before the pool gets the worker, so every signal the worker emits carries
    // its direction.
    filethread *createWorker(int loadKind) override
    {
        auto *worker = new ScriptedWorker;
        worker->loadKind = loadKind;
        return worker;
    }
};

// Builds a task whose base name is the key plus ".bin", with the given state stored in loadtype.
loadfiletask *makeTask(const QString &uuid, qint8 state)
{
    auto *task = new loadfiletask;
    task->fileUuid = uuid;
    task->baseName = uuid + QStringLiteral(".bin");
    task->loadtype = state;
    return task;
}

// Linear search of allTasks by key. A key with no task gives 0, which the cancel checks read as
// "task removed".
qint8 stateOf(const TestPool &pool, const QString &uuid)
{
    for (const loadfiletask *task : pool.allTasks) {
        if (task->fileUuid == uuid)
            return task->loadtype;
    }
    return 0;
}

} // namespace

class tst_loadfilethreadpool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void codes_pauseAndResumeMappings();
    void codes_statusText_data();
    void codes_statusText();
    void codes_blockArithmetic_data();
    void codes_blockArithmetic();

    void threadCountFromSetting_data();
    void threadCountFromSetting();
    void createfilethread_readsDownloadcount_data();
    void createfilethread_readsDownloadcount();

    void tick_startsNewestFirstOnePerDirection();
    void tick_skipsRunningAndPausedEntries();
    void tick_finishedDuplicateDoesNotHoldUpQueue();
    void freedWorker_startsNextWaitingTask();
    void workerCount_raisedAtNextTickLoweredAtNextCancel();
    void itemRequest_onRunningTask_data();
    void itemRequest_onRunningTask();
    void pausingWaitingTask_leavesItQueued();
    void resumeTask_requeuesAtFront();
    void statusReport_pausesReleasesAndRelaysOnce();
    void statusReport_forErasedEntry_relayedOnce();
    void progress_relayedOnlyForRunningTasks();
    void finishedTask_neverRestartedByWholeDirection();
    void silentWorkerEnd_reportedAsFailure();
    void handOutOnWorkerFreed_everyTaskReportedOnce();
    void startAll_oneSignalPerResumedTask();
    void pauseAll_stopsWorkersAndEmptiesQueue();
    void cancelAll_pausesAndEmptiesDirection();
    void loadfileblock_keepsLargestPosition();
    void closepool_stopsEverything();

    void retries_data();
    void retries();
    void retries_stoppedByPauseResumeAndCancel();
    void retries_progressStartsAFreshCount();

private:
    // Used as HOME for the whole run, so any path derived from HOME during these tests lands in a
    // directory that is deleted afterwards.
    QTemporaryDir m_home;
};

void tst_loadfilethreadpool::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Set before any test opens the settings store, so the store never resolves paths under the
    // real home.
    qputenv("HOME", m_home.path().toUtf8());
    // Qt's test mode points the standard locations at test-only directories as well.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_loadfilethreadpool::codes_pauseAndResumeMappings()
{
    // Each array maps a state (the index) to the expected result. For example, pausedState(1) is
    // 5, pausedState(7) is 5 and resumedState(6) is 8. States 0, 3, 4 and 9 come back unchanged
    // from both functions.
    const qint8 paused[10] = {0, 5, 6, 3, 4, 5, 6, 5, 6, 9};
    const qint8 resumed[10] = {0, 1, 2, 3, 4, 7, 8, 7, 8, 9};
    for (qint8 s = 0; s <= 9; ++s) {
        QCOMPARE(pausedState(s), paused[s]);
        QCOMPARE(resumedState(s), resumed[s]);
    }
}

void tst_loadfilethreadpool::codes_statusText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // The text depends on the state as well as the status. A zero status gives an empty text for
    // state 1, and a different text for each of states 6 and 7.
    QTest::newRow("ok running") << 0 << 1 << QString();
    QTest::newRow("ok paused") << 0 << 6 << QStringLiteral("暂停");
    QTest::newRow("ok waiting") << 0 << 7 << QStringLiteral("等待中...");
    QTest::newRow("verify") << 1 << 5 << QStringLiteral("校验失败");
    // A failure never reads like a pause the user chose.
    QTest::newRow("failed paused") << 2 << 5 << QStringLiteral("操作失败");
    QTest::newRow("failed waiting") << 2 << 8 << QStringLiteral("操作失败");
    QTest::newRow("failed running") << 2 << 2 << QStringLiteral("操作失败");
    QTest::newRow("no space") << 3 << 5 << QStringLiteral("容量不足");
    QTest::newRow("deleted") << 4 << 6 << QStringLiteral("文件已删除");
    // The same status 5 gives one text with state 6 and the retry-wait text with state 8. Status 7
    // never gets the retry-wait text, even in a waiting state.
    QTest::newRow("network paused") << 5 << 6 << QStringLiteral("操作失败");
    QTest::newRow("network waiting: retry") << 5 << 8 << QStringLiteral("等待重试");
    QTest::newRow("server error waiting: retry") << 6 << 7 << QStringLiteral("等待重试");
    QTest::newRow("refused waiting") << 7 << 7 << QStringLiteral("操作失败");
    QTest::newRow("disk full") << 8 << 6 << QStringLiteral("容量不足");
}

void tst_loadfilethreadpool::codes_statusText()
{
    QFETCH(int, status);
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(statusText(status, qint8(state)), text);
}

void tst_loadfilethreadpool::codes_blockArithmetic_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("blocks");
    QTest::addColumn<qint64>("lastLength");
    // An empty file still counts as one block, of length 0.
    QTest::newRow("empty") << qint64(0) << qint64(1) << qint64(0);
    QTest::newRow("one byte") << qint64(1) << qint64(1) << qint64(1);
    QTest::newRow("1 MiB") << qint64(1048576) << qint64(1) << qint64(1048576);
    // 2621440 is 2 × 1048576 + 524288, so there are 3 blocks and the last is 524288 bytes long.
    QTest::newRow("2.5 MiB") << qint64(2621440) << qint64(3) << qint64(524288);
    // 3145729 is 3 × 1048576 + 1, so a fourth block holds the single extra byte.
    QTest::newRow("3 MiB + 1") << qint64(3145729) << qint64(4) << qint64(1);
    // Beyond 32 bits: 5 GiB + 7 bytes.
    QTest::newRow("5 GiB + 7") << qint64(5368709127) << qint64(5121) << qint64(7);
}

void tst_loadfilethreadpool::codes_blockArithmetic()
{
    QFETCH(qint64, size);
    QFETCH(qint64, blocks);
    QFETCH(qint64, lastLength);
    QCOMPARE(blockCount(size), blocks);
    QCOMPARE(blockLength(size, blocks), lastLength);
    // A block's offset is its 1-based index minus one, times 1048576. For example, block 3 starts
    // at 2097152.
    QCOMPARE(blockOffset(blocks), (blocks - 1) * 1048576);
    // Every block before the last is a full 1048576 bytes.
    if (blocks > 1)
        QCOMPARE(blockLength(size, blocks - 1), qint64(1048576));
}

void tst_loadfilethreadpool::threadCountFromSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    // Missing, zero, negative and non-numeric text all fall back to 3. Only positive numbers are
    // taken as given.
    QTest::newRow("missing") << QString() << 3;
    QTest::newRow("zero") << QStringLiteral("0") << 3;
    QTest::newRow("negative") << QStringLiteral("-2") << 3;
    QTest::newRow("text") << QStringLiteral("abc") << 3;
    QTest::newRow("one") << QStringLiteral("1") << 1;
    QTest::newRow("five") << QStringLiteral("5") << 5;
}

void tst_loadfilethreadpool::threadCountFromSetting()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QCOMPARE(loadfilethreadpool::threadCountFromSetting(text), count);
}

void tst_loadfilethreadpool::createfilethread_readsDownloadcount_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("count");
    QTest::newRow("missing") << QStringLiteral("c-missing") << false << QString() << 3;
    QTest::newRow("zero") << QStringLiteral("c-zero") << true << QStringLiteral("0") << 3;
    QTest::newRow("non-numeric") << QStringLiteral("c-text") << true << QStringLiteral("many") << 3;
    QTest::newRow("two") << QStringLiteral("c-two") << true << QStringLiteral("2") << 2;
}

void tst_loadfilethreadpool::createfilethread_readsDownloadcount()
{
    QFETCH(QString, account);
    QFETCH(bool, hasRow);
    QFETCH(QString, value);
    QFETCH(int, count);

    UserDbSession *store = UserDbSession::getInstance();
    QVERIFY(store->setDbUserinformation(account, account));
    QVERIFY(store->connectDatabase());
    // The settings row is written only for rows that have a value, so the "missing" row checks the
    // fallback with no downloadcount entry.
    if (hasRow)
        QVERIFY(store->InsertSettingsTable(QStringLiteral("downloadcount"), value));

    TestPool pool;
    // createfilethread builds as many upload workers and as many download workers as the stored
    // count, and the four checks below confirm it.
    pool.createfilethread();
    QCOMPARE(pool.threadCount, count);
    QCOMPARE(pool.GetThreadCount(), count);
    QCOMPARE(int(pool.freeUploadThreads.size()), count);
    QCOMPARE(int(pool.freeDownloadThreads.size()), count);
    // The pool is closed before the database, so that its workers have stopped before the store
    // goes away.
    pool.closepool();
    store->closeDatabase();
}

void tst_loadfilethreadpool::tick_startsNewestFirstOnePerDirection()
{
    TestPool pool;
    pool.makeWorkers(3);
    for (const char *id : {"u1", "u2", "u3"})
        pool.addtask(makeTask(QLatin1String(id), UploadWaiting), 1);
    for (const char *id : {"d1", "d2"})
        pool.addtask(makeTask(QLatin1String(id), DownloadWaiting), 1);

    // Each tick starts at most one waiting task per direction, taking the newest added first: u3
    // before u2, and d2 before d1.
    pool.ontimerout();
    QCOMPARE(stateOf(pool, "u3"), qint8(UploadRunning));
    QCOMPARE(stateOf(pool, "u2"), qint8(UploadWaiting));
    QCOMPARE(stateOf(pool, "u1"), qint8(UploadWaiting));
    QCOMPARE(stateOf(pool, "d2"), qint8(DownloadRunning));
    QCOMPARE(stateOf(pool, "d1"), qint8(DownloadWaiting));
    QCOMPARE(pool.busyUploadThreads.size(), 1);
    QCOMPARE(pool.busyDownloadThreads.size(), 1);

    pool.ontimerout();
    QCOMPARE(stateOf(pool, "u2"), qint8(UploadRunning));
    QCOMPARE(stateOf(pool, "u1"), qint8(UploadWaiting));
    QCOMPARE(stateOf(pool, "d1"), qint8(DownloadRunning));

    pool.ontimerout();
    QCOMPARE(stateOf(pool, "u1"), qint8(UploadRunning));
    // After three ticks, three uploads and two downloads are running, and no worker is shared
    // because three exist per direction.
    QCOMPARE(pool.runningTasks.size(), 5);
    QVERIFY(pool.isBusy());
    pool.closepool();
    // closepool stops every running task, so the pool no longer counts as busy.
    QVERIFY(!pool.isBusy());
}

void tst_loadfilethreadpool::tick_skipsRunningAndPausedEntries()
{
    TestPool pool;
    pool.makeWorkers(2);
    // A restored, paused task queued at once is dropped at its tick, not run.
    pool.addtask(makeTask("paused", UploadPaused), 1);
    // The paused entry is popped and dropped at this tick. Its state is kept and no worker is
    // used, so both upload workers stay free.
    pool.ontimerout();
    QCOMPARE(stateOf(pool, "paused"), qint8(UploadPaused));
    QVERIFY(pool.waitUploadTasks.empty());
    QCOMPARE(pool.freeUploadThreads.size(), size_t(2));

    // A task resumed while still queued sits in the queue twice: it runs once.
    pool.addtask(makeTask("twice", UploadPaused), 1);
    // Code 7 resumes the paused task and queues it again, next to the entry addtask already made,
    // so the queue holds two entries.
    pool.onfileitemopt("twice", 7);
    QCOMPARE(pool.waitUploadTasks.size(), size_t(2));
    // The first tick starts the task. The second pops its duplicate, skips it because the task
    // already runs, and leaves only one upload worker busy.
    pool.ontimerout();
    QCOMPARE(stateOf(pool, "twice"), qint8(UploadRunning));
    pool.ontimerout();
    QVERIFY(pool.waitUploadTasks.empty());
    QCOMPARE(pool.busyUploadThreads.size(), 1);
    pool.closepool();
}

void tst_loadfilethreadpool::tick_finishedDuplicateDoesNotHoldUpQueue()
{
    TestPool pool;
    pool.makeWorkers(1);
    setScript("twice", Script::Finish);
    pool.addtask(makeTask("behind", UploadWaiting), 1);
    pool.addtask(makeTask("twice", UploadPaused), 1);
    // Resuming puts "twice" in front of "behind", and its addtask entry is also queued, so "twice"
    // sits twice ahead of "behind".
    pool.onfileitemopt("twice", 7);
    pool.ontimerout();
    // Done before its second entry reaches the front.
    QTRY_COMPARE(stateOf(pool, "twice"), qint8(UploadFinished));
    QTRY_COMPARE(pool.freeUploadThreads.size(), size_t(1));

    // Up to three ticks, stopping once "behind" leaves the waiting state. A tick may be spent
    // discarding the finished task's leftover entry, and the freed worker may already have started
    // "behind" on its own.
    for (int tick = 0; tick < 3 && stateOf(pool, "behind") == UploadWaiting; ++tick)
        pool.ontimerout();
    QCOMPARE(stateOf(pool, "behind"), qint8(UploadRunning));
    QCOMPARE(stateOf(pool, "twice"), qint8(UploadFinished));
    pool.closepool();
}

void tst_loadfilethreadpool::freedWorker_startsNextWaitingTask()
{
    // One worker per direction: the upload that ends hands its worker to the
    // next waiting upload without a tick; the waiting download stays queued
    // until a tick, as its worker never freed.
    TestPool pool;
    pool.makeWorkers(1);
    setScript("quick", Script::Finish);
    pool.addtask(makeTask("next", UploadWaiting), 1);
    pool.addtask(makeTask("quick", UploadWaiting), 1);
    pool.addtask(makeTask("dl-running", DownloadWaiting), 1);
    // This tick starts "quick", the newest upload, and "dl-running". "next" stays queued behind
    // it.
    pool.ontimerout();
    QCOMPARE(stateOf(pool, "dl-running"), qint8(DownloadRunning));
    // Added after the only tick, it can start only on a freed download worker. None is freed,
    // since "dl-running" runs until stopped.
    pool.addtask(makeTask("dl-waiting", DownloadWaiting), 1);

    // Waits for "quick" to finish on its thread, after which the freed worker takes "next" with no
    // tick.
    QTRY_COMPARE(stateOf(pool, "next"), qint8(UploadRunning));
    QCOMPARE(stateOf(pool, "quick"), qint8(UploadFinished));
    QCOMPARE(stateOf(pool, "dl-waiting"), qint8(DownloadWaiting));
    pool.closepool();
}

void tst_loadfilethreadpool::workerCount_raisedAtNextTickLoweredAtNextCancel()
{
    TestPool pool;
    pool.makeWorkers(1);

    // The target changes at once, as GetThreadCount shows, while threadCount, the number of worker
    // pairs actually built, lags behind.
    pool.SetSetingThreadcount(2);
    QCOMPARE(pool.GetThreadCount(), 2);
    pool.ontimerout(); // nothing waiting: nothing changes
    QCOMPARE(pool.threadCount, 1);
    pool.addtask(makeTask("a", UploadWaiting), 1);
    // With work waiting, the tick first builds the second pair and then hands "a" to an upload
    // worker. That leaves one free upload worker and both download workers free.
    pool.ontimerout();
    QCOMPARE(pool.threadCount, 2);
    QCOMPARE(int(pool.freeUploadThreads.size()), 1);
    QCOMPARE(int(pool.freeDownloadThreads.size()), 2);

    pool.SetSetingThreadcount(1);
    pool.addtask(makeTask("b", UploadWaiting), 1);
    pool.ontimerout();
    QCOMPARE(pool.threadCount, 2); // lowering waits for a cancel
    // "b" took the second upload worker, so both are busy and the surplus pair cannot be removed
    // yet.
    QCOMPARE(pool.busyUploadThreads.size(), 2);

    // The cancel stops "b"; the only idle upload worker comes free when its
    // run has ended, so the surplus goes at the cancel after that.
    pool.canceltask("b");
    QCOMPARE(pool.threadCount, 2);
    // "b"'s worker returns to the free list only after its run loop sees the stop flag and its
    // thread ends.
    QTRY_COMPARE(int(pool.freeUploadThreads.size()), 1);
    pool.addtask(makeTask("c", DownloadWaiting), 1);
    // This cancel finds an idle upload worker and takes the surplus pair: that upload worker and
    // one download worker. This leaves one pair, with the upload worker busy on "a".
    pool.canceltask("c");
    QCOMPARE(pool.threadCount, 1);
    QCOMPARE(int(pool.freeUploadThreads.size()), 0);
    QCOMPARE(int(pool.freeDownloadThreads.size()), 1);
    QCOMPARE(pool.busyUploadThreads.size(), 1); // "a" still runs
    pool.closepool();
}

void tst_loadfilethreadpool::itemRequest_onRunningTask_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("state"); // task state afterwards; 0 = task gone
    QTest::addColumn<bool>("running"); // still held by its worker
    QTest::addColumn<int>("deleted"); // delonepooltask signals
    // Codes 0, 3, 4, 9 and 10 leave a running task, and its worker, as they were.
    for (int code : {0, 3, 4, 9, 10})
        QTest::addRow("ignored %d", code) << code << 1 << true << 0;
    // The resume codes do nothing to a task that already runs.
    for (int code : {1, 2, 7, 8})
        QTest::addRow("resume %d", code) << code << 1 << true << 0;
    // The pause codes move the task to state 5 and release its worker at once.
    for (int code : {5, 6})
        QTest::addRow("pause %d", code) << code << 5 << false << 0;
    // -1 cancels: the task leaves allTasks, and delonepooltask fires once with the state the task
    // had.
    QTest::newRow("cancel") << -1 << 0 << false << 1;
}

void tst_loadfilethreadpool::itemRequest_onRunningTask()
{
    QFETCH(int, code);
    QFETCH(int, state);
    QFETCH(bool, running);
    QFETCH(int, deleted);

    TestPool pool;
    pool.makeWorkers(1);
    pool.addtask(makeTask("t", UploadWaiting), 1);
    pool.ontimerout();
    QCOMPARE(stateOf(pool, "t"), qint8(UploadRunning));
    // The spy is created after the tick, so it counts only what the request itself emits.
    QSignalSpy removed(&pool, &loadfilethreadpool::delonepooltask);

    pool.onfileitemopt("t", code);
    QCOMPARE(int(stateOf(pool, "t")), state);
    QCOMPARE(pool.runningTasks.size(), running ? 1 : 0);
    QCOMPARE(removed.count(), deleted);
    if (deleted)
        QCOMPARE(removed.first().at(0).toInt(), int(UploadRunning));
    // None of these requests puts the running task back in the queue.
    QVERIFY(pool.waitUploadTasks.empty());
    pool.closepool();
}

void tst_loadfilethreadpool::pausingWaitingTask_leavesItQueued()
{
    TestPool pool;
    pool.makeWorkers(1);
    pool.addtask(makeTask("w", DownloadWaiting), 1);
    // Pausing a task that is only queued changes neither its state nor its queue entry, so the
    // next tick runs it as usual.
    pool.onfileitemopt("w", 6);
    QCOMPARE(stateOf(pool, "w"), qint8(DownloadWaiting));
    QCOMPARE(pool.waitDownloadTasks.size(), size_t(1));
    pool.ontimerout();
    QCOMPARE(stateOf(pool, "w"), qint8(DownloadRunning));
    pool.closepool();
}

void tst_loadfilethreadpool::resumeTask_requeuesAtFront()
{
    TestPool pool;
    pool.makeWorkers(1);
    pool.addtask(makeTask("old", DownloadWaiting), 1);
    // With 0 as the second argument, the task is listed but not queued, so the queue still holds
    // only "old".
    pool.addtask(makeTask("paused", DownloadPaused), 0);
    QCOMPARE(pool.waitDownloadTasks.size(), size_t(1));
    // Code 2 makes the paused download wait again and puts it at the front, so this tick picks it
    // ahead of "old".
    pool.onfileitemopt("paused", 2);
    QCOMPARE(stateOf(pool, "paused"), qint8(DownloadWaiting));
    pool.ontimerout();
    QCOMPARE(stateOf(pool, "paused"), qint8(DownloadRunning));
    QCOMPARE(stateOf(pool, "old"), qint8(DownloadWaiting));
    pool.closepool();
}

void tst_loadfilethreadpool::statusReport_pausesReleasesAndRelaysOnce()
{
    TestPool pool;
    pool.makeWorkers(1);
    setScript("fails", Script::Fail);
    pool.addtask(makeTask("fails", DownloadWaiting), 1);
    QSignalSpy status(&pool, &loadfilethreadpool::updatepoolfilestatus);
    pool.ontimerout();

    // The worker's failure is relayed with its direction, key and status. The task is left paused,
    // with no running entry.
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(status.first().at(0).toInt(), int(Download));
    QCOMPARE(status.first().at(1).toString(), QStringLiteral("fails"));
    QCOMPARE(status.first().at(2).toInt(), int(StatusFailed));
    QCOMPARE(stateOf(pool, "fails"), qint8(DownloadPaused));
    QVERIFY(pool.runningTasks.isEmpty());
    QTRY_COMPARE(int(pool.freeDownloadThreads.size()), 1);
    QVERIFY(pool.busyDownloadThreads.isEmpty());
    // Still one report after the worker has ended, so the end of the thread adds no second failure
    // on top of the real one.
    QCOMPARE(status.count(), 1);

    // Resumed, it is handed out again on the same (reused) worker.
    setScript("fails", Script::RunUntilStopped);
    pool.onfileitemopt("fails", 8);
    pool.ontimerout();
    QCOMPARE(stateOf(pool, "fails"), qint8(DownloadRunning));
    pool.closepool();
    // closepool pauses the task that was running.
    QCOMPARE(stateOf(pool, "fails"), qint8(DownloadPaused));
}

void tst_loadfilethreadpool::statusReport_forErasedEntry_relayedOnce()
{
    TestPool pool;
    QSignalSpy status(&pool, &loadfilethreadpool::updatepoolfilestatus);
    // No task has this key, yet the status is still relayed exactly once and unchanged.
    pool.onupdatepoolloadfilestatus(Upload, QStringLiteral("gone"), StatusNoSpace);
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.first().at(2).toInt(), int(StatusNoSpace));
}

void tst_loadfilethreadpool::progress_relayedOnlyForRunningTasks()
{
    TestPool pool;
    pool.makeWorkers(1);
    pool.addtask(makeTask("run", UploadWaiting), 1);
    // Added with 0, so "idle" is never queued. The tick starts only "run".
    pool.addtask(makeTask("idle", UploadPaused), 0);
    pool.ontimerout();
    QSignalSpy progress(&pool, &loadfilethreadpool::updatepoolfileprocess);

    Diskfileinformation info;
    info.uuid = QStringLiteral("server-id");
    // The sizes are beyond 32 bits and pass through unchanged, together with the block count and
    // the server record.
    pool.onupdatefileprocess(Upload, "run", 3000000000LL, 5000000000LL, 7, ProgressReport, info);
    // Progress for a task that is not running is dropped, so the spy sees only the first call.
    pool.onupdatefileprocess(Upload, "idle", 5, 10, 1, ProgressReport, info);
    QCOMPARE(progress.count(), 1);
    const QList<QVariant> args = progress.first();
    QCOMPARE(args.at(1).toString(), QStringLiteral("run"));
    QCOMPARE(args.at(2).toLongLong(), 3000000000LL);
    QCOMPARE(args.at(3).toLongLong(), 5000000000LL);
    QCOMPARE(args.at(4).toInt(), 7);
    QCOMPARE(args.at(6).value<Diskfileinformation>().uuid, QStringLiteral("server-id"));
    // The first entry of allTasks is "run", and its loadedsize takes the relayed position.
    QCOMPARE(pool.allTasks.first()->loadedsize, 3000000000LL);
    pool.closepool();
}

void tst_loadfilethreadpool::finishedTask_neverRestartedByWholeDirection()
{
    TestPool pool;
    pool.makeWorkers(1);
    setScript("done", Script::Finish);
    pool.addtask(makeTask("done", DownloadWaiting), 1);
    QSignalSpy progress(&pool, &loadfilethreadpool::updatepoolfileprocess);
    pool.ontimerout();
    // Exactly one progress signal is relayed: the finishing one.
    QTRY_COMPARE(progress.count(), 1);
    QTRY_COMPARE(int(pool.freeDownloadThreads.size()), 1);
    QCOMPARE(stateOf(pool, "done"), qint8(DownloadFinished));
    QVERIFY(pool.runningTasks.isEmpty());

    // Another task now runs on the same worker; cancelling the finished
    // row must not stop it.
    pool.addtask(makeTask("next", DownloadWaiting), 1);
    pool.ontimerout();
    // The finished row has no worker of its own, so cancelling it must leave "next" running on the
    // reused worker.
    pool.canceltask("done");
    QCOMPARE(stateOf(pool, "next"), qint8(DownloadRunning));
    QVERIFY(pool.isBusy());

    pool.addtask(makeTask("again", DownloadWaiting), 0);
    // "again" was never queued and "next" is paused here, so both are paused when the start-all
    // request comes.
    pool.pauseAllDownThread();
    QSignalSpy resumed(&pool, &loadfilethreadpool::startLoadTask);
    pool.startalldownloadtask();
    QCOMPARE(resumed.count(), 2); // "next" and "again", never a finished one
    pool.closepool();
}

void tst_loadfilethreadpool::silentWorkerEnd_reportedAsFailure()
{
    TestPool pool;
    pool.makeWorkers(1);
    setScript("quiet", Script::EndSilently);
    pool.addtask(makeTask("quiet", UploadWaiting), 1);
    QSignalSpy status(&pool, &loadfilethreadpool::updatepoolfilestatus);
    pool.ontimerout();
    // The worker ended with no signal, so the pool itself reports StatusFailed once and pauses the
    // task.
    QTRY_COMPARE(status.count(), 1);
    QCOMPARE(status.first().at(2).toInt(), int(StatusFailed));
    QCOMPARE(stateOf(pool, "quiet"), qint8(UploadPaused));
    QVERIFY(pool.runningTasks.isEmpty());
    // Checked without waiting: by the time the failure is reported, the worker is already back on
    // the free list.
    QCOMPARE(int(pool.freeUploadThreads.size()), 1);
}

void tst_loadfilethreadpool::handOutOnWorkerFreed_everyTaskReportedOnce()
{
    // A driver that hands out work the moment a worker is free (as the
    // command-line client does) restarts workers whose own end is still on
    // its way: that late end must not pass the new task off as silent.
    TestPool pool;
    pool.makeWorkers(3);
    constexpr int kTasks = 90;
    QSet<QString> silentOnes;
    for (int i = 0; i < kTasks; ++i) {
        const QString uuid = QStringLiteral("small%1").arg(i);
        // Six tasks end silently: those with i equal to 7, 22, 37, 52, 67 and 82.
        const bool silent = i % 15 == 7;
        setScript(uuid, silent ? Script::EndSilently : Script::Finish);
        if (silent)
            silentOnes.insert(uuid);
        // Odd i are uploads and even i are downloads, 45 of each, spread over three workers per
        // direction.
        pool.addtask(makeTask(uuid, i % 2 ? UploadWaiting : DownloadWaiting), 1);
    }
    // Ticks once per worker pair. Each tick starts at most one task per direction, so this can
    // fill every free worker.
    const auto handOut = [&pool] {
        for (int i = 0; i < pool.GetThreadCount(); ++i)
            pool.ontimerout();
    };
    // Every freed worker triggers a new hand-out at once, while that worker's own end may still be
    // on its way.
    connect(&pool, &loadfilethreadpool::workerFreed, this, handOut);
    QHash<QString, int> finished;
    QHash<QString, int> failed;
    connect(&pool, &loadfilethreadpool::updatepoolfileprocess, this,
        [&](const int &, const QString &uuid, const qint64 &, const qint64 &, const int &,
            const int &type, const Diskfileinformation &) {
            if (type == ProgressFinished)
                ++finished[uuid];
        });
    connect(&pool, &loadfilethreadpool::updatepoolfilestatus, this,
        [&](const int &, const QString &uuid, const int &) { ++failed[uuid]; });
    handOut();

    // Waits up to 20 seconds for every task to be reported by one of the two routes.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size() + failed.size(), kTasks, 20000);
    // Only the scripted silent tasks may show up as failures. A finished task taken for silent
    // would appear here.
    QCOMPARE(QSet<QString>(failed.keyBegin(), failed.keyEnd()), silentOnes);
    for (auto it = finished.cbegin(); it != finished.cend(); ++it)
        QCOMPARE(it.value(), 1);
    for (auto it = failed.cbegin(); it != failed.cend(); ++it)
        QCOMPARE(it.value(), 1);
    QTRY_VERIFY(pool.runningTasks.isEmpty());
    // With three pairs, all six workers must be free once every task is done.
    QTRY_COMPARE(int(pool.freeUploadThreads.size() + pool.freeDownloadThreads.size()), 6);
}

void tst_loadfilethreadpool::startAll_oneSignalPerResumedTask()
{
    TestPool pool;
    // No workers are needed: starting all only changes states and the queue.
    for (const char *id : {"p1", "p2", "p3"})
        pool.addtask(makeTask(QLatin1String(id), UploadPaused), 0);
    pool.addtask(makeTask("dl", DownloadPaused), 0);
    pool.addtask(makeTask("waiting", UploadWaiting), 0);
    QSignalSpy resumed(&pool, &loadfilethreadpool::startLoadTask);

    pool.startalluploadtask();
    // Only the three paused uploads are resumed, each signalled once with 5. The task that was
    // already waiting is not signalled, and the paused download is left alone.
    QCOMPARE(resumed.count(), 3);
    for (const QList<QVariant> &args : qAsConst(resumed))
        QCOMPARE(args.at(0).toInt(), 5);
    QCOMPARE(pool.waitUploadTasks.size(), size_t(3));
    // The front of the queue is "p3", the last paused upload added.
    QCOMPARE(pool.waitUploadTasks.front()->fileUuid, QStringLiteral("p3"));
    QCOMPARE(stateOf(pool, "dl"), qint8(DownloadPaused));

    resumed.clear();
    pool.startalldownloadtask();
    QCOMPARE(resumed.count(), 1);
    // The one paused download is resumed, and its signal carries 6.
    QCOMPARE(resumed.first().at(0).toInt(), 6);
}

void tst_loadfilethreadpool::pauseAll_stopsWorkersAndEmptiesQueue()
{
    TestPool pool;
    pool.makeWorkers(2);
    pool.addtask(makeTask("u1", UploadWaiting), 1);
    pool.addtask(makeTask("u2", UploadWaiting), 1);
    pool.addtask(makeTask("u3", UploadWaiting), 1);
    pool.addtask(makeTask("d1", DownloadWaiting), 1);
    pool.ontimerout();
    // With two workers per direction, two ticks start u3 and u2 and the download, leaving u1
    // queued.
    pool.ontimerout();

    // Running and queued uploads all become paused, and both upload workers are back on the free
    // list at once. The download is untouched.
    pool.pauseAllUpThread();
    for (const char *id : {"u1", "u2", "u3"})
        QCOMPARE(stateOf(pool, id), qint8(UploadPaused));
    QVERIFY(pool.waitUploadTasks.empty());
    QVERIFY(pool.busyUploadThreads.isEmpty());
    QCOMPARE(int(pool.freeUploadThreads.size()), 2);
    QCOMPARE(stateOf(pool, "d1"), qint8(DownloadRunning));
    QCOMPARE(pool.runningTasks.size(), 1);

    pool.pauseAllThread();
    QCOMPARE(stateOf(pool, "d1"), qint8(DownloadPaused));
    QVERIFY(pool.runningTasks.isEmpty());
    QCOMPARE(int(pool.freeDownloadThreads.size()), 2);
    // The stop reports that arrive afterwards change nothing.
    QCoreApplication::sendPostedEvents();
    // All four tasks are still listed: pausing never removes a task.
    QCOMPARE(pool.allTasks.size(), 4);
    QCOMPARE(int(pool.freeUploadThreads.size()), 2);
}

void tst_loadfilethreadpool::cancelAll_pausesAndEmptiesDirection()
{
    TestPool pool;
    pool.makeWorkers(1);
    pool.addtask(makeTask("run", UploadWaiting), 1);
    pool.ontimerout();
    pool.addtask(makeTask("wait", UploadWaiting), 1);
    pool.addtask(makeTask("down", DownloadWaiting), 1);

    // Cancelling all uploads pauses them rather than removing them. The running one loses its
    // worker, the queued one leaves the queue, and the download queue is untouched.
    pool.cancelalluploadtask();
    QVERIFY(pool.runningTasks.isEmpty());
    QCOMPARE(stateOf(pool, "run"), qint8(UploadPaused));
    QCOMPARE(stateOf(pool, "wait"), qint8(UploadPaused));
    QVERIFY(pool.waitUploadTasks.empty());
    QCOMPARE(pool.waitDownloadTasks.size(), size_t(1));
    QCOMPARE(pool.allTasks.size(), 3);
    // The running worker's thread ends after the call, so the worker's return to the free list is
    // awaited.
    QTRY_COMPARE(int(pool.freeUploadThreads.size()), 1);
    pool.closepool();
}

void tst_loadfilethreadpool::loadfileblock_keepsLargestPosition()
{
    TestPool pool;
    pool.addtask(makeTask("t", UploadPaused), 0);
    pool.allTasks.first()->loadedsize = 2097152;
    // A position below the recorded one leaves loadedsize unchanged. A larger one replaces it.
    pool.onloadfileblock("t", 1048576);
    QCOMPARE(pool.allTasks.first()->loadedsize, qint64(2097152));
    pool.onloadfileblock("t", 4194304);
    QCOMPARE(pool.allTasks.first()->loadedsize, qint64(4194304));
}

void tst_loadfilethreadpool::closepool_stopsEverything()
{
    TestPool pool;
    pool.makeWorkers(2);
    pool.addtask(makeTask("u", UploadWaiting), 1);
    pool.addtask(makeTask("d", DownloadWaiting), 1);
    pool.ontimerout();
    pool.addtask(makeTask("w", UploadWaiting), 1);
    // closepool pauses running and queued tasks alike, empties the queue and returns every worker.
    pool.closepool();
    QCOMPARE(stateOf(pool, "u"), qint8(UploadPaused));
    QCOMPARE(stateOf(pool, "d"), qint8(DownloadPaused));
    QCOMPARE(stateOf(pool, "w"), qint8(UploadPaused));
    QVERIFY(pool.waitUploadTasks.empty());
    QVERIFY(pool.runningTasks.isEmpty());
    QCOMPARE(int(pool.freeUploadThreads.size()), 2);
    QCOMPARE(int(pool.freeDownloadThreads.size()), 2);
    QVERIFY(!pool.isBusy());
}

// --- automatic retries --------------------------------------------------------

void tst_loadfilethreadpool::retries_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("retried");
    // Only network and server errors are retried. Every other status is reported at the first
    // failure.
    QTest::newRow("network") << int(StatusNetworkFailed) << true;
    QTest::newRow("server error") << int(StatusServerError) << true;
    QTest::newRow("refused") << int(StatusRefused) << false;
    QTest::newRow("no space on the drive") << int(StatusNoSpace) << false;
    QTest::newRow("local disk full") << int(StatusDiskFull) << false;
    QTest::newRow("source missing") << int(StatusSourceMissing) << false;
    QTest::newRow("verification") << int(StatusVerifyFailed) << false;
    QTest::newRow("local error") << int(StatusFailed) << false;
}

void tst_loadfilethreadpool::retries()
{
    QFETCH(int, status);
    QFETCH(bool, retried);
    TestPool pool;
    pool.makeWorkers(1);
    // Under these standard delays the test expects 2000, 10000 and 60000 ms, one for each attempt.
    pool.setRetryDelays(loadfilethreadpool::standardRetryDelaysMs());
    setFailure("r", status);
    pool.addtask(makeTask("r", UploadWaiting), 1);
    QSignalSpy scheduled(&pool, &loadfilethreadpool::retryScheduled);
    QSignalSpy started(&pool, &loadfilethreadpool::retryStarted);
    QSignalSpy reported(&pool, &loadfilethreadpool::updatepoolfilestatus);
    pool.ontimerout();

    const QList<int> delays {2000, 10000, 60000};
    // For each attempt, the scheduling signal carries the status, the delay for that attempt and
    // the 1-based attempt number. The loop is skipped for failures that are not retried.
    for (int attempt = 1; retried && attempt <= delays.size(); ++attempt) {
        QTRY_COMPARE(scheduled.count(), attempt);
        QCOMPARE(scheduled.last().at(2).toInt(), status);
        QCOMPARE(scheduled.last().at(3).toInt(), delays.at(attempt - 1));
        QCOMPARE(scheduled.last().at(4).toInt(), attempt);
        // Paused and out of the queue until its time has come.
        QCOMPARE(stateOf(pool, "r"), qint8(UploadPaused));
        QVERIFY(pool.isRetryPending("r"));
        // A tick while the retry is pending neither starts the task nor reports the failure.
        pool.ontimerout();
        QCOMPARE(stateOf(pool, "r"), qint8(UploadPaused));
        QVERIFY(reported.isEmpty());
        // Its time comes: it runs again at once, without waiting for a tick.
        QTRY_COMPARE(int(pool.freeUploadThreads.size()), 1);
        // This is called right after scheduling, yet the task starts even with delays up to 60000
        // ms, so the delay is not waited for with true.
        pool.runDueRetries(true);
        QCOMPARE(started.count(), attempt);
        QCOMPARE(stateOf(pool, "r"), qint8(UploadRunning));
    }
    // The retries used up (or none for this failure): reported once.
    QTRY_COMPARE(reported.count(), 1);
    QCOMPARE(reported.first().at(2).toInt(), status);
    QCOMPARE(scheduled.count(), retried ? delays.size() : 0);
    QCOMPARE(stateOf(pool, "r"), qint8(UploadPaused));
    QCOMPARE(pool.pendingRetryCount(), 0);

    // A resume by the user starts a fresh series.
    if (retried) {
        QTRY_COMPARE(int(pool.freeUploadThreads.size()), 1);
        // A user's resume (code 7) followed by a tick makes the task fail again. That new failure
        // is scheduled with the first delay, not with the next one of the used-up series.
        pool.onfileitemopt("r", 7);
        pool.ontimerout();
        QTRY_COMPARE(scheduled.count(), delays.size() + 1);
        QCOMPARE(scheduled.last().at(3).toInt(), delays.first());
    }
    pool.closepool();
    // Closing the pool leaves no retry pending.
    QCOMPARE(pool.pendingRetryCount(), 0);
}

void tst_loadfilethreadpool::retries_stoppedByPauseResumeAndCancel()
{
    TestPool pool;
    pool.makeWorkers(1);
    // A single 60000 ms delay, so no retry comes due by itself while the test runs.
    pool.setRetryDelays({60000});
    for (const char *key : {"p", "s", "c", "a"})
        setFailure(key, StatusNetworkFailed);
    QSignalSpy scheduled(&pool, &loadfilethreadpool::retryScheduled);
    QSignalSpy reported(&pool, &loadfilethreadpool::updatepoolfilestatus);
    // Adds a task, lets its scripted network failure be scheduled for retry and waits until its
    // worker is free. Each step below then starts from one pending retry.
    auto failOnce = [&](const QString &key) {
        pool.addtask(makeTask(key, DownloadWaiting), 1);
        const int before = scheduled.count();
        pool.ontimerout();
        QTRY_COMPARE(scheduled.count(), before + 1);
        QTRY_COMPARE(int(pool.freeDownloadThreads.size()), 1);
        QVERIFY(pool.isRetryPending(key));
    };

    // The user's pause: the retry is gone, the task stays paused.
    failOnce("p");
    pool.onfileitemopt("p", 6);
    QVERIFY(!pool.isRetryPending("p"));
    // The pause cancelled the retry, so calling runDueRetries afterwards leaves the task paused.
    pool.runDueRetries(true);
    QCOMPARE(stateOf(pool, "p"), qint8(DownloadPaused));

    // The user's start: it goes now, not after the delay.
    failOnce("s");
    setScript("s", Script::RunUntilStopped);
    // Code 8 resumes the download at once, dropping the pending retry so the next tick runs it.
    pool.onfileitemopt("s", 8);
    QVERIFY(!pool.isRetryPending("s"));
    pool.ontimerout();
    QTRY_COMPARE(stateOf(pool, "s"), qint8(DownloadRunning));
    // A pause frees the worker for the next step.
    pool.onfileitemopt("s", 6);
    QTRY_COMPARE(int(pool.freeDownloadThreads.size()), 1);

    // The user's cancel.
    failOnce("c");
    pool.canceltask("c");
    QVERIFY(!pool.isRetryPending("c"));
    // The cancel removes both the task and its retry, so the lookup finds no task.
    QCOMPARE(stateOf(pool, "c"), qint8(0));

    // Pausing the whole direction drops every retry of it.
    failOnce("a");
    pool.pauseAllDownThread();
    QCOMPARE(pool.pendingRetryCount(), 0);
    // None of the four failures was ever reported, because each one was either pending a retry or
    // stopped by the user first.
    QVERIFY(reported.isEmpty());
    pool.closepool();
}

void tst_loadfilethreadpool::retries_progressStartsAFreshCount()
{
    TestPool pool;
    pool.makeWorkers(1);
    pool.setRetryDelays({60000});
    setFailure("g", StatusServerError);
    pool.addtask(makeTask("g", DownloadWaiting), 1);
    QSignalSpy scheduled(&pool, &loadfilethreadpool::retryScheduled);
    QSignalSpy reported(&pool, &loadfilethreadpool::updatepoolfilestatus);
    pool.ontimerout();
    QTRY_COMPARE(scheduled.count(), 1);
    QTRY_COMPARE(int(pool.freeDownloadThreads.size()), 1);

    // The retry moves a block before failing again: a new failure, with its
    // own retries, not the second attempt of the first.
    setScript("g", Script::RunUntilStopped);
    pool.runDueRetries(true);
    QCOMPARE(stateOf(pool, "g"), qint8(DownloadRunning));
    // One block of ten moves during the retry, which counts as progress.
    pool.onupdatefileprocess(Download, "g", 1048576, 10 * 1048576, 1, ProgressReport, {});
    // After progress, this failure is a new one: it is scheduled as attempt 1 of a fresh series
    // and is not reported.
    pool.onupdatepoolloadfilestatus(Download, "g", StatusServerError);
    QCOMPARE(scheduled.count(), 2);
    QCOMPARE(scheduled.last().at(4).toInt(), 1);
    QVERIFY(reported.isEmpty());

    // Without progress the retries run out.
    QTRY_COMPARE(int(pool.freeDownloadThreads.size()), 1);
    pool.runDueRetries(true);
    QCOMPARE(stateOf(pool, "g"), qint8(DownloadRunning));
    pool.onupdatepoolloadfilestatus(Download, "g", StatusServerError);
    // With only one delay per series, a second failure with no progress in between is reported
    // instead of scheduled.
    QCOMPARE(scheduled.count(), 2);
    QCOMPARE(reported.count(), 1);
    QCOMPARE(reported.first().at(2).toInt(), int(StatusServerError));
    pool.closepool();
}

// Test main with a QCoreApplication and no GUI. The QTRY checks run its event loop while they
// wait.
QTEST_GUILESS_MAIN(tst_loadfilethreadpool)
#include "tst_loadfilethreadpool.moc"
