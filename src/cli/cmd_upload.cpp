// upload: local files and folder trees into a server folder, through the
// transfer engine (instant upload, resumable blocks, merge). A local folder
// becomes a server folder of the same name; existing server folders of that
// name are reused.
#include "commands.h"

#include "api/filepresentation.h"
#include "api/vizozazsession.h"
#include "app/utils.h"
#include "clioutput.h"
#include "progressprinter.h"
#include "remotetree.h"
#include "store/userdbsession.h"
#include "transfer/folderuploadplan.h"
#include "transfer/loadfiletask.h"
#include "transfer/transfercodes.h"
#include "transferrunner.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QUuid>

using namespace TransferCodes;

namespace {

using PlannedUpload = FolderUploadPlan::File;

// Says why the chosen paths and the entries below them that take no part
// are left out. Links are only noted; the rest fails the command.
bool reportSkipped(CommandEnv &env, const FolderUploadPlan &plan)
{
    // Links only get a note and do not change the result. Every other reason is an error and makes
    // the function return false.
    bool ok = true;
    for (const FolderUploadPlan::Skipped &skipped : plan.skipped()) {
        switch (skipped.reason) {
        case FolderUploadPlan::Skip::Link:
            env.out.note(QStringLiteral("%1: a symbolic link; not followed, skipped")
                             .arg(CliFormat::printable(skipped.path)));
            continue;
        case FolderUploadPlan::Skip::Missing:
            env.out.error(skipped.path, QStringLiteral("missing file: no such local file"));
            break;
        case FolderUploadPlan::Skip::Unreadable:
            env.out.error(skipped.path,
                QFileInfo(skipped.path).isDir()
                    ? QStringLiteral("missing file: the local folder cannot be read")
                    : QStringLiteral("missing file: the local file cannot be read"));
            break;
        case FolderUploadPlan::Skip::NotRegular:
            env.out.error(skipped.path, QStringLiteral("not a regular file; skipped"));
            break;
        case FolderUploadPlan::Skip::Root:
            env.out.error(
                skipped.path, QStringLiteral("cannot upload the root of the file system"));
            break;
        }
        ok = false;
    }
    return ok;
}

// A folder that could not be listed or created makes every local path below it fail. Each of those
// paths gets its own error with the same reason.
void reportFailures(CommandEnv &env, const FolderUploadPlan &plan)
{
    for (const FolderUploadPlan::TreeFailure &failure : plan.failures()) {
        const QString reason = failure.kind == FolderUploadPlan::Failure::Listing
            ? RemoteTree::listingFailedText(
                failure.remotePath, RemoteTree::failureText(failure.call))
            : RemoteTree::requestFailedText(
                QStringLiteral("the server refused to create the folder %1")
                    .arg(CliFormat::printable(failure.remotePath)),
                failure.call);
        for (const QString &path : failure.localPaths)
            env.out.error(path, reason + QStringLiteral("; nothing of it was uploaded"));
    }
}

// The text after the last "." of a name, as the desktop client splits it
// (empty when the name has no ".").
QString typeOfName(const QString &name)
{
    // For example, "a.tar.gz" gives "gz", "README" gives "" and ".bashrc" gives "bashrc", since
    // splitting it yields "" and "bashrc".
    const QStringList parts = name.split(QLatin1Char('.'));
    return parts.size() >= 2 ? parts.last() : QString();
}

// The id of an earlier, unfinished upload of the same file into the same
// folder, so that its row in the store is continued rather than repeated.
QString earlierUploadKey(
    const QList<Diskloadingfileinformation> &records, const PlannedUpload &upload)
{
    // A row matches only if it is still in an upload state and has the same local path, the same
    // target folder id and the same size, compared as decimal text. The first matching row wins.
    for (const Diskloadingfileinformation &record : records) {
        if (isUploadListState(record.loadtype) && record.filelocalpath == upload.localPath
            && record.touuid == upload.dirUuid && record.filesize == QString::number(upload.size))
            return record.fileuuid;
    }
    return QString();
}

QString joinRemote(const QString &dir, const QString &name)
{
    return FolderUploadPlan::joinRemote(dir, name);
}

} // namespace

