/*
 * Keeps the transfer rows in one QStandardItemModel, where each row holds a
 * Diskloadingfileinformation record and a list-kind role (upload page, download page, finished
 * page or Removed). m_indexMap maps a file uuid to its row while the row is listed. Queue calls
 * build loadfiletask objects for the scheduler together with rows, and the scheduler's reports
 * then move rows through waiting, running, paused and finished states. Progress reports wait in
 * m_pending until a timer writes them to the model. Changed rows are marked in m_dirty and written
 * to UserDbSession by saveChanges, which skips rows that match m_saved, the last stored copy. The
 * page counters are kept in step by setListKind.
 */
#include "transferrows.h"

#include "api/filepresentation.h"
#include "app/localnames.h"
#include "app/utils.h"
#include "store/userdbsession.h"
#include "transfer/folderuploadplan.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QUuid>

using namespace TransferCodes;

namespace {

// Instant uploads count as finished, like ordinary finished uploads and downloads. Progress
// reports and row commands ignore rows in any of these three states.
bool isFinishedState(qint8 state)
{
    return state == UploadFinished || state == DownloadFinished || state == UploadInstant;
}

// Any direction other than Upload is tested with the download-list states.
bool isActiveState(int direction, qint8 state)
{
    return direction == Upload ? isUploadListState(state) : isDownloadListState(state);
}

// An empty list gives an empty string.
QString joinNames(const QStringList &names, const QString &separator)
{
    // "%1" for the first, then "%1<sep>%2" for each further one.
    return names.join(separator);
}

} // namespace

// The model and all four timers are children of this object and go with it.
TransferRows::TransferRows(QObject *parent)
    : QObject(parent)
    , m_model(new QStandardItemModel(this))
    , m_flushTimer(new QTimer(this))
    , m_saveSoonTimer(new QTimer(this))
    , m_persistTimer(new QTimer(this))
    , m_countdownTimer(new QTimer(this))
{
    // Runs before the first row is made, so it precedes every record stored through
    // QVariant::fromValue in appendRow.
    registerRecordMetaTypes();
    // Retry deadlines in m_retryDue are times on this clock, measured by m_clock.elapsed(), so
    // they do not depend on the wall clock.
    m_clock.start();
    // Every row lives in column 0, and the row loops below build their indexes as index(row, 0).
    m_model->setColumnCount(1);
    // The first progress report starts this timer and later reports do not restart it. Reports are
    // therefore written to the model at most flushIntervalMs after the first one in a batch.
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setInterval(flushIntervalMs);
    connect(m_flushTimer, &QTimer::timeout, this, &TransferRows::flushPending);
    // With a 0 ms single shot, the save runs at the next turn of the event loop. Several
    // markDirty(..., true) calls in one pass restart the timer and collapse into a single save.
    m_saveSoonTimer->setSingleShot(true);
    m_saveSoonTimer->setInterval(0);
    connect(m_saveSoonTimer, &QTimer::timeout, this, &TransferRows::saveChanges);
    // This timer is started only while it is idle (see markDirty), so progress alone reaches the
    // database at most once per interval.
    m_persistTimer->setSingleShot(true);
    m_persistTimer->setInterval(persistIntervalMs);
    connect(m_persistTimer, &QTimer::timeout, this, &TransferRows::saveChanges);
    // Repeats every second while any retry countdown is shown; updateRetryCountdown stops it once
    // m_retryDue is empty.
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &TransferRows::updateRetryCountdown);
}

TransferRows::~TransferRows() = default;

void TransferRows::setPersistInterval(int ms)
{
    m_persistTimer->setInterval(ms);
}

// --- rows ------------------------------------------------------------------

Diskloadingfileinformation TransferRows::recordAt(const QModelIndex &index)
{
    // If the index is invalid or has no record role, the result is a default record. Callers
    // detect this by comparing its fileuuid with the key they asked for.
    return index.data(TransferRoles::Record).value<Diskloadingfileinformation>();
}

// Only listed rows are found. If the key is not in m_indexMap, the function returns false and
// leaves *out unchanged.
bool TransferRows::record(const QString &fileUuid, Diskloadingfileinformation *out) const
{
    const auto found = m_indexMap.constFind(fileUuid);
    if (found == m_indexMap.constEnd())
        return false;
    // A pending progress report is newer than the model, which only hears of it at the next flush,
    // so it wins.
    const auto pending = m_pending.constFind(fileUuid);
    *out = pending != m_pending.constEnd() ? pending.value() : recordAt(found.value());
    return true;
}

// Appends a row and counts it on the page of `kind`. The caller must still insert the index into
// m_indexMap, as the two add…Item methods do.
QModelIndex TransferRows::appendRow(const Diskloadingfileinformation &record, ListKind kind)
{
    auto *item = new QStandardItem;
    item->setEditable(false);
    item->setData(int(kind), TransferRoles::ListKind);
    item->setData(QVariant::fromValue(record), TransferRoles::Record);
    // Views and assistive technology name the row by its file name.
    item->setData(LocalNames::shownName(record.filename), Qt::DisplayRole);
    item->setData(LocalNames::shownName(record.filename), Qt::AccessibleTextRole);
    m_model->appendRow(item);
    countKind(kind, +1);
    return item->index();
}

// Writes at once and supersedes any pending progress of the same uuid. The change is saved at the
// next event-loop turn.
void TransferRows::writeRecord(const QModelIndex &index, const Diskloadingfileinformation &record)
{
    m_pending.remove(record.fileuuid);
    // A retry deadline is kept only while the row is waiting with a status that isRetryableStatus
    // accepts. Otherwise the countdown no longer rewrites the row's time text.
    const bool waiting = record.loadtype == UploadWaiting || record.loadtype == DownloadWaiting;
    if (!waiting || !isRetryableStatus(record.nstatus))
        m_retryDue.remove(record.fileuuid);
    m_model->setData(index, QVariant::fromValue(record), TransferRoles::Record);
    setFailureRoles(index, record);
    markDirty(index, record.fileuuid, true);
}

// Sets the reason from failureReason(nstatus) as both tooltip and accessible description.
void TransferRows::setFailureRoles(
    const QModelIndex &index, const Diskloadingfileinformation &record)
{
    const QString reason = failureReason(record.nstatus);
    // If the reason is unchanged, nothing is set, so no extra dataChanged is emitted for the row.
    if (index.data(Qt::ToolTipRole).toString() == reason)
        return;
    m_model->setData(index, reason, Qt::ToolTipRole);
    m_model->setData(index, reason, Qt::AccessibleDescriptionRole);
}

