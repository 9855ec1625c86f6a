// mkdir, rm and restore: single server operations on named entries.
#include "commands.h"

#include "api/vizozazsession.h"
#include "clioutput.h"
#include "remotetree.h"

#include <QJsonArray>

namespace {

// Root folder that takes restored entries whose own folder is gone, as in
// the desktop client.
const QString kRestoreDirName = QStringLiteral("还原目录");

// "ok" is true exactly when no error text is given. The id is left out when it is empty, for
// example when the lookup failed.
QJsonObject resultJson(const QString &subject, const QString &id, const QString &error)
{
    QJsonObject o;
    o.insert(QStringLiteral("path"), subject);
    if (!id.isEmpty())
        o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("ok"), error.isEmpty());
    if (!error.isEmpty())
        o.insert(QStringLiteral("error"), error);
    return o;
}

// Human output has already been printed line by line. In JSON mode, only the collected results are
// written, under the given key.
int finish(CommandEnv &env, const char *key, const QJsonArray &results, bool failed)
{
    if (env.out.json()) {
        QJsonObject document;
        document.insert(QLatin1String(key), results);
        env.out.document(document);
    }
    return failed ? CliExit::Failed : CliExit::Ok;
}

// Moves entries back from the recycle bin; when their folder is gone, into
// the root folder kRestoreDirName (created when missing).
QString restoreEntry(vizozazsession *session, const Diskfileinformation &entry, bool *redirected)
{
    // The flag "1" asks the server to restore the entry. A reply of 1 means it was restored in
    // place, and 2 leads to the fallback into kRestoreDirName below. Any other reply is a refusal.
    const bool dir = entry.isDirectory == 1;
    const QStringList ids {entry.uuid};
    const int code = dir ? session->deleteOrRestoreDir(QStringLiteral("1"), ids)
                         : session->deleteOrRestoreFile(QStringLiteral("1"), ids);
    if (code == 1)
        return QString();
    if (code != 2)
        return RemoteTree::requestFailedText(
            QStringLiteral("the server refused to restore it"), session->lastCallFailure());

    Diskfileinformation target;
    // The fallback folder is looked up by its absolute path. If it is missing, it is created under
    // the root, which is why the parent id is empty.
    if (!session->getThisDirWithAbsPath(QLatin1Char('/') + kRestoreDirName, target)
        || target.uuid.isEmpty()) {
        if (!session->createNewFolder(kRestoreDirName, QString(), target) || target.uuid.isEmpty())
            return QStringLiteral("its folder no longer exists and /%1 could not be created")
                .arg(kRestoreDirName);
    }
    // The entry is then moved by its id into the fallback folder, using the call that matches its
    // kind (folder or file).
    const bool moved = dir ? session->copyOrMoveDir(false, 1, target.uuid, ids)
                           : session->copyOrMoveFile(false, 1, target.uuid, ids);
    if (!moved)
        return QStringLiteral("its folder no longer exists and the server refused to restore it "
                              "into /%1")
            .arg(kRestoreDirName);
    *redirected = true;
    return QString();
}

} // namespace

// For each path, splits off the last part as the new folder's name and resolves the rest as the
// parent folder. It refuses the name if any subfolder or file in the parent already has it, and
// only then asks the server to create the folder. Every operand is tried, even after a failure.
int runMakeDir(CommandEnv &env)
{
    QJsonArray results;
    bool failed = false;
    for (const QString &path : env.args.operands) {
        QStringList parts;
        RemotePath::split(path, &parts);
        QString error;
        QString id;
        // An empty path, or one that splits to nothing such as "/", names the root.
        if (parts.isEmpty()) {
            error = QStringLiteral("the root folder always exists");
        } else {
            const QString name = parts.takeLast();
            Diskfileinformation parent;
            QString detail;
            const RemoteTree::Lookup lookup
                = env.tree.resolveFolder(RemotePath::join(parts), &parent, &detail);
            if (lookup != RemoteTree::Lookup::Found) {
                error = RemoteTree::lookupText(lookup, detail);
            } else {
                // The comparison is exact: a name that differs only in case does not count as
                // existing.
                const RemoteTree::Listing listing = env.tree.list(parent.uuid);
                bool exists = false;
                for (const Diskfileinformation &entry : listing.dirs + listing.files)
                    exists = exists || entry.fileName == name;
                Diskfileinformation created;
                // The checks run in order: a failed listing is reported first, then a name clash,
                // then a refusal from the server.
                if (!listing.ok)
                    error = RemoteTree::listingFailedText(RemotePath::join(parts), listing.error);
                else if (exists)
                    error = QStringLiteral("already exists");
                else if (!env.session->createNewFolder(name, parent.uuid, created))
                    error = RemoteTree::requestFailedText(QStringLiteral("the server refused to "
                                                                         "create the folder"),
                        env.session->lastCallFailure());
                else
                    id = created.uuid;
            }
        }
        if (!error.isEmpty()) {
            failed = true;
            env.out.error(path, error);
        } else if (!env.out.json()) {
            env.out.line(QStringLiteral("created %1").arg(CliFormat::printable(path)));
        }
        // Every operand adds one result, whether it succeeded or failed, so the results line up
        // with the operands.
        results.append(resultJson(path, id, error));
    }
    return finish(env, "created", results, failed);
}

