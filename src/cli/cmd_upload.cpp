// upload: local files and folder trees into a server folder, through the
// transfer engine (instant upload, resumable blocks, merge). A local folder
// becomes a server folder of the same name; existing server folders of that
// name are reused.
#include "commands.h"

#include "api/filepresentation.h"
#include "api/vizozazsession.h"
#include "app/utils.h"
#include "backup/filedigest.h"
#include "clioutput.h"
#include "progressprinter.h"
#include "remotetree.h"
#include "store/userdbsession.h"
#include "transfer/loadfiletask.h"
#include "transfer/transfercodes.h"
#include "transferrunner.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QUuid>

using namespace TransferCodes;

namespace {

struct PlannedUpload
{
    QString localPath; // absolute
    qint64 size = 0;
    QString dirUuid; // target server folder ("" is the root)
    QString remoteDir; // its path, for messages
};

class UploadPlanner
{
public:
    UploadPlanner(CommandEnv &env, qint64 sizeLimit)
        : m_env(env)
        , m_sizeLimit(sizeLimit)
    { }

    void addOperand(
        const QString &operand, const Diskfileinformation &target, const QString &remoteDir)
    {
        const QFileInfo info(operand);
        if (info.isDir()) {
            const QString absolute = QDir::cleanPath(info.absoluteFilePath());
            addFolder(absolute, QFileInfo(absolute).fileName(), target.uuid, remoteDir);
        } else {
            addFile(info, target.uuid, remoteDir);
        }
    }

    const QList<PlannedUpload> &uploads() const { return m_uploads; }
    bool failed() const { return m_failed; }

private:
    void fail(const QString &subject, const QString &reason)
    {
        m_failed = true;
        m_env.out.error(subject, reason);
    }

    void addFile(const QFileInfo &info, const QString &dirUuid, const QString &remoteDir)
    {
        const QString path = info.absoluteFilePath();
        if (!info.exists())
            return fail(path, QStringLiteral("missing file: no such local file"));
        if (!info.isFile())
            return fail(path, QStringLiteral("not a regular file; skipped"));
        if (!info.isReadable())
            return fail(path, QStringLiteral("missing file: the local file cannot be read"));
        const qint64 size = info.size();
        if (m_sizeLimit >= 1 && (size > m_sizeLimit || size < 1))
            return fail(path,
                QStringLiteral("refused by the server's single-file limit: a file "
                               "must be larger than 0 and at most %1")
                    .arg(CliFormat::bytes(m_sizeLimit)));
        const QString key = path + QLatin1Char('\n') + dirUuid;
        if (m_seen.contains(key))
            return;
        m_seen.insert(key);
        m_uploads.append({path, size, dirUuid, remoteDir});
    }

    void addFolder(const QString &path, const QString &name, const QString &parentUuid,
        const QString &parentRemote)
    {
        if (name.isEmpty())
            return fail(path, QStringLiteral("cannot upload the root of the file system"));
        const QString remote = parentRemote.endsWith(QLatin1Char('/'))
            ? parentRemote + name
            : parentRemote + QLatin1Char('/') + name;
        Diskfileinformation folder;
        QString error;
        if (!serverFolder(name, parentUuid, parentRemote, remote, &folder, &error))
            return fail(path, error);

        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir() && entry.isSymLink()) {
                m_env.out.note(QStringLiteral("%1: a link to a folder; skipped")
                                   .arg(CliFormat::printable(entry.absoluteFilePath())));
            } else if (entry.isDir()) {
                addFolder(entry.absoluteFilePath(), entry.fileName(), folder.uuid, remote);
            } else {
                addFile(entry, folder.uuid, remote);
            }
        }
    }

    // The server folder `name` inside `parentUuid`, created when missing.
    // A parent that cannot be listed is never taken for one without it.
    bool serverFolder(const QString &name, const QString &parentUuid, const QString &parentRemote,
        const QString &remote, Diskfileinformation *out, QString *error)
    {
        QList<Diskfileinformation> scratch;
        bool listed = false;
        const QMap<QString, Diskfileinformation> dirs
            = m_env.session->getDirList(parentUuid, QStringLiteral("1"), scratch, &listed);
        if (!listed) {
            *error = RemoteTree::listingFailedText(
                parentRemote, RemoteTree::failureText(m_env.session->lastCallFailure()));
            return false;
        }
        for (const Diskfileinformation &dir : dirs) {
            if (dir.fileName == name) {
                *out = dir;
                return true;
            }
        }
        if (m_env.session->createNewFolder(name, parentUuid, *out) && !out->uuid.isEmpty())
            return true;
        *error = RemoteTree::requestFailedText(
            QStringLiteral("the server refused to create the folder %1").arg(remote),
            m_env.session->lastCallFailure());
        return false;
    }

    CommandEnv &m_env;
    qint64 m_sizeLimit;
    QList<PlannedUpload> m_uploads;
    QSet<QString> m_seen;
    bool m_failed = false;
};

