/*
 * Drives the UserDbSession singleton against a temporary HOME and checks what it keeps per
 * account. The checks cover tables, upserts, text that must survive quoting, row order, an older
 * loadfile schema, passwords held in the secret store, the temp folder, account switching, refusal
 * of unsafe codes and linked folders, and file modes. HOME and test mode are set before
 * getInstance, so every path lands under the temporary directory. One MemorySecretStore is
 * installed for the whole run. Before each test, init deletes and reopens account u1001, so each
 * test starts on empty tables.
 */
#include "app/utils.h"
#include "store/secretstore.h"
#include "store/userdbsession.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Runs a statement on the store's connection and returns the first column
// of the first row (tests only; values inline are fixed test text).
QVariant scalar(const QString &sql)
{
    // With open set to false, Qt hands back the connection the store already uses and does not try
    // to open it. The query therefore sees the same database as the API.
    QSqlQuery query(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false));
    // A failed statement or an empty result gives an invalid QVariant. Callers then read 0 from
    // toInt() and an empty string from toString().
    if (!query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

// Runs a statement on the same connection and reports only whether it succeeded. It is used to age
// rows, rebuild a table and hold a transaction open.
bool run(const QString &sql)
{
    QSqlQuery query(QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false));
    return query.exec(sql);
}

// All fields are fixed text except the key, time and direction. The sizes are byte counts as
// strings: 3145728 is 3 × 1048576, matching showsize "3M", and 1048576 matches loadedshowsize
// "1M".
Diskloadingfileinformation transfer(const QString &uuid, const QString &filetime, qint8 loadtype)
{
    Diskloadingfileinformation r;
    r.fileuuid = uuid;
    r.filename = QStringLiteral("report.doc");
    r.filelocalpath = QStringLiteral("/home/u/report.doc");
    r.filelocaldirpath = QStringLiteral("/home/u");
    r.fileserverpath = QStringLiteral("/docs");
    r.filesize = QStringLiteral("3145728");
    r.loadedsize = QStringLiteral("1048576");
    r.filetime = filetime;
    r.filetypeimage = QStringLiteral(":/image/iconmax/doc.png");
    r.showsize = QStringLiteral("3M");
    r.loadedshowsize = QStringLiteral("1M");
    r.touuid = QStringLiteral("dir-1");
    r.loadtype = loadtype;
    r.filetype = 0;
    return r;
}

// The id is derived from the code: code "c2" gives "id-c2", as findUserLatestRow expects. The
// remember flag sets both isremember and autologin.
diskuserinformation account(
    const QString &code, const QString &name, const QString &password, int remember)
{
    diskuserinformation u;
    u.id = QStringLiteral("id-") + code;
    u.code = code;
    u.name = name;
    u.password = password;
    u.phone = QStringLiteral("13800000000");
    u.sex = 1;
    u.isremember = remember;
    u.autologin = remember;
    return u;
}

// lstat reports a symbolic link's own mode, not its target's. The 07777 mask keeps the permission
// bits plus setuid, setgid and sticky. mode_t(-1) on failure can never equal 0600 or 0700, so a
// missing file fails those comparisons.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return mode_t(-1);
    return st.st_mode & 07777;
}

// chmod follows symbolic links. The result is true only when the call succeeds.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

class TestUserDbSession : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs initTestCase once before all tests. init and cleanup wrap every test function
    // and every data row.
    void initTestCase();
    // Closes first so no file is held open while the account folder is deleted. Then it reopens
    // u1001 from nothing, giving freshly created, empty tables.
    void init();
    // Closing here also covers tests that switched to another account or left none open, so the
    // next init starts from the same state.
    void cleanup();

    void tablesCreated();
    void settingsMissingKeyLeavesValue();
    void settingsUpsert();
    void textColumnsRoundTrip_data();
    void textColumnsRoundTrip();
    void loadFileUpsertIgnoresCase();
    void loadFileOrderAndDefaults();
    void loadFileTableOfEarlierVersionUpgraded();
    void clearLoadingFileDataByDirection_data();
    void clearLoadingFileDataByDirection();
    void findUserLatestRow();
    void findUserWithoutNameAtMostOne();
    void passwordNotInDatabaseFile();
    void passwordForgottenWhenNotRemembered();
    void backupFolderInsertKeepsExistingRow();
    void bfAbsolutePathUpsertAndFilter();
    void tempDirectory();
    void switchAccount_data();
    void switchAccount();
    void unsafeAccountCodeRefused_data();
    void unsafeAccountCodeRefused();
    void dataIsPrivate_data();
    void dataIsPrivate();
    void accountFolderThroughLinkRefused();

private:
    // The folder the store is expected to create under the temporary HOME. initTestCase checks
    // that it exists once getInstance has run.
    QString dataRoot() const { return m_home.path() + QStringLiteral("/library/VizOzaz"); }

    QTemporaryDir m_home;
    UserDbSession *m_db = nullptr;
    MemorySecretStore *m_secrets = nullptr; // owned by the store
};