// The entry is keyed by uuid, so repeated changes to one row make a single entry. With `soon`, the
// save runs at the next event-loop turn; otherwise the persist timer is started only if it is
// idle, so it is never pushed back.
void TransferRows::markDirty(const QModelIndex &index, const QString &fileUuid, bool soon)
{
    m_dirty.insert(fileUuid, QPersistentModelIndex(index));
    if (soon)
        m_saveSoonTimer->start();
    else if (!m_persistTimer->isActive())
        m_persistTimer->start();
}

// Counters never go below 0. Removed rows are not counted on any page.
void TransferRows::countKind(ListKind kind, int delta)
{
    switch (kind) {
    case UploadPage:
        m_uploadingCount = qMax(0, m_uploadingCount + delta);
        break;
    case DownloadPage:
        m_downloadingCount = qMax(0, m_downloadingCount + delta);
        break;
    case FinishedPage:
        m_finishedCount = qMax(0, m_finishedCount + delta);
        break;
    case Removed:
        break;
    }
}

// Every change of page goes through here, so the counters always equal the
// rows on each page, however many ways a row can leave it.
void TransferRows::setListKind(const QModelIndex &index, ListKind kind)
{
    // The old page is read from the row itself, so the -1 always goes to the page the row was
    // counted on.
    const auto old = ListKind(index.data(TransferRoles::ListKind).toInt());
    if (old == kind)
        return;
    countKind(old, -1);
    countKind(kind, +1);
    m_model->setData(index, int(kind), TransferRoles::ListKind);
}

// The row stays in the model, marked Removed, so the views can filter it out. Only the uuid maps
// forget it. Callers free the upload key themselves.
void TransferRows::removeRow(const QModelIndex &index, const Diskloadingfileinformation &record)
{
    setListKind(index, Removed);
    m_indexMap.remove(record.fileuuid);
    m_pending.remove(record.fileuuid);
    m_saved.remove(record.fileuuid);
    m_dirty.remove(record.fileuuid);
    m_retryDue.remove(record.fileuuid);
    emit delfloatwidgetoneloadfile(record.fileuuid);
}

// The timers stop first, so no flush, save or countdown runs against the emptied model. Unlike
// removeRow, the rows really leave the model here.
void TransferRows::clearRows()
{
    m_flushTimer->stop();
    m_saveSoonTimer->stop();
    m_persistTimer->stop();
    m_countdownTimer->stop();
    m_pending.clear();
    m_dirty.clear();
    m_retryDue.clear();
    m_indexMap.clear();
    m_uploadKeys.clear();
    m_saved.clear();
    m_model->removeRows(0, m_model->rowCount());
    m_uploadingCount = m_downloadingCount = m_finishedCount = 0;
}

// The caller picks `loadtype`. On finish, on_updateloadfile passes UploadFinished for both
// directions.
void TransferRows::emitFloat(const Diskloadingfileinformation &record, qint8 loadtype)
{
    FloatLoadFileInformation info;
    info.fileuuid = record.fileuuid;
    info.filename = record.filename;
    info.filetypeimage = record.filetypeimage;
    info.progress = record.progress;
    info.loadtype = loadtype;
    info.filetype = record.filetype;
    emit updateFloatWidgetData(info);
}

// The map is emptied by std::exchange before the loop, so reports arriving meanwhile start a new
// batch. An entry whose uuid has left m_indexMap since it was reported is dropped.
void TransferRows::flushPending()
{
    m_flushTimer->stop();
    if (m_pending.isEmpty())
        return;
    const QHash<QString, Diskloadingfileinformation> pending = std::exchange(m_pending, {});
    for (const Diskloadingfileinformation &record : pending) {
        const auto found = m_indexMap.constFind(record.fileuuid);
        if (found == m_indexMap.constEnd())
            continue;
        m_model->setData(found.value(), QVariant::fromValue(record), TransferRoles::Record);
        // Progress reaches the database every few seconds, not at every block.
        markDirty(found.value(), record.fileuuid, false);
        emitFloat(record, record.loadtype);
    }
}

// --- queuing ---------------------------------------------------------------

int TransferRows::getLoadingFileCount(int direction) const
{
    // Removed rows keep their last state but are no transfer any more: only
    // listed rows count.
    const int dir = direction == Upload ? Upload : Download;
    int count = 0;
    // Only rows in m_indexMap are counted, and their state is read from the model. Pending reports
    // only turn a waiting row into a running one, and both of those count as active here.
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it) {
        if (isActiveState(dir, recordAt(it.value()).loadtype))
            ++count;
    }
    return count;
}

TransferRows::UploadResult TransferRows::queueUploads(
    const QStringList &paths, const QString &dirUuid, qint64 limit)
{
    // The limit is checked on the whole selection first, so an oversized selection queues nothing
    // at all.
    const QString refusal = uploadLimitMessage(paths.size(), false);
    if (!refusal.isEmpty()) {
        UploadResult result;
        result.refused = true;
        result.message = refusal;
        return result;
    }
    QList<UploadItem> items;
    for (const QString &path : paths)
        items.append({path, dirUuid});
    return queueUploads(items, limit);
}

QString TransferRows::uploadLimitMessage(int fileCount, bool fromFolders) const
{
    // For example, with 3 uploads active and 5 files chosen, the selection is refused when 8
    // exceeds maxTransfers. The folder form also names how many more fit: maxTransfers - active,
    // clamped at 0.
    const int active = getLoadingFileCount(Upload);
    if (fileCount + active <= maxTransfers)
        return QString();
    if (!fromFolders)
        return QStringLiteral("上传文件数量超出%1限制！请重新选择").arg(maxTransfers + 1);
    return QStringLiteral(
        "上传文件数量超出%1限制！所选共%2个文件，传输列表还能添加%3个，请重新选择")
        .arg(maxTransfers + 1)
        .arg(fileCount)
        .arg(qMax(0, maxTransfers - active));
}

