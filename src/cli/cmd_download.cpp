// download: server files and folder trees into a local folder, through the
// transfer engine (ranged 1 MiB blocks kept under the store's temp folder,
// resume from them, merge, MD5 verification).
#include "commands.h"

#include "api/vizozazsession.h"
#include "app/localnames.h"
#include "app/utils.h"
#include "clioutput.h"
#include "downloadplan.h"
#include "progressprinter.h"
#include "store/userdbsession.h"
#include "transfer/loadfiletask.h"
#include "transfer/transfercodes.h"
#include "transferrunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

using namespace TransferCodes;

namespace {

// An empty server file has no block to fetch (the engine takes a size below
// 1 for a missing file); it is created here. Never over an existing file.
QJsonObject resultJson(const QString &remote, const QString &local, qint64 size,
    const QString &status, const QString &error = QString())
{
    QJsonObject o;
    o.insert(QStringLiteral("remote"), remote);
    o.insert(QStringLiteral("local"), local);
    o.insert(QStringLiteral("size"), size);
    o.insert(QStringLiteral("status"), status);
    // The "error" key is present only for failures. Done and kept results carry just the remote
    // path, the local path, the size and the status.
    if (!error.isEmpty())
        o.insert(QStringLiteral("error"), error);
    return o;
}

} // namespace

// Checks the local folder, plans the downloads, creates empty files directly and hands every other
// file to the transfer runner. It reports each result once, in the runner's order, after entries
// that an earlier run had already finished.
int runDownload(CommandEnv &env)
{
    // With no --to folder given, files go into the current directory ".".
    const QString localDir = env.args.to.isEmpty() ? QStringLiteral(".") : env.args.to;
    const QFileInfo localInfo(localDir);
    if (!localInfo.isDir()) {
        env.out.error(localDir, QStringLiteral("missing file: no such local folder"));
        return CliExit::Failed;
    }
    // The folder is checked once, before any server work, so a read-only folder fails the command
    // before anything is planned or fetched.
    if (!localInfo.isWritable()) {
        env.out.error(localDir, QStringLiteral("the local folder is not writable"));
        return CliExit::Failed;
    }

    // The transfer rows kept in the store go to the planner, which reports through alreadyDone()
    // the downloads an earlier run already completed.
    QList<Diskloadingfileinformation> records;
    UserDbSession::getInstance()->GetLoadFileData(records);
    DownloadPlanner planner(env, localDir, records);
    for (const QString &operand : env.args.operands)
        planner.addOperand(operand);
    // A planning error already makes the exit status Failed. The downloads that were planned still
    // run.
    bool ok = !planner.failed();

    QJsonArray results;
    // In JSON mode nothing is printed per file: each result goes only into the final document.
    auto reportDone = [&](const QString &remote, const QString &local, qint64 size,
                          const QString &status, const QString &suffix) {
        results.append(resultJson(remote, local, size, status));
        if (!env.out.json())
            env.out.line(
                QStringLiteral("downloaded %1 -> %2%3")
                    .arg(CliFormat::printable(remote), CliFormat::printable(local), suffix));
    };
    // Failures are written to standard error in both modes. Each one also clears ok, so the
    // command exits with Failed.
    auto reportFailed
        = [&](const QString &remote, const QString &local, qint64 size, const QString &reason) {
              ok = false;
              results.append(resultJson(remote, local, size, QStringLiteral("failed"), reason));
              env.out.error(remote, reason);
          };

    // These entries are not fetched again. They appear with status "kept" and the size that the
    // server entry reports.
    for (const PlannedDownload &done : planner.alreadyDone())
        reportDone(done.remotePath, done.localPath, done.entry.fileSize.toLongLong(),
            QStringLiteral("kept"), QStringLiteral(" (finished by an earlier run)"));

    // Live progress is drawn only when standard error is a terminal.
    ProgressPrinter progress(ProgressPrinter::stderrIsTerminal());
    TransferRunner runner(&progress);
    runner.setRetries(env.args.retries);
    for (const PlannedDownload &download : planner.downloads()) {
        const Diskfileinformation &entry = download.entry;
        // A file with empty content never reaches the runner. It is created locally, and its
        // result size is 0.
        if (LocalNames::isEmptyContent(entry.fileSize, entry.md5)) {
            if (LocalNames::createEmptyFile(download.localPath))
                reportDone(
                    download.remotePath, download.localPath, 0, QStringLiteral("done"), QString());
            else
                reportFailed(download.remotePath, download.localPath, 0,
                    QStringLiteral("cannot create the local file"));
            // Empty files get no task, so the runner's items below hold only real transfers.
            continue;
        }
        const QString localName = QFileInfo(download.localPath).fileName();
        const qint64 size = entry.fileSize.toLongLong();

        // The task and the item describe the same transfer under the same key (the server id).
        // Both are passed to the runner together.
        auto *task = new loadfiletask;
        task->fileUuid = entry.uuid;
        task->baseName = localName;
        task->localPath = download.localPath;
        // The task's folder is the absolute, cleaned form of the target folder, so a relative --to
        // such as "." becomes a full path.
        task->localDir = QDir::cleanPath(QDir(localDir).absolutePath());
        task->filesize = size;
        task->loadtype = DownloadWaiting;

        TransferRunner::Item item;
        item.direction = Download;
        item.key = entry.uuid;
        item.subject = download.remotePath;
        item.target = download.localPath;
        item.size = size;
        Diskloadingfileinformation &record = item.record;
        record.filename = localName;
        record.filelocalpath = download.localPath;
        record.filelocaldirpath = task->localDir;
        record.fileserverpath = download.remotePath;
        record.fileuuid = entry.uuid;
        record.filesize = entry.fileSize;
        record.showsize = entry.showSize;
        record.md5 = entry.md5;
        record.filetypeimage = entry.largeIcon;
        record.filetype = qint8(getfiletype(entry.fileType));
        // The store row starts with nothing loaded. Sizes are kept as text, as they are in every
        // field of this record.
        record.loadedsize = QStringLiteral("0");
        record.loadedshowsize = QStringLiteral("0");
        record.loadtype = DownloadWaiting;
        runner.add(task, item);
    }

    // Every transfer runs here, with the retry count set above. The outcomes are read from the
    // items afterwards.
    runner.run();
    for (const TransferRunner::Item &item : runner.items()) {
        if (item.outcome == TransferRunner::Item::Done)
            reportDone(item.subject, item.target, item.size, QStringLiteral("done"), QString());
        else
            reportFailed(item.subject, item.target, item.size, TransferRunner::failureText(item));
    }
    // The document is written once, after every result, so it lists kept, done and failed
    // downloads together.
    if (env.out.json()) {
        QJsonObject document;
        document.insert(QStringLiteral("downloaded"), results);
        env.out.document(document);
    }
    return ok ? CliExit::Ok : CliExit::Failed;
}
