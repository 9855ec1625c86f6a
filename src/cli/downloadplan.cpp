/*
 * Turns the paths named on the command line into a list of server files and the local paths they
 * will be saved to. addOperand resolves each path through RemoteTree and passes a file to addFile
 * or a folder to addFolder. Each target path is either the path an unfinished record already uses
 * or a fresh name from claim(). Every path handed out goes into m_reserved, and every planned file
 * id goes into m_planned, so naming the same file twice plans it once. Failures are reported
 * through CliOutput and set failed(), but later operands are still planned.
 */
#include "downloadplan.h"

#include "clioutput.h"
#include "commands.h"
#include "app/localnames.h"
#include "remotetree.h"
#include "transfer/transfercodes.h"

#include <QDir>
#include <QFileInfo>

using namespace TransferCodes;

namespace {

// Avoids a doubled separator when `dir` is the root: joinRemote("/", "a") gives "/a", and
// joinRemote("/docs", "a") gives "/docs/a".
QString joinRemote(const QString &dir, const QString &name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

// A symbolic link does not count as a real folder, even when it points at one.
bool isRealDir(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

// The result is absolute and cleaned, so it can be compared as a string with m_localDir and with
// the cleaned local folder paths.
QString parentOf(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath());
}

} // namespace

// m_localDir is made absolute and clean so it matches the cleaned filelocaldirpath of the records
// string for string.
DownloadPlanner::DownloadPlanner(
    CommandEnv &env, const QString &localDir, const QList<Diskloadingfileinformation> &records)
    : m_env(env)
    , m_localDir(QDir::cleanPath(QDir(localDir).absolutePath()))
{
    // Only unfinished and finished downloads are kept. A later row with the same file id replaces
    // an earlier one, because QHash::insert overwrites.
    for (const Diskloadingfileinformation &record : records) {
        if (isDownloadListState(record.loadtype) || record.loadtype == DownloadFinished)
            m_records.insert(record.fileuuid, record);
    }
}

// Only marks the run as failed; the caller returns and planning goes on with other entries.
void DownloadPlanner::fail(const QString &subject, const QString &reason)
{
    m_failed = true;
    m_env.out.error(subject, reason);
}

QString DownloadPlanner::safeName(const QString &serverName, const QString &remotePath)
{
    bool changed = false;
    const QString name = LocalNames::sanitise(serverName, &changed);
    if (changed)
        m_env.out.note(QStringLiteral("%1: the server's name is not a safe local name; saved as "
                                      "\"%2\"")
                           .arg(CliFormat::printable(remotePath), name));
    return name;
}

// Example: if "a.txt" exists in `dir` and "a(1).txt" is already reserved, the result is
// dir/a(2).txt. The path is empty when uniqueName runs out of numbers or the cleaned path falls
// outside the local folder.
QString DownloadPlanner::claim(const QString &dir, const QString &name, const QString &subject)
{
    const QString unique = LocalNames::uniqueName(dir, name, m_reserved);
    const QString path
        = unique.isEmpty() ? QString() : QDir::cleanPath(dir + QLatin1Char('/') + unique);
    // Sanitised names cannot leave the folder; this guards the guard.
    if (path.isEmpty() || !LocalNames::isInside(m_localDir, path)) {
        fail(subject, QStringLiteral("no free local name for \"%1\" in %2").arg(name, dir));
        return QString();
    }
    m_reserved.insert(path);
    return path;
}

// Finished records return null here. So do records that belong to another local folder or point
// outside it. The pointer refers into m_records, which only the constructor changes.
const Diskloadingfileinformation *DownloadPlanner::unfinishedRecord(const QString &uuid) const
{
    const auto found = m_records.constFind(uuid);
    if (found == m_records.constEnd() || !isDownloadListState(found->loadtype))
        return nullptr;
    if (QDir::cleanPath(found->filelocaldirpath) != m_localDir
        || !LocalNames::isInside(m_localDir, found->filelocalpath))
        return nullptr;
    return &found.value();
}

// A lookup of "/" succeeds with an empty id, which stands for the drive's root folder.
void DownloadPlanner::addOperand(const QString &remotePath)
{
    Diskfileinformation entry;
    QString detail;
    const RemoteTree::Lookup lookup = m_env.tree.resolve(remotePath, &entry, &detail);
    if (lookup != RemoteTree::Lookup::Found)
        return fail(remotePath, RemoteTree::lookupText(lookup, detail));
    if (entry.uuid.isEmpty())
        return fail(remotePath,
            QStringLiteral("name a file or folder; the whole drive is not "
                           "downloaded at once"));
    if (entry.isDirectory == 1)
        addFolder(entry, remotePath);
    else
        addFile(entry, remotePath);
}

void DownloadPlanner::addFile(const Diskfileinformation &entry, const QString &remotePath)
{
    // The same file named twice, or already planned through a folder operand, is planned only
    // once.
    if (m_planned.contains(entry.uuid))
        return;
    const QString name = safeName(entry.fileName, remotePath);
    const Diskloadingfileinformation *record = unfinishedRecord(entry.uuid);
    QString path;
    // The earlier path is reused only when it lies directly in the local folder, nothing exists
    // there now, and no other file of this run holds it. Otherwise a fresh numbered name is
    // claimed.
    if (record && parentOf(record->filelocalpath) == m_localDir
        && !LocalNames::occupied(record->filelocalpath)
        && !m_reserved.contains(QDir::cleanPath(record->filelocalpath))) {
        path = QDir::cleanPath(record->filelocalpath);
        m_reserved.insert(path);
    } else {
        path = claim(m_localDir, name, remotePath);
    }
    if (!path.isEmpty())
        plan(entry, remotePath, path);
}

// Finds the top-level local folder of an earlier download. Example: with m_localDir /dl and a
// record path /dl/Photos(1)/2020/a.jpg, the relative path is "Photos(1)/2020/a.jpg" and the result
// is "Photos(1)". A record directly in /dl has no "/" in its relative path and is skipped.
QString DownloadPlanner::resumedFolder(const QList<Diskfileinformation> &files) const
{
    for (const Diskfileinformation &file : files) {
        const Diskloadingfileinformation *record = unfinishedRecord(file.uuid);
        if (!record)
            continue;
        const QString relative
            = QDir(m_localDir).relativeFilePath(QDir::cleanPath(record->filelocalpath));
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        if (!top.isEmpty() && relative.contains(QLatin1Char('/'))
            && isRealDir(m_localDir + QLatin1Char('/') + top))
            return top;
    }
    return QString();
}

void DownloadPlanner::addFolder(const Diskfileinformation &entry, const QString &remotePath)
{
    QList<RemoteTree::Item> files;
    QList<RemoteTree::Item> dirs;
    QString error;
    // Collection stops at 128 nested levels, and any listing or tree error aborts this whole
    // operand.
    if (!m_env.tree.collect(entry, &files, &dirs, &error, 128, remotePath))
        return fail(remotePath, error);

    QList<Diskfileinformation> fileEntries;
    for (const RemoteTree::Item &item : qAsConst(files))
        fileEntries << item.entry;
    // Whether to resume is decided only from unfinished file records; the first matching one picks
    // the folder.
    const QString resumed = resumedFolder(fileEntries);
    const bool resume = !resumed.isEmpty();

    QString top;
    if (resume) {
        top = m_localDir + QLatin1Char('/') + resumed;
        m_reserved.insert(top);
        m_env.out.note(QStringLiteral("%1: continuing the unfinished download in %2")
                           .arg(CliFormat::printable(remotePath), CliFormat::printable(top)));
    } else {
        top = claim(m_localDir, safeName(entry.fileName, remotePath), remotePath);
    }
    if (top.isEmpty() || !makeDir(top, remotePath))
        return;

    QHash<QString, QString> localDirs; // server folder id -> local folder
    localDirs.insert(entry.uuid, top);
    // collectInto appends a folder before it descends into it, so a parent's local path is always
    // in localDirs before its children are reached.
    for (const RemoteTree::Item &item : qAsConst(dirs)) {
        const QString remote = joinRemote(remotePath, item.names.join(QLatin1Char('/')));
        const QString parent = localDirs.value(item.parentUuid);
        if (parent.isEmpty())
            continue; // its parent could not be created; already reported
        const QString name = safeName(item.entry.fileName, remote);
        QString path = QDir::cleanPath(parent + QLatin1Char('/') + name);
        // When resuming, an existing real subfolder is reused under its own name rather than
        // getting a number.
        if (resume && isRealDir(path) && !m_reserved.contains(path))
            m_reserved.insert(path);
        else
            path = claim(parent, name, remote);
        if (!path.isEmpty() && makeDir(path, remote))
            localDirs.insert(item.entry.uuid, path);
    }

    if (files.isEmpty())
        m_env.out.note(QStringLiteral("%1: no files below this folder; only its folders were "
                                      "created")
                           .arg(CliFormat::printable(remotePath)));
    for (const RemoteTree::Item &item : qAsConst(files)) {
        const Diskfileinformation &file = item.entry;
        if (m_planned.contains(file.uuid))
            continue;
        const QString remote = joinRemote(remotePath, item.names.join(QLatin1Char('/')));
        const QString parent = localDirs.value(item.parentUuid);
        if (parent.isEmpty())
            continue;
        const QString name = safeName(file.fileName, remote);

        // The record belongs to this resumed folder only when its file sits in the same local
        // parent and was downloaded into the same local folder.
        const auto known = m_records.constFind(file.uuid);
        const bool mine = resume && known != m_records.constEnd()
            && parentOf(known->filelocalpath) == parent
            && QDir::cleanPath(known->filelocaldirpath) == m_localDir;
        // A finished file that still exists is not downloaded again; it is only listed in
        // alreadyDone().
        if (mine && known->loadtype == DownloadFinished
            && QFileInfo(known->filelocalpath).isFile()) {
            m_planned.insert(file.uuid);
            m_alreadyDone.append({file, remote, QDir::cleanPath(known->filelocalpath)});
            continue;
        }
        QString path;
        // An unfinished file keeps its earlier path when that path is still free and unreserved;
        // otherwise it gets a new claimed name.
        if (mine && isDownloadListState(known->loadtype)
            && !LocalNames::occupied(known->filelocalpath)
            && !m_reserved.contains(QDir::cleanPath(known->filelocalpath))) {
            path = QDir::cleanPath(known->filelocalpath);
            m_reserved.insert(path);
        } else {
            path = claim(parent, name, remote);
        }
        if (!path.isEmpty())
            plan(file, remote, path);
    }
}

bool DownloadPlanner::makeDir(const QString &path, const QString &subject)
{
    // An existing real folder counts as success; mkpath also creates any missing parents.
    if (isRealDir(path) || QDir().mkpath(path))
        return true;
    fail(subject, QStringLiteral("cannot create the local folder %1").arg(path));
    return false;
}

void DownloadPlanner::plan(
    const Diskfileinformation &entry, const QString &remotePath, const QString &localPath)
{
    m_planned.insert(entry.uuid);
    m_downloads.append({entry, remotePath, localPath});
}
