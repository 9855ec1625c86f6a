// Folder and file listings, categories, search and folder lookups.
#include "jsonreply.h"
#include "routes.h"

namespace vzdev {

namespace {

// Reads "start" (default 0) and "limit" (default and 0 or less: no limit).
bool readPaging(Call &call, qint64 *start, qint64 *limit)
{
    *start = 0;
    *limit = -1;
    const QString s = call.field(QStringLiteral("start"));
    const QString l = call.field(QStringLiteral("limit"));
    // An empty field counts as absent. A given start must be an integer of at least 0.
    if (!s.isEmpty() && (!parseInteger(s, start) || *start < 0)) {
        call.fail(QStringLiteral("参数错误：start"));
        return false;
    }
    // Any integer limit passes; 0 and negative values then turn into -1, "no limit". For example,
    // limit=0 gives -1.
    if (!l.isEmpty() && !parseInteger(l, limit)) {
        call.fail(QStringLiteral("参数错误：limit"));
        return false;
    }
    if (*limit <= 0)
        *limit = -1;
    return true;
}

// Reads a status field: 1 normal (the default), 0 recycle bin.
bool readStatus(Call &call, const QString &key, int *status)
{
    const QString text = call.field(key, QStringLiteral("1")).trimmed();
    // A blank value counts as normal, just like a missing field.
    if (text == QLatin1String("1") || text.isEmpty()) {
        *status = 1;
        return true;
    }
    if (text == QLatin1String("0")) {
        *status = 0;
        return true;
    }
    call.fail(QStringLiteral("参数错误：%1").arg(key));
    return false;
}

QJsonArray filesJson(Store &store, const std::vector<File> &files)
{
    QJsonArray out;
    for (const File &f : files)
        out.append(fileJson(store, f));
    return out;
}

QJsonArray dirsJson(Store &store, const std::vector<Dir> &dirs)
{
    QJsonArray out;
    for (const Dir &d : dirs)
        out.append(dirJson(store, d));
    return out;
}

// Lists one folder's files with the given status, a page at a time. The total comes from the store
// through &total, not from the size of the page.
void fileList(Call &call)
{
    int status = 1;
    qint64 start = 0;
    qint64 limit = -1;
    if (!readStatus(call, QStringLiteral("rfiFileStatus"), &status)
        || !readPaging(call, &start, &limit))
        return;
    const QString dirUuid = call.field(QStringLiteral("dirUuid")).trimmed();
    // The folder must exist for this account; an unknown id, or another account's id, fails before
    // any listing.
    if (!call.ctx.store.dir(call.account->id, dirUuid)) {
        call.fail(QStringLiteral("文件夹不存在"));
        return;
    }
    qint64 total = 0;
    const auto files
        = call.ctx.store.filesInDir(call.account->id, dirUuid, status, start, limit, &total);
    call.ok(filesJson(call.ctx.store, files), total);
}

void dirList(Call &call)
{
    int status = 1;
    if (!readStatus(call, QStringLiteral("radDirStatus"), &status))
        return;
    const QString uuid = call.field(QStringLiteral("uuid")).trimmed();
    if (!call.ctx.store.dir(call.account->id, uuid)) {
        call.fail(QStringLiteral("文件夹不存在"));
        return;
    }
    // Child folders are not paged, and the count is the number returned.
    const auto dirs = call.ctx.store.childDirs(call.account->id, uuid, status);
    call.ok(dirsJson(call.ctx.store, dirs), static_cast<qint64>(dirs.size()));
}

void category(Call &call)
{
    qint64 start = 0;
    qint64 limit = -1;
    if (!readPaging(call, &start, &limit))
        return;
    const QString type = call.field(QStringLiteral("typeName")).trimmed();
    // Only these four names are accepted, compared exactly after trimming.
    static const QStringList known = {QStringLiteral("document"), QStringLiteral("picture"),
        QStringLiteral("movie"), QStringLiteral("other")};
    if (!known.contains(type)) {
        call.fail(QStringLiteral("未知的分类"));
        return;
    }
    qint64 total = 0;
    const auto files = call.ctx.store.filesByCategory(call.account->id, type, start, limit, &total);
    call.ok(filesJson(call.ctx.store, files), total);
}

void search(Call &call)
{
    int status = 1;
    qint64 start = 0;
    qint64 limit = -1;
    if (!readStatus(call, QStringLiteral("rfiObjStatus"), &status)
        || !readPaging(call, &start, &limit))
        return;
    std::vector<Dir> dirs;
    std::vector<File> files;
    qint64 total = 0;
    // The search text is passed untrimmed. Folders and files come back in separate lists that
    // share one total.
    call.ctx.store.search(call.account->id, call.field(QStringLiteral("rfiObjName")), status, start,
        limit, &dirs, &files, &total);
    QJsonObject data;
    data.insert(QStringLiteral("dirList"), dirsJson(call.ctx.store, dirs));
    data.insert(QStringLiteral("fileList"), filesJson(call.ctx.store, files));
    call.ok(data, total);
}

void parentByPath(Call &call)
{
    const QString path = call.field(QStringLiteral("radAbsPath"));
    auto dir = call.ctx.store.dirByPath(call.account->id, path);
    // A root folder has no parent, so a root path fails the same way as an unknown path.
    if (!dir || dir->isRoot) {
        call.fail(QStringLiteral("文件夹不存在"));
        return;
    }
    auto parent = call.ctx.store.dir(call.account->id, dir->parentUuid);
    // A folder whose parent record cannot be found fails as well.
    if (!parent) {
        call.fail(QStringLiteral("文件夹不存在"));
        return;
    }
    call.ok(QJsonArray {dirJson(call.ctx.store, *parent)}, 1);
}

void thisByPath(Call &call)
{
    const QString path = call.field(QStringLiteral("radAbsPath"));
    auto dir = call.ctx.store.dirByPath(call.account->id, path);
    if (!dir) {
        // The failure uses envelope with an empty array as data, as fileInfo does, instead of
        // call.fail.
        call.reply(envelope(false, QJsonArray(), 0, {QStringLiteral("文件夹不存在")}));
        return;
    }
    call.ok(QJsonArray {dirJson(call.ctx.store, *dir)}, 1);
}

void bySpecialType(Call &call)
{
    qint64 type = 0;
    // radSpecialType must be an integer; a missing or blank field fails.
    if (!parseInteger(call.field(QStringLiteral("radSpecialType")), &type)) {
        call.fail(QStringLiteral("参数错误：radSpecialType"));
        return;
    }
    QJsonArray data;
    // Type 0 gives an empty, successful list without asking the store. A type with no matching
    // folder gives the same result.
    if (type != 0) {
        if (auto dir = call.ctx.store.specialDir(call.account->id, static_cast<int>(type)))
            data.append(dirJson(call.ctx.store, *dir));
    }
    call.ok(data, data.size());
}

} // namespace

void addListingRoutes(Router &router)
{
    router.add(kBase + "/velto/cloud/rfi/showRcFileInfoByDirUuid", {}, fileList);
    router.add(kBase + "/velto/cloud/rad/loadCmmTreeAccountDir", {}, dirList);
    router.add(kBase + "/velto/cloud/rfi/showFilesByCategory", {}, category);
    router.add(kBase + "/velto/cloud/rfi/searchFileAndDirByNameOrType", {}, search);
    router.add(kBase + "/velto/cloud/rad/getParentDirByAbsPath", {}, parentByPath);
    router.add(kBase + "/velto/cloud/rad/getThisDirByAbsPath", {}, thisByPath);
    router.add(kBase + "/velto/cloud/rad/findDirInfoBySpecialType", {}, bySpecialType);
}

} // namespace vzdev