// Moves each named entry to the recycle bin, with a flag of "0". Only a reply of 1 counts as
// success. The root cannot be removed, since it resolves with an empty id.
int runRemove(CommandEnv &env)
{
    QJsonArray results;
    bool failed = false;
    for (const QString &path : env.args.operands) {
        Diskfileinformation entry;
        QString detail;
        QString error;
        const RemoteTree::Lookup lookup = env.tree.resolve(path, &entry, &detail);
        if (lookup != RemoteTree::Lookup::Found) {
            error = RemoteTree::lookupText(lookup, detail);
        } else if (entry.uuid.isEmpty()) {
            error = QStringLiteral("the root folder cannot be removed");
        } else {
            const QStringList ids {entry.uuid};
            const int code = entry.isDirectory == 1
                ? env.session->deleteOrRestoreDir(QStringLiteral("0"), ids)
                : env.session->deleteOrRestoreFile(QStringLiteral("0"), ids);
            if (code != 1)
                error = RemoteTree::requestFailedText(
                    QStringLiteral("the server refused to move it to the recycle bin"),
                    env.session->lastCallFailure());
        }
        if (!error.isEmpty()) {
            failed = true;
            env.out.error(path, error);
        } else if (!env.out.json()) {
            env.out.line(
                QStringLiteral("removed %1 (to the recycle bin)").arg(CliFormat::printable(path)));
        }
        // When the lookup failed, the id is empty, so resultJson leaves it out.
        results.append(resultJson(path, entry.uuid, error));
    }
    return finish(env, "removed", results, failed);
}

// The recycle bin is listed once before any operand is handled, and every operand is matched
// against that same list.
int runRestore(CommandEnv &env)
{
    bool listed = false;
    const QList<Diskfileinformation> bin = listRecycleBin(env.session, &listed);
    if (!listed) {
        env.out.error(QStringLiteral("recycle bin"),
            QStringLiteral("cannot list the recycle bin: %1")
                .arg(RemoteTree::failureText(env.session->lastCallFailure())));
        return CliExit::Failed;
    }
    QJsonArray results;
    bool failed = false;
    for (const QString &name : env.args.operands) {
        // A name, or the id that `ls --recycle` shows when names repeat.
        QList<Diskfileinformation> matches;
        // A match on the id comes first and holds at most the last entry with that id. Names are
        // compared only when no id matched.
        for (const Diskfileinformation &entry : bin) {
            if (entry.uuid == name)
                matches = {entry};
        }
        if (matches.isEmpty()) {
            for (const Diskfileinformation &entry : bin) {
                if (entry.fileName == name)
                    matches << entry;
            }
        }
        QString error;
        bool redirected = false;
        // Several entries with the same name are not restored at all. The user must pick one by
        // its id.
        if (matches.isEmpty())
            error = QStringLiteral("missing file: not in the recycle bin");
        else if (matches.size() > 1)
            error = QStringLiteral("ambiguous: %1 entries of the recycle bin have this name; "
                                   "restore one by its id (see ls --recycle)")
                        .arg(matches.size());
        else
            error = restoreEntry(env.session, matches.first(), &redirected);

        // The id is given only when exactly one entry matched.
        const QString id = matches.size() == 1 ? matches.first().uuid : QString();
        QJsonObject result = resultJson(name, id, error);
        // Restore results carry the operand under "name" rather than "path".
        result.remove(QStringLiteral("path"));
        result.insert(QStringLiteral("name"), name);
        // The note goes to standard error in both modes, so a JSON reader learns of the new place
        // from "restoredInto".
        if (redirected) {
            result.insert(QStringLiteral("restoredInto"), QLatin1Char('/') + kRestoreDirName);
            env.out.note(QStringLiteral("%1: its folder no longer exists; restored into /%2")
                             .arg(CliFormat::printable(name), kRestoreDirName));
        }
        if (!error.isEmpty()) {
            failed = true;
            env.out.error(name, error);
        } else if (!env.out.json()) {
            env.out.line(QStringLiteral("restored %1").arg(CliFormat::printable(name)));
        }
        results.append(result);
    }
    return finish(env, "restored", results, failed);
}
