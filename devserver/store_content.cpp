// File contents: one file per MD5 under "blobs/xx/<md5>", upload blocks
// under "staging/<account uuid>/<md5>/<block number>".
#include "store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace vzdev {

namespace {

QString tempName(const QString &dir, const QString &prefix)
{
    return QStringLiteral("%1/%2.%3.part")
        .arg(dir, prefix)
        .arg(QRandomGenerator::global()->generate64(), 0, 16);
}

bool writeAtomically(const QString &tmpDir, const QString &target, const QByteArray &bytes)
{
    const QString tmp = tempName(tmpDir, QFileInfo(target).fileName());
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        out.remove();
        return false;
    }
    out.close();
    QFile::remove(target);
    if (!QFile::rename(tmp, target)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

} // namespace

QString Store::blobPath(const QString &md5) const
{
    return QStringLiteral("%1/blobs/%2/%3").arg(m_dataDir, md5.left(2), md5);
}

qint64 Store::blobSize(const QString &md5) const
{
    QFileInfo info(blobPath(md5));
    return info.isFile() ? info.size() : -1;
}

bool Store::storeBlob(const QByteArray &bytes, QString *md5)
{
    const QString sum
        = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    if (md5)
        *md5 = sum;
    if (blobSize(sum) == bytes.size())
        return true;
    const QString path = blobPath(sum);
    QDir().mkpath(QFileInfo(path).path());
    return writeAtomically(QFileInfo(path).path(), path, bytes);
}

QString Store::stagingDir(const Account &account, const QString &md5) const
{
    return QStringLiteral("%1/staging/%2/%3").arg(m_dataDir, account.uuid, md5);
}

qint64 Store::blockSize(const Account &account, const QString &md5, qint64 number) const
{
    QFileInfo info(QStringLiteral("%1/%2").arg(stagingDir(account, md5)).arg(number));
    return info.isFile() ? info.size() : -1;
}

bool Store::writeBlock(
    const Account &account, const QString &md5, qint64 number, const QByteArray &bytes)
{
    const QString dir = stagingDir(account, md5);
    if (!QDir().mkpath(dir))
        return false;
    return writeAtomically(dir, QStringLiteral("%1/%2").arg(dir).arg(number), bytes);
}

void Store::dropBlocks(const Account &account, const QString &md5)
{
    QDir(stagingDir(account, md5)).removeRecursively();
}

std::shared_ptr<std::mutex> Store::mergeLock(const QString &key)
{
    std::lock_guard<std::mutex> lock(m_mergeLocksMutex);
    auto &slot = m_mergeLocks[key];
    auto existing = slot.lock();
    if (existing)
        return existing;
    auto created = std::make_shared<std::mutex>();
    slot = created;
    return created;
}

bool Store::mergeBlocks(const Account &account, const QString &md5, qint64 size, QString *error)
{
    auto keyLock = mergeLock(account.uuid + QLatin1Char('/') + md5);
    std::lock_guard<std::mutex> guard(*keyLock);

    if (blobSize(md5) == size) {
        dropBlocks(account, md5);
        return true;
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
        QFile block(QStringLiteral("%1/%2").arg(dir).arg(n));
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
        dropBlocks(account, md5);
        *error = QStringLiteral("合并失败：分片大小与文件大小不符");
        return false;
    }
    if (QString::fromLatin1(hash.result().toHex()) != md5) {
        out.remove();
        dropBlocks(account, md5);
        *error = QStringLiteral("合并失败：文件MD5校验不一致");
        return false;
    }
    const QString target = blobPath(md5);
    QDir().mkpath(QFileInfo(target).path());
    QFile::remove(target);
    if (!QFile::rename(tmp, target)) {
        QFile::remove(tmp);
        *error = QStringLiteral("合并失败：无法保存文件");
        return false;
    }
    dropBlocks(account, md5);
    return true;
}

void Store::collectGarbage(const QStringList &md5s)
{
    for (const QString &md5 : md5s) {
        Statement s(m_db, "SELECT 1 FROM files WHERE md5=? LIMIT 1");
        s.bind(1, md5);
        if (!s.next())
            QFile::remove(blobPath(md5));
    }
}

bool Store::corruptContent(const QString &md5)
{
    QFile f(blobPath(md5));
    if (!f.open(QIODevice::ReadWrite))
        return false;
    if (f.size() == 0)
        return f.write("x", 1) == 1;
    const qint64 middle = f.size() / 2;
    f.seek(middle);
    char c = 0;
    if (!f.getChar(&c))
        return false;
    f.seek(middle);
    return f.putChar(static_cast<char>(c ^ 0x5a));
}

} // namespace vzdev
