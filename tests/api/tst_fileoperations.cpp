/*
 * Drives vizOzazServerApitool against a development server and checks both sides of each
 * operation: the exact form body or query the client sent, read back through m_env, and the
 * server's stored entries afterwards. initTestCase adds a second account whose name and password
 * contain form-encoding specials and logs m_api in once as alice; init() resets the environment
 * before every row. Most tests seed folders and files directly on the server, call one tool
 * method, then compare the recorded request with the changed entry. Expected bodies use %P, %U, %T
 * and %S placeholders, which the test replaces with uuids created at run time.
 */
#include "api/vizozazserverapitool.h"
#include "apitestenv.h"

#include <QtTest>
#include <functional>

namespace {
// &, + and % each have a meaning in a form body, so these values show whether the client escapes
// them.
const QString kWeird = QStringLiteral("a&b+c%d");
// The password already holds the text %25, so correct escaping turns it into %2525: p&w+d%25x is
// sent as p%26w%2Bd%2525x.
const QString kWeirdPassword = QStringLiteral("p&w+d%25x");

using Operation = std::function<bool(vizOzazServerApitool &)>;
} // namespace
// Registered so an Operation can sit in a QTest data column.
Q_DECLARE_METATYPE(Operation)

class TestFileOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void createFolder_data();
    void createFolder();
    void createFolderRefused();
    void rename_data();
    void rename();
    void deleteOrRestore_data();
    void deleteOrRestore();
    void copyOrMove_data();
    void copyOrMove();
    void emptyIdListsSendNothing_data();
    void emptyIdListsSendNothing();
    void emptyRecycleBin();
    void checkPassword_data();
    void checkPassword();
    void capacity();
    void configuration_data();
    void configuration();
    void properties();
    void propertiesOfUnknownEntry();

private:
    DevServerFixture &server() { return m_env->server(); }
    // Reads the entry's status field as text, for comparison with the "0" or "1" that was sent. A
    // missing status field reads as "0".
    QString status(const QString &uuid) const
    {
        return QString::number(m_env->server().entry(uuid).value(QLatin1String("status")).toInt());
    }

    std::unique_ptr<ApiTestEnv> m_env;
    std::unique_ptr<vizOzazServerApitool> m_api;
    // Root folder uuid, read once in initTestCase and used as the parent of everything the tests
    // create.
    QString m_root;
};

void TestFileOperations::initTestCase()
{
    DevServerFixture::Options options;
    // Adds the kWeird account alongside the alice account, so checkPassword can log in with
    // credentials that need escaping.
    options.accounts << DevServerFixture::Account {kWeird, kWeirdPassword, QString(), -1};
    m_env = std::make_unique<ApiTestEnv>(options);
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));
    m_root = server().rootUuid();
    m_api = std::make_unique<vizOzazServerApitool>();
    QVERIFY(m_api->UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
}

void TestFileOperations::init()
{
    m_env->reset();
}

void TestFileOperations::cleanupTestCase()
{
    m_api.reset();
    m_env.reset();
}

void TestFileOperations::createFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withParent");
    QTest::addColumn<QString>("body");
    // Without a parent only radDirName is sent. With one, radParentUuid follows, and its %P is
    // replaced by the real uuid.
    QTest::newRow("no parent: the name alone") << "新建" << false << "radDirName=新建";
    QTest::newRow("with parent") << "子" << true << "radDirName=子&radParentUuid=%P";
    // x&y+z% is sent as x%26y%2Bz%25, while the Chinese names appear unescaped in the recorded
    // body.
    QTest::newRow("escaped name") << "x&y+z%" << false << "radDirName=x%26y%2Bz%25";
}