// Resolves the target folder, plans the local trees, and drops files outside the size limit. It
// creates the server folders and leaves out files with an exact copy already there. The rest goes
// through the transfer runner, which reuses the ids of unfinished earlier uploads. Every planning
// error still lets the other files upload, but the command then exits with Failed.
int runUpload(CommandEnv &env)
{
    // With no --to folder given, files go into the server root "/".
    const QString remoteDir = env.args.to.isEmpty() ? QStringLiteral("/") : env.args.to;
    Diskfileinformation target;
    QString detail;
    const RemoteTree::Lookup lookup = env.tree.resolveFolder(remoteDir, &target, &detail);
    if (lookup != RemoteTree::Lookup::Found) {
        env.out.error(remoteDir, RemoteTree::lookupText(lookup, detail));
        return CliExit::Failed;
    }

    // The server's single-file limit, as the desktop client applies it.
    env.session->getRecycleTimeInfo();
    // The limit is read after the call above and applies to every planned file.
    const qint64 sizeLimit = env.session->uploadSizeLimit();

    // The local trees first, then every server folder, then the files whose
    // exact copy (name, size, MD5) already stands in their folder are left
    // out: a run repeated after a failure (or after a merge whose reply was
    // lost) must not add "name(1)".
    FolderUploadPlan plan(target.uuid, remoteDir);
    for (const QString &operand : env.args.operands)
        plan.add(operand);
    bool planOk = reportSkipped(env, plan);
    // The files over the limit are taken out of the plan here, before any server folder is created
    // or any copy is looked for.
    const QList<PlannedUpload> tooLarge = plan.takeFiles([sizeLimit](const PlannedUpload &file) {
        return !FolderUploadPlan::fitsSizeLimit(file.size, sizeLimit);
    });
    for (const PlannedUpload &file : tooLarge) {
        env.out.error(file.localPath,
            QStringLiteral("refused by the server's single-file limit: a file "
                           "must be larger than 0 and at most %1")
                .arg(CliFormat::bytes(sizeLimit)));
        planOk = false;
    }
    // Folders are made before copies are looked for. Failures from both steps are reported
    // together just below.
    plan.makeFolders(env.session);
    plan.findCopies(env.session);
    reportFailures(env, plan);
    // Tree failures make the exit status Failed, but the uploads that remain in the plan still
    // run.
    planOk = planOk && plan.failures().isEmpty();

    QList<Diskloadingfileinformation> records;
    UserDbSession::getInstance()->GetLoadFileData(records);

    QJsonArray results;
    // Files already on the server count as results with status "exists" and the id of the copy on
    // the server.
    for (const PlannedUpload &copy : plan.copies()) {
        const QString remote = joinRemote(copy.remoteDir, copy.name);
        QJsonObject result;
        result.insert(QStringLiteral("local"), copy.localPath);
        result.insert(QStringLiteral("remote"), remote);
        result.insert(QStringLiteral("size"), copy.size);
        result.insert(QStringLiteral("status"), QStringLiteral("exists"));
        result.insert(QStringLiteral("id"), copy.copyUuid);
        results.append(result);
        if (!env.out.json())
            env.out.line(
                QStringLiteral("skipped %1: the same file is already at %2")
                    .arg(CliFormat::printable(copy.localPath), CliFormat::printable(remote)));
    }
    const QList<PlannedUpload> toSend = plan.uploads();

    ProgressPrinter progress(ProgressPrinter::stderrIsTerminal());
    TransferRunner runner(&progress);
    runner.setRetries(env.args.retries);
    // Keys already handed out in this run. If two uploads match the same earlier row, only the
    // first continues it; the second gets a new random id, so no two items share a key.
    QSet<QString> keys;
    for (const PlannedUpload &upload : qAsConst(toSend)) {
        const QFileInfo info(upload.localPath);
        QString key = earlierUploadKey(records, upload);
        if (key.isEmpty() || keys.contains(key))
            key = QUuid::createUuid().toString();
        keys.insert(key);

        auto *task = new loadfiletask;
        // The task's type comes from typeOfName, while the record's type and icon below use
        // QFileInfo::suffix() and section(). For a name with no ".", section() returns the whole
        // name, where typeOfName returns "".
        task->fileType = typeOfName(info.fileName());
        task->dirUuid = upload.dirUuid;
        task->fileUuid = key;
        task->baseName = info.fileName();
        task->localPath = upload.localPath;
        task->filesize = upload.size;
        task->loadtype = UploadWaiting;

        TransferRunner::Item item;
        item.direction = Upload;
        item.key = key;
        item.subject = upload.localPath;
        // The expected remote path. After a successful upload it is replaced by the name the
        // server reports.
        item.target = joinRemote(upload.remoteDir, info.fileName());
        item.size = upload.size;
        Diskloadingfileinformation &record = item.record;
        record.filename = info.fileName();
        record.filelocalpath = upload.localPath;
        // The record keeps the server folder, not the full path. The loop below joins it with the
        // server's file name.
        record.fileserverpath = upload.remoteDir;
        record.fileuuid = key;
        record.touuid = upload.dirUuid;
        record.filesize = QString::number(upload.size);
        record.showsize = readableFilesize(quint64(upload.size));
        record.loadedsize = QStringLiteral("0");
        record.loadedshowsize = QStringLiteral("0");
        record.loadtype = UploadWaiting;
        record.filetype = qint8(getfiletype(info.suffix()));
        record.filetypeimage = QStringLiteral(":/image/iconmax/")
            + getFileTypeImage(info.fileName().section(QLatin1Char('.'), -1));
        runner.add(task, item);
    }

    // ok stays false if the plan had errors, even when every transfer succeeded.
    bool ok = runner.run() && planOk;

    for (const TransferRunner::Item &item : runner.items()) {
        // An instant upload counts as done, but it gets its own status, "instant".
        const bool done = item.outcome == TransferRunner::Item::Done
            || item.outcome == TransferRunner::Item::Instant;
        QString remote = item.target;
        // When the server reports a file name, that name is shown, which can differ from the local
        // file name.
        if (done && !item.serverEntry.fileName.isEmpty())
            remote = joinRemote(item.record.fileserverpath, item.serverEntry.fileName);
        QJsonObject result;
        result.insert(QStringLiteral("local"), item.subject);
        result.insert(QStringLiteral("remote"), remote);
        result.insert(QStringLiteral("size"), item.size);
        if (done) {
            const bool instant = item.outcome == TransferRunner::Item::Instant;
            result.insert(QStringLiteral("status"),
                instant ? QStringLiteral("instant") : QStringLiteral("done"));
            result.insert(QStringLiteral("id"), item.serverEntry.uuid);
            if (!env.out.json())
                env.out.line(
                    QStringLiteral("uploaded %1 -> %2%3")
                        .arg(CliFormat::printable(item.subject), CliFormat::printable(remote),
                            instant ? QStringLiteral(" (instant: the server already had "
                                                     "this content)")
                                    : QString()));
        } else {
            const QString reason = TransferRunner::failureText(item);
            result.insert(QStringLiteral("status"), QStringLiteral("failed"));
            result.insert(QStringLiteral("error"), reason);
            // Failures go to standard error in both modes, and each one makes the exit status
            // Failed.
            env.out.error(item.subject, reason);
            ok = false;
        }
        results.append(result);
    }
    // The document is written once, with the existing copies first and then every transfer result.
    if (env.out.json()) {
        QJsonObject document;
        document.insert(QStringLiteral("uploaded"), results);
        env.out.document(document);
    }
    return ok ? CliExit::Ok : CliExit::Failed;
}
