#include "transferrunner.h"

#include "interruptwatcher.h"
#include "progressprinter.h"
#include "store/userdbsession.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include "app/utils.h"

using namespace TransferCodes;

namespace {
constexpr int kTickMs = 100;
constexpr int kIdleTicksForNoResult = 3;
} // namespace

TransferRunner::TransferRunner(ProgressPrinter *progress, QObject *parent)
    : QObject(parent)
    , m_progress(progress)
    , m_pool(new loadfilethreadpool(this))
    , m_ticker(new QTimer(this))
{
    connect(m_pool, &loadfilethreadpool::updatepoolfileprocess, this, &TransferRunner::onProgress);
    connect(m_pool, &loadfilethreadpool::updatepoolfilestatus, this, &TransferRunner::onStatus);
    connect(m_pool, &loadfilethreadpool::downloadSavedAs, this, &TransferRunner::onSavedAs);
    connect(m_ticker, &QTimer::timeout, this, &TransferRunner::tick);
    // Work goes out as soon as a worker is free, not at the next tick: with
    // many small files the tick, not the network, would set the pace.
    connect(m_pool, &loadfilethreadpool::workerFreed, this, &TransferRunner::handOut);
}

void TransferRunner::setRetries(int count)
{
    const QList<int> standard = loadfilethreadpool::standardRetryDelaysMs();
    QList<int> delays;
    for (int i = 0; i < count; ++i)
        delays.append(standard.at(qMin(i, standard.size() - 1)));
    m_pool->setRetryDelays(delays);
}

void TransferRunner::handOut()
{
    ++m_handOuts;
    // Each call starts at most one upload and one download.
    for (int i = 0; i < m_pool->GetThreadCount(); ++i)
        m_pool->ontimerout();
}

TransferRunner::~TransferRunner()
{
    // Tasks never handed to the scheduler are still ours.
    if (!m_handedOver)
        qDeleteAll(m_tasks);
}

void TransferRunner::add(loadfiletask *task, const Item &item)
{
    Q_ASSERT(!m_index.contains(item.key));
    m_index.insert(item.key, m_items.size());
    m_items.append(item);
    m_tasks.append(task);
}

bool TransferRunner::run()
{
    if (m_items.isEmpty())
        return true;

    QList<Diskloadingfileinformation> queued;
    for (const Item &item : qAsConst(m_items))
        queued.append(item.record);
    UserDbSession::getInstance()->InsertLoadFileData(queued);

    InterruptWatcher watcher;
    connect(&watcher, &InterruptWatcher::interrupted, this, &TransferRunner::interrupt);

    m_pool->createfilethread();
    // The scheduler starts the newest task first: hand them over in reverse
    // so the batch runs in the order it was given.
    for (int i = m_tasks.size() - 1; i >= 0; --i)
        m_pool->addtask(m_tasks.at(i), 1);
    m_handedOver = true;

    m_clock.start();
    handOut();
    m_ticker->start(kTickMs);
    drawProgress(true);

    QEventLoop loop;
    m_loop = &loop;
    if (!allDone())
        loop.exec();
    m_loop = nullptr;
    m_ticker->stop();
    m_pool->closepool();
    m_progress->clear();

    for (const Item &item : qAsConst(m_items)) {
        if (item.outcome != Item::Done && item.outcome != Item::Instant)
            return false;
    }
    return true;
}

void TransferRunner::interrupt()
{
    m_ticker->stop();
    // Results the workers reported before the interruption still count.
    QCoreApplication::sendPostedEvents(m_pool, QEvent::MetaCall);
    // Lets the blocks in flight finish; what is on disk or on the server is
    // kept for the next run.
    m_pool->closepool();
    for (Item &item : m_items) {
        if (item.outcome != Item::Pending)
            continue;
        // The scheduler drops reports of stopped tasks, and a download may
        // have been merged meanwhile. Its target appears only once merged
        // and verified, at a name nothing else had.
        if (item.direction == Download && QFileInfo::exists(item.target))
            finishItem(item, Item::Done);
        else
            finishItem(item, Item::Interrupted);
    }
    if (m_loop)
        m_loop->quit();
}

void TransferRunner::onProgress(const int &, const QString &fileUuid, const qint64 &loadedsize,
    const qint64 &, const int &, const int &type, const Diskfileinformation &fileInfo)
{
    const auto found = m_index.constFind(fileUuid);
    if (found == m_index.constEnd())
        return;
    Item &item = m_items[found.value()];
    if (item.outcome != Item::Pending)
        return;
    switch (type) {
    case ProgressReport:
        item.loaded = loadedsize;
        drawProgress(false);
        break;
    case ProgressFinished:
        item.serverEntry = fileInfo;
        finishItem(item, Item::Done);
        break;
    case ProgressInstant:
        item.serverEntry = fileInfo;
        finishItem(item, Item::Instant);
        break;
    default:
        break;
    }
}

void TransferRunner::onSavedAs(const QString &fileUuid, const QString &localPath)
{
    const auto found = m_index.constFind(fileUuid);
    if (found == m_index.constEnd())
        return;
    Item &item = m_items[found.value()];
    item.target = localPath;
    item.record.filelocalpath = localPath;
    item.record.filename = QFileInfo(localPath).fileName();
}