// HOME must point at the temporary directory before getInstance, or the singleton would resolve
// its data root under the real home.
void TestUserDbSession::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    m_db = UserDbSession::getInstance();
    // The secret store is installed before any account opens. The session takes ownership through
    // the unique_ptr, and the raw pointer lets tests read back what was stored. Secrets are never
    // reset, so they carry across tests.
    auto secrets = std::make_unique<MemorySecretStore>();
    m_secrets = secrets.get();
    m_db->setSecretStore(std::move(secrets));
    QVERIFY(QFileInfo(dataRoot()).isDir());
}

void TestUserDbSession::init()
{
    m_db->closeDatabase();
    // Deleting the folder removes the database, temp folder and any links a previous test left.
    // That makes setDbUserinformation build everything anew.
    QDir(dataRoot() + QStringLiteral("/u1001")).removeRecursively();
    QVERIFY(m_db->setDbUserinformation(QStringLiteral("tester"), QStringLiteral("u1001")));
}

void TestUserDbSession::cleanup()
{
    m_db->closeDatabase();
}

void TestUserDbSession::tablesCreated()
{
    QVERIFY(QFileInfo::exists(dataRoot() + QStringLiteral("/u1001/userdb.db")));
    for (const char *table : {"users", "loadfile", "settings", "backupfilepath", "bfabsolutepath"})
        QVERIFY2(m_db->isExistTable(QLatin1String(table)), table);
    QVERIFY(!m_db->isExistTable(QStringLiteral("nosuchtable")));
    // A name carrying SQL quoting must be taken as a plain table name and report no table.
    QVERIFY(!m_db->isExistTable(QStringLiteral("x' or '1'='1")));

    // A second call on an existing file creates nothing and keeps the data.
    QVERIFY(m_db->InsertSettingsTable(QStringLiteral("k"), QStringLiteral("v")));
    // Reopening the same account on an existing file must keep its rows. The setting written just
    // before must still be there.
    QVERIFY(m_db->setDbUserinformation(QStringLiteral("tester"), QStringLiteral("u1001")));
    QString value;
    QVERIFY(m_db->GetSettingsTable(QStringLiteral("k"), value));
    QCOMPARE(value, QStringLiteral("v"));
}

void TestUserDbSession::settingsMissingKeyLeavesValue()
{
    QString value = QStringLiteral("caller default");
    // A missing key returns false and leaves the out-parameter untouched, so a caller's preloaded
    // default survives.
    QVERIFY(!m_db->GetSettingsTable(QStringLiteral("downloadpath"), value));
    QCOMPARE(value, QStringLiteral("caller default"));
}

void TestUserDbSession::settingsUpsert()
{
    QVERIFY(m_db->InsertSettingsTable(QStringLiteral("threadcount"), QStringLiteral("3")));
    // The second write to the same key replaces the value. The count below proves it updated the
    // row and did not add a second one.
    QVERIFY(m_db->InsertSettingsTable(QStringLiteral("threadcount"), QStringLiteral("5")));
    QVERIFY(m_db->InsertSettingsTable(QStringLiteral("other"), QStringLiteral("x")));
    QString value;
    QVERIFY(m_db->GetSettingsTable(QStringLiteral("threadcount"), value));
    QCOMPARE(value, QStringLiteral("5"));
    QCOMPARE(
        scalar(QStringLiteral("select count(*) from settings where key='threadcount'")).toInt(), 1);
    QVERIFY(m_db->GetSettingsTable(QStringLiteral("other"), value));
    QCOMPARE(value, QStringLiteral("x"));
}

void TestUserDbSession::textColumnsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("single quote") << QStringLiteral("it's");
    QTest::newRow("double quote") << QStringLiteral("say \"hi\"");
    QTest::newRow("semicolon and comment") << QStringLiteral("a; --b");
    QTest::newRow("like wildcards") << QStringLiteral("100%_done");
    QTest::newRow("backslash") << QStringLiteral("C:\\dir\\file");
    QTest::newRow("chinese") << QStringLiteral("我的资源/文件 '一'");
    QTest::newRow("injection") << QStringLiteral("x'); DROP TABLE loadfile; --");
    QTest::newRow("question mark placeholder") << QStringLiteral("?, ?1, :name");
    QTest::newRow("null text") << QString();
}