void TestFileOperations::createFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, withParent);
    QFETCH(QString, body);
    const QString parent
        = withParent ? server().createFolder(m_root, QStringLiteral("上级")) : QString();
    Diskfileinformation out;
    QVERIFY(m_api->createNewFolder(name, parent, out));

    QCOMPARE(m_env->lastBody(QStringLiteral("/saveRcAccountDir")),
        QString(body).replace(QLatin1String("%P"), parent));
    QCOMPARE(out.fileName, name);
    QCOMPARE(out.baseName, name);
    // The returned entry carries the server's path: /上级/子 under the created parent, or /新建 at the
    // root.
    QCOMPARE(out.absPath, (withParent ? QStringLiteral("/上级/") : QStringLiteral("/")) + name);
    QCOMPARE(out.isDirectory, 1);
    QCOMPARE(out.isRecycled, 0);
    QCOMPARE(out.smallIcon, QStringLiteral(":/image/iconmin/file.png"));
    QCOMPARE(out.largeIcon, QStringLiteral(":/image/iconmax/file.png"));
    QVERIFY(!out.lastUpdateTime.isEmpty());
    // The server's stored folder name must match what was typed, with the escapes undone.
    QCOMPARE(server().entry(out.uuid).value(QLatin1String("radDirName")).toString(), name);
}

void TestFileOperations::createFolderRefused()
{
    Diskfileinformation out;
    out.uuid = QStringLiteral("unchanged");
    // A name containing a slash is refused, and out keeps the fields it had: the uuid stays
    // "unchanged" and isDirectory keeps its default 0.
    QVERIFY(!m_api->createNewFolder(QStringLiteral("a/b"), QString(), out));
    QCOMPARE(out.uuid, QStringLiteral("unchanged"));
    QCOMPARE(out.isDirectory, 0);
}

void TestFileOperations::rename_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("stored");
    // A file is renamed by its name without the type; the type stays.
    QTest::newRow("file") << false << "新&名+1%"
                          << "fileName=新%26名%2B1%25&fileUuid=%U"
                          << "新&名+1%.txt";
    // A folder has no type, so the new name is stored whole under radDirName and sent together
    // with radDirUuid.
    QTest::newRow("folder") << true << "新&目录"
                            << "radDirName=新%26目录&radDirUuid=%U"
                            << "新&目录";
}

void TestFileOperations::rename()
{
    QFETCH(bool, directory);
    QFETCH(QString, name);
    QFETCH(QString, body);
    QFETCH(QString, stored);
    const QString uuid = directory ? server().createFolder(m_root, QStringLiteral("旧目录"))
                                   : server().putFile(m_root, QStringLiteral("旧.txt"), "old");
    QVERIFY(directory ? m_api->renameDir(name, uuid) : m_api->renameFile(name, uuid));
    const QString path
        = directory ? QStringLiteral("/updateRcAccountDir") : QStringLiteral("/updateRcFileInfo");
    QCOMPARE(m_env->lastBody(path), QString(body).replace(QLatin1String("%U"), uuid));
    const QJsonObject entry = server().entry(uuid);
    // For a file, the stored name plus its kept type is compared: 新&名+1% with .txt gives
    // 新&名+1%.txt.
    const QString now = directory ? entry.value(QLatin1String("radDirName")).toString()
                                  : entry.value(QLatin1String("rfiFileName")).toString()
            + entry.value(QLatin1String("rfiFileType")).toString();
    QCOMPARE(now, stored);

    // Renaming an unknown uuid must report failure.
    QVERIFY(directory ? !m_api->renameDir(name, QStringLiteral("no-such-id"))
                      : !m_api->renameFile(name, QStringLiteral("no-such-id")));
}

void TestFileOperations::deleteOrRestore_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("code");
    for (const bool directory : {false, true}) {
        const char *kind = directory ? "folder" : "file";
        // Codes: 1 for success, 2 when restoring into a parent that is itself in the bin, and 0
        // when the id is unknown.
        QTest::addRow("%s to the bin", kind) << directory << "delete" << 1;
        QTest::addRow("%s restored", kind) << directory << "restore" << 1;
        QTest::addRow("%s restored, parent gone", kind) << directory << "parent gone" << 2;
        QTest::addRow("%s unknown", kind) << directory << "unknown" << 0;
    }
}

