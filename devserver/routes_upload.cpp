// Uploads: the pre-check with instant upload, the block check, the block
// upload and the merge.
//
// Blocks are kept per account and MD5 under staging/<account>/<md5>/<n>;
// the merge joins blocks 1, 2, ... in order until the file size is reached,
// so any block size works as long as one upload uses one size throughout.
#include "jsonreply.h"
#include "routes.h"

namespace vzdev {

namespace {

const QStringList kPrecheckKeys = {QStringLiteral("md5"), QStringLiteral("fileName"),
    QStringLiteral("fileSize"), QStringLiteral("dirUuid")};

bool readMd5(Call &call, QString *md5)
{
    const QString text = call.field(QStringLiteral("md5")).trimmed().toLower();
    bool ok = text.size() == 32;
    for (const QChar c : text)
        ok = ok
            && ((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || (c >= QLatin1Char('a') && c <= QLatin1Char('f')));
    if (!ok) {
        call.fail(QStringLiteral("参数错误：md5"));
        return false;
    }
    *md5 = text;
    return true;
}

bool readCount(Call &call, const QString &key, qint64 min, qint64 max, qint64 *value)
{
    if (!parseInteger(call.field(key), value) || *value < min || *value > max) {
        call.fail(QStringLiteral("参数错误：%1").arg(key));
        return false;
    }
    return true;
}

const qint64 kMaxFileSize = Q_INT64_C(1) << 50;
const qint64 kMaxBlocks = 100000000;

// Upload limit and capacity; false (and the reply sent) when refused. The
// capacity check here only spares a doomed upload its blocks: the entry is
// added with addFileWithinCapacity, which checks again under the store lock.
bool admit(Call &call, qint64 size)
{
    const qint64 limit = call.ctx.uploadLimit.load();
    if (limit > 0 && size > limit) {
        call.fail(QStringLiteral("文件大小超过单文件上传限制"));
        return false;
    }
    auto account = call.ctx.store.accountById(call.account->id);
    if (!account || call.ctx.store.usedBytes(account->id) + size > account->capacity) {
        call.fail(QStringLiteral("容量不足"));
        return false;
    }
    return true;
}

// Holds the content of one MD5 pinned for the life of an upload request:
// between finding the content stored and adding the entry that uses it, the
// last other entry with that content may be deleted for good.
class ContentPin
{
public:
    ContentPin(Store &store, const QString &md5)
        : m_store(store)
        , m_md5(md5)
    {
        m_store.pinContent(m_md5);
    }
    ~ContentPin() { m_store.unpinContent(m_md5); }
    ContentPin(const ContentPin &) = delete;
    ContentPin &operator=(const ContentPin &) = delete;

private:
    Store &m_store;
    QString m_md5;
};

bool targetFolder(Call &call, QString *uuid)
{
    *uuid = call.field(QStringLiteral("dirUuid")).trimmed();
    auto dir = call.ctx.store.dir(call.account->id, *uuid);
    if (!dir || dir->status != 1) {
        call.fail(QStringLiteral("目标文件夹不存在"));
        return false;
    }
    return true;
}

// The fields the pre-check and the merge share: the content's MD5, its size
// and the target folder. Replies with the failure and returns false when one
// of them is missing or wrong.
bool readFileFields(Call &call, QString *md5, qint64 *size, QString *dirUuid)
{
    return readMd5(call, md5) && readCount(call, QStringLiteral("fileSize"), 0, kMaxFileSize, size)
        && targetFolder(call, dirUuid);
}

void precheck(Call &call)
{
    QString md5;
    qint64 size = 0;
    QString dirUuid;
    if (!readFileFields(call, &md5, &size, &dirUuid))
        return;
    const QString name = call.field(QStringLiteral("fileName"));
    if (!Store::isValidName(name)) {
        call.fail(QStringLiteral("文件名不合法"));
        return;
    }
    if (!admit(call, size))
        return;
    const ContentPin pin(call.ctx.store, md5);
    QJsonObject data;
    if (call.ctx.store.blobSize(md5) != size) {
        data.insert(QStringLiteral("msg"), QStringLiteral("校验成功"));
        call.ok(data);
        return;
    }
    File file;
    const Outcome outcome
        = call.ctx.store.addFileWithinCapacity(call.account->id, dirUuid, name, size, md5, &file);
    if (outcome != Outcome::Ok) {
        call.fail(
            outcome == Outcome::NoSpace ? QStringLiteral("容量不足") : QStringLiteral("秒传失败"));
        return;
    }
    // The client shows "fileName" followed by the extension of its local
    // name (the text after the last dot, without the dot), so "fileName"
    // is the stored name without that text: "report." for "report.pdf".
    const QString shown = file.displayName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString clientSuffix = dot >= 0 ? name.mid(dot + 1) : QString();
    QString fileName = shown;
    if (!clientSuffix.isEmpty() && shown.endsWith(clientSuffix))
        fileName.chop(clientSuffix.size());
    data.insert(QStringLiteral("msg"), QStringLiteral("秒传成功"));
    data.insert(QStringLiteral("fileUuid"), file.uuid);
    data.insert(QStringLiteral("fileName"), fileName);
    data.insert(QStringLiteral("rcFileInfo"), fileJson(call.ctx.store, file));
    call.ok(data);
}

void blockCheck(Call &call)
{
    QString md5;
    qint64 number = 0;
    qint64 size = 0;
    if (!readMd5(call, &md5)
        || !readCount(call, QStringLiteral("excerptNO"), 1, kMaxBlocks, &number)
        || !readCount(call, QStringLiteral("excerptSize"), 0, call.ctx.options.maxBlockSize, &size))
        return;
    const qint64 stored = call.ctx.store.blockSize(*call.account, md5, number);
    QJsonObject data;
    data.insert(QStringLiteral("msg"),
        stored > 0 && stored == size ? QStringLiteral("已上传") : QStringLiteral("未上传"));
    call.ok(data);
}

void blockUpload(Call &call)
{
    const httplib::MultipartFormData *part = call.part("file");
    if (!part) {
        call.fail(QStringLiteral("缺少分片数据"));
        return;
    }
    QString md5;
    qint64 number = 0;
    qint64 total = 0;
    qint64 size = 0;
    if (!readMd5(call, &md5)
        || !readCount(call, QStringLiteral("excerptNO"), 1, kMaxBlocks, &number)
        || !readCount(call, QStringLiteral("excerptTotalNum"), number, kMaxBlocks, &total)
        || !readCount(call, QStringLiteral("excerptSize"), 1, kMaxFileSize, &size))
        return;
    const qint64 actual = static_cast<qint64>(part->content.size());
    if (actual > call.ctx.options.maxBlockSize || size > call.ctx.options.maxBlockSize) {
        call.fail(QStringLiteral("分片过大（上限%1字节）").arg(call.ctx.options.maxBlockSize));
        return;
    }
    if (actual != size) {
        call.fail(QStringLiteral("分片大小不符：声明%1字节，收到%2字节").arg(size).arg(actual));
        return;
    }
    if (!call.ctx.store.writeBlock(
            *call.account, md5, number, QByteArray::fromStdString(part->content))) {
        call.fail(QStringLiteral("分片保存失败"));
        return;
    }
    QJsonObject data;
    data.insert(QStringLiteral("msg"), QStringLiteral("上传成功"));
    call.ok(data);
}

void merge(Call &call)
{
    QString md5;
    qint64 size = 0;
    QString dirUuid;
    if (!readFileFields(call, &md5, &size, &dirUuid))
        return;
    // "fileName" is the whole local name; "fileType" its extension. A name
    // sent without its extension gets it appended.
    QString name = call.field(QStringLiteral("fileName"));
    const QString type = call.field(QStringLiteral("fileType")).trimmed();
    if (!type.isEmpty() && !name.endsWith(QLatin1Char('.') + type))
        name += QLatin1Char('.') + type;
    if (!Store::isValidName(name)) {
        call.fail(QStringLiteral("文件名不合法"));
        return;
    }
    if (!admit(call, size))
        return;
    const ContentPin pin(call.ctx.store, md5);
    QString error;
    if (!call.ctx.store.mergeBlocks(*call.account, md5, size, &error)) {
        call.fail(error);
        return;
    }
    File file;
    const Outcome outcome
        = call.ctx.store.addFileWithinCapacity(call.account->id, dirUuid, name, size, md5, &file);
    if (outcome != Outcome::Ok) {
        call.fail(outcome == Outcome::NoSpace ? QStringLiteral("容量不足")
                                              : QStringLiteral("合并失败：无法保存文件信息"));
        return;
    }
    QJsonObject data;
    data.insert(QStringLiteral("msg"), QStringLiteral("合并成功"));
    data.insert(QStringLiteral("fileUuid"), file.uuid);
    data.insert(QStringLiteral("rcFileInfo"), fileJson(call.ctx.store, file));
    call.ok(data);
}

} // namespace

void addUploadRoutes(Router &router)
{
    const std::string rfi = kBase + "/velto/cloud/rfi";
    router.add(
        rfi + "/checkBeforeUpload", {Access::Session, kPrecheckKeys, false, false}, precheck);
    router.add(rfi + "/checkExcerpt", {}, blockCheck);
    router.add(rfi + "/uploadEexcerpt", {}, blockUpload);
    router.add(rfi + "/mergeEexcerpts", {}, merge);
}

} // namespace vzdev