// The text after the last "." of a name, as the desktop client splits it
// (empty when the name has no ".").
QString typeOfName(const QString &name)
{
    const QStringList parts = name.split(QLatin1Char('.'));
    return parts.size() >= 2 ? parts.last() : QString();
}

// The id of an earlier, unfinished upload of the same file into the same
// folder, so that its row in the store is continued rather than repeated.
QString earlierUploadKey(
    const QList<Diskloadingfileinformation> &records, const PlannedUpload &upload)
{
    for (const Diskloadingfileinformation &record : records) {
        if (isUploadListState(record.loadtype) && record.filelocalpath == upload.localPath
            && record.touuid == upload.dirUuid && record.filesize == QString::number(upload.size))
            return record.fileuuid;
    }
    return QString();
}

QString joinRemote(const QString &dir, const QString &name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

} // namespace

int runUpload(CommandEnv &env)
{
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
    UploadPlanner planner(env, env.session->uploadSizeLimit());
    for (const QString &operand : env.args.operands)
        planner.addOperand(operand, target, remoteDir);

    QList<Diskloadingfileinformation> records;
    UserDbSession::getInstance()->GetLoadFileData(records);

    // A file whose exact copy (name, size, MD5) already stands in its target
    // folder is not sent again: a run repeated after a failure (or after a
    // merge whose reply was lost) must not add "name(1)".
    QJsonArray results;
    QHash<QString, RemoteTree::Listing> listings; // by target folder id
    QList<PlannedUpload> toSend;
    bool listingFailed = false;
    for (const PlannedUpload &upload : planner.uploads()) {
        auto listing = listings.find(upload.dirUuid);
        if (listing == listings.end())
            listing = listings.insert(upload.dirUuid, env.tree.list(upload.dirUuid));
        if (!listing->ok) {
            env.out.error(upload.localPath,
                RemoteTree::listingFailedText(upload.remoteDir, listing->error));
            listingFailed = true;
            continue;
        }
        const QString name = QFileInfo(upload.localPath).fileName();
        bool present = false;
        for (const Diskfileinformation &file : qAsConst(listing->files)) {
            if (file.fileName != name || file.fileSize.toLongLong() != upload.size)
                continue;
            const FileDigest digest = digestFile(upload.localPath);
            present = digest.ok && file.md5.compare(digest.md5, Qt::CaseInsensitive) == 0;
            if (present) {
                QJsonObject result;
                result.insert(QStringLiteral("local"), upload.localPath);
                result.insert(QStringLiteral("remote"), joinRemote(upload.remoteDir, name));
                result.insert(QStringLiteral("size"), upload.size);
                result.insert(QStringLiteral("status"), QStringLiteral("exists"));
                result.insert(QStringLiteral("id"), file.uuid);
                results.append(result);
                if (!env.out.json())
                    env.out.line(QStringLiteral("skipped %1: the same file is already at %2")
                                     .arg(CliFormat::printable(upload.localPath),
                                         CliFormat::printable(joinRemote(upload.remoteDir, name))));
            }
            break;
        }
        if (!present)
            toSend.append(upload);
    }

    ProgressPrinter progress(ProgressPrinter::stderrIsTerminal());
    TransferRunner runner(&progress);
    runner.setRetries(env.args.retries);
    QSet<QString> keys;
    for (const PlannedUpload &upload : qAsConst(toSend)) {
        const QFileInfo info(upload.localPath);
        QString key = earlierUploadKey(records, upload);
        if (key.isEmpty() || keys.contains(key))
            key = QUuid::createUuid().toString();
        keys.insert(key);

        auto *task = new loadfiletask;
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
        item.target = joinRemote(upload.remoteDir, info.fileName());
        item.size = upload.size;
        Diskloadingfileinformation &record = item.record;
        record.filename = info.fileName();
        record.filelocalpath = upload.localPath;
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

    bool ok = runner.run() && !planner.failed() && !listingFailed;

    for (const TransferRunner::Item &item : runner.items()) {
        const bool done = item.outcome == TransferRunner::Item::Done
            || item.outcome == TransferRunner::Item::Instant;
        QString remote = item.target;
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
            env.out.error(item.subject, reason);
            ok = false;
        }
        results.append(result);
    }
    if (env.out.json()) {
        QJsonObject document;
        document.insert(QStringLiteral("uploaded"), results);
        env.out.document(document);
    }
    return ok ? CliExit::Ok : CliExit::Failed;
}