void TestFileOperations::deleteOrRestore()
{
    QFETCH(bool, directory);
    QFETCH(QString, scenario);
    QFETCH(int, code);
    const QString parent = server().createFolder(m_root, QStringLiteral("容器-") + scenario);
    const QString first = directory ? server().createFolder(parent, QStringLiteral("一"))
                                    : server().putFile(parent, QStringLiteral("一.txt"), "1");
    const QString second = directory ? server().createFolder(parent, QStringLiteral("二"))
                                     : server().putFile(parent, QStringLiteral("二.txt"), "2");
    QStringList ids {first, second};
    // Delete sends status 0. Restore and parent-gone first bin both items and then send 1.
    QString target = QStringLiteral("0");
    if (scenario == QLatin1String("restore") || scenario == QLatin1String("parent gone")) {
        QVERIFY(server().moveToRecycleBin(first));
        QVERIFY(server().moveToRecycleBin(second));
        target = QStringLiteral("1");
    }
    if (scenario == QLatin1String("parent gone"))
        QVERIFY(server().moveToRecycleBin(parent));
    if (scenario == QLatin1String("unknown"))
        ids = QStringList {QStringLiteral("no-such-id")};

    const int result = directory ? m_api->deleteOrRestoreDir(target, ids)
                                 : m_api->deleteOrRestoreFile(target, ids);
    QCOMPARE(result, code);
    const QString body = directory
        ? QStringLiteral("strMap.dir=CASCADE&radDirStatus=%1&strList=%2")
        : QStringLiteral("strMap.dir=CASCADE&rfiFileStatus=%1&strList=%2");
    const QString path = directory ? QStringLiteral("/updateRcAccountDirStatusByIdList")
                                   : QStringLiteral("/updateRcFileInfoStatusByIdList");
    // Both kinds send strMap.dir=CASCADE, the status and the ids joined by commas, under the file
    // or the folder field names.
    QCOMPARE(m_env->lastBody(path), body.arg(target, ids.join(QLatin1Char(','))));
    if (code == 1) {
        // Only on success does each entry's status equal the value sent.
        QCOMPARE(status(first), target);
        QCOMPARE(status(second), target);
    }
}

void TestFileOperations::copyOrMove_data()
{
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    // Files send copy, dirUuid and rfiFileStatus; folders send strMap.copy, parentUuid and
    // radDirStatus.
    QTest::newRow("copy file") << false << true << 0
                               << "copy=true&dirUuid=%T&strList=%S&rfiFileStatus=0";
    QTest::newRow("move file, status 1 kept")
        << false << false << 1 << "copy=false&dirUuid=%T&strList=%S&rfiFileStatus=1";
    // Status 0 and 1 pass through, while the rows with 5, -1 and 2 all send 0.
    QTest::newRow("move file, status 5 sends 0")
        << false << false << 5 << "copy=false&dirUuid=%T&strList=%S&rfiFileStatus=0";
    QTest::newRow("copy folder, status -1 sends 0")
        << true << true << -1 << "strMap.copy=true&parentUuid=%T&strList=%S&radDirStatus=0";
    QTest::newRow("move folder, status 1 kept")
        << true << false << 1 << "strMap.copy=false&parentUuid=%T&strList=%S&radDirStatus=1";
    QTest::newRow("move folder, status 2 sends 0")
        << true << false << 2 << "strMap.copy=false&parentUuid=%T&strList=%S&radDirStatus=0";
}

