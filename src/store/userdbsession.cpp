// Singleton, directories, connection, table creation, settings and the
// temporary directory. Users, transfer records and backup tables live in
// their own files.
#include "userdbsession.h"

#include "app/deployment.h"
#include "app/safefs.h"
#include "app/utils.h"
#include "keychainsecretstore.h"
#include "storelog.h"
#include "storesql.h"

#include <QAtomicPointer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QThread>

// Quiet unless asked for: the transfer rows are written every few seconds.
Q_LOGGING_CATEGORY(lcStore, "vizozaz.store", QtInfoMsg)

namespace {

QAtomicPointer<UserDbSession> s_instance;

const char *const s_tableStatements[][2] = {
    {"users",
        "create table users(id varchar(48),code varchar(32),name varchar(60) not null,"
        "password varchar(100),phone varchar(20),sex integer default 0,lasttime DATETIME(20),"
        "autologin integer,isremember integer)"},
    {"loadfile",
        "create table loadfile(fileuuid uniqueidentifier COLLATE NOCASE PRIMARY KEY,"
        "filename varchar(256) not null,filelocalpath Image,fileserverpath Image,"
        "filesize bigint default 0,loadedsize bigint default 0,filetime DATETIME(20),"
        "loadtype int default 0,filetype int default 0,filetypeimage varchar(256),"
        "showsize varchar(256) default 0,loadedshowsize varchar(256) default 0,"
        "touuid varchar(256),filelocaldirpath Image,failure int default 0)"},
    {"settings", "create table settings(key varchar(256),value varchar(2000))"},
    {"backupfilepath",
        "create table backupfilepath(localfilePath varchar(2000),time DATETIME(20),"
        "fileid varchar(2000))"},
    {"bfabsolutepath",
        "create table bfabsolutepath(localabsolutepath varchar(2000),time DATETIME(20),"
        "serverabsolutepath varchar(2000),filename varchar(2000))"},
};

QString defaultConnectionName()
{
    return QLatin1String(QSqlDatabase::defaultConnection);
}

// The account code comes from the server and names a directory under the
// data root: it must be one plain path component.
bool isSafeAccountCode(const QString &code)
{
    if (code.isEmpty() || code == QLatin1String(".") || code == QLatin1String(".."))
        return false;
    for (const QChar c : code) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull())
            return false;
    }
    return true;
}

} // namespace

UserDbSession *UserDbSession::getInstance()
{
    UserDbSession *current = s_instance.loadAcquire();
    if (current)
        return current;
    auto *created = new UserDbSession;
    if (s_instance.testAndSetOrdered(nullptr, created)) {
        // Whoever came first, the store belongs to the application's thread.
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }
    delete created; // another thread won the race
    return s_instance.loadAcquire();
}

UserDbSession::UserDbSession()
{
    makeDataPrivate();
}

void UserDbSession::makeDataPrivate()
{
    const QString root = getDataRootPath();
    QString why;
    if (!SafeFs::ensurePrivateFolder(root, &why))
        qCWarning(lcStore).noquote() << "data folder" << root << "not made private:" << why;
    const int narrowed = SafeFs::tightenTree(root);
    if (narrowed > 0)
        qCInfo(lcStore) << "closed" << narrowed << "data files and folders to other users";
    // Created private before anyone writes it: rewriting it later keeps its
    // mode.
    SafeFs::ensurePrivateFile(getSettingsInfoPath());
}

UserDbSession::~UserDbSession() = default;

void UserDbSession::setSecretStore(std::unique_ptr<SecretStore> store)
{
    m_secretStore = std::move(store);
}

SecretStore *UserDbSession::secretStore()
{
    if (!m_secretStore) {
        // Under QtTest's standard-path test mode nothing reaches the user's
        // real keychain, just as nothing reaches the real home directory.
        if (QStandardPaths::isTestModeEnabled())
            m_secretStore = std::make_unique<MemorySecretStore>();
        else
            m_secretStore = std::make_unique<KeychainSecretStore>();
    }
    return m_secretStore.get();
}

QString UserDbSession::accountDirectory() const
{
    QMutexLocker lock(&m_accountMutex);
    return m_accountDir;
}

QString UserDbSession::databaseFile() const
{
    const QString dir = accountDirectory();
    return dir.isEmpty() ? QString() : dir + QDir::separator() + QStringLiteral("userdb.db");
}