TransferRows::UploadResult TransferRows::queueUploads(const QList<UploadItem> &items, qint64 limit)
{
    UploadResult result;
    // Pending progress is written to the model before new rows are appended.
    flushPending();
    for (const UploadItem &item : items) {
        const QFileInfo info(item.path);
        const qint64 size = info.size();
        const QString name = info.fileName();
        // Files that fail the size test are collected by name and reported in one message after
        // the loop, while the other files are still queued.
        if (!FolderUploadPlan::fitsSizeLimit(size, limit)) {
            result.rejected.append(name);
            continue;
        }
        // The key combines name, absolute path and size text. A file already queued is skipped
        // silently, without a message. Its key is freed when the upload finishes, is deleted or is
        // cancelled.
        const QString key = uploadKey(name, info.absoluteFilePath(), QString::number(size));
        if (m_uploadKeys.contains(key))
            continue;
        m_uploadKeys.insert(key, key);

        auto *task = new loadfiletask;
        task->fileType = typeOfName(name);
        task->dirUuid = item.dirUuid;
        // Each upload gets a fresh random uuid, which keys its row and task. Uploading the same
        // file again after it finishes therefore makes a new row.
        task->fileUuid = QUuid::createUuid().toString();
        task->baseName = name;
        task->localPath = info.absoluteFilePath();
        task->loadtype = UploadWaiting;
        // The row is built from this copy, so it never reads the task after the task has been
        // handed to the scheduler or deleted.
        const loadfiletask copy = *task;
        // Without a scheduler, the task is deleted but the row is still listed as waiting.
        if (m_pool)
            m_pool->addtask(task, 1);
        else
            delete task;
        addUpLoadingFileItem(copy, size);
        ++result.queued;
    }
    if (!result.rejected.isEmpty()) {
        result.message = QStringLiteral("%1，\n以上文件不符合上传文件大小，上传文件大小必须大于0且"
                                        "不大于%2！")
                             .arg(joinNames(result.rejected, QStringLiteral("、")),
                                 getShowSizeWithFileSize(QString::number(limit)));
    }
    return result;
}

QString TransferRows::downloadLimitMessage(int checkedCount) const
{
    // The selection is refused when the chosen count plus the active downloads exceeds
    // maxTransfers; an empty string means it may go ahead.
    if (checkedCount + getLoadingFileCount(Download) > maxTransfers)
        return QStringLiteral("下载文件数量超出%1限制！请重新选择").arg(maxTransfers + 1);
    return QString();
}

QSet<QString> TransferRows::reservedDownloadPaths() const
{
    // Collects the cleaned absolute local paths of every listed download, so new downloads can be
    // given names these rows are not already writing.
    QSet<QString> reserved;
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it) {
        const Diskloadingfileinformation r = recordAt(it.value());
        if (isDownloadListState(r.loadtype) && !r.filelocalpath.isEmpty())
            reserved.insert(QDir::cleanPath(QFileInfo(r.filelocalpath).absoluteFilePath()));
    }
    return reserved;
}

namespace {

loadfiletask *downloadTask(const Diskfileinformation &entry, const QString &finalName,
    const QString &localPath, const QString &localDir)
{
    // The drive entry's uuid is the task's key, the same key the row uses in m_indexMap.
    auto *task = new loadfiletask;
    task->fileUuid = entry.uuid;
    task->baseName = finalName;
    task->localPath = localPath;
    task->localDir = localDir;
    task->loadtype = DownloadWaiting;
    return task;
}

} // namespace

TransferRows::DownloadResult TransferRows::queueDownloads(
    const QList<Diskfileinformation> &entries, const QString &dir, const FolderLister &lister)
{
    DownloadResult result;
    flushPending();
    // The cleaned absolute folder is the base for every unique name and for the relative paths of
    // files inside folders.
    const QString root = QDir::cleanPath(QDir(dir).absolutePath());
    QSet<QString> reserved = reservedDownloadPaths();
    QStringList listed; // already in the transfer list

    for (const Diskfileinformation &entry : entries) {
        Diskloadingfileinformation existing;
        // Only listed rows are found, so an entry whose download finished in this session is
        // queued again. A finished row restored from the database is still in m_indexMap and is
        // reported as already listed.
        if (record(entry.uuid, &existing)) {
            listed.append(existing.filename);
            continue;
        }
        const QString target = LocalNames::uniqueLocalPath(root, root, entry.fileName, &reserved);
        // An empty path means no usable local name could be found; the entry is reported and
        // skipped.
        if (target.isEmpty()) {
            result.messages.append(QStringLiteral("%1，\n无法在下载目录中为该文件取得可用的名称！")
                                       .arg(entry.fileName));
            continue;
        }
        const QString finalName = QFileInfo(target).fileName();
        // Entries with isDirectory == 0 are files. Any other value is walked as a folder.
        if (entry.isDirectory == 0) {
            const QString &localPath = target;
            Diskfileinformation row = entry;
            row.localDir = root;
            row.fileName = finalName;
            if (!startDownload(row, localPath, root, result))
                continue;
            // For a file, `started` gets the row with its final local name. For a folder, it gets
            // the entry unchanged.
            result.started.append(row);
            ++result.queued;
        } else if (queueFolder(entry, root, target, lister, reserved, result)) {
            result.started.append(entry);
        }
    }
    if (!listed.isEmpty()) {
        // Prepended, so the message about entries already in the list comes before the other
        // messages.
        result.messages.prepend(QStringLiteral("%1，\n以上文件已下载，请在传输列表查看")
                                    .arg(joinNames(listed, QStringLiteral("，"))));
    }
    return result;
}