void TestFileOperations::copyOrMove()
{
    QFETCH(bool, directory);
    QFETCH(bool, copy);
    QFETCH(int, status);
    QFETCH(QString, body);
    const QString from
        = server().createFolder(m_root, QStringLiteral("源-") + QTest::currentDataTag());
    const QString to
        = server().createFolder(m_root, QStringLiteral("目标-") + QTest::currentDataTag());
    const QString source = directory ? server().createFolder(from, QStringLiteral("项"))
                                     : server().putFile(from, QStringLiteral("项.txt"), "x");

    QVERIFY(directory ? m_api->copyOrMoveDir(copy, status, to, {source})
                      : m_api->copyOrMoveFile(copy, status, to, {source}));
    const QString path = directory ? QStringLiteral("/batchMoveOrCopyAccountDir")
                                   : QStringLiteral("/batchMoveOrCopyFile");
    QCOMPARE(m_env->lastBody(path),
        QString(body).replace(QLatin1String("%T"), to).replace(QLatin1String("%S"), source));

    QList<Diskfileinformation> list;
    // The target is listed with the method that matches the kind, and must then hold exactly the
    // one entry.
    const int inTarget = directory
        ? m_api->getDirList(to, QStringLiteral("1"), list).size()
        : m_api->getFileList(to, QStringLiteral("1"), 0, 70, list).size();
    QCOMPARE(inTarget, 1);
    // A copy leaves the source's path under the /源- folder and a move changes it, so sourceStays
    // must equal copy.
    const bool sourceStays = server()
                                 .entry(source)
                                 .value(QLatin1String("radAbsPath"))
                                 .toString()
                                 .startsWith(QStringLiteral("/源-"));
    QCOMPARE(sourceStays, copy);
}

void TestFileOperations::emptyIdListsSendNothing_data()
{
    QTest::addColumn<Operation>("operation");
    const QString t = QStringLiteral("target");
    QTest::newRow("deleteOrRestoreFile")
        << Operation([](vizOzazServerApitool &a) { return a.deleteOrRestoreFile("0", {}) != 0; });
    QTest::newRow("deleteOrRestoreDir")
        << Operation([](vizOzazServerApitool &a) { return a.deleteOrRestoreDir("1", {}) != 0; });
    QTest::newRow("copyOrMoveFile")
        << Operation([t](vizOzazServerApitool &a) { return a.copyOrMoveFile(true, 0, t, {}); });
    QTest::newRow("copyOrMoveDir")
        << Operation([t](vizOzazServerApitool &a) { return a.copyOrMoveDir(false, 1, t, {}); });
    QTest::newRow("emptyFile") << Operation(
        [](vizOzazServerApitool &a) { return a.emptyFile({}); });
    QTest::newRow("emptyDir") << Operation([](vizOzazServerApitool &a) { return a.emptyDir({}); });
}

void TestFileOperations::emptyIdListsSendNothing()
{
    QFETCH(Operation, operation);
    QVERIFY(!operation(*m_api));
    // Each call must refuse the empty list before contacting the server, so no request may be
    // recorded.
    QCOMPARE(server().requests().size(), 0);
}

void TestFileOperations::emptyRecycleBin()
{
    const QString a = server().putFile(m_root, QStringLiteral("永久一.txt"), "a");
    const QString b = server().putFile(m_root, QStringLiteral("永久二.txt"), "b");
    const QString dir = server().createFolder(m_root, QStringLiteral("永久目录"));
    // Every item is moved to the bin first.
    for (const QString &uuid : {a, b, dir})
        QVERIFY(server().moveToRecycleBin(uuid));

    QVERIFY(m_api->emptyFile({a, b}));
    QCOMPARE(m_env->lastBody(QStringLiteral("/bathDeleteFile")),
        QStringLiteral("strList=%1,%2").arg(a, b));
    QVERIFY(m_api->emptyDir({dir}));
    QCOMPARE(m_env->lastBody(QStringLiteral("/removeRcAccountDirByIdList")),
        QStringLiteral("strList=") + dir);
    for (const QString &uuid : {a, b, dir})
        QVERIFY(server().entry(uuid).isEmpty());
}

void TestFileOperations::checkPassword_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("loginPassword");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << "alice"
                           << "secret"
                           << "secret"
                           << "passWord=secret" << true;
    QTest::newRow("wrong") << "alice"
                           << "secret"
                           << "secreT"
                           << "passWord=secreT" << false;
    QTest::newRow("empty") << "alice"
                           << "secret"
                           << ""
                           << "passWord=" << false;
    // The password p&w+d%25x must reach the server as p%26w%2Bd%2525x and still be accepted.
    QTest::newRow("escaped") << kWeird << kWeirdPassword << kWeirdPassword
                             << "passWord=p%26w%2Bd%2525x" << true;
}

