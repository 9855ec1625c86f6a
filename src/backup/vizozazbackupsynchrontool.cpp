#include "vizozazbackupsynchrontool.h"

#include "api/vizozazserverapitool.h"
#include "api/vizozazsession.h"
#include "backuplog.h"
#include "store/userdbsession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <sys/stat.h>

namespace {
// The server lists every file of a folder in one page.
constexpr int kWholeFolderLimit = 2147483647;
} // namespace

vizOzazBackupSynchronTool::vizOzazBackupSynchronTool(QObject *parent)
    : QThread(parent)
    , m_separator(QDir::separator())
{
    registerRecordMetaTypes();
    // The object lives on the main thread, so this slot runs there although
    // the signal comes from run().
    connect(this, &vizOzazBackupSynchronTool::updateBFAbsolutePath, this,
        &vizOzazBackupSynchronTool::on_updateBFAbsolutePath);
}

vizOzazBackupSynchronTool::~vizOzazBackupSynchronTool()
{
    requestInterruption();
    wait();
}

bool vizOzazBackupSynchronTool::startAction()
{
    QList<BackupFilePath> folders;
    QMap<QString, BackupFilePath> folderMap;
    UserDbSession *db = UserDbSession::getInstance();
    db->GetBackupFilePathTable(folders);
    db->getBFAbsolutePathTable(folderMap);
    m_backupFolders = folders;
    m_storedFolderMap = folderMap;
    return startRun(m_backupFolders);
}

bool vizOzazBackupSynchronTool::startActionWithFolders(const QList<BackupFilePath> &folders)
{
    QMap<QString, BackupFilePath> folderMap;
    UserDbSession::getInstance()->getBFAbsolutePathTable(folderMap);
    m_storedFolderMap = folderMap;
    return startRun(folders);
}

bool vizOzazBackupSynchronTool::startRun(const QList<BackupFilePath> &folders)
{
    if (isRunning()) {
        qCDebug(lcBackup) << "a backup run is in progress; no second run";
        return false;
    }

    m_runFolders = folders;
    m_runCookies = m_cookiesInjected ? m_cookies : vizozazsession::getInstance()->getcookies();
    {
        QMutexLocker locker(&m_mapMutex);
        m_folderMap = m_storedFolderMap;
    }
    start();
    return true;
}

bool vizOzazBackupSynchronTool::hasBackupFolders() const
{
    return !m_backupFolders.isEmpty();
}

void vizOzazBackupSynchronTool::setCookies(const QList<QNetworkCookie> &cookies)
{
    m_cookies = cookies;
    m_cookiesInjected = true;
}

void vizOzazBackupSynchronTool::on_updateBFAbsolutePath()
{
    QMap<QString, BackupFilePath> entries;
    {
        QMutexLocker locker(&m_mapMutex);
        entries = m_folderMap;
    }
    UserDbSession *db = UserDbSession::getInstance();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!db->InsertBFAbsolutePathTable(it.value()))
            qCWarning(lcBackup) << "could not store the server folder of" << it.key();
    }
}

void vizOzazBackupSynchronTool::run()
{
    m_stats = BackupRunStats();

    // Created here so its network manager belongs to this thread.
    vizOzazServerApitool api;
    api.setcookies(m_runCookies);
    BackupFileUploader uploader(api.getWorkManager(), m_runCookies);
    m_api = &api;
    m_uploader = &uploader;

    // Read at every run rather than once at construction: constructing the
    // tool does no network I/O, and a root that could not be read once is
    // asked for again next time.
    m_backupRoot = api.getDirInfoBySpecialType(QStringLiteral("1"));
    if (m_backupRoot.uuid.isEmpty()) {
        // Without the root, folders would be created at the top of the drive.
        qCWarning(lcBackup) << "backup root not available; run skipped";
        m_stats.rootMissing = true;
    } else {
        for (const BackupFilePath &folder : qAsConst(m_runFolders)) {
            if (isInterruptionRequested())
                break;
            qCDebug(lcBackup).noquote() << QStringLiteral("------备份=") + folder.localfilePath;
            // Chosen folders may overlap (one inside another): each has a
            // mirror of its own, so each is walked whole.
            m_visited.clear();
            if (!folder.localfilePath.isEmpty())
                SynchronizeFile(true, folder.localfilePath, m_backupRoot);
        }
    }

    m_uploader = nullptr;
    m_api = nullptr;
    emit updateBFAbsolutePath();
}

