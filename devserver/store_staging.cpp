// Upload blocks under "staging/<account uuid>/<md5>/<block number>" and
// their merge into the content store.
//
// Merging used to mean reading every block again, hashing and writing the
// whole file: seconds for a large upload, spent while the client waits for
// the reply. Blocks nearly always arrive in order, or nearly so when a
// client keeps a few in flight, so a helper thread appends each block that
// continues the upload (block n+1 after block n) to an assembly file under
// "tmp" and feeds a running MD5, while the client sends the next blocks; a
// block that comes early waits in memory (a few MiB at most) for the gap
// before it to fill. When the merge finds an assembly of exactly the file
// size whose MD5 is the upload's, it renames that file into the content
// store and is done. Everything else - blocks far out of order, re-sent
// with other bytes, left over from before a restart - takes the old way:
// join the stored blocks and hash them.
//
// Locking: one mutex per upload (account uuid + MD5, the same key as the
// staging folder) serialises that upload's block writes, its merge and its
// dropping; the block writes queue the helper's work while holding it, so
// the helper sees each upload's blocks in the order they were stored. An
// assembly is touched only by the helper, or by the holder of its upload's
// mutex once the helper has finished that upload's queued work. Two
// sessions of one account sending the same content share blocks and
// assembly (identical bytes keep it going, see extendAssembly); uploads of
// the same content by different accounts have their own, and each merge
// replaces the content file with an atomic rename of the same bytes.
#include "files.h"
#include "store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vzdev {

namespace {

// Block bytes queued for the helper at most; a block upload waits for room.
const qint64 kMaxQueuedBytes = 64LL << 20;
// Early block bytes one assembly holds at most before it gives up.
const qint64 kMaxEarlyBytes = 16LL << 20;

} // namespace

QString Store::stagingDir(const Account &account, const QString &md5) const
{
    return QStringLiteral("%1/staging/%2/%3").arg(m_dataDir, account.uuid, md5);
}

QString Store::stagingKey(const Account &account, const QString &md5)
{
    return account.uuid + QLatin1Char('/') + md5;
}

qint64 Store::blockSize(const Account &account, const QString &md5, qint64 number) const
{
    QFileInfo info(QStringLiteral("%1/%2").arg(stagingDir(account, md5), QString::number(number)));
    return info.isFile() ? info.size() : -1;
}

std::shared_ptr<std::mutex> Store::stagingLock(const QString &key)
{
    std::lock_guard<std::mutex> lock(m_stagingLocksMutex);
    for (auto it = m_stagingLocks.begin(); it != m_stagingLocks.end();) {
        if (it->second.expired() && it->first != key)
            it = m_stagingLocks.erase(it);
        else
            ++it;
    }
    auto &slot = m_stagingLocks[key];
    auto existing = slot.lock();
    if (existing)
        return existing;
    auto created = std::make_shared<std::mutex>();
    slot = created;
    return created;
}

bool Store::writeBlock(
    const Account &account, const QString &md5, qint64 number, const QByteArray &bytes)
{
    const QString key = stagingKey(account, md5);
    auto keyLock = stagingLock(key);
    std::lock_guard<std::mutex> guard(*keyLock);
    const QString dir = stagingDir(account, md5);
    if (!QDir().mkpath(dir)
        || !writeAtomically(
            dir, QStringLiteral("%1/%2").arg(dir, QString::number(number)), bytes)) {
        queueHelperJob({key, 0, QByteArray(), QString()});
        return false;
    }
    queueHelperJob({key, number, bytes, QString()});
    return true;
}

void Store::dropBlocks(const Account &account, const QString &md5)
{
    const QString key = stagingKey(account, md5);
    auto keyLock = stagingLock(key);
    std::lock_guard<std::mutex> guard(*keyLock);
    dropStaging(key, account, md5);
}

// The folder is moved aside at once (a new upload of the same content
// starts clean) and deleted by the helper: unlinking hundreds of blocks
// takes a while.
void Store::dropStaging(const QString &key, const Account &account, const QString &md5)
{
    queueHelperJob({key, 0, QByteArray(), QString()});
    const QString dir = stagingDir(account, md5);
    const QString aside = tempName(m_dataDir + QStringLiteral("/tmp"), QStringLiteral("dropped"));
    if (QFileInfo::exists(dir) && renameOver(dir, aside))
        queueHelperJob({QString(), 0, QByteArray(), aside});
    else
        QDir(dir).removeRecursively();
}