void TestFileOperations::checkPassword()
{
    QFETCH(QString, account);
    QFETCH(QString, loginPassword);
    QFETCH(QString, typed);
    QFETCH(QString, body);
    QFETCH(bool, accepted);
    // A fresh tool logged in as the row's account. The body carries only passWord, so the server
    // can tell the account only from the session.
    vizOzazServerApitool api;
    QVERIFY(api.UserLogin(account, loginPassword, 0));
    // The first argument is not sent; the recorded body holds only passWord.
    QCOMPARE(api.checkPassword(QStringLiteral("ignored"), typed), accepted);
    QCOMPARE(m_env->lastBody(QStringLiteral("/checkBeforeClearing.do")), body);
}

void TestFileOperations::capacity()
{
    server().setCapacity(123456789);
    server().putFile(m_root, QStringLiteral("占用.bin"), QByteArray(1000, 'z'));
    const QVariantMap info = m_api->getSpaceCapacityInfo();
    // The account info is fetched with GET.
    QCOMPARE(m_env->last(QStringLiteral("/findAccountInfoByAccUuid"))
                 .value(QLatin1String("method"))
                 .toString(),
        QStringLiteral("GET"));
    QCOMPARE(info.value(QStringLiteral("raiApprovedCy")).toLongLong(), 0LL);
    QCOMPARE(info.value(QStringLiteral("raiInitCy")).toLongLong(), 123456789LL);
    // raiUsedCy must equal the server's own count, which includes the 1000 bytes just stored,
    // while raiInitCy echoes setCapacity.
    QCOMPARE(info.value(QStringLiteral("raiUsedCy")).toLongLong(), server().usedBytes());
    QVERIFY(server().usedBytes() >= 1000);
}

void TestFileOperations::configuration_data()
{
    QTest::addColumn<qint64>("uploadLimit");
    QTest::addColumn<qint64>("previewMb");
    QTest::addColumn<int>("retentionDays");
    QTest::addColumn<qint64>("uploadBytes");
    QTest::addColumn<qint64>("previewBytes");
    // The preview limit arrives in MiB and is turned into bytes: 5 × 1048576 = 5242880.
    QTest::newRow("limits set") << qint64(1000) << qint64(5) << 30 << qint64(1000)
                                << qint64(5 * 1048576);
    QTest::newRow("zero: no upload limit, nothing previewable")
        << qint64(0) << qint64(0) << 7 << qint64(0) << qint64(0);
    // Negative limits are read as 0.
    QTest::newRow("negative read as 0") << qint64(-5) << qint64(-1) << 0 << qint64(0) << qint64(0);
    // 4096 MiB is 4294967296 bytes, past 32 bits, and a 5 GiB upload limit must come back
    // unchanged.
    QTest::newRow("past 32 bits") << qint64(5368709120LL) << qint64(4096) << 1
                                  << qint64(5368709120LL) << qint64(4294967296LL);
    // Beyond 2^53 a double no longer holds every whole number.
    QTest::newRow("past 53 bits") << qint64(9007199254740993LL) << qint64(1) << 1
                                  << qint64(9007199254740993LL) << qint64(1048576);
}