bool TransferRows::queueFolder(const Diskfileinformation &folder, const QString &root,
    const QString &top, const FolderLister &lister, QSet<QString> &reserved, DownloadResult &result)
{
    // Walk the server tree first: nothing is created unless it has files and
    // every listing answered. Local names are taken as paths are decided, in
    // a copy of the reservations that only counts once the walk succeeded.
    QSet<QString> claimed = reserved;
    QList<QPair<Diskfileinformation, QString>> files; // entry, local path
    QStringList dirs {top};
    QStringList listed; // already in the transfer list
    // Depth first: takeLast pops the most recently found subfolder, paired with its local
    // directory.
    QList<QPair<Diskfileinformation, QString>> stack {{folder, top}};
    while (!stack.isEmpty()) {
        const auto [current, localDir] = stack.takeLast();
        QList<Diskfileinformation> childFiles;
        QList<Diskfileinformation> childDirs;
        // A single failed listing abandons the whole folder, and the top path is given back from
        // the caller's reservations.
        if (!lister(current, childFiles, childDirs)) {
            result.messages.append(
                QStringLiteral("读取目录“%1”失败，请稍后重试！").arg(folder.fileName));
            reserved.remove(top);
            return false;
        }
        for (const Diskfileinformation &d : qAsConst(childDirs)) {
            const QString path = LocalNames::uniqueLocalPath(root, localDir, d.fileName, &claimed);
            // A subfolder without a usable local name is skipped together with everything under
            // it.
            if (path.isEmpty())
                continue;
            dirs.append(path);
            stack.append({d, path});
        }
        for (const Diskfileinformation &f : qAsConst(childFiles)) {
            // The same server file already in the list would be a second
            // task writing the same block folder.
            if (m_indexMap.contains(f.uuid)) {
                listed.append(f.fileName);
                continue;
            }
            const QString path = LocalNames::uniqueLocalPath(root, localDir, f.fileName, &claimed);
            if (!path.isEmpty())
                files.append({f, path});
        }
    }
    if (!listed.isEmpty()) {
        result.messages.append(QStringLiteral("%1，\n以上文件已下载，请在传输列表查看")
                                   .arg(joinNames(listed, QStringLiteral("，"))));
    }
    // If there is no file to fetch, nothing is created on disk. The "no files" message is added
    // only when no file was skipped as already listed either.
    if (files.isEmpty()) {
        if (listed.isEmpty())
            result.messages.append(QStringLiteral("该目录下没有文件可以下载！"));
        reserved.remove(top);
        return false;
    }
    // Every directory, empty subfolders included, is made before any task is queued.
    for (const QString &dir : qAsConst(dirs)) {
        if (!QDir().mkpath(dir)) {
            result.messages.append(QStringLiteral("无法创建目录：%1").arg(dir));
            reserved.remove(top);
            return false;
        }
    }
    // The names claimed during the walk become the caller's reservations only now, once the walk
    // and the directories have succeeded.
    reserved = claimed;
    for (const auto &[entry, localPath] : qAsConst(files)) {
        Diskfileinformation row = entry;
        row.localDir = root;
        row.fileName = QFileInfo(localPath).fileName();
        // Keeps the part below the download folder. For example, root "/d" and localPath
        // "/d/A/b.txt" give "/A/b.txt", with the leading separator kept.
        row.relativePath = localPath.mid(root.size());
        // A file that cannot start is only reported. The folder still counts as started when at
        // least one walk result was queued for it.
        if (startDownload(row, localPath, root, result))
            ++result.queued;
    }
    return true;
}

bool TransferRows::startDownload(const Diskfileinformation &row, const QString &localPath,
    const QString &root, DownloadResult &result)
{
    // Empty content has no blocks to fetch: the file is made here and its
    // row goes straight to the finished list.
    if (LocalNames::isEmptyContent(row.fileSize, row.md5)) {
        // If the empty file cannot be made, no row is added and the caller skips the entry.
        if (!LocalNames::createEmptyFile(localPath)) {
            result.messages.append(QStringLiteral("无法创建文件：%1").arg(localPath));
            return false;
        }
        addDownLoadingFileItem(row, localPath);
        // Goes through the same finish path as a scheduler report, so the row moves to the
        // finished page and transferFinished is emitted.
        on_updateloadfile(Download, row.uuid, 0, 0, 0, ProgressFinished, row);
        return true;
    }
    if (m_pool)
        m_pool->addtask(downloadTask(row, row.fileName, localPath, root), 1);
    addDownLoadingFileItem(row, localPath);
    return true;
}

void TransferRows::addUpLoadingFileItem(const loadfiletask &task, qint64 size)
{
    Diskloadingfileinformation r;
    r.filename = task.baseName;
    r.filelocalpath = task.localPath;
    r.fileuuid = task.fileUuid;
    r.touuid = task.dirUuid;
    // The size is stored as text; the shown size clamps a negative size to 0.
    r.filesize = QString::number(size);
    r.showsize = readableFilesize(quint64(qMax<qint64>(0, size)));
    r.loadedshowsize = QStringLiteral("0");
    r.progress = 0;
    r.loadtype = UploadWaiting;
    // The type number comes from the path's suffix, while the icon uses typeOfName. For example,
    // "a.tar.gz" gives "gz" to both.
    r.filetype = qint8(getfiletype(QFileInfo(task.localPath).suffix()));
    r.filetypeimage = QStringLiteral(":/image/iconmax/") + getFileTypeImage(typeOfName(r.filename));
    const QModelIndex index = appendRow(r, UploadPage);
    // Inserted into the map only after appendRow has counted the row on the upload page.
    m_indexMap.insert(r.fileuuid, index);
    markDirty(index, r.fileuuid, true);
    emit countsChanged();
    emit runStateChanged();
}

void TransferRows::addDownLoadingFileItem(
    const Diskfileinformation &entry, const QString &localPath)
{
    Diskloadingfileinformation r;
    r.filename = entry.fileName;
    r.filelocalpath = localPath;
    r.filelocaldirpath = entry.localDir;
    r.fileuuid = entry.uuid;
    r.filesize = entry.fileSize;
    r.showsize = entry.showSize;
    r.md5 = entry.md5;
    r.filetypeimage = entry.largeIcon;
    r.filetype = qint8(getfiletype(entry.fileType));
    r.loadedshowsize = QStringLiteral("0");
    r.progress = 0;
    r.loadtype = DownloadWaiting;
    // Downloads go on the download page. filesize, md5 and icon are copied as the drive entry
    // gives them.
    const QModelIndex index = appendRow(r, DownloadPage);
    m_indexMap.insert(r.fileuuid, index);
    markDirty(index, r.fileuuid, true);
    emit countsChanged();
    emit runStateChanged();
}

// --- the scheduler's reports ------------------------------------------------