// Keeps the assembly equal to blocks 1..n as received. Block n+1 extends
// it, and with it any early blocks that follow; a later block waits among
// the early ones; block n again with the same bytes (a retry after a lost
// reply, or a second session sending the same content) leaves it as it is;
// block 1 once blocks are in starts a new one. Anything else - an earlier
// block, changed bytes, too much waiting - ends it. The merge uses the file
// only when its MD5 is the upload's, so an assembly that went stale costs
// time but never content.
void Store::extendAssembly(const QString &key, qint64 number, const QByteArray &bytes)
{
    Assembly *assembly = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_assembliesMutex);
        auto it = m_assemblies.find(key);
        if (it != m_assemblies.end())
            assembly = it->second.get();
    }
    if (assembly && number == assembly->blocks && bytes.size() == assembly->lastBlockSize) {
        QFile in(assembly->path);
        if (in.open(QIODevice::ReadOnly) && in.seek(assembly->bytes - bytes.size())
            && in.read(bytes.size()) == bytes)
            return;
    }
    if (assembly && number <= assembly->blocks) {
        discardAssembly(key);
        assembly = nullptr;
        if (number != 1)
            return;
    }
    // An upload resumed far into the file, with no assembly of its start
    // left, is merged the old way.
    if (!assembly && (number - 1) * qint64(bytes.size()) > kMaxEarlyBytes)
        return;
    if (!assembly) {
        auto created = std::make_unique<Assembly>();
        created->path = tempName(m_dataDir + QStringLiteral("/tmp"), QStringLiteral("assembly"));
        created->digest = std::make_unique<QCryptographicHash>(QCryptographicHash::Md5);
        assembly = created.get();
        std::lock_guard<std::mutex> lock(m_assembliesMutex);
        m_assemblies[key] = std::move(created);
    }
    if (number > assembly->blocks + 1) {
        auto held = assembly->early.find(number);
        const qint64 replaced = held == assembly->early.end() ? 0 : held->second.size();
        if (assembly->earlyBytes - replaced + bytes.size() > kMaxEarlyBytes) {
            discardAssembly(key);
            return;
        }
        assembly->early[number] = bytes;
        assembly->earlyBytes += bytes.size() - replaced;
        return;
    }
    QFile out(assembly->path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append) || out.size() != assembly->bytes) {
        out.close();
        discardAssembly(key);
        return;
    }
    QByteArray next = bytes;
    for (;;) {
        if (out.write(next) != next.size()) {
            out.close();
            discardAssembly(key);
            return;
        }
        assembly->digest->addData(next);
        assembly->blocks += 1;
        assembly->bytes += next.size();
        assembly->lastBlockSize = next.size();
        auto it = assembly->early.find(assembly->blocks + 1);
        if (it == assembly->early.end())
            break;
        next = it->second;
        assembly->earlyBytes -= next.size();
        assembly->early.erase(it);
    }
}

// The assembly's file when it holds exactly `size` bytes with this MD5;
// the caller then owns the file. Empty otherwise (the assembly stays).
QString Store::takeAssembly(const QString &key, const QString &md5, qint64 size)
{
    std::lock_guard<std::mutex> lock(m_assembliesMutex);
    auto it = m_assemblies.find(key);
    if (it == m_assemblies.end())
        return QString();
    Assembly &assembly = *it->second;
    if (assembly.bytes != size || QString::fromLatin1(assembly.digest->result().toHex()) != md5)
        return QString();
    const QString path = assembly.path;
    m_assemblies.erase(it);
    return path;
}

void Store::discardAssembly(const QString &key)
{
    QString path;
    {
        std::lock_guard<std::mutex> lock(m_assembliesMutex);
        auto it = m_assemblies.find(key);
        if (it == m_assemblies.end())
            return;
        path = it->second->path;
        m_assemblies.erase(it);
    }
    QFile::remove(path);
}

bool Store::hasAssembly(const Account &account, const QString &md5)
{
    const QString key = stagingKey(account, md5);
    waitForHelper(key);
    std::lock_guard<std::mutex> lock(m_assembliesMutex);
    const auto it = m_assemblies.find(key);
    return it != m_assemblies.end() && it->second->early.empty();
}

