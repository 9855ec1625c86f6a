/*
 * Keeps the drive's accounts, folders and files in one SQLite database under the data directory,
 * next to blobs, staging and tmp folders. Each shown member that touches the database takes the
 * recursive mutex, so members can call one another while holding it, as upsertAccount does with
 * accountByName and accountById. open must run before any query: it creates the folders, empties
 * tmp and applies the schema. The constructor starts a helper and the destructor stops it. Static
 * helpers check and split names, sort extensions into categories, and make timestamps and ids.
 */
#include "store.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

namespace vzdev {

namespace {

// The schema runs on every open. IF NOT EXISTS and OR IGNORE make repeated runs harmless, so the
// trash_batch counter is seeded with 0 only once. WAL mode lets readers continue while a writer
// commits.
const char kSchema[] = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=NORMAL;
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL UNIQUE,
  password TEXT NOT NULL,
  code TEXT NOT NULL,
  outer_id TEXT NOT NULL,
  mobile TEXT NOT NULL DEFAULT '',
  nature TEXT NOT NULL DEFAULT '1',
  capacity INTEGER NOT NULL,
  root_uuid TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS dirs (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL,
  parent_uuid TEXT NOT NULL,
  name TEXT NOT NULL,
  status INTEGER NOT NULL DEFAULT 1,
  special_type INTEGER NOT NULL DEFAULT 0,
  is_copy INTEGER NOT NULL DEFAULT 0,
  updated TEXT NOT NULL,
  trash_batch INTEGER NOT NULL DEFAULT 0,
  trash_root INTEGER NOT NULL DEFAULT 0,
  trashed_at INTEGER NOT NULL DEFAULT 0,
  is_root INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS dirs_parent ON dirs(account_id, parent_uuid);
CREATE TABLE IF NOT EXISTS files (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL,
  dir_uuid TEXT NOT NULL,
  stem TEXT NOT NULL,
  ext TEXT NOT NULL,
  category TEXT NOT NULL,
  size INTEGER NOT NULL,
  md5 TEXT NOT NULL,
  status INTEGER NOT NULL DEFAULT 1,
  is_copy INTEGER NOT NULL DEFAULT 0,
  updated TEXT NOT NULL,
  trash_batch INTEGER NOT NULL DEFAULT 0,
  trash_root INTEGER NOT NULL DEFAULT 0,
  trashed_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS files_dir ON files(account_id, dir_uuid);
CREATE INDEX IF NOT EXISTS files_md5 ON files(md5);
CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO counters VALUES ('trash_batch', 0);
)sql";

// Column indexes must follow the order in kAccountColumns, from 0 for id to 9 for root_uuid.
Account readAccount(const Statement &s)
{
    Account a;
    a.id = s.integer(0);
    a.uuid = s.text(1);
    a.name = s.text(2);
    a.password = s.text(3);
    a.code = s.text(4);
    a.outerId = s.text(5);
    a.mobile = s.text(6);
    a.nature = s.text(7);
    a.capacity = s.integer(8);
    a.rootUuid = s.text(9);
    return a;
}

// The trailing space lets callers append a WHERE clause directly.
const char kAccountColumns[] = "SELECT id, uuid, name, password, code, outer_id, mobile, nature, "
                               "capacity, root_uuid FROM accounts ";

} // namespace

Store::Store()
{
    startHelper();
}

Store::~Store()
{
    stopHelper();
}

bool Store::open(const QString &dataDir, QString *error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_dataDir = QDir(dataDir).absolutePath();
    QDir root(m_dataDir);
    // If any of the three folders cannot be created, open stops before the database is touched.
    for (const char *sub : {"blobs", "staging", "tmp"}) {
        if (!root.mkpath(QString::fromLatin1(sub))) {
            if (error)
                *error = QStringLiteral("cannot create %1/%2")
                             .arg(m_dataDir, QString::fromLatin1(sub));
            return false;
        }
    }
    // Leftovers of merges, assemblies and dropped blocks from before a
    // restart.
    QDir tmp(root.filePath(QStringLiteral("tmp")));
    // Loose files are removed first, then each subfolder is removed with its contents.
    for (const QString &name : tmp.entryList(QDir::Files))
        tmp.remove(name);
    for (const QString &name : tmp.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(tmp.filePath(name)).removeRecursively();
    if (!m_db.open(root.filePath(QStringLiteral("drive.sqlite")), error))
        return false;
    return m_db.exec(kSchema, error);
}

Account Store::upsertAccount(const AccountSpec &wanted, qint64 defaultCapacity)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // An empty outer id defaults to the name with a prefix, so "alice" becomes "outer-alice".
    const QString outerId
        = wanted.outerId.isEmpty() ? QStringLiteral("outer-") + wanted.name : wanted.outerId;
    // A negative capacity selects the default; 0 is kept as a real capacity of zero.
    const qint64 capacity = wanted.capacity >= 0 ? wanted.capacity : defaultCapacity;
    // For an existing name, only the password, outer id and capacity change; uuid, code and root
    // folder stay. The account is then re-read so the returned value reflects the stored row.
    if (auto existing = accountByName(wanted.name)) {
        Statement up(m_db, "UPDATE accounts SET password=?, outer_id=?, capacity=? WHERE id=?");
        up.bind(1, wanted.password).bind(2, outerId).bind(3, capacity).bind(4, existing->id).run();
        return *accountById(existing->id);
    }
    // BEGIN IMMEDIATE takes the write lock up front, so the insert, the code update and both
    // folder rows commit together. The results of BEGIN and COMMIT are not checked.
    m_db.exec("BEGIN IMMEDIATE");
    Account a;
    a.uuid = newUuid();
    a.name = wanted.name;
    a.password = wanted.password;
    a.outerId = outerId;
    a.capacity = capacity;
    a.rootUuid = newUuid();
    Statement ins(m_db,
        "INSERT INTO accounts (uuid, name, password, code, outer_id, capacity, root_uuid) "
        "VALUES (?, ?, ?, '', ?, ?, ?)");
    ins.bind(1, a.uuid)
        .bind(2, a.name)
        .bind(3, a.password)
        .bind(4, a.outerId)
        .bind(5, a.capacity)
        .bind(6, a.rootUuid);
    ins.run();
    a.id = m_db.lastInsertId();
    // The code depends on the row id, so the row is inserted with an empty code first and updated
    // afterwards. Id 42 gives "vz000042".
    a.code = QStringLiteral("vz%1").arg(a.id, 6, 10, QLatin1Char('0'));
    Statement code(m_db, "UPDATE accounts SET code=? WHERE id=?");
    code.bind(1, a.code).bind(2, a.id).run();

    // Each new account gets a root folder marked isRoot, plus one child folder with special type
    // 1.
    Dir root;
    root.uuid = a.rootUuid;
    root.accountId = a.id;
    root.isRoot = true;
    root.updated = now();
    insertDir(root);
    Dir resources;
    resources.uuid = newUuid();
    resources.accountId = a.id;
    resources.parentUuid = a.rootUuid;
    resources.name = QStringLiteral("我的资源");
    resources.specialType = 1;
    resources.updated = now();
    insertDir(resources);
    m_db.exec("COMMIT");
    return a;
}

std::optional<Account> Store::accountByName(const QString &name)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement s(m_db, (QByteArray(kAccountColumns) + "WHERE name=?").constData());
    s.bind(1, name);
    if (s.next())
        return readAccount(s);
    return std::nullopt;
}

std::optional<Account> Store::accountByOuterId(const QString &outerId)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // outer_id is not UNIQUE in the schema, so this returns the first matching row the step
    // yields. name is UNIQUE.
    Statement s(m_db, (QByteArray(kAccountColumns) + "WHERE outer_id=?").constData());
    s.bind(1, outerId);
    if (s.next())
        return readAccount(s);
    return std::nullopt;
}