void TestUserDbSession::textColumnsRoundTrip()
{
    QFETCH(QString, text);

    // Transfer record: the text in every stored text column.
    Diskloadingfileinformation r;
    r.fileuuid = text;
    r.filename = text;
    r.filelocalpath = text;
    r.fileserverpath = text;
    r.filesize = text;
    r.loadedsize = text;
    r.filetime = text;
    r.filetypeimage = text;
    r.showsize = text;
    r.loadedshowsize = text;
    r.touuid = text;
    r.filelocaldirpath = text;
    // The direction is a number column and not under test here.
    r.loadtype = 5;
    QVERIFY(m_db->InsertLoadFileData({r}));
    QVERIFY(m_db->InsertLoadFileData({r})); // the update path too
    QList<Diskloadingfileinformation> read;
    QVERIFY(m_db->GetLoadFileData(read));
    // Both writes share one key, so only one row may exist.
    QCOMPARE(read.size(), 1);
    const Diskloadingfileinformation &got = read.first();
    for (const QString &member : {got.fileuuid, got.filename, got.filelocalpath, got.fileserverpath,
             got.filesize, got.loadedsize, got.filetime, got.filetypeimage, got.showsize,
             got.loadedshowsize, got.touuid, got.filelocaldirpath})
        QCOMPARE(member, text);
    // Deleting by the same text as key must hit that row, leaving the table empty.
    QVERIFY(m_db->DelOneLoadFileData(text));
    read.clear();
    QVERIFY(m_db->GetLoadFileData(read));
    QVERIFY(read.isEmpty());

    // Settings: as key and as value.
    QVERIFY(m_db->InsertSettingsTable(text, text));
    QString value;
    QVERIFY(m_db->GetSettingsTable(text, value));
    QCOMPARE(value, text);

    // Saved account.
    diskuserinformation u = account(text, text, text, 1);
    u.id = text;
    u.phone = text;
    QVERIFY(m_db->InsertUsers(u));
    // Written twice with the same code, the account must still be found as a single entry.
    QVERIFY(m_db->InsertUsers(u));
    const auto users = m_db->finduserinformation(text, true);
    QCOMPARE(users.size(), 1);
    const diskuserinformation &gu = users.first();
    QCOMPARE(gu.id, text);
    QCOMPARE(gu.code, text);
    QCOMPARE(gu.name, text);
    QCOMPARE(gu.phone, text);
    // Empty text skips the password check, while the other fields must still come back empty.
    if (!text.isEmpty())
        QCOMPARE(gu.password, text);

    // Backup folders.
    BackupFilePath b;
    b.localfilePath = text;
    b.time = text;
    b.fileid = text;
    b.serverabsolutepath = text.isEmpty() ? QStringLiteral("/s") : text;
    b.filename = text;
    QVERIFY(m_db->InsertBackupFilePathTable(b));
    QList<BackupFilePath> folders;
    QVERIFY(m_db->GetBackupFilePathTable(folders));
    QCOMPARE(folders.size(), 1);
    QCOMPARE(folders.first().localfilePath, text);
    QCOMPARE(folders.first().time, text);
    QCOMPARE(folders.first().fileid, text);
    // Deleting by the same record removes the only backup folder, so the list must be empty
    // afterwards.
    QVERIFY(m_db->DeleteOneBackupFilePathData(b));
    folders.clear();
    QVERIFY(m_db->GetBackupFilePathTable(folders));
    QVERIFY(folders.isEmpty());

    QVERIFY(m_db->InsertBFAbsolutePathTable(b));
    QVERIFY(m_db->InsertBFAbsolutePathTable(b));
    // The rows share a local path, and the second write updates the first, as
    // bfAbsolutePathUpsertAndFilter also shows.
    QCOMPARE(scalar(QStringLiteral("select count(*) from bfabsolutepath")).toInt(), 1);
    // With empty text the row has no local path, and getBFAbsolutePathTable leaves such rows out.
    // The map is therefore checked only for non-empty text.
    if (!text.isEmpty()) {
        QMap<QString, BackupFilePath> mirrored;
        QVERIFY(m_db->getBFAbsolutePathTable(mirrored));
        QCOMPARE(mirrored.size(), 1);
        QCOMPARE(mirrored.value(text).serverabsolutepath, text);
        QCOMPARE(mirrored.value(text).filename, text);
        QCOMPARE(mirrored.value(text).time, text);
    }

    // Every table must survive, including after the row whose text ends in "DROP TABLE loadfile".
    for (const char *table : {"users", "loadfile", "settings", "backupfilepath", "bfabsolutepath"})
        QVERIFY2(m_db->isExistTable(QLatin1String(table)), table);
}

void TestUserDbSession::loadFileUpsertIgnoresCase()
{
    // The second record's key differs only in letter case, so it must update this row and not add
    // a new one.
    QVERIFY(m_db->InsertLoadFileData({transfer(QStringLiteral("AbC-1"), QStringLiteral("10"), 5)}));
    Diskloadingfileinformation changed = transfer(QStringLiteral("abc-1"), QStringLiteral("20"), 6);
    changed.filename = QStringLiteral("renamed.doc");
    changed.loadedsize = QStringLiteral("2097152");
    QVERIFY(m_db->InsertLoadFileData({changed}));

    QList<Diskloadingfileinformation> read;
    QVERIFY(m_db->GetLoadFileData(read));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.first().fileuuid, QStringLiteral("AbC-1")); // the key as first written
    QCOMPARE(read.first().filename, QStringLiteral("renamed.doc"));
    QCOMPARE(read.first().loadedsize, QStringLiteral("2097152"));
    QCOMPARE(int(read.first().loadtype), 6);

    // Deletion also matches the key regardless of case.
    QVERIFY(m_db->DelOneLoadFileData(QStringLiteral("ABC-1")));
    read.clear();
    QVERIFY(m_db->GetLoadFileData(read));
    QVERIFY(read.isEmpty());
}