void TransferRows::on_updateloadfile(const int &loadtype, const QString &fileUuid,
    const qint64 &loadedsize, const qint64 &filesize, const int &ntime, const int &type,
    const Diskfileinformation &fileInfo)
{
    // Any other report type is ignored.
    if (type != ProgressReport && type != ProgressFinished && type != ProgressInstant)
        return;
    const auto found = m_indexMap.constFind(fileUuid);
    if (found == m_indexMap.constEnd())
        return;
    Diskloadingfileinformation r;
    record(fileUuid, &r);
    // A fileuuid mismatch means the row has no record. Finished rows are left alone, so a late
    // report cannot reopen them.
    if (r.fileuuid != fileUuid || isFinishedState(r.loadtype))
        return;
    const bool upload = loadtype == Upload;

    if (type == ProgressReport) {
        int seconds = ntime;
        QString speed;
        QString remain;
        // Fills the loaded-size text, the speed and the remaining time. For example, 10485760
        // bytes after 5 s with 20971520 in total gives 2097152 B/s and "00:00:05".
        conceptfileinfo(loadedsize, filesize, seconds, r.loadedshowsize, speed, remain);
        r.speed = speed;
        r.filetime = remain;
        r.loadedsize = QString::number(loadedsize);
        // For example, 512 of 2048 bytes gives 25. The result is clamped to 0–100, and an unknown
        // size of 0 gives 0.
        r.progress = qint8(filesize > 0 ? qBound<qint64>(0, loadedsize * 100 / filesize, 100) : 0);
        r.loadtype = upload ? UploadRunning : DownloadRunning;
        // Only remembered here; the model hears of it at the next flush.
        m_pending.insert(fileUuid, r);
        // The timer is not restarted by later reports, so a steady stream still reaches the model
        // every flushIntervalMs.
        if (!m_flushTimer->isActive())
            m_flushTimer->start();
        return;
    }

    // Earlier reports are written to the model before the finished record replaces them;
    // writeRecord also drops this row's own pending entry.
    flushPending();
    const QModelIndex index = found.value();
    r.loadtype
        = upload ? (type == ProgressInstant ? UploadInstant : UploadFinished) : DownloadFinished;
    r.progress = 100;
    r.loadedsize = QString::number(loadedsize);
    r.loadedshowsize = readableFilesize(quint64(qMax<qint64>(0, loadedsize)));
    r.nstatus = StatusOk;
    // For a finished row, filetime holds the finish time in epoch seconds instead of a remaining
    // time.
    r.filetime = QString::number(QDateTime::currentSecsSinceEpoch());
    writeRecord(index, r);
    setListKind(index, FinishedPage);
    // The finished row leaves the map, so it can only be reached by scanning the model, as
    // loadedfileview_delitem and clearFinished do.
    m_indexMap.remove(fileUuid);
    if (upload)
        m_uploadKeys.remove(uploadKey(r.filename, r.filelocalpath, r.filesize));
    emit countsChanged();
    emitFloat(r, UploadFinished);
    emit runStateChanged();
    emit transferFinished(r, fileInfo, upload ? Upload : Download);
}

void TransferRows::on_updatepoolfilestatus(const int &, const QString &fileuuid, const int &nstatus)
{
    Diskloadingfileinformation r;
    // A status report from the scheduler pauses a listed, unfinished row and keeps the reported
    // status for its tooltip.
    const QModelIndex row = liveRow(fileuuid, &r, true);
    if (!row.isValid())
        return;
    r.nstatus = nstatus;
    r.loadtype = pausedState(r.loadtype);
    writeRecord(row, r);
    emit runStateChanged();
}

void TransferRows::setScheduler(loadfilethreadpool *pool)
{
    // A scheduler replaced here has usually been deleted already (its
    // connections went with it): nothing of it is touched.
    m_pool = pool;
    // A null scheduler is only stored. Later queue and row calls then skip the scheduler and
    // change only the rows.
    if (!pool)
        return;
    pool->setRetryDelays(loadfilethreadpool::standardRetryDelaysMs());
    // UniqueConnection makes calling this again with the same scheduler harmless: no slot is
    // connected twice.
    connect(pool, &loadfilethreadpool::downloadSavedAs, this, &TransferRows::onDownloadSavedAs,
        Qt::UniqueConnection);
    connect(pool, &loadfilethreadpool::retryScheduled, this, &TransferRows::onRetryScheduled,
        Qt::UniqueConnection);
    connect(pool, &loadfilethreadpool::retryStarted, this, &TransferRows::onRetryStarted,
        Qt::UniqueConnection);
}

// The row of a listed transfer with its current record (pending progress
// written first); invalid when the key is not listed, or, with
// `unfinishedOnly`, when the row has finished.
QModelIndex TransferRows::liveRow(
    const QString &fileUuid, Diskloadingfileinformation *record, bool unfinishedOnly)
{
    // Pending progress is flushed first, so the record read from the model is current and a later
    // writeRecord does not lose it.
    flushPending();
    const auto found = m_indexMap.constFind(fileUuid);
    if (found == m_indexMap.constEnd())
        return {};
    *record = recordAt(found.value());
    // A mismatched uuid means the row has no record role, and it is treated as unlisted.
    if (record->fileuuid != fileUuid || (unfinishedOnly && isFinishedState(record->loadtype)))
        return {};
    return found.value();
}

void TransferRows::onDownloadSavedAs(const QString &fileUuid, const QString &localPath)
{
    Diskloadingfileinformation r;
    // With unfinishedOnly false, a finished row restored from the database is also updated,
    // because it stays in m_indexMap.
    const QModelIndex row = liveRow(fileUuid, &r, false);
    if (!row.isValid())
        return;
    // Opening the finished file must open the file that was saved.
    r.filelocalpath = localPath;
    writeRecord(row, r);
}

void TransferRows::ondelonepooltask(const int &)
{
    // The row command that cancelled the task already moved the row off its
    // page (and the counter with it); counting it again here would show one
    // transfer fewer than there are.
    emit countsChanged();
}

void TransferRows::onstartLoadTask(const int &kind)
{
    // Our own resume-all marks its rows in one pass after the scheduler
    // has resumed every task (one report per task would mean a pass each).
    if (m_resumingAll || (kind != UploadPaused && kind != DownloadPaused))
        return;
    flushPending();
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it) {
        Diskloadingfileinformation r = recordAt(it.value());
        const bool match = kind == UploadPaused
            ? r.loadtype == UploadPaused
            : (r.loadtype == DownloadPaused || r.loadtype == DownloadWaiting);
        if (!match)
            continue;
        r.loadtype = kind == UploadPaused ? UploadWaiting : DownloadWaiting;
        // Clears any error status, and writeRecord then drops the row's retry deadline.
        r.nstatus = StatusOk;
        writeRecord(it.value(), r);
        // Puts the row back on its direction's page, with the counters adjusted through
        // setListKind.
        setListKind(it.value(), kind == UploadPaused ? UploadPage : DownloadPage);
    }
    emit countsChanged();
    emit runStateChanged();
}