bool UserDbSession::setDbUserinformation(const QString &name, const QString &code)
{
    if (!isSafeAccountCode(code)) {
        if (!code.isEmpty())
            qCWarning(lcStore) << "refusing account code as directory name:" << code;
        forgetAccount();
        return false;
    }

    const QString dir = getDataRootPath() + QDir::separator() + code;
    {
        QMutexLocker lock(&m_accountMutex);
        m_userCode = code;
        m_accountDir = dir;
    }
    m_userName = name;
    QString why;
    if (!SafeFs::ensurePrivateFolder(dir, &why)) {
        // Not a folder of this user's (a link, someone else's): nothing of
        // the account goes there.
        qCWarning(lcStore).noquote() << "account folder refused:" << dir << "-" << why;
        forgetAccount();
        return false;
    }
    // SQLite gives its journal the database file's mode: a database created
    // private keeps every file of it private.
    if (!SafeFs::ensurePrivateFile(databaseFile())) {
        qCWarning(lcStore) << "account database is not a private file:" << databaseFile();
        forgetAccount();
        return false;
    }

    if (!connectDatabase())
        return false;
    bool ok = true;
    for (const auto &table : s_tableStatements) {
        const QString tableName = QLatin1String(table[0]);
        if (isExistTable(tableName))
            continue;
        QSqlQuery query(storesql::connection());
        ok = storesql::exec(query, QLatin1String(table[1])) && ok;
    }
    return upgradeLoadFileTable() && ok;
}

void UserDbSession::forgetAccount()
{
    // Whatever was open belongs to another account: don't keep writing there.
    closeDatabase();
    QMutexLocker lock(&m_accountMutex);
    m_userCode.clear();
    m_accountDir.clear();
}

bool UserDbSession::connectDatabase()
{
    const QString file = databaseFile();
    if (file.isEmpty())
        return false;

    QSqlDatabase db;
    if (QSqlDatabase::contains(defaultConnectionName())) {
        db = QSqlDatabase::database(defaultConnectionName(), false);
        // A connection left open for another account is pointed at this one,
        // so that no record lands in the previous account's file.
        if (db.databaseName() != file) {
            db.close();
            db.setDatabaseName(file);
        }
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(file);
    }
    if (db.isOpen())
        return true;
    // QSQLITE ignores both; a driver with encryption support uses them.
    db.setPassword(Deployment::databaseKey());
    db.setConnectOptions(QStringLiteral("QSQLITE_CREATE_KEY"));
    if (!db.open()) {
        qCWarning(lcStore) << "cannot open the account database:" << file;
        return false;
    }
    return true;
}

void UserDbSession::closeDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(defaultConnectionName(), false);
        if (db.isValid())
            db.close();
    }
    m_userName.clear();
    if (QSqlDatabase::contains(defaultConnectionName()))
        QSqlDatabase::removeDatabase(defaultConnectionName());
}

bool UserDbSession::isExistTable(const QString &table)
{
    QSqlDatabase db = storesql::connection();
    if (!db.isOpen() && !connectDatabase())
        return false;
    QSqlQuery query(storesql::connection());
    if (!storesql::exec(query,
            QStringLiteral("select count(*) from sqlite_master where type='table' "
                           "and name=?"),
            {table}))
        return false;
    return query.next() && query.value(0).toInt() > 0;
}

bool UserDbSession::InsertSettingsTable(const QString &key, const QString &value)
{
    QSqlQuery query(storesql::connection());
    if (!storesql::exec(
            query, QStringLiteral("select * from settings where key=?"), {storesql::text(key)}))
        return false;
    const bool exists = query.next();
    query.finish();
    if (!exists)
        return storesql::exec(query, QStringLiteral("insert into settings(key,value) values(?,?)"),
            {storesql::text(key), storesql::text(value)});
    return storesql::exec(query, QStringLiteral("UPDATE settings SET value=? where key=?"),
        {storesql::text(value), storesql::text(key)});
}

bool UserDbSession::GetSettingsTable(const QString &key, QString &value)
{
    QSqlQuery query(storesql::connection());
    if (!storesql::exec(
            query, QStringLiteral("select * from settings where key=?"), {storesql::text(key)}))
        return false;
    if (!query.next())
        return false; // the caller's default stays
    value = storesql::column(query, 1);
    return true;
}

bool UserDbSession::getTempFilePath(QString &path)
{
    QString code;
    {
        QMutexLocker lock(&m_accountMutex);
        code = m_userCode;
    }
    if (code.isEmpty()) {
        path.clear();
        return false;
    }
    const QChar sep = QDir::separator();
    path = getDataRootPath() + sep + code + sep + QStringLiteral("temp");
    QString why;
    if (!SafeFs::ensurePrivateFolder(path, &why)) {
        qCWarning(lcStore).noquote() << "temporary folder refused:" << path << "-" << why;
        path.clear();
        return false;
    }
    return true;
}