void TestUserDbSession::loadFileOrderAndDefaults()
{
    QList<Diskloadingfileinformation> records;
    // Times are given out of order: 100, 300, 200. They must come back newest first: new, mid,
    // old.
    records << transfer(QStringLiteral("old"), QStringLiteral("1700000100"), 3)
            << transfer(QStringLiteral("new"), QStringLiteral("1700000300"), 4)
            << transfer(QStringLiteral("mid"), QStringLiteral("1700000200"), 9);
    // Members without a column must not come back from the table.
    records[1].speed = QStringLiteral("1M/s");
    records[1].md5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    records[1].progress = 40;
    records[1].nstatus = 3;
    records[1].hoverButton = 2;
    records[1].filetype = -1; // "other" category
    // 4294967296 is 2^32, so the size must not pass through a 32-bit integer.
    records[1].filesize = QStringLiteral("4294967296"); // beyond 32 bits
    QVERIFY(m_db->InsertLoadFileData(records));

    QList<Diskloadingfileinformation> read;
    QVERIFY(m_db->GetLoadFileData(read));
    QCOMPARE(read.size(), 3);
    QCOMPARE(read[0].fileuuid, QStringLiteral("new"));
    QCOMPARE(read[1].fileuuid, QStringLiteral("mid"));
    QCOMPARE(read[2].fileuuid, QStringLiteral("old"));

    const Diskloadingfileinformation &r = read[0];
    QCOMPARE(r.filetime, QStringLiteral("1700000300"));
    QCOMPARE(r.filesize, QStringLiteral("4294967296"));
    QCOMPARE(r.loadedsize, QStringLiteral("1048576"));
    QCOMPARE(int(r.loadtype), 4);
    QCOMPARE(int(r.filetype), -1);
    QCOMPARE(r.filename, QStringLiteral("report.doc"));
    QCOMPARE(r.filelocalpath, QStringLiteral("/home/u/report.doc"));
    QCOMPARE(r.filelocaldirpath, QStringLiteral("/home/u"));
    QCOMPARE(r.fileserverpath, QStringLiteral("/docs"));
    QCOMPARE(r.filetypeimage, QStringLiteral(":/image/iconmax/doc.png"));
    QCOMPARE(r.showsize, QStringLiteral("3M"));
    QCOMPARE(r.loadedshowsize, QStringLiteral("1M"));
    QCOMPARE(r.touuid, QStringLiteral("dir-1"));
    QVERIFY(r.speed.isEmpty());
    QVERIFY(r.md5.isEmpty());
    // Progress, speed and md5 have no column, so they come back at their defaults.
    QCOMPARE(int(r.progress), 0);
    // The status a transfer stopped with is kept; the hover is not.
    QCOMPARE(r.nstatus, 3);
    QCOMPARE(int(r.hoverButton), 0);

    // Reading appends to what the caller already holds.
    QVERIFY(m_db->GetLoadFileData(read));
    QCOMPARE(read.size(), 6);

    // Clearing all transfers leaves nothing for the next read.
    QVERIFY(m_db->ClearAllLoadFileData());
    read.clear();
    QVERIFY(m_db->GetLoadFileData(read));
    QVERIFY(read.isEmpty());
}

void TestUserDbSession::loadFileTableOfEarlierVersionUpgraded()
{
    // The table as earlier versions made it, without the failure column,
    // holding a paused download.
    QVERIFY(run(QStringLiteral("drop table loadfile")));
    // Recreates the older schema: 14 columns, no failure column, and a row with direction 6 and 40
    // of 100 bytes loaded.
    QVERIFY(run(QStringLiteral(
        "create table loadfile(fileuuid uniqueidentifier COLLATE NOCASE PRIMARY KEY,"
        "filename varchar(256) not null,filelocalpath Image,fileserverpath Image,"
        "filesize bigint default 0,loadedsize bigint default 0,filetime DATETIME(20),"
        "loadtype int default 0,filetype int default 0,filetypeimage varchar(256),"
        "showsize varchar(256) default 0,loadedshowsize varchar(256) default 0,"
        "touuid varchar(256),filelocaldirpath Image)")));
    QVERIFY(run(QStringLiteral("insert into loadfile(fileuuid,filename,filesize,loadedsize,"
                               "loadtype) values('old','a.bin',100,40,6)")));
    // Closing is needed so the reopen below goes through the store's upgrade path for this table.
    m_db->closeDatabase();

    QVERIFY(m_db->setDbUserinformation(QStringLiteral("tester"), QStringLiteral("u1001")));
    QList<Diskloadingfileinformation> read;
    QVERIFY(m_db->GetLoadFileData(read));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read[0].loadedsize, QStringLiteral("40"));
    QCOMPARE(int(read[0].loadtype), 6);
    // A row written before the failure column existed reads with status 0.
    QCOMPARE(read[0].nstatus, 0);

    read[0].nstatus = 5;
    // Writing the status back must work on the upgraded table and come back as 5.
    QVERIFY(m_db->InsertLoadFileData(read));
    read.clear();
    QVERIFY(m_db->GetLoadFileData(read));
    QCOMPARE(read[0].nstatus, 5);
    // Opening it again adds nothing.
    m_db->closeDatabase();
    QVERIFY(m_db->setDbUserinformation(QStringLiteral("tester"), QStringLiteral("u1001")));
    QCOMPARE(scalar(QStringLiteral("select count(*) from pragma_table_info('loadfile') "
                                   "where name='failure'"))
                 .toInt(),
        1);
}