void TransferRows::onRetryScheduled(const int &loadtype, const QString &fileUuid,
    const int &nstatus, const int &delayMs, const int &)
{
    Diskloadingfileinformation r;
    const QModelIndex row = liveRow(fileUuid, &r, true);
    if (!row.isValid())
        return;
    // Waiting, so its button pauses it (which also stops the retries).
    r.loadtype = loadtype == Upload ? UploadWaiting : DownloadWaiting;
    r.nstatus = nstatus;
    r.speed.clear();
    // Whole seconds, rounded up: a delay of 2500 ms shows 3, and a negative delay shows 0.
    r.filetime = QString::number((qMax(0, delayMs) + 999) / 1000);
    writeRecord(row, r);
    // The deadline is stored as an absolute time on m_clock, so each tick of the countdown can
    // recompute the seconds left.
    m_retryDue.insert(fileUuid, m_clock.elapsed() + qMax(0, delayMs));
    if (!m_countdownTimer->isActive())
        m_countdownTimer->start();
    emit runStateChanged();
}

void TransferRows::onRetryStarted(const int &, const QString &fileUuid)
{
    Diskloadingfileinformation r;
    const QModelIndex row = liveRow(fileUuid, &r, true);
    if (!row.isValid())
        return;
    // Clears the error status and the countdown text. Unless StatusOk is retryable, writeRecord
    // also drops the deadline.
    r.nstatus = StatusOk;
    r.filetime.clear();
    writeRecord(row, r);
    emit runStateChanged();
}

void TransferRows::updateRetryCountdown()
{
    // For example, a deadline of 10000 with now = 8200 leaves 1800 ms, shown as "2". Past the
    // deadline, "0" is shown until the retry starts.
    const qint64 now = m_clock.elapsed();
    for (auto it = m_retryDue.constBegin(); it != m_retryDue.constEnd(); ++it) {
        const auto found = m_indexMap.constFind(it.key());
        // Deadlines of rows no longer listed are skipped here; they leave m_retryDue only through
        // writeRecord, removeRow or clearRows.
        if (found == m_indexMap.constEnd())
            continue;
        Diskloadingfileinformation r = recordAt(found.value());
        const QString left = QString::number((qMax<qint64>(0, it.value() - now) + 999) / 1000);
        if (r.filetime == left)
            continue;
        r.filetime = left;
        // Only the text changes: nothing to write to the database.
        m_model->setData(found.value(), QVariant::fromValue(r), TransferRoles::Record);
    }
    // The timer keeps ticking as long as any deadline is left, even one that has passed.
    if (m_retryDue.isEmpty())
        m_countdownTimer->stop();
}

// --- row commands -------------------------------------------------------------

void TransferRows::loadingfileview_delitem(const QString &fileUuid, const int &nType)
{
    flushPending();
    const auto found = m_indexMap.constFind(fileUuid);
    if (found == m_indexMap.constEnd())
        return;
    const QModelIndex index = found.value();
    Diskloadingfileinformation r = recordAt(index);
    // nType is the state the view acted on. Running or waiting rows pause, paused rows resume, and
    // -1 deletes the row.
    switch (nType) {
    case UploadRunning:
    case UploadWaiting:
    case DownloadRunning:
    case DownloadWaiting: {
        // Read from the stored record rather than from nType, because only the record tells
        // whether the task is still queued in the scheduler.
        const bool wasWaiting = r.loadtype == UploadWaiting || r.loadtype == DownloadWaiting;
        r.loadtype = pausedState(qint8(nType));
        r.nstatus = StatusOk;
        writeRecord(index, r);
        emit loadingFilePauseAction(fileUuid, r.loadtype);
        // The scheduler pauses running tasks only; a task still waiting in
        // its queue would start at the next tick. Replace it with a kept,
        // paused one.
        if (wasWaiting && m_pool) {
            m_pool->canceltask(fileUuid);
            // The second argument is 0, as for paused rows restored from the database; new tasks
            // are added with 1.
            m_pool->addtask(taskFromRecord(r), 0);
        }
        emit runStateChanged();
        break;
    }
    case UploadPaused:
    case DownloadPaused:
        r.loadtype = resumedState(qint8(nType));
        r.nstatus = StatusOk;
        writeRecord(index, r);
        if (m_pool)
            m_pool->startpausetask(fileUuid);
        emit runStateChanged();
        break;
    case -1:
        removeRow(index, r);
        // The stored row is deleted at once, while it is dirty-free, since removeRow dropped it
        // from m_dirty.
        UserDbSession::getInstance()->DelOneLoadFileData(fileUuid);
        emit countsChanged();
        // Only download states have a temporary block folder to delete.
        if (isDownloadListState(r.loadtype))
            deleteOneDownloadTempFileData(r);
        if (m_pool)
            m_pool->canceltask(fileUuid);
        m_uploadKeys.remove(uploadKey(r.filename, r.filelocalpath, r.filesize));
        emit runStateChanged();
        break;
    default:
        break;
    }
}

void TransferRows::loadedfileview_delitem(const QString &fileUuid)
{
    flushPending();
    // Finished rows that ended in this session are not in m_indexMap, so the whole model is
    // scanned. Every matching row that is not yet Removed is removed.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const Diskloadingfileinformation r = recordAt(index);
        if (r.fileuuid != fileUuid || index.data(TransferRoles::ListKind).toInt() == Removed)
            continue;
        removeRow(index, r);
    }
    // The database row is deleted even when no model row matched.
    UserDbSession::getInstance()->DelOneLoadFileData(fileUuid);
    emit countsChanged();
}

void TransferRows::resumeAll(int direction)
{
    flushPending();
    if (m_pool) {
        // The flag keeps onstartLoadTask from making one pass per resumed task during these calls;
        // the loop below marks all rows once.
        m_resumingAll = true;
        if (direction == Upload)
            m_pool->startalluploadtask();
        else
            m_pool->startalldownloadtask();
        m_resumingAll = false;
    }
    const qint8 paused = direction == Upload ? UploadPaused : DownloadPaused;
    const qint8 waiting = resumedState(paused);
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it) {
        Diskloadingfileinformation r = recordAt(it.value());
        // A row waiting for its retry starts now with the others.
        const bool retrying = r.loadtype == waiting && r.nstatus != StatusOk;
        if (r.loadtype != paused && !retrying)
            continue;
        r.loadtype = waiting;
        r.nstatus = StatusOk;
        r.filetime.clear();
        writeRecord(it.value(), r);
    }
    emit runStateChanged();
}