std::optional<Account> Store::accountById(qint64 id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement s(m_db, (QByteArray(kAccountColumns) + "WHERE id=?").constData());
    s.bind(1, id);
    if (s.next())
        return readAccount(s);
    return std::nullopt;
}

bool Store::setCapacity(const QString &name, qint64 bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Statement s(m_db, "UPDATE accounts SET capacity=? WHERE name=?");
    s.bind(1, bytes).bind(2, name);
    // Succeeds only when a row matched, so an unknown name gives false. A row updated to its
    // current value still counts as a change.
    return s.run() && m_db.changes() > 0;
}

bool Store::isValidName(const QString &name)
{
    // A valid name is 1 to 255 UTF-16 units long, is not "." or "..", is not only whitespace, and
    // contains no control character below 0x20, no DEL and no slash of either kind.
    if (name.isEmpty() || name.size() > 255 || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return false;
    if (name.trimmed().isEmpty())
        return false;
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

void Store::splitName(const QString &displayName, QString *stem, QString *ext)
{
    const int dot = displayName.lastIndexOf(QLatin1Char('.'));
    // A leading dot (".bashrc") or a trailing dot ("notes.") keeps the whole name as the stem with
    // an empty extension. "a.tar.gz" splits into "a.tar" and ".gz", with the dot kept in the
    // extension.
    if (dot <= 0 || dot == displayName.size() - 1) {
        *stem = displayName;
        ext->clear();
        return;
    }
    *stem = displayName.left(dot);
    *ext = displayName.mid(dot);
}

QString Store::categoryOf(const QString &ext)
{
    static const QStringList documents = {QStringLiteral("doc"), QStringLiteral("docx"),
        QStringLiteral("wps"), QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("rtf"),
        QStringLiteral("odt"), QStringLiteral("ods"), QStringLiteral("odp"), QStringLiteral("md"),
        QStringLiteral("csv"), QStringLiteral("et"), QStringLiteral("dps")};
    static const QStringList pictures = {QStringLiteral("bmp"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("svg"), QStringLiteral("tif"),
        QStringLiteral("tiff"), QStringLiteral("ico")};
    static const QStringList movies = {QStringLiteral("mp4"), QStringLiteral("mkv"),
        QStringLiteral("avi"), QStringLiteral("mov"), QStringLiteral("wmv"), QStringLiteral("rmvb"),
        QStringLiteral("rm"), QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("vob"),
        QStringLiteral("asf"), QStringLiteral("divx"), QStringLiteral("flv"),
        QStringLiteral("webm"), QStringLiteral("m4v"), QStringLiteral("3gp"),
        QStringLiteral("mpe")};
    // The extension is accepted with or without its dot and in any case, so ".JPG" becomes "jpg"
    // and is sorted as a picture.
    const QString e = ext.startsWith(QLatin1Char('.')) ? ext.mid(1).toLower() : ext.toLower();
    if (documents.contains(e))
        return QStringLiteral("document");
    if (pictures.contains(e))
        return QStringLiteral("picture");
    if (movies.contains(e))
        return QStringLiteral("movie");
    // Unlisted extensions, including an empty one, fall into "other".
    return QStringLiteral("other");
}

QString Store::now()
{
    // Local time to the second. The fixed-width format means these strings sort correctly as text.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString Store::newUuid()
{
    // Id128 gives 32 hex digits without braces or hyphens.
    return QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace vzdev