void TransferRunner::onStatus(const int &, const QString &fileuuid, const int &nstatus)
{
    const auto found = m_index.constFind(fileuuid);
    if (found == m_index.constEnd())
        return;
    Item &item = m_items[found.value()];
    if (item.outcome != Item::Pending)
        return;
    item.nstatus = nstatus;
    // A status of 0 comes only from a worker the scheduler asked to stop.
    finishItem(item, nstatus == StatusOk ? Item::Interrupted : Item::Failed);
}

void TransferRunner::tick()
{
    handOut();
    // A worker marks itself idle at the end of its run, but also just before
    // it reports some failures; only idleness that lasts a few ticks counts.
    m_idleTicks = m_pool->isBusy() ? 0 : m_idleTicks + 1;
    if (m_idleTicks >= kIdleTicksForNoResult) {
        // Every worker is idle. Deliver what they reported last, then any
        // transfer that was handed out and still has no result ended without
        // one (a worker that gave up silently): it must not keep us waiting.
        const quint64 handOuts = m_handOuts;
        QCoreApplication::sendPostedEvents(m_pool, QEvent::MetaCall);
        // Delivering them may have freed workers and handed out new work,
        // whose results are still to come.
        if (m_handOuts != handOuts || m_pool->isBusy()) {
            m_idleTicks = 0;
            drawProgress(false);
            return;
        }
        for (int i = 0; i < m_items.size(); ++i) {
            const qint8 state = m_tasks.at(i)->loadtype;
            if (m_items.at(i).outcome == Item::Pending
                && (state == UploadRunning || state == DownloadRunning))
                finishItem(m_items[i], Item::NoResult);
        }
    }
    drawProgress(false);
}

void TransferRunner::finishItem(Item &item, Item::Outcome outcome)
{
    item.outcome = outcome;
    Diskloadingfileinformation &record = item.record;
    const bool upload = item.direction == Upload;
    if (outcome == Item::Done || outcome == Item::Instant) {
        item.loaded = item.size;
        record.loadtype = upload ? (outcome == Item::Instant ? UploadInstant : UploadFinished)
                                 : DownloadFinished;
        record.progress = 100;
        record.filetime = QString::number(QDateTime::currentSecsSinceEpoch());
    } else {
        record.loadtype = upload ? UploadPaused : DownloadPaused;
        record.nstatus = item.nstatus;
        record.filetime.clear();
    }
    const qint64 loaded = qBound<qint64>(0, item.loaded, item.size);
    record.loadedsize = QString::number(loaded);
    record.loadedshowsize = readableFilesize(quint64(loaded));
    storeRecord(item);
    drawProgress(true);
    if (m_loop && allDone())
        m_loop->quit();
}

void TransferRunner::storeRecord(const Item &item)
{
    UserDbSession::getInstance()->InsertLoadFileData({item.record});
}

void TransferRunner::drawProgress(bool force)
{
    if (!m_progress->enabled())
        return;
    ProgressSnapshot snapshot;
    snapshot.totalFiles = m_items.size();
    for (const Item &item : qAsConst(m_items)) {
        snapshot.totalBytes += item.size;
        if (item.outcome == Item::Pending) {
            snapshot.doneBytes += qBound<qint64>(0, item.loaded, item.size);
            if (snapshot.current.isEmpty() || item.loaded > 0)
                snapshot.current = item.subject;
        } else {
            ++snapshot.finishedFiles;
            snapshot.doneBytes += item.size;
        }
    }
    m_progress->update(snapshot, m_clock.isValid() ? m_clock.elapsed() : 0, force);
}

bool TransferRunner::allDone() const
{
    for (const Item &item : m_items) {
        if (item.outcome == Item::Pending)
            return false;
    }
    return true;
}

QString TransferRunner::failureText(const Item &item)
{
    const bool upload = item.direction == Upload;
    switch (item.outcome) {
    case Item::Pending:
    case Item::Done:
    case Item::Instant:
        return QString();
    case Item::Interrupted:
        return QStringLiteral("interrupted (kept: run the same command again to resume)");
    case Item::NoResult:
        return QStringLiteral("network: the transfer ended without a result (run the same "
                              "command again to resume)");
    case Item::Failed:
        break;
    }
    switch (item.nstatus) {
    case StatusVerifyFailed:
        return upload ? QStringLiteral("verification failed: the server refused to merge the "
                                       "uploaded blocks")
                      : QStringLiteral("verification failed: the downloaded data does not match "
                                       "the server's MD5; nothing was kept");
    case StatusNoSpace:
        return QStringLiteral("capacity: not enough space left on the drive");
    case StatusSourceMissing:
        return upload ? QStringLiteral("missing file: the local file no longer exists or cannot "
                                       "be read")
                      : QStringLiteral("missing file: the file no longer exists on the server "
                                       "(or is empty)");
    case StatusDiskFull:
        return QStringLiteral("disk full: not enough free space on the local disk (kept: free "
                              "some space and run the same command again)");
    case StatusRefused:
        return QStringLiteral("refused: the server did not accept the request");
    case StatusServerError:
        return QStringLiteral("server error: the server answered with an error or an unreadable "
                              "reply (kept: run the same command again to resume)");
    case StatusFailed:
        return QStringLiteral("local file error: a file could not be read or written");
    default:
        return QStringLiteral("network error or timeout (kept: run the same command again to "
                              "resume)");
    }
}