void TransferRows::pauseAll(int direction)
{
    flushPending();
    // Only rows of this direction that are running or waiting are paused, and their status is
    // reset to OK. The scheduler's threads are paused after the rows.
    const qint8 running = direction == Upload ? UploadRunning : DownloadRunning;
    const qint8 waiting = direction == Upload ? UploadWaiting : DownloadWaiting;
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it) {
        Diskloadingfileinformation r = recordAt(it.value());
        if (r.loadtype != running && r.loadtype != waiting)
            continue;
        r.loadtype = pausedState(r.loadtype);
        r.nstatus = StatusOk;
        writeRecord(it.value(), r);
    }
    if (m_pool) {
        if (direction == Upload)
            m_pool->pauseAllUpThread();
        else
            m_pool->pauseAllDownThread();
    }
    emit runStateChanged();
}

void TransferRows::pauseEverything()
{
    flushPending();
    // Covers both directions. Unlike pauseAll, the status is kept, and rows whose paused state
    // equals their current state are left alone.
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it) {
        Diskloadingfileinformation r = recordAt(it.value());
        const qint8 paused = pausedState(r.loadtype);
        if (paused == r.loadtype)
            continue;
        r.loadtype = paused;
        writeRecord(it.value(), r);
    }
    if (m_pool)
        m_pool->pauseAllThread();
    emit runStateChanged();
}

bool TransferRows::hasTransfers(int direction) const
{
    return getLoadingFileCount(direction) > 0;
}

void TransferRows::cancelAll(int direction)
{
    flushPending();
    const int dir = direction == Upload ? Upload : Download;
    if (m_pool) {
        if (dir == Upload)
            m_pool->cancelalluploadtask();
        else
            m_pool->cancelalldownloadtask();
    }
    // Rows are collected first because removeRow changes m_indexMap, which cannot be edited while
    // it is being iterated.
    QList<Diskloadingfileinformation> cancelled;
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it) {
        const Diskloadingfileinformation r = recordAt(it.value());
        if (isActiveState(dir, r.loadtype))
            cancelled.append(r);
    }
    for (const Diskloadingfileinformation &r : qAsConst(cancelled)) {
        // The index comes from the map before removeRow takes the uuid out of it.
        removeRow(m_indexMap.value(r.fileuuid), r);
        if (dir == Download)
            deleteOneDownloadTempFileData(r);
        // The scheduler keeps a direction's cancelled tasks paused; drop
        // them, or resuming everything would start them again.
        if (m_pool)
            m_pool->canceltask(r.fileuuid);
    }
    if (dir == Upload)
        m_uploadKeys.clear();
    // Afterwards, the stored rows of this direction are cleared in one call rather than row by
    // row.
    UserDbSession::getInstance()->ClearLoadingFileData(dir);
    emit countsChanged();
    emit runStateChanged();
}

void TransferRows::clearFinished()
{
    flushPending();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        const Diskloadingfileinformation r = recordAt(index);
        // Finished rows restored from the database are still in m_indexMap, while rows that
        // finished in this session are not; both are marked Removed here, and the map removal
        // matters only for the first kind.
        if (!isFinishedState(r.loadtype) || index.data(TransferRoles::ListKind).toInt() == Removed)
            continue;
        setListKind(index, Removed);
        m_indexMap.remove(r.fileuuid);
    }
    UserDbSession::getInstance()->ClearAllLoadFileData();
    // The table is empty now, unfinished rows included: they are written
    // again at once.
    m_saved.clear();
    // Every row still listed, paused or active, is marked for the next save because the table was
    // just emptied.
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it)
        markDirty(it.value(), it.key(), true);
    emit countsChanged();
}

bool TransferRows::isRunning(int direction) const
{
    const qint8 running = direction == Upload ? UploadRunning : DownloadRunning;
    const qint8 waiting = direction == Upload ? UploadWaiting : DownloadWaiting;
    for (auto it = m_indexMap.constBegin(); it != m_indexMap.constEnd(); ++it) {
        const auto pending = m_pending.constFind(it.key());
        // The pending state is checked first, because a progress report that has not been flushed
        // is the only sign that the row is running.
        const qint8 state
            = pending != m_pending.constEnd() ? pending->loadtype : recordAt(it.value()).loadtype;
        if (state == running || state == waiting)
            return true;
    }
    return false;
}

void TransferRows::deleteOneDownloadTempFileData(const Diskloadingfileinformation &record)
{
    // Each download's temporary blocks are in a folder named by the MD5 of its uuid, under the
    // temp path stored for the user.
    const QString m = getMD5Encode(record.fileuuid);
    if (m.isEmpty())
        return; // never the temporary folder of every download
    QString t;
    if (!UserDbSession::getInstance()->getTempFilePath(t) || t.isEmpty())
        return;
    deleteDirWithPath(t + QDir::separator() + m);
}

// --- database round trip -------------------------------------------------------

loadfiletask *TransferRows::taskFromRecord(const Diskloadingfileinformation &r)
{
    auto *task = new loadfiletask;
    task->fileUuid = r.fileuuid;
    task->baseName = r.filename;
    task->localPath = r.filelocalpath;
    task->serverPath = r.fileserverpath;
    task->loadedsize = r.loadedsize.toLongLong();
    task->filesize = r.filesize.toLongLong();
    task->loadtype = r.loadtype;
    // Upload states carry the target folder uuid and type. Every other state is set up as a
    // download, with its local folder.
    if (r.loadtype == UploadPaused || r.loadtype == UploadWaiting || r.loadtype == UploadRunning) {
        task->dirUuid = r.touuid;
        // The merge request sends the type, as for a new upload.
        task->fileType = typeOfName(r.filename);
    } else {
        task->localDir = r.filelocaldirpath;
    }
    return task;
}