void TestFileOperations::configuration()
{
    QFETCH(qint64, uploadLimit);
    QFETCH(qint64, previewMb);
    QFETCH(int, retentionDays);
    QFETCH(qint64, uploadBytes);
    QFETCH(qint64, previewBytes);
    server().setUploadLimit(uploadLimit);
    server().setPreviewLimitMb(previewMb);
    server().setRetentionDays(retentionDays);
    // A fresh tool logs in after the limits are set, so the values checked below are the ones just
    // configured.
    vizOzazServerApitool api;
    QVERIFY(api.UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
    const QVariantMap info = api.getRecycleTimeInfo();
    QCOMPARE(info.value(QStringLiteral("confRecycleBinRetentionDays")).toInt(), retentionDays);
    // The exact qint64 must come back, including 9007199254740993 = 2^53 + 1, whose nearest
    // doubles are 2^53 and 2^53 + 2.
    QCOMPARE(api.uploadSizeLimit(), uploadBytes);
    QCOMPARE(api.previewSizeLimit(), previewBytes);

    // A failed read, or a refusal once the session is gone, leaves the
    // limits as they were.
    server().addFault(QStringLiteral("/showConfiguration"), DevServerFixture::Fault::Http500);
    // A server error makes the call return an empty map.
    QVERIFY(api.getRecycleTimeInfo().isEmpty());
    api.clearWorkManager();
    // With the work manager cleared and a stale session cookie, the call is refused and again
    // returns an empty map.
    api.setcookies({QNetworkCookie("JSESSIONID", "stale")});
    QVERIFY(api.getRecycleTimeInfo().isEmpty());
    // Neither failure touches the limits read earlier.
    QCOMPARE(api.uploadSizeLimit(), uploadBytes);
    QCOMPARE(api.previewSizeLimit(), previewBytes);
}

void TestFileOperations::properties()
{
    const QString folder = server().createFolder(m_root, QStringLiteral("属性"));
    server().createFolder(folder, QStringLiteral("里"));
    const QString file = server().putFile(folder, QStringLiteral("p.txt"), QByteArray(1536, 'p'));
    server().putFile(folder, QStringLiteral("q.txt"), QByteArray(512, 'q'));

    Diskfileinformation fileEntry;
    fileEntry.uuid = file;
    fileEntry.fileName = QStringLiteral("p.txt");
    fileEntry.isRecycled = 1;
    const Diskfileinformation fileProps = m_api->getFileOrDirProperty(fileEntry);
    // The file's uuid is sent in the query as fileUuids.
    QCOMPARE(m_env->lastQuery(QStringLiteral("/showObjectProperties")),
        QStringLiteral("fileUuids=") + file);
    QCOMPARE(fileProps.fileName, QStringLiteral("p.txt"));
    // 1536 bytes shows as 1.50KB. localDir is the parent's path, and isRecycled comes back 0
    // although the input had 1.
    QCOMPARE(fileProps.showSize, QStringLiteral("1.50KB"));
    QCOMPARE(fileProps.localDir, QStringLiteral("/属性"));
    QVERIFY(!fileProps.lastUpdateTime.isEmpty());
    QCOMPARE(fileProps.isRecycled, 0);

    Diskfileinformation dirEntry;
    dirEntry.uuid = folder;
    dirEntry.isDirectory = 1;
    const Diskfileinformation dirProps = m_api->getFileOrDirProperty(dirEntry);
    QCOMPARE(m_env->lastQuery(QStringLiteral("/showObjectProperties")),
        QStringLiteral("dirUuids=") + folder);
    QCOMPARE(dirProps.showSize, QStringLiteral("2.00KB"));
    QCOMPARE(dirProps.localDir, QStringLiteral("/"));
    // The folder holds one subfolder and two files, and its localDir is / because it sits in the
    // root.
    QCOMPARE(dirProps.containDirs, 1);
    QCOMPARE(dirProps.containFiles, 2);
}

void TestFileOperations::propertiesOfUnknownEntry()
{
    Diskfileinformation entry;
    entry.uuid = QStringLiteral("no-such-id");
    entry.showSize = QStringLiteral("9.00B");
    entry.isRecycled = 1;
    // An unknown uuid returns the input as it was, so the showSize and isRecycled set here
    // survive.
    const Diskfileinformation result = m_api->getFileOrDirProperty(entry);
    QCOMPARE(result.showSize, QStringLiteral("9.00B"));
    QCOMPARE(result.isRecycled, 1);
}

QTEST_GUILESS_MAIN(TestFileOperations)
#include "tst_fileoperations.moc"