// The records use direction 5 for "up-paused", 6 for "down-paused" and 3 for "finished". With
// times 3, 2 and 1 they read back in that order. Clearing 1 removes only the direction-5 row and
// clearing 2 only the direction-6 row. Any other value must remove nothing.
void TestUserDbSession::clearLoadingFileDataByDirection_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QStringList>("remaining");
    const QStringList all {
        QStringLiteral("up-paused"), QStringLiteral("down-paused"), QStringLiteral("finished")};
    QTest::newRow("uploads") << 1
                             << QStringList {
                                    QStringLiteral("down-paused"), QStringLiteral("finished")};
    QTest::newRow("downloads") << 2
                               << QStringList {
                                      QStringLiteral("up-paused"), QStringLiteral("finished")};
    QTest::newRow("zero") << 0 << all;
    QTest::newRow("three") << 3 << all;
    QTest::newRow("five is not a direction") << 5 << all;
}

void TestUserDbSession::clearLoadingFileDataByDirection()
{
    QFETCH(int, direction);
    QFETCH(QStringList, remaining);
    QVERIFY(m_db->InsertLoadFileData({transfer(QStringLiteral("up-paused"), QStringLiteral("3"), 5),
        transfer(QStringLiteral("down-paused"), QStringLiteral("2"), 6),
        transfer(QStringLiteral("finished"), QStringLiteral("1"), 3)}));
    // Its result is not checked; only the rows left behind decide the outcome.
    m_db->ClearLoadingFileData(direction);

    QList<Diskloadingfileinformation> read;
    QVERIFY(m_db->GetLoadFileData(read));
    QStringList keys;
    for (const auto &r : read)
        keys << r.fileuuid;
    QCOMPARE(keys, remaining);
}

void TestUserDbSession::findUserLatestRow()
{
    QVERIFY(m_db->InsertUsers(
        account(QStringLiteral("c1"), QStringLiteral("alice"), QStringLiteral("p1"), 1)));
    QVERIFY(m_db->InsertUsers(
        account(QStringLiteral("c2"), QStringLiteral("alice"), QStringLiteral("p2"), 1)));
    QVERIFY(m_db->InsertUsers(
        account(QStringLiteral("c3"), QStringLiteral("bob"), QStringLiteral("p3"), 1)));
    // Stamps are per second: age the rows by hand.
    QVERIFY(run(QStringLiteral("update users set lasttime='2020-01-01 00:00:00' where code='c1'")));
    QVERIFY(run(QStringLiteral("update users set lasttime='2021-01-01 00:00:00' where code='c2'")));

    // The result is keyed by name, so alice maps to her newest row, c2, with every field of that
    // row.
    auto found = m_db->finduserinformation(QStringLiteral("alice"), true);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.value(QStringLiteral("alice")).code, QStringLiteral("c2"));
    QCOMPARE(found.value(QStringLiteral("alice")).password, QStringLiteral("p2"));
    QCOMPARE(found.value(QStringLiteral("alice")).id, QStringLiteral("id-c2"));
    QCOMPARE(found.value(QStringLiteral("alice")).phone, QStringLiteral("13800000000"));
    QCOMPARE(found.value(QStringLiteral("alice")).sex, 1);
    QCOMPARE(found.value(QStringLiteral("alice")).autologin, 1);
    QCOMPARE(found.value(QStringLiteral("alice")).isremember, 1);

    // Without the limit the newest row of the name still wins.
    found = m_db->finduserinformation(QStringLiteral("alice"), false);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.value(QStringLiteral("alice")).code, QStringLiteral("c2"));

    // Writing c1 again updates its row (same code) and makes it the newest.
    diskuserinformation again
        = account(QStringLiteral("c1"), QStringLiteral("alice"), QStringLiteral("p1b"), 1);
    again.phone = QStringLiteral("139");
    // Writing c1 again updates its row and stamps it now, after 2021, so c1 becomes alice's newest
    // row.
    QVERIFY(m_db->InsertUsers(again));
    QCOMPARE(scalar(QStringLiteral("select count(*) from users where code='c1'")).toInt(), 1);
    found = m_db->finduserinformation(QStringLiteral("alice"), true);
    QCOMPARE(found.value(QStringLiteral("alice")).code, QStringLiteral("c1"));
    QCOMPARE(found.value(QStringLiteral("alice")).phone, QStringLiteral("139"));
    QCOMPARE(found.value(QStringLiteral("alice")).password, QStringLiteral("p1b"));

    // An unknown name gives an empty result, not an error.
    QVERIFY(m_db->finduserinformation(QStringLiteral("carol"), true).isEmpty());
}

void TestUserDbSession::findUserWithoutNameAtMostOne()
{
    // With no name, every saved account is a candidate. An empty table gives nothing.
    QVERIFY(m_db->finduserinformation(QString(), true).isEmpty());
    QVERIFY(m_db->InsertUsers(
        account(QStringLiteral("c1"), QStringLiteral("alice"), QStringLiteral("p1"), 1)));
    QVERIFY(m_db->InsertUsers(
        account(QStringLiteral("c2"), QStringLiteral("bob"), QStringLiteral("p2"), 1)));
    // Limited, only the first row in table order comes back; alice was inserted first. Unlimited,
    // both distinct names appear.
    const auto one = m_db->finduserinformation(QString(), true);
    QCOMPARE(one.size(), 1);
    QVERIFY(one.contains(QStringLiteral("alice"))); // table order
    QCOMPARE(m_db->finduserinformation(QString(), false).size(), 2);
}

