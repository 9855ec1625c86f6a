/*
 * Builds the shared backup fixture: a temporary HOME and local folder, an in-process drive server,
 * and a session logged in as alice against that server. Any setup failure is left in m_error with
 * m_ready false. Tests then write local files, store backup folders in the account database
 * through UserDbSession, and call runBackup, which also drains the queued events that write the
 * folder map back. Server state is read straight from the server's store by account and folder
 * uuid, and the request log is filtered by path and by one field. The destructor drops the
 * session's connection, closes the database and restores HOME, in that order.
 */
#include "backuptestenv.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "devserver.h"
#include "store/userdbsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

// Members are initialized in declaration order, so HOME is saved here before the body replaces it;
// the destructor puts the saved value back.
BackupTestEnv::BackupTestEnv()
    : m_home(std::make_unique<QTemporaryDir>())
    , m_local(std::make_unique<QTemporaryDir>())
    , m_server(std::make_unique<DevServerFixture>())
    , m_oldHome(qgetenv("HOME"))
{
    // On any setup failure m_ready stays false and the test reads m_error; HOME and the server
    // address are left untouched.
    if (!m_home->isValid() || !m_local->isValid() || !m_server->isRunning()) {
        m_error = QStringLiteral("setup failed: ") + m_server->errorString();
        return;
    }
    qputenv("HOME", QFile::encodeName(m_home->path()));
    Deployment::setServerAddress(m_server->serverAddress());
    // The login goes through the session singleton, so later code that takes the singleton's
    // cookies acts as alice.
    if (!vizozazsession::getInstance()->login(
            QStringLiteral("alice"), QStringLiteral("secret"), 0)) {
        m_error = QStringLiteral("login failed");
        return;
    }
    // Drops the login's requests, so the tests' counts hold only their own traffic.
    m_server->clearRequests();
    m_ready = true;
}

BackupTestEnv::~BackupTestEnv()
{
    // Drop the session's idle connection before the server stops, or the
    // stop waits for the connection to time out. The manager goes by
    // deleteLater, and no event loop runs here to carry that out.
    vizozazsession::getInstance()->clearWorkManager();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The database lives under the temporary HOME, which is removed when m_home is destroyed after
    // this body, so it is closed first.
    UserDbSession::getInstance()->closeDatabase();
    qputenv("HOME", m_oldHome);
}

QString BackupTestEnv::localPath(const QString &relative) const
{
    return m_local->filePath(relative);
}

bool BackupTestEnv::writeFile(const QString &relative, const QByteArray &bytes) const
{
    const QString path = localPath(relative);
    // Parent folders are made first. A failed open or a short write returns false, so callers can
    // QVERIFY the result.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

bool BackupTestEnv::makeDir(const QString &relative) const
{
    return QDir().mkpath(localPath(relative));
}

bool BackupTestEnv::addBackupFolder(const QString &relative) const
{
    BackupFilePath folder;
    folder.localfilePath = localPath(relative);
    folder.time = QStringLiteral("20240601120000000");
    return UserDbSession::getInstance()->InsertBackupFilePathTable(folder);
}

bool BackupTestEnv::runBackup(vizOzazBackupSynchronTool &tool, BackupRunStats *stats) const
{
    // Waits at most 180000 ms (three minutes); a run still going after that returns false.
    if (!tool.startAction() || !tool.wait(180000))
        return false;
    // The folder map is written by a queued slot on this thread.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Stats are read only after the queued work has run, and only when the caller asked for them.
    if (stats)
        *stats = tool.lastRunStats();
    return true;
}

ServerFolder BackupTestEnv::serverFolder(const QString &dirUuid) const
{
    ServerFolder folder;
    vzdev::Store &store = m_server->server().store();
    // With no alice account, the result is an empty folder, not a failure.
    const auto account = store.accountByName(QStringLiteral("alice"));
    if (!account)
        return folder;
    for (const vzdev::Dir &dir : store.childDirs(account->id, dirUuid, 1))
        folder.dirs.insert(dir.name, dir.uuid);
    qint64 total = 0;
    // The maps are keyed by display name, so of two live files with the same name only the one
    // listed last stays in the result.
    for (const vzdev::File &file : store.filesInDir(account->id, dirUuid, 1, 0, -1, &total)) {
        folder.files.insert(file.displayName(), m_server->storedBytes(file.uuid));
        folder.fileUuids.insert(file.displayName(), file.uuid);
    }
    return folder;
}

QString BackupTestEnv::serverDirUuid(const QStringList &names) const
{
    // The walk starts at the resources folder, and an empty list returns that folder's uuid. The
    // first missing name yields an empty string, because QMap::value returns a default QString.
    QString uuid = m_server->resourcesUuid();
    for (const QString &name : names) {
        uuid = serverFolder(uuid).dirs.value(name);
        if (uuid.isEmpty())
            break;
    }
    return uuid;
}

QJsonArray BackupTestEnv::requests(
    const QString &pathSuffix, const QString &key, const QString &value) const
{
    QJsonArray matching;
    for (const QJsonValue &entry : m_server->requests(pathSuffix)) {
        const QJsonObject fields = entry.toObject().value(QLatin1String("fields")).toObject();
        // An empty key keeps every entry. Otherwise the field is compared as a string, so numbers
        // must be given as text.
        if (key.isEmpty() || fields.value(key).toString() == value)
            matching.append(entry);
    }
    return matching;
}
