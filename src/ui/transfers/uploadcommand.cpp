/*
 * Turns the chosen local paths into upload rows for one server folder and gathers what the user is
 * to be told. Every path goes into a FolderUploadPlan rooted at the target. The count limit is
 * asked before makeFolders or findCopies run. The plan's folder failures, files already on the
 * server, skipped links and unreadable paths then become messages, in that order. The remaining
 * files go to TransferRows::queueUploads.
 */
#include "uploadcommand.h"

#include "transfer/folderuploadplan.h"
#include "transferrows.h"

#include <QDir>
#include <QFileInfo>

namespace UploadCommand {

namespace {

using Plan = FolderUploadPlan;

// A local path as the user knows it: from the chosen file or folder down.
QString shownName(const QString &path, const QStringList &chosen)
{
    // A path under a chosen top keeps the top's name and the rest: with /home/u/pics chosen,
    // /home/u/pics/a/b.png shows as pics/a/b.png. The added "/" keeps /home/u/pics2 from matching.
    for (const QString &top : chosen) {
        if (path == top || path.startsWith(top + QLatin1Char('/')))
            return QFileInfo(top).fileName() + path.mid(top.size());
    }
    return QFileInfo(path).fileName();
}

QString names(const QStringList &list)
{
    // "%1" for the first, then "%1、%2" for each further one.
    return list.join(QStringLiteral("、"));
}

} // namespace

Result run(TransferRows *rows, vizOzazServerApitool *api, const QStringList &paths,
    const Target &target, qint64 sizeLimit)
{
    Result result;
    if (!rows || paths.isEmpty())
        return result;

    QStringList chosen;
    Plan plan(target.uuid, QStringLiteral("/") + target.name);
    for (const QString &path : paths) {
        plan.add(path);
        // Cleaned and made absolute so that shownName's prefix test compares like with like.
        chosen << QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }

    // Before anything is made on the server.
    const bool folders = plan.treeCount() > 0;
    // With folders in the plan the limit counts the plan's files, otherwise one per chosen path. A
    // refusal returns before anything is made or queued.
    const QString refusal
        = rows->uploadLimitMessage(folders ? plan.fileCount() : paths.size(), folders);
    if (!refusal.isEmpty()) {
        result.refused = true;
        result.messages << refusal;
        return result;
    }

    plan.makeFolders(api);
    plan.findCopies(api);
    for (const Plan::Folder &folder : plan.folders())
        result.madeHere
            = result.madeHere || (folder.parent < 0 && !folder.uuid.isEmpty() && !folder.existed);

    for (const Plan::TreeFailure &failure : plan.failures()) {
        // An empty relative path stands for the target itself, named by target.name.
        const QString folder = failure.relativePath.isEmpty() ? target.name : failure.relativePath;
        if (failure.kind == Plan::Failure::Creation) {
            result.messages
                << QStringLiteral("%1，\n无法在网盘中创建该文件夹，其中的文件未上传！").arg(folder);
        } else {
            result.messages << QStringLiteral(
                "%1，\n无法读取网盘中的该文件夹，其中的文件未上传，请检查网络后重试！")
                                   .arg(folder);
        }
    }

    QStringList present;
    for (const Plan::File &file : plan.copies()) {
        present << (file.folder < 0
                ? file.name
                : plan.folders().at(file.folder).relativePath + QLatin1Char('/') + file.name);
    }
    if (!present.isEmpty())
        result.messages
            << QStringLiteral("%1，\n以上文件已在网盘中，未重复上传").arg(names(present));

    QStringList links;
    for (const QString &path : plan.skippedPaths(Plan::Skip::Link))
        links << shownName(path, chosen);
    if (!links.isEmpty())
        result.messages << QStringLiteral("%1，\n以上为符号链接，未上传").arg(names(links));

    QStringList unreadable;
    for (const Plan::Skipped &skipped : plan.skipped()) {
        if (skipped.reason != Plan::Skip::Link)
            unreadable << shownName(skipped.path, chosen);
    }
    if (!unreadable.isEmpty())
        result.messages << QStringLiteral("%1，\n以上文件无法读取，未上传").arg(names(unreadable));

    QList<TransferRows::UploadItem> items;
    for (const Plan::File &file : plan.uploads())
        items.append({file.localPath, file.dirUuid});
    // This overload leaves out the count limit checked above. Its size rule and duplicate check
    // may still drop files, and its message comes last.
    const TransferRows::UploadResult queued = rows->queueUploads(items, sizeLimit);
    result.queued = queued.queued;
    if (!queued.message.isEmpty())
        result.messages << queued.message;
    return result;
}

} // namespace UploadCommand