void vizOzazBackupSynchronTool::SynchronizeFile(
    bool top, const QString &folder, const Diskfileinformation &serverDir)
{
    // The folder as it is now: the chosen one through whatever links lead to
    // it, a sub-folder only as a plain folder (not swapped for a link since
    // it was listed).
    SafeFs::FileId id;
    bool isFolder = false;
    if (top) {
        struct stat st
        {
        };
        isFolder = ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        id = {quint64(st.st_dev), quint64(st.st_ino)};
    } else {
        isFolder = SafeFs::kindOf(folder, &id) == SafeFs::Kind::Folder;
    }
    if (!isFolder) {
        qCDebug(lcBackup) << "folder skipped (missing or not a folder):" << folder;
        return;
    }
    if (m_visited.contains(id)) {
        noteSeenTwice(folder);
        return;
    }
    m_visited.insert(id);

    Diskfileinformation target = serverDir;
    if (top && !folder.split(QLatin1Char('/'), Qt::SkipEmptyParts).isEmpty()) {
        if (!mkdirectory(folder, m_backupRoot.uuid, target)) {
            ++m_stats.foldersFailed; // a failed folder creation skips the whole tree
            return;
        }
    }
    if (target.uuid.isEmpty())
        return;

    bool listed = false;
    const QMap<QString, Diskfileinformation> serverEntries = serverFileList(target.uuid, &listed);
    if (!listed) {
        // Taken for empty, every file would be uploaded a second time.
        qCDebug(lcBackup) << "server folder could not be listed; left for the next run:" << folder;
        ++m_stats.foldersFailed;
        return;
    }
    // Every entry but hidden ones; what each is comes from lstat below, so a
    // link is seen as a link whatever it points to. FIFOs, sockets and
    // devices are passed over.
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    const QString prefix = folder.endsWith(m_separator) ? folder : folder + m_separator;

    for (const QString &name : names) {
        if (isInterruptionRequested())
            break;
        const QString path = prefix + name;
        SafeFs::FileId entryId;
        switch (SafeFs::kindOf(path, &entryId)) {
        case SafeFs::Kind::Link:
            noteLinkSkipped(path);
            break;
        case SafeFs::Kind::Folder: {
            if (m_visited.contains(entryId)) {
                noteSeenTwice(path);
                break;
            }
            Diskfileinformation sub;
            if (mkdirectory(path, target.uuid, sub))
                SynchronizeFile(false, path, sub);
            else
                ++m_stats.foldersFailed;
            break;
        }
        case SafeFs::Kind::File:
            synchronizeOneFile(path, name, serverEntries, target);
            break;
        case SafeFs::Kind::Other:
        case SafeFs::Kind::Missing:
            break;
        }
    }
}

void vizOzazBackupSynchronTool::noteLinkSkipped(const QString &path)
{
    qCInfo(lcBackup).noquote() << "symbolic link not followed, not backed up:" << path;
    m_stats.linksSkipped.append(path);
}

void vizOzazBackupSynchronTool::noteSeenTwice(const QString &path)
{
    qCInfo(lcBackup).noquote() << "folder already backed up in this run, not walked again:" << path;
    ++m_stats.foldersSeenTwice;
}

void vizOzazBackupSynchronTool::synchronizeOneFile(const QString &path, const QString &name,
    const QMap<QString, Diskfileinformation> &serverEntries, const Diskfileinformation &serverDir)
{
    // Hashed once here; the upload reuses the digest.
    const FileDigest digest = digestFile(path);
    if (!digest.ok) {
        qCDebug(lcBackup) << "file skipped (unreadable or changing):" << path;
        ++m_stats.filesSkipped;
        return;
    }

    const auto sameName = serverEntries.constFind(name);
    if (sameName == serverEntries.cend() || sameName->isDirectory) {
        uploadfile(path, digest, serverDir);
        return;
    }
    if (sameName->md5 == digest.md5) {
        ++m_stats.filesUnchanged;
        return;
    }
    // The server's copy under this name is stale, wherever the new content
    // may be: it goes to the recycle bin and the name is taken again, so the
    // mirror holds the current content under the file's name. Uploading
    // beside it would leave the stale copy under the name and the new one
    // under "name(1)".
    if (m_api->deleteOrRestoreFile(QStringLiteral("0"), {sameName->uuid}) != 1) {
        qCDebug(lcBackup) << "stale server copy could not be replaced; next run:" << path;
        ++m_stats.filesFailed;
        return;
    }
    ++m_stats.serverCopiesReplaced;
    uploadfile(path, digest, serverDir);
}