void Store::startHelper()
{
    m_helper = std::thread([this] { runHelper(); });
}

void Store::stopHelper()
{
    {
        std::lock_guard<std::mutex> lock(m_jobsMutex);
        m_stopping = true;
    }
    m_jobsChanged.notify_all();
    if (m_helper.joinable())
        m_helper.join();
    // Unfinished work is dropped with the process; open() clears "tmp".
}

void Store::queueHelperJob(HelperJob job)
{
    std::unique_lock<std::mutex> lock(m_jobsMutex);
    m_jobsChanged.wait(lock, [this] { return m_queuedBytes < kMaxQueuedBytes || m_stopping; });
    m_queuedBytes += job.bytes.size();
    ++m_pendingJobs[job.key];
    m_jobs.push_back(std::move(job));
    m_jobsChanged.notify_all();
}

void Store::waitForHelper(const QString &key)
{
    std::unique_lock<std::mutex> lock(m_jobsMutex);
    m_jobsChanged.wait(lock, [&] { return m_pendingJobs.count(key) == 0 || m_stopping; });
}

void Store::runHelper()
{
    std::unique_lock<std::mutex> lock(m_jobsMutex);
    for (;;) {
        m_jobsChanged.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        if (m_stopping)
            return;
        HelperJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        if (!job.removePath.isEmpty())
            QDir(job.removePath).removeRecursively();
        else if (job.number == 0)
            discardAssembly(job.key);
        else
            extendAssembly(job.key, job.number, job.bytes);
        lock.lock();
        m_queuedBytes -= job.bytes.size();
        auto pending = m_pendingJobs.find(job.key);
        if (pending != m_pendingJobs.end() && --pending->second == 0)
            m_pendingJobs.erase(pending);
        m_jobsChanged.notify_all();
    }
}

bool Store::mergeBlocks(const Account &account, const QString &md5, qint64 size, QString *error)
{
    const QString key = stagingKey(account, md5);
    auto keyLock = stagingLock(key);
    std::lock_guard<std::mutex> guard(*keyLock);

    if (blobSize(md5) == size) {
        dropStaging(key, account, md5);
        return true;
    }
    const QString target = blobPath(md5);
    QDir().mkpath(QFileInfo(target).path());
    waitForHelper(key);
    const QString assembled = takeAssembly(key, md5, size);
    if (!assembled.isEmpty()) {
        if (renameOver(assembled, target)) {
            dropStaging(key, account, md5);
            return true;
        }
        QFile::remove(assembled);
    }

    const QString dir = stagingDir(account, md5);
    const QString tmp = tempName(m_dataDir + QStringLiteral("/tmp"), md5);
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("合并失败：无法写入");
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer;
    qint64 written = 0;
    for (qint64 n = 1; written < size; ++n) {
        QFile block(QStringLiteral("%1/%2").arg(dir, QString::number(n)));
        if (!block.open(QIODevice::ReadOnly)) {
            out.remove();
            *error = QStringLiteral("合并失败：缺少第%1块分片").arg(n);
            return false;
        }
        if (block.size() == 0) {
            out.remove();
            *error = QStringLiteral("合并失败：第%1块分片为空").arg(n);
            return false;
        }
        while (!block.atEnd()) {
            buffer = block.read(1 << 20);
            if (buffer.isEmpty())
                break;
            hash.addData(buffer);
            if (out.write(buffer) != buffer.size()) {
                out.remove();
                *error = QStringLiteral("合并失败：无法写入");
                return false;
            }
            written += buffer.size();
        }
    }
    out.close();
    if (written != size) {
        out.remove();
        dropStaging(key, account, md5);
        *error = QStringLiteral("合并失败：分片大小与文件大小不符");
        return false;
    }
    if (QString::fromLatin1(hash.result().toHex()) != md5) {
        out.remove();
        dropStaging(key, account, md5);
        *error = QStringLiteral("合并失败：文件MD5校验不一致");
        return false;
    }
    // Another account may store the same content at the same moment: both
    // files hold the same bytes and the rename replaces in one step, so a
    // reader sees one whole copy or the other.
    if (!renameOver(tmp, target)) {
        QFile::remove(tmp);
        *error = QStringLiteral("合并失败：无法保存文件");
        return false;
    }
    dropStaging(key, account, md5);
    return true;
}

} // namespace vzdev