void TransferRows::getloadfilefromdbtomodel()
{
    // Any earlier rows, maps, counters and timers are dropped before the user's stored rows are
    // read.
    clearRows();
    QList<Diskloadingfileinformation> records;
    UserDbSession::getInstance()->GetLoadFileData(records);
    for (Diskloadingfileinformation r : qAsConst(records)) {
        // Rows without a uuid, and repeats of a uuid already read, are skipped.
        if (r.fileuuid.isEmpty() || m_indexMap.contains(r.fileuuid))
            continue;
        const quint64 loaded = r.loadedsize.toULongLong();
        const quint64 size = r.filesize.toULongLong();
        // For example, 300 of 1200 bytes gives 25. A row with nothing loaded, or with loaded ≥
        // size, gives 0, and finished rows are then set to 100.
        r.progress = qint8(loaded > 0 && loaded < size ? loaded * 100 / size : 0);
        if (isFinishedState(r.loadtype))
            r.progress = 100;
        ListKind kind;
        switch (r.loadtype) {
        case UploadPaused:
            kind = UploadPage;
            // Only paused uploads get their key back, so choosing the same file again is skipped
            // as a duplicate.
            m_uploadKeys.insert(uploadKey(r.filename, r.filelocalpath, r.filesize),
                uploadKey(r.filename, r.filelocalpath, r.filesize));
            break;
        case DownloadPaused:
            kind = DownloadPage;
            break;
        case UploadFinished:
        case DownloadFinished:
        case UploadInstant:
            kind = FinishedPage;
            break;
        default:
            // Only paused and finished transfers are stored.
            qWarning() << "skipping a stored transfer in state" << r.loadtype << r.fileuuid;
            continue;
        }
        // Finished rows are not handed to the scheduler, only shown.
        if ((kind == UploadPage || kind == DownloadPage) && m_pool)
            m_pool->addtask(taskFromRecord(r), 0);
        emitFloat(r, r.loadtype);
        const QModelIndex index = appendRow(r, kind);
        setFailureRoles(index, r);
        m_indexMap.insert(r.fileuuid, index);
        // Seeding m_saved with the stored copy keeps unchanged rows from being written back at the
        // next save.
        m_saved.insert(r.fileuuid, r);
    }
    emit countsChanged();
    emit runStateChanged();
}

int TransferRows::setloadfilefrommodeltodb()
{
    flushPending();
    QList<QPersistentModelIndex> all;
    // Every model row is offered, not only the dirty ones; writeChanged still skips Removed rows
    // and rows matching m_saved.
    all.reserve(m_model->rowCount());
    for (int row = 0; row < m_model->rowCount(); ++row)
        all.append(QPersistentModelIndex(m_model->index(row, 0)));
    m_dirty.clear();
    m_saveSoonTimer->stop();
    m_persistTimer->stop();
    return writeChanged(all);
}

int TransferRows::saveChanges()
{
    flushPending();
    m_saveSoonTimer->stop();
    m_persistTimer->stop();
    if (m_dirty.isEmpty())
        return 0;
    // m_dirty is emptied before the write, so rows marked during or after it wait for the next
    // save.
    const QList<QPersistentModelIndex> dirty = std::exchange(m_dirty, {}).values();
    return writeChanged(dirty);
}

int TransferRows::writeChanged(const QList<QPersistentModelIndex> &indexes)
{
    QList<Diskloadingfileinformation> changed;
    for (const QPersistentModelIndex &index : indexes) {
        // Invalid indexes and Removed rows are never written.
        if (!index.isValid() || index.data(TransferRoles::ListKind).toInt() == Removed)
            continue;
        Diskloadingfileinformation copy = recordAt(index);
        // A running or waiting transfer is stored paused: after a crash it
        // comes back as after a normal exit, to be resumed by the user.
        copy.loadtype = pausedState(copy.loadtype);
        const auto saved = m_saved.constFind(copy.fileuuid);
        // Only the state, loaded size, status and local path are compared; a change in any other
        // field alone is not written. A saved state of 0 never counts as a match.
        if (saved != m_saved.constEnd() && saved->loadtype != 0 && saved->loadtype == copy.loadtype
            && saved->loadedsize == copy.loadedsize && saved->nstatus == copy.nstatus
            && saved->filelocalpath == copy.filelocalpath)
            continue;
        changed.append(copy);
    }
    if (changed.isEmpty())
        return 0;
    // m_saved takes the new copies before the database call.
    for (const Diskloadingfileinformation &r : qAsConst(changed))
        m_saved.insert(r.fileuuid, r);
    if (!UserDbSession::getInstance()->InsertLoadFileData(changed))
        qWarning() << "could not store every transfer row";
    return changed.size();
}

// --- pure helpers -------------------------------------------------------------

QString TransferRows::uploadKey(const QString &name, const QString &path, const QString &size)
{
    // For example, "a.txt", "/home/u/a.txt" and "42" give "a.txt-/home/u/a.txt-42".
    return QStringLiteral("%1-%2-%3").arg(name, path, size);
}

QString TransferRows::typeOfName(const QString &name)
{
    // The text after the last dot. "a.tar.gz" gives "gz", "README" gives an empty string, and
    // ".bashrc" gives "bashrc".
    const QStringList parts = name.split(QLatin1Char('.'));
    return parts.size() >= 2 ? parts.last() : QString();
}

void TransferRows::conceptfileinfo(const qint64 &loaded, const qint64 &total, int &seconds,
    QString &loadedText, QString &speedText, QString &remainText)
{
    loadedText = readableFilesize(quint64(qMax<qint64>(0, loaded)));
    // A zero or negative time is treated as 1 second, and the caller's variable receives that 1.
    if (seconds <= 0)
        seconds = 1;
    const qint64 speed = qMax<qint64>(0, loaded) / seconds;
    speedText = QStringLiteral("%1/s").arg(readableFilesize(quint64(speed)));
    if (speed >= 1) {
        // Seconds left at the average speed, kept under one day. If the speed is under 1 byte per
        // second, the time is shown as "--" instead.
        const qint64 r = qMax<qint64>(0, total - loaded) / speed % 86400;
        remainText = QStringLiteral("%1:%2:%3")
                         .arg(r / 3600, 2, 10, QLatin1Char('0'))
                         .arg(r / 60 % 60, 2, 10, QLatin1Char('0'))
                         .arg(r % 60, 2, 10, QLatin1Char('0'));
    } else {
        remainText = QStringLiteral("--");
    }
}

QString TransferRows::badgeText(int active)
{
    // Zero or fewer active transfers gives an empty badge. For example, 7 gives "7", and 100 or
    // more gives "99+".
    if (active <= 0)
        return QString();
    return active >= 100 ? QStringLiteral("99+") : QString::number(active);
}