void vizOzazBackupSynchronTool::uploadfile(
    const QString &path, const FileDigest &digest, const Diskfileinformation &serverDir)
{
    using Result = BackupFileUploader::Result;
    Result result = m_uploader->upload(path, digest, serverDir.uuid);
    if (result == Result::MergeRefused) {
        // A merge whose reply was lost may have stored the file after all;
        // only a merge makes an entry with this content (the pre-check found
        // it nowhere), so finding one means it is there.
        Diskfileinformation stored;
        if (m_api->findFileEntry(serverDir.uuid, QFileInfo(path).fileName(), digest.stamp.size,
                digest.md5, &stored)) {
            qCDebug(lcBackup) << "merge reply lost; the file is on the server:" << path;
            result = Result::Merged;
        }
    }
    switch (result) {
    case Result::Instant:
    case Result::Merged:
        ++m_stats.filesUploaded;
        break;
    case Result::EmptySkipped:
    case Result::Changed:
    case Result::Unreadable:
        ++m_stats.filesSkipped;
        break;
    case Result::MergeRefused:
    case Result::BlockFailed:
    case Result::Interrupted:
        // Nothing is recorded per file: the next run finds it missing again.
        ++m_stats.filesFailed;
        break;
    }
}

bool vizOzazBackupSynchronTool::mkdirectory(
    const QString &folder, const QString &parentUuid, Diskfileinformation &dir)
{
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    const QString name = parts.last();

    QList<Diskfileinformation> unused;
    bool listed = false;
    const QMap<QString, Diskfileinformation> children
        = m_api->getDirList(parentUuid, QStringLiteral("1"), unused, &listed);
    if (!listed) {
        // Creating it now would add a second folder of that name.
        qCDebug(lcBackup) << "server folder could not be listed; not created:" << folder;
        return false;
    }
    for (const Diskfileinformation &child : children) {
        if (child.fileName == name) {
            dir = child;
            return true;
        }
    }
    const QString mapped = folderMapServerPath(folder);
    if (!mapped.isEmpty()) {
        for (const Diskfileinformation &child : children) {
            if (child.absPath == mapped) {
                dir = child;
                return true;
            }
        }
    }

    Diskfileinformation created;
    if (!m_api->createNewFolder(name, parentUuid, created) || created.uuid.isEmpty()) {
        qCDebug(lcBackup) << "could not create the server folder for" << folder;
        return false;
    }
    ++m_stats.foldersCreated;
    if (!created.absPath.isEmpty()) {
        BackupFilePath entry;
        entry.localfilePath = folder;
        entry.serverabsolutepath = created.absPath;
        // time and filename stay empty in this table.
        entry.time.clear();
        entry.filename.clear();
        QMutexLocker locker(&m_mapMutex);
        m_folderMap.insert(folder, entry);
    }
    dir = created;
    return true;
}

QString vizOzazBackupSynchronTool::folderMapServerPath(const QString &folder)
{
    QMutexLocker locker(&m_mapMutex);
    return m_folderMap.value(folder).serverabsolutepath;
}

QMap<QString, Diskfileinformation> vizOzazBackupSynchronTool::serverFileList(
    const QString &dirUuid, bool *ok)
{
    QMap<QString, Diskfileinformation> byName;
    QList<Diskfileinformation> unused;
    bool dirsOk = false;
    bool filesOk = false;
    const auto dirs = m_api->getDirList(dirUuid, QStringLiteral("1"), unused, &dirsOk);
    for (const Diskfileinformation &dir : dirs)
        byName.insert(dir.fileName, dir);
    unused.clear();
    // Files after folders: a file's entry is what the comparison needs.
    const auto files = dirsOk
        ? m_api->getFileList(dirUuid, QStringLiteral("1"), 0, kWholeFolderLimit, unused, &filesOk)
        : QMap<QString, Diskfileinformation>();
    *ok = dirsOk && filesOk;
    for (const Diskfileinformation &file : files)
        byName.insert(file.fileName, file);
    return byName;
}