void TestUserDbSession::passwordNotInDatabaseFile()
{
    const QString password = QStringLiteral("hunter2-marker-5541");
    QVERIFY(m_db->InsertUsers(account(QStringLiteral("c1"), QStringLiteral("alice"), password, 1)));
    // The password column stays empty. The value found is the one the secret store holds under the
    // account code c1.
    QCOMPARE(
        scalar(QStringLiteral("select password from users where code='c1'")).toString(), QString());
    QCOMPARE(m_db->finduserinformation(QStringLiteral("alice"), true)
                 .value(QStringLiteral("alice"))
                 .password,
        password);
    QCOMPARE(m_secrets->readSecret(QStringLiteral("c1")), password);

    // Closed first so every file in the folder is read in its final state.
    m_db->closeDatabase();
    const QDir dir(dataRoot() + QStringLiteral("/u1001"));
    const QStringList files = dir.entryList(QDir::Files);
    QVERIFY(files.contains(QStringLiteral("userdb.db")));
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(!bytes.contains(password.toUtf8()), qPrintable(name));
        // Also checks a shorter prefix, so a stored fragment of the password fails the test too.
        QVERIFY2(!bytes.contains(QByteArray("hunter2")), qPrintable(name));
    }
}

void TestUserDbSession::passwordForgottenWhenNotRemembered()
{
    QVERIFY(m_db->InsertUsers(
        account(QStringLiteral("c1"), QStringLiteral("alice"), QStringLiteral("p1"), 1)));
    QCOMPARE(m_secrets->readSecret(QStringLiteral("c1")), QStringLiteral("p1"));

    // The same account saved without remember must drop its secret. After that, the lookup finds
    // the account with an empty password.
    QVERIFY(m_db->InsertUsers(
        account(QStringLiteral("c1"), QStringLiteral("alice"), QStringLiteral("p1"), 0)));
    QVERIFY(m_secrets->readSecret(QStringLiteral("c1")).isEmpty());
    const auto found = m_db->finduserinformation(QStringLiteral("alice"), true);
    QCOMPARE(found.size(), 1);
    QVERIFY(found.first().password.isEmpty());
}

void TestUserDbSession::backupFolderInsertKeepsExistingRow()
{
    BackupFilePath first;
    first.localfilePath = QStringLiteral("/home/u/photos");
    first.time = QStringLiteral("20240101120000000");
    first.fileid = QStringLiteral("dir-1");
    QVERIFY(m_db->InsertBackupFilePathTable(first));

    BackupFilePath again = first;
    again.time = QStringLiteral("20250101120000000");
    again.fileid = QStringLiteral("dir-2");
    // Same local path with a later time and another fileid: the first row must stay as it was.
    QVERIFY(m_db->InsertBackupFilePathTable(again));

    BackupFilePath newer;
    newer.localfilePath = QStringLiteral("/home/u/music");
    newer.time = QStringLiteral("20240601120000000");
    QVERIFY(m_db->InsertBackupFilePathTable(newer));

    QList<BackupFilePath> folders;
    QVERIFY(m_db->GetBackupFilePathTable(folders));
    QCOMPARE(folders.size(), 2);
    // Times compare as text: 20240601… sorts above 20240101…, so music comes first.
    QCOMPARE(folders[0].localfilePath, QStringLiteral("/home/u/music")); // newest time first
    QCOMPARE(folders[1].localfilePath, QStringLiteral("/home/u/photos"));
    QCOMPARE(folders[1].time, QStringLiteral("20240101120000000"));
    QCOMPARE(folders[1].fileid, QStringLiteral("dir-1"));

    // Deletion goes by the local path, removing photos and leaving music.
    QVERIFY(m_db->DeleteOneBackupFilePathData(first));
    folders.clear();
    QVERIFY(m_db->GetBackupFilePathTable(folders));
    QCOMPARE(folders.size(), 1);
    QCOMPARE(folders[0].localfilePath, QStringLiteral("/home/u/music"));
}

