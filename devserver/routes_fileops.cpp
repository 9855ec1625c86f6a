// New folder, rename, recycle bin, move and copy, permanent deletion, the
// password check, capacity, configuration and object properties.
#include "jsonreply.h"
#include "routes.h"

namespace vzdev {

namespace {

// The text a failure reply carries for each outcome. A restore into a
// folder that is itself in the bin names the missing parent, which the
// client recognises.
QString outcomeText(Outcome outcome)
{
    // Ok maps to an empty text; answer never sends a failure for Ok.
    switch (outcome) {
    case Outcome::Ok:
        return QString();
    case Outcome::NotFound:
        return QStringLiteral("操作失败：对象不存在");
    case Outcome::ParentMissing:
        return QStringLiteral("还原失败：存在父级目录不存在的对象");
    case Outcome::InvalidName:
        return QStringLiteral("名称不合法");
    case Outcome::Exists:
        return QStringLiteral("名称已存在");
    case Outcome::Protected:
        return QStringLiteral("系统文件夹不能进行此操作");
    case Outcome::NoSpace:
        return QStringLiteral("容量不足");
    case Outcome::IntoItself:
        return QStringLiteral("不能移动到自身或其子文件夹中");
    case Outcome::Failed:
        return QStringLiteral("操作失败");
    }
    // This line is reached only for a value outside the listed enumerators, such as an integer
    // cast to Outcome.
    return QStringLiteral("操作失败");
}

// This is the shared reply for store operations that return only an Outcome. Ok becomes a success
// with null data; any other outcome becomes a failure carrying its text.
void answer(Call &call, Outcome outcome)
{
    if (outcome == Outcome::Ok)
        call.ok(QJsonValue::Null);
    else
        call.fail(outcomeText(outcome));
}

// Unlike the listing's readStatus, the target status has no default. After trimming it must be
// exactly "0" or "1"; a missing or blank field fails, and the message names the key.
bool readTargetStatus(Call &call, const QString &key, int *status)
{
    const QString text = call.field(key).trimmed();
    if (text == QLatin1String("0") || text == QLatin1String("1")) {
        *status = text.toInt();
        return true;
    }
    call.fail(QStringLiteral("参数错误：%1").arg(key));
    return false;
}

// This accepts "true" or "1" in any case, with surrounding spaces allowed. Any other text,
// including a missing field, counts as false.
bool isTrue(const QString &text)
{
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1");
}

// On success the new folder's JSON is returned with a count of 1.
void createFolder(Call &call)
{
    Dir dir;
    const Outcome outcome = call.ctx.store.createDir(call.account->id,
        call.field(QStringLiteral("radParentUuid")).trimmed(),
        call.field(QStringLiteral("radDirName")), &dir);
    if (outcome != Outcome::Ok) {
        // NotFound here can only concern the parent folder, so it gets its own text instead of the
        // generic object-missing one.
        call.fail(outcome == Outcome::NotFound ? QStringLiteral("上级文件夹不存在")
                                               : outcomeText(outcome));
        return;
    }
    call.ok(dirJson(call.ctx.store, dir), 1);
}

void renameFile(Call &call)
{
    // The new name is passed untrimmed. Rejecting it is left to the store, which answers
    // InvalidName or Exists.
    answer(call,
        call.ctx.store.renameFile(call.account->id,
            call.field(QStringLiteral("fileUuid")).trimmed(),
            call.field(QStringLiteral("fileName"))));
}

void renameDir(Call &call)
{
    answer(call,
        call.ctx.store.renameDir(call.account->id,
            call.field(QStringLiteral("radDirUuid")).trimmed(),
            call.field(QStringLiteral("radDirName"))));
}

void fileStatus(Call &call)
{
    int status = 0;
    if (!readTargetStatus(call, QStringLiteral("rfiFileStatus"), &status))
        return;
    // The ids in strList are handled in one store call, which returns a single Outcome for the
    // whole list.
    answer(call,
        call.ctx.store.setFileStatus(
            call.account->id, splitIdList(call.field(QStringLiteral("strList"))), status));
}

void dirStatus(Call &call)
{
    int status = 0;
    if (!readTargetStatus(call, QStringLiteral("radDirStatus"), &status))
        return;
    answer(call,
        call.ctx.store.setDirStatus(
            call.account->id, splitIdList(call.field(QStringLiteral("strList"))), status));
}

// The status field of the move and copy requests says whether the entries
// come out of the recycle bin (1) or are normal entries (0); either way they
// end up normal entries of the target folder.
void moveOrCopyFiles(Call &call)
{
    // File moves read the target from "dirUuid" and the flag from "copy". Folder moves use
    // "parentUuid" and "strMap.copy" instead, so the two handlers cannot share field names.
    answer(call,
        call.ctx.store.moveOrCopyFiles(call.account->id,
            splitIdList(call.field(QStringLiteral("strList"))),
            call.field(QStringLiteral("dirUuid")).trimmed(),
            isTrue(call.field(QStringLiteral("copy")))));
}

void moveOrCopyDirs(Call &call)
{
    answer(call,
        call.ctx.store.moveOrCopyDirs(call.account->id,
            splitIdList(call.field(QStringLiteral("strList"))),
            call.field(QStringLiteral("parentUuid")).trimmed(),
            isTrue(call.field(QStringLiteral("strMap.copy")))));
}

void removeFiles(Call &call)
{
    // Permanent deletion of the listed files; as with the other batch calls, one Outcome answers
    // for the whole list.
    answer(call,
        call.ctx.store.removeFiles(
            call.account->id, splitIdList(call.field(QStringLiteral("strList")))));
}

void removeDirs(Call &call)
{
    answer(call,
        call.ctx.store.removeDirs(
            call.account->id, splitIdList(call.field(QStringLiteral("strList")))));
}

void checkPassword(Call &call)
{
    // The submitted passWord is compared untrimmed and exactly with the stored password. The reply
    // is always a success; "data" holds the boolean result.
    call.ok(call.field(QStringLiteral("passWord")) == call.account->password);
}

void capacity(Call &call)
{
    QJsonObject o;
    o.insert(QStringLiteral("accUuid"), call.account->uuid);
    // The client shows initial plus approved capacity as the total: the
    // account's whole capacity is its initial one, nothing approved on top.
    o.insert(QStringLiteral("raiApprovedCy"), 0);
    o.insert(QStringLiteral("raiInitCy"), call.account->capacity);
    o.insert(QStringLiteral("raiUsedCy"), call.ctx.store.usedBytes(call.account->id));
    // The single account object goes out in a one-element array with a count of 1.
    call.ok(QJsonArray {o}, 1);
}

// Limits go out as decimal texts: days, bytes and megabytes.
void configuration(Call &call)
{
    // Each value is read from its atomic, so a value changed while the server runs shows up in the
    // next reply. The three loads are independent of one another.
    QJsonObject o;
    o.insert(QStringLiteral("confRecycleBinRetentionDays"),
        QString::number(call.ctx.retentionDays.load()));
    o.insert(
        QStringLiteral("confSingleFileUploadLimit"), QString::number(call.ctx.uploadLimit.load()));
    o.insert(
        QStringLiteral("singleFilePreviewLimit"), QString::number(call.ctx.previewLimitMb.load()));
    call.ok(o, 1);
}

// Shows the properties of the first id in dirUuids, or, when that is blank, of the first id in
// fileUuids. A folder id wins when both are given, and later ids in either list are ignored.
void properties(Call &call)
{
    Store &store = call.ctx.store;
    const qint64 account = call.account->id;
    QJsonObject o;
    // section takes the text before the first comma, so "a, b" gives "a".
    const QString dirUuid
        = call.field(QStringLiteral("dirUuids")).section(QLatin1Char(','), 0, 0).trimmed();
    const QString fileUuid
        = call.field(QStringLiteral("fileUuids")).section(QLatin1Char(','), 0, 0).trimmed();
    if (!dirUuid.isEmpty()) {
        auto dir = store.dir(account, dirUuid);
        if (!dir) {
            call.fail(outcomeText(Outcome::NotFound));
            return;
        }
        const DirProperties p = store.dirProperties(account, dirUuid);
        auto parent = store.dir(account, dir->parentUuid);
        o.insert(QStringLiteral("formatSize"), formatSize(p.totalSize));
        o.insert(QStringLiteral("size"), p.totalSize);
        o.insert(QStringLiteral("utime"), dir->updated);
        // The path is the parent folder's absolute path, or "/" when no parent folder is found, as
        // for a top-level folder.
        o.insert(QStringLiteral("path"), parent ? store.absPath(*parent) : QStringLiteral("/"));
        o.insert(QStringLiteral("containDirs"), QString::number(p.dirs));
        o.insert(QStringLiteral("containFiles"), QString::number(p.files));
    } else if (!fileUuid.isEmpty()) {
        auto file = store.file(account, fileUuid);
        if (!file) {
            call.fail(outcomeText(Outcome::NotFound));
            return;
        }
        auto parent = store.dir(account, file->dirUuid);
        o.insert(QStringLiteral("formatSize"), formatSize(file->size));
        o.insert(QStringLiteral("size"), file->size);
        o.insert(QStringLiteral("utime"), file->updated);
        o.insert(QStringLiteral("path"), parent ? store.absPath(*parent) : QStringLiteral("/"));
        // A file contains nothing, so both counts are the text "0", the same type the folder
        // branch sends.
        o.insert(QStringLiteral("containDirs"), QStringLiteral("0"));
        o.insert(QStringLiteral("containFiles"), QStringLiteral("0"));
    } else {
        call.fail(QStringLiteral("参数错误：dirUuids 或 fileUuids"));
        return;
    }
    call.ok(o, 1);
}

} // namespace

// Every route here uses the default options: a session is required and replies are JSON.
void addFileOperationRoutes(Router &router)
{
    const std::string cloud = kBase + "/velto/cloud";
    router.add(cloud + "/rad/saveRcAccountDir", {}, createFolder);
    router.add(cloud + "/rfi/updateRcFileInfo", {}, renameFile);
    router.add(cloud + "/rad/updateRcAccountDir", {}, renameDir);
    router.add(cloud + "/rfi/updateRcFileInfoStatusByIdList", {}, fileStatus);
    router.add(cloud + "/rad/updateRcAccountDirStatusByIdList", {}, dirStatus);
    router.add(cloud + "/rfi/batchMoveOrCopyFile", {}, moveOrCopyFiles);
    router.add(cloud + "/rad/batchMoveOrCopyAccountDir", {}, moveOrCopyDirs);
    router.add(cloud + "/rfi/bathDeleteFile", {}, removeFiles);
    router.add(cloud + "/rad/removeRcAccountDirByIdList", {}, removeDirs);
    // The escaped dot matches only a literal "." in the path.
    router.add(cloud + R"(/ras/checkBeforeClearing\.do)", {}, checkPassword);
    router.add(cloud + "/rai/findAccountInfoByAccUuid", {}, capacity);
    router.add(cloud + "/rrl/showConfiguration", {}, configuration);
    router.add(cloud + "/wd/showObjectProperties", {}, properties);
}

} // namespace vzdev