void TestUserDbSession::bfAbsolutePathUpsertAndFilter()
{
    BackupFilePath p;
    p.localfilePath = QStringLiteral("/home/u/photos");
    p.serverabsolutepath = QStringLiteral("/备份/photos");
    QVERIFY(m_db->InsertBFAbsolutePathTable(p));
    p.serverabsolutepath = QStringLiteral("/备份/photos-2");
    QVERIFY(m_db->InsertBFAbsolutePathTable(p));

    BackupFilePath noServer;
    noServer.localfilePath = QStringLiteral("/home/u/pending");
    // A row without a server path and one without a local path are both stored. The count below
    // includes them: four writes give three rows, because photos was updated.
    QVERIFY(m_db->InsertBFAbsolutePathTable(noServer));
    BackupFilePath noLocal;
    noLocal.serverabsolutepath = QStringLiteral("/备份/orphan");
    QVERIFY(m_db->InsertBFAbsolutePathTable(noLocal));

    QCOMPARE(scalar(QStringLiteral("select count(*) from bfabsolutepath")).toInt(), 3);
    QMap<QString, BackupFilePath> mirrored;
    // Only rows with both paths are returned, keyed by local path, with the latest server path.
    // Time and filename were never set, so they come back empty.
    QVERIFY(m_db->getBFAbsolutePathTable(mirrored));
    QCOMPARE(mirrored.keys(), QStringList {QStringLiteral("/home/u/photos")});
    const BackupFilePath got = mirrored.value(QStringLiteral("/home/u/photos"));
    QCOMPARE(got.localfilePath, QStringLiteral("/home/u/photos"));
    QCOMPARE(got.serverabsolutepath, QStringLiteral("/备份/photos-2"));
    QVERIFY(got.time.isEmpty());
    QVERIFY(got.filename.isEmpty());
}

void TestUserDbSession::tempDirectory()
{
    // The temp folder lives inside the current account's folder.
    const QString expected = dataRoot() + QStringLiteral("/u1001/temp");
    QString path;
    QVERIFY(m_db->getTempFilePath(path));
    QCOMPARE(path, expected);
    QVERIFY(QFileInfo(expected).isDir());

    // Removed behind our back: made again on the next call.
    QVERIFY(QDir(expected).removeRecursively());
    path.clear();
    QVERIFY(m_db->getTempFilePath(path));
    QVERIFY(QFileInfo(expected).isDir());

    // A file in the way: no directory, and no path handed out.
    QVERIFY(QDir(expected).removeRecursively());
    QFile blocker(expected);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    path = QStringLiteral("stale");
    // A plain file in place of the folder makes the call fail and clear the caller's "stale" path.
    QVERIFY(!m_db->getTempFilePath(path));
    QVERIFY(path.isEmpty());
    QVERIFY(QFile::remove(expected));
}

void TestUserDbSession::switchAccount_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("after closeDatabase") << true;
    QTest::newRow("without closeDatabase") << false;
}

void TestUserDbSession::switchAccount()
{
    QFETCH(bool, closeFirst);
    QDir(dataRoot() + QStringLiteral("/u2002")).removeRecursively();
    // Written in u1001, which init opened. It must not be visible from u2002.
    QVERIFY(m_db->InsertSettingsTable(QStringLiteral("owner"), QStringLiteral("first")));

    if (closeFirst)
        m_db->closeDatabase();
    // Runs once after an explicit close and once straight over the open u1001, so switching must
    // work in both cases.
    QVERIFY(m_db->setDbUserinformation(QStringLiteral("other"), QStringLiteral("u2002")));
    QCOMPARE(m_db->accountDirectory(), dataRoot() + QStringLiteral("/u2002"));
    QVERIFY(QFileInfo::exists(dataRoot() + QStringLiteral("/u2002/userdb.db")));
    QString path;
    QVERIFY(m_db->getTempFilePath(path));
    QCOMPARE(path, dataRoot() + QStringLiteral("/u2002/temp"));

    QString value = QStringLiteral("none");
    // u2002 has its own database, so the key written in u1001 is missing there and the default
    // stays.
    QVERIFY(!m_db->GetSettingsTable(QStringLiteral("owner"), value));
    QCOMPARE(value, QStringLiteral("none"));
    QVERIFY(m_db->InsertSettingsTable(QStringLiteral("owner"), QStringLiteral("second")));

    m_db->closeDatabase();
    // Back in u1001, the value written there is still "first", not u2002's "second".
    QVERIFY(m_db->setDbUserinformation(QStringLiteral("tester"), QStringLiteral("u1001")));
    QVERIFY(m_db->GetSettingsTable(QStringLiteral("owner"), value));
    QCOMPARE(value, QStringLiteral("first"));
}

void TestUserDbSession::unsafeAccountCodeRefused_data()
{
    QTest::addColumn<QString>("code");
    // Rejected codes: empty, "..", or any code with a slash or backslash that would leave one
    // folder under the data root.
    QTest::newRow("empty") << QString();
    QTest::newRow("dot dot") << QStringLiteral("..");
    QTest::newRow("parent path") << QStringLiteral("../escaped");
    QTest::newRow("nested") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("a\\b");
}

void TestUserDbSession::unsafeAccountCodeRefused()
{
    QFETCH(QString, code);
    QVERIFY(!m_db->setDbUserinformation(QStringLiteral("x"), code));
    // A refused code also drops the account init had open. No folder is reported, no temp path is
    // handed out and no write succeeds.
    QVERIFY(m_db->accountDirectory().isEmpty());
    QString path = QStringLiteral("stale");
    QVERIFY(!m_db->getTempFilePath(path));
    QVERIFY(path.isEmpty());
    // Nothing is written anywhere, least of all into the previous account.
    QVERIFY(!m_db->InsertSettingsTable(QStringLiteral("k"), QStringLiteral("v")));
    // "../escaped" would resolve here, and an empty code would put the database straight in the
    // data root.
    QVERIFY(!QFileInfo::exists(m_home.path() + QStringLiteral("/library/escaped")));
    QVERIFY(!QFileInfo::exists(dataRoot() + QStringLiteral("/userdb.db")));
}

void TestUserDbSession::dataIsPrivate_data()
{
    QTest::addColumn<bool>("earlierVersion");
    QTest::newRow("created now") << false;
    QTest::newRow("left open by an earlier version") << true;
}

void TestUserDbSession::dataIsPrivate()
{
    QFETCH(bool, earlierVersion);
    // Umask 022 gives 0755 folders and 0644 files by default, so any tighter mode must come from
    // the store. The scope guard restores the old umask even when a check returns early.
    const mode_t umaskBefore = ::umask(022);
    const auto restore = qScopeGuard([&]() { ::umask(umaskBefore); });
    const QString account = dataRoot() + QStringLiteral("/u1001");
    const QString outside = m_home.path() + QStringLiteral("/outside.txt");
    QFile outsideFile(outside);
    QVERIFY(outsideFile.open(QIODevice::WriteOnly));
    outsideFile.close();
    // A file outside the data root with ordinary read access. The link made below points at it,
    // and its mode must stay unchanged.
    QVERIFY(setMode(outside, 0644));

    m_db->closeDatabase();
    QVERIFY(QDir(account).removeRecursively());
    if (earlierVersion) {
        // What earlier versions left under umask 022, a link to a file of
        // someone else's among it.
        QVERIFY(QDir().mkpath(account + QStringLiteral("/temp/0123abcd")));
        for (const QString &file :
            {account + QStringLiteral("/userdb.db"), account + QStringLiteral("/userdb.db-journal"),
                account + QStringLiteral("/temp/0123abcd/temp1")}) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(setMode(file, 0644));
        }
        for (const QString &dir : {dataRoot(), account, account + QStringLiteral("/temp"),
                 account + QStringLiteral("/temp/0123abcd")})
            QVERIFY(setMode(dir, 0755));
        QVERIFY(setMode(getSettingsInfoPath(), 0644));
        QVERIFY(QFile::link(outside, account + QStringLiteral("/link")));
        // Tightens what already exists before an account opens, here the 0755/0644 layout built
        // above.
        UserDbSession::makeDataPrivate(); // as at start
    }

    QVERIFY(m_db->setDbUserinformation(QStringLiteral("tester"), QStringLiteral("u1001")));
    QString temp;
    QVERIFY(m_db->getTempFilePath(temp));
    {
        // QSettings writes the file when it goes out of scope, so sysset.ini exists for the walk
        // below.
        QSettings ini(getSettingsInfoPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("login/username"), QStringLiteral("tester"));
    }
    // The journal exists while a transaction writes.
    QVERIFY(run(QStringLiteral("BEGIN")));
    QVERIFY(m_db->InsertSettingsTable(QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(modeOf(account + QStringLiteral("/userdb.db-journal")), mode_t(0600));
    QVERIFY(run(QStringLiteral("COMMIT")));

    QStringList seen;
    QDirIterator it(dataRoot(),
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        seen.append(path.mid(dataRoot().size()));
        // A link's own mode is not checked. Its target is checked below and must keep 0644.
        if (it.fileInfo().isSymLink())
            continue;
        // Every entry below the data root must be owner-only: folders 0700, files 0600, whether
        // created now or left by the earlier layout.
        QCOMPARE(modeOf(path), mode_t(it.fileInfo().isDir() ? 0700 : 0600));
    }
    // The iterator does not yield the root itself, so its mode is checked separately.
    QCOMPARE(modeOf(dataRoot()), mode_t(0700));
    // Makes sure the walk actually reached the database, the settings file and the temp folder.
    // Otherwise an empty walk would pass.
    QVERIFY2(seen.contains(QStringLiteral("/u1001/userdb.db"))
            && seen.contains(QStringLiteral("/sysset.ini"))
            && seen.contains(QStringLiteral("/u1001/temp")),
        qPrintable(seen.join(QLatin1Char(' '))));
    QCOMPARE(modeOf(outside), mode_t(0644)); // not through the link
}

void TestUserDbSession::accountFolderThroughLinkRefused()
{
    // The account folder is a link to a folder of someone else's: nothing of
    // the account is written there.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    m_db->closeDatabase();
    QVERIFY(QDir(dataRoot() + QStringLiteral("/u1001")).removeRecursively());
    // The account folder is replaced by a link to an empty folder elsewhere. The guard removes the
    // link again even if a check fails.
    QVERIFY(QFile::link(elsewhere.path(), dataRoot() + QStringLiteral("/u1001")));
    const auto unlink
        = qScopeGuard([&]() { QFile::remove(dataRoot() + QStringLiteral("/u1001")); });

    // Opening must be refused, no temp path handed out, and the linked folder must stay empty.
    QVERIFY(!m_db->setDbUserinformation(QStringLiteral("tester"), QStringLiteral("u1001")));
    QString temp = QStringLiteral("stale");
    QVERIFY(!m_db->getTempFilePath(temp));
    QVERIFY(temp.isEmpty());
    QVERIFY(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestUserDbSession)
#include "tst_userdbsession.moc"
