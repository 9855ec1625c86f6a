// The drive server's HTTP interface, driven by a plain HTTP client: each
// endpoint's main path, the upload and download round trip, instant upload,
// capacity, the recycle bin and paging.
#include "devserverfixture.h"
#include "driveclient.h"

#include <QJsonArray>
#include <QtTest>

#include <thread>

namespace {

// Prefix of every session path below; DriveClient adds /vizozaz in front.
const QString kCloud = QStringLiteral("/velto/cloud");

// Turns listing entries into display names in their listed order: folders by radDirName, files by
// name plus type, where the type carries its leading dot (".txt").
QStringList namesOf(const QJsonArray &entries)
{
    QStringList names;
    for (const QJsonValue &v : entries) {
        const QJsonObject o = v.toObject();
        names << (o.contains("radDirName")
                ? o.value("radDirName").toString()
                : o.value("rfiFileName").toString() + o.value("rfiFileType").toString());
    }
    return names;
}

// Uploads `bytes` block by block as the worker does and merges; returns the
// merge reply.
QJsonObject uploadInBlocks(DriveClient &c, const QString &name, const QByteArray &bytes,
    qint64 blockSize, const QString &dirUuid = QString())
{
    // The md5 covers the whole content and identifies the upload in every block and in the merge.
    const QString md5 = DevServerFixture::md5Hex(bytes);
    // Rounds up: 3 MiB + 1 in 1 MiB blocks gives (3145729 + 1048575) / 1048576 = 4 blocks. Empty
    // content still counts one block so the merge gets a total.
    const int blocks = qMax<qint64>(1, (bytes.size() + blockSize - 1) / blockSize);
    // The isEmpty check skips every block request for empty content, leaving a merge only.
    for (int n = 1; n <= blocks && !bytes.isEmpty(); ++n) {
        const QJsonObject r
            = c.uploadBlock(md5, n, blocks, bytes.mid((n - 1) * blockSize, blockSize), name);
        // Stops at the first block whose reply is not the upload-success text and returns that
        // reply as the result.
        if (DriveClient::msg(r) != QStringLiteral("上传成功"))
            return r;
    }
    // The file name is escaped the way the client does it, while md5 and size need no escaping.
    QByteArray body = "md5=" + md5.toLatin1() + "&fileName=" + DriveClient::esc(name)
        + "&fileSize=" + QByteArray::number(bytes.size());
    if (!dirUuid.isEmpty())
        body += "&dirUuid=" + dirUuid.toLatin1();
    // The type goes without its dot, so "季度 report.pdf" sends fileType=pdf; a name without a dot
    // sends no fileType.
    const int dot = name.lastIndexOf('.');
    if (dot >= 0)
        body += "&fileType=" + DriveClient::esc(name.mid(dot + 1));
    return c.post(kCloud + "/rfi/mergeEexcerpts", body);
}

// Fetches the content in ranged requests of the fixture's block size, whatever block size the
// upload used; the last range is shortened to what is left.
QByteArray download(DriveClient &c, const QString &uuid, qint64 size)
{
    QByteArray out;
    for (qint64 offset = 0; offset < size; offset += DevServerFixture::kBlockSize) {
        const qint64 length = qMin(DevServerFixture::kBlockSize, size - offset);
        auto res = c.raw(
            QStringLiteral("/vizozaz/velto/cloud/rfi/"
                           "normalDownload?fileUuid=%1&customFileName=x&offset=%2&length=%3")
                .arg(uuid)
                .arg(offset)
                .arg(length)
                .toStdString());
        // Any failed or non-200 range gives a marker value, which then fails the md5 compare in
        // the caller.
        if (!res || res->status != 200)
            return QByteArray("failed");
        out += QByteArray::fromStdString(res->body);
    }
    return out;
}

} // namespace

// Each test starts its own DevServerFixture unless noted, so server state never leaks from one
// test to the next.
class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void login_data();
    void login();
    void logoutEndsTheSession();
    void everySessionPathRefusesWithoutLogin_data();
    void everySessionPathRefusesWithoutLogin();
    void specialFolderAndPathLookups();
    void folderListingPagesWithTotals();
    void categoriesAndSearch();
    void uploadMergeAndRangedDownload_data();
    void uploadMergeAndRangedDownload();
    void resumeSeesStagedBlocks();
    void mergeStoresBlocksInAnyOrder_data();
    void mergeStoresBlocksInAnyOrder();
    void mergeRefusesContentThatDoesNotMatch();
    void sameContentUploadedAtOnce_data();
    void sameContentUploadedAtOnce();
    void instantUploadCreatesTheEntry();
    void uploadRefusals_data();
    void uploadRefusals();
    void recycleBinCascadeAndParentMissing();
    void moveCopyAndRestoreByMove();
    void copiesIntoTheSameFolderKeepTheName_data();
    void copiesIntoTheSameFolderKeepTheName();
    void permanentDeleteAfterPasswordCheck();
    void capacityConfigurationAndProperties();
    void fileInfoAndLargeSizes();
};

// Outer-id rows log in by cractOuterUuid alone, with name and password left empty.
void TestProtocol::login_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("outerId");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << "alice"
                           << "secret"
                           << "" << true;
    // This name and password contain every character the client escapes, plus a space, "=" and a
    // non-ASCII character.
    QTest::newRow("escaped characters") << "a&b+c%d 张"
                                        << "p&w+d%=x"
                                        << "" << true;
    QTest::newRow("wrong password") << "alice"
                                    << "Secret"
                                    << "" << false;
    QTest::newRow("unknown name") << "nobody"
                                  << "secret"
                                  << "" << false;
    QTest::newRow("outer id") << ""
                              << ""
                              << "outer-alice" << true;
    QTest::newRow("unknown outer id") << ""
                                      << ""
                                      << "outer-bob" << false;
}

// Posts the login body by hand, not through DriveClient::login, so it can send the outer-id form
// and inspect the Set-Cookie header itself.
void TestProtocol::login()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, outerId);
    QFETCH(bool, ok);
    DevServerFixture::Options o;
    // Adds the account with the escaped characters next to the ones the fixture already has.
    o.accounts << DevServerFixture::Account {
        QStringLiteral("a&b+c%d 张"), QStringLiteral("p&w+d%=x"), QString(), -1};
    DevServerFixture server(o);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    DriveClient c(server.port());
    // Builds the same escaped body DriveClient::login would, or the outer-id form.
    const QByteArray body = outerId.isEmpty()
        ? "cractName=" + DriveClient::esc(name) + "&cractPwd=" + DriveClient::esc(password)
        : "cractOuterUuid=" + outerId.toUtf8();
    auto res = c.http().Post("/vizozaz/public/login/doLogin.action", body.toStdString(),
        "application/x-www-form-urlencoded; charset=UTF-8");
    QVERIFY(res);
    const QJsonObject reply
        = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    QCOMPARE(reply.value("success").toBool(), ok);
    if (!ok) {
        // A refused login must not hand out any session cookie.
        QVERIFY(!res->has_header("Set-Cookie"));
        return;
    }
    const QString cookie = QString::fromStdString(res->get_header_value("Set-Cookie"));
    // The cookie must be HttpOnly and scoped to the /vizozaz path.
    QVERIFY2(cookie.contains("HttpOnly") && cookie.contains("Path=/vizozaz"), qPrintable(cookie));
    const QJsonObject account = reply.value("data").toArray().first().toObject();
    // An outer-id login must resolve to the account it belongs to, here alice.
    QCOMPARE(
        account.value("cractName").toString(), outerId.isEmpty() ? name : QStringLiteral("alice"));
    for (const char *key : {"cractCode", "uuid"})
        QVERIFY(!account.value(key).toString().isEmpty());
    // Keeps only name=value, as DriveClient::login does, and then proves the session works with a
    // session-only query.
    c.setCookie(cookie.section(';', 0, 0).toStdString());
    QVERIFY(
        c.get(kCloud + "/rad/loadCmmTreeAccountDir", "radDirStatus=1").value("success").toBool());
}

// Two logins of one account give two sessions; logging out one must end only that one.
void TestProtocol::logoutEndsTheSession()
{
    DevServerFixture server;
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    DriveClient other(server.port());
    QVERIFY(other.login("alice", "secret"));
    QVERIFY(c.get("/velto/home/doLogout.action").value("success").toBool());
    // The session that logged out is now refused.
    QVERIFY(!c.get(kCloud + "/rad/loadCmmTreeAccountDir").value("success").toBool());
    // A second session of the same account (a worker's copy, a keep-alive
    // login) is not affected.
    QVERIFY(other.get(kCloud + "/rad/loadCmmTreeAccountDir").value("success").toBool());
}

// One row per path that needs a session; each is sent once with a forged cookie.
void TestProtocol::everySessionPathRefusesWithoutLogin_data()
{
    QTest::addColumn<QString>("path");
    for (const char *p : {"/velto/home/doLogout.action", "/velto/cloud/rfi/showRcFileInfoByDirUuid",
             "/velto/cloud/rad/loadCmmTreeAccountDir", "/velto/cloud/rfi/showFilesByCategory",
             "/velto/cloud/rfi/searchFileAndDirByNameOrType",
             "/velto/cloud/rad/getParentDirByAbsPath", "/velto/cloud/rad/getThisDirByAbsPath",
             "/velto/cloud/rad/findDirInfoBySpecialType", "/velto/cloud/rad/saveRcAccountDir",
             "/velto/cloud/rai/findAccountInfoByAccUuid", "/velto/cloud/rrl/showConfiguration",
             "/velto/cloud/wd/showObjectProperties", "/velto/cloud/ras/checkBeforeClearing.do",
             "/velto/cloud/rfi/updateRcFileInfo", "/velto/cloud/rad/updateRcAccountDir",
             "/velto/cloud/rfi/updateRcFileInfoStatusByIdList",
             "/velto/cloud/rad/updateRcAccountDirStatusByIdList",
             "/velto/cloud/rfi/batchMoveOrCopyFile", "/velto/cloud/rad/batchMoveOrCopyAccountDir",
             "/velto/cloud/rfi/bathDeleteFile", "/velto/cloud/rad/removeRcAccountDirByIdList",
             "/velto/cloud/rfi/checkBeforeUpload", "/velto/cloud/rfi/checkExcerpt",
             "/velto/cloud/rfi/uploadEexcerpt", "/velto/cloud/rfi/mergeEexcerpts",
             "/velto/cloud/rfi/findRcFileInfoByIdList"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestProtocol::everySessionPathRefusesWithoutLogin()
{
    QFETCH(QString, path);
    // Static, so every row shares one server; the checks below then also prove that no earlier row
    // changed anything.
    static DevServerFixture server;
    DriveClient c(server.port());
    c.setCookie("VZSESSIONID=forged");
    const QJsonObject reply
        = c.post(path, "radDirName=x&strList=a&md5=0123456789abcdef0123456789abcdef");
    // toBool(true) makes a missing "success" count as success, so the compare fails unless the
    // server said false explicitly.
    QCOMPARE(reply.value("success").toBool(true), false);
    QVERIFY(!reply.value("actionErrors").toArray().isEmpty());
    // No forged request may store bytes or rename the special folder.
    QCOMPARE(server.usedBytes(), 0);
    QCOMPARE(server.entry(server.resourcesUuid()).value("radDirName").toString(),
        QStringLiteral("我的资源"));
}

// Covers the special folder, creating a folder through the API, and finding folders by absolute
// path.
void TestProtocol::specialFolderAndPathLookups()
{
    DevServerFixture server;
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QJsonObject special = c.get(kCloud + "/rad/findDirInfoBySpecialType", "radSpecialType=1");
    const QJsonObject res = special.value("data").toArray().first().toObject();
    QCOMPARE(res.value("radDirName").toString(), QStringLiteral("我的资源"));
    // The special type comes back as the string "1", not as a number.
    QCOMPARE(res.value("radSpecialType"), QJsonValue("1"));
    QCOMPARE(res.value("radAbsPath").toString(), QStringLiteral("/我的资源"));
    QCOMPARE(res.value("uuid").toString(), server.resourcesUuid());

    const QString docs = server.createFolder(server.resourcesUuid(), "Docs");
    // The folder name is sent escaped and must be stored and shown raw in radAbsPath.
    const QJsonObject made = c.post(kCloud + "/rad/saveRcAccountDir",
        "radDirName=" + DriveClient::esc("a&b+c%") + "&radParentUuid=" + docs.toLatin1());
    QVERIFY(made.value("success").toBool());
    QCOMPARE(made.value("data").toObject().value("radAbsPath").toString(),
        QStringLiteral("/我的资源/Docs/a&b+c%"));

    // The path lookup takes the same escaped form and must find the folder just made.
    const QJsonObject found
        = c.post(kCloud + "/rad/getThisDirByAbsPath", "radAbsPath=/我的资源/Docs/a%26b%2Bc%25");
    QVERIFY(found.value("success").toBool());
    QCOMPARE(found.value("data").toArray().first().toObject().value("uuid"),
        made.value("data").toObject().value("uuid"));
    const QJsonObject parent
        = c.post(kCloud + "/rad/getParentDirByAbsPath", "radAbsPath=/我的资源/Docs/a%26b%2Bc%25");
    QCOMPARE(parent.value("data").toArray().first().toObject().value("uuid").toString(), docs);
    const QJsonObject missing = c.post(kCloud + "/rad/getThisDirByAbsPath", "radAbsPath=/nowhere");
    // An unknown path fails and returns an empty data array.
    QVERIFY(!missing.value("success").toBool(true));
    QVERIFY(missing.value("data").toArray().isEmpty());

    // The root lists "我的资源"; a folder without a parent id lands in the root.
    QVERIFY(c.post(kCloud + "/rad/saveRcAccountDir", "radDirName=Top").value("success").toBool());
    const QJsonArray top
        = c.get(kCloud + "/rad/loadCmmTreeAccountDir", "radDirStatus=1").value("data").toArray();
    // The root listing expects the special folder first and then the new one.
    QCOMPARE(namesOf(top), (QStringList {"我的资源", "Top"}));
    // Same name twice in one folder is refused.
    QVERIFY(
        !c.post(kCloud + "/rad/saveRcAccountDir", "radDirName=Top").value("success").toBool(true));
}

// Fills one folder past a page of 70 and checks that totalCount always counts every file, whatever
// start and limit are.
void TestProtocol::folderListingPagesWithTotals()
{
    DevServerFixture server;
    const QString dir = server.createFolder(QString(), "many");
    // Names are zero-padded to three digits (f000 to f074), so their name order is their creation
    // order.
    for (int i = 0; i < 75; ++i)
        QVERIFY(!server
                     .putFile(dir, QStringLiteral("f%1.txt").arg(i, 3, 10, QChar('0')),
                         QByteArray::number(i))
                     .isEmpty());
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QByteArray q = "dirUuid=" + dir.toLatin1() + "&rfiFileStatus=1";
    const QJsonObject page1
        = c.get(kCloud + "/rfi/showRcFileInfoByDirUuid", q + "&start=0&limit=70");
    QCOMPARE(page1.value("totalCount").toInt(), 75);
    QCOMPARE(page1.value("data").toArray().size(), 70);
    const QJsonObject page2
        = c.get(kCloud + "/rfi/showRcFileInfoByDirUuid", q + "&start=70&limit=70");
    QCOMPARE(page2.value("totalCount").toInt(), 75);
    // The second page holds the last 75 - 70 = 5 files, in name order.
    QCOMPARE(namesOf(page2.value("data").toArray()),
        (QStringList {"f070.txt", "f071.txt", "f072.txt", "f073.txt", "f074.txt"}));
    // A small limit still reports the full total.
    const QJsonObject probe
        = c.get(kCloud + "/rfi/showRcFileInfoByDirUuid", q + "&start=0&limit=3");
    QCOMPARE(probe.value("data").toArray().size(), 3);
    QCOMPARE(probe.value("totalCount").toInt(), 75);
    // Without a folder id the root's files are listed.
    server.putFile(QString(), "rootfile.txt", "r");
    const QJsonObject root
        = c.get(kCloud + "/rfi/showRcFileInfoByDirUuid", "rfiFileStatus=1&start=0&limit=70");
    QCOMPARE(namesOf(root.value("data").toArray()), QStringList {"rootfile.txt"});
    const QJsonObject file = root.value("data").toArray().first().toObject();
    // Name and type come back split, with the dot kept on the type.
    QCOMPARE(file.value("rfiFileName").toString(), QStringLiteral("rootfile"));
    QCOMPARE(file.value("rfiFileType").toString(), QStringLiteral(".txt"));
    // The size must be a JSON number, not a string.
    QVERIFY(file.value("rfiFileSize").isDouble());
    QCOMPARE(file.value("md5").toString(), DevServerFixture::md5Hex("r"));
}

// Category filters and the name search, over live files and one in the recycle bin.
void TestProtocol::categoriesAndSearch()
{
    DevServerFixture server;
    const QString dir = server.createFolder(QString(), "Report folder");
    server.putFile(dir, "report.PDF", "a");
    server.putFile(dir, "photo.jpg", "b");
    server.putFile(dir, "clip.mkv", "c");
    server.putFile(dir, "archive.tar.gz", "d");
    server.putFile(QString(), "notes report.txt", "e");
    const QString binned = server.putFile(QString(), "old report.doc", "f");
    // The binned file must not appear in any category or in the live search below.
    QVERIFY(server.moveToRecycleBin(binned));
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));

    auto category = [&](const char *type) {
        return namesOf(c.post(kCloud + "/rfi/showFilesByCategory",
                            QByteArray("typeName=") + type + "&start=0&limit=70")
                           .value("data")
                           .toArray());
    };
    // The type is matched without regard to case (".PDF" counts as document); results are expected
    // sorted by name.
    QCOMPARE(category("document"), (QStringList {"notes report.txt", "report.PDF"}));
    QCOMPARE(category("picture"), QStringList {"photo.jpg"});
    QCOMPARE(category("movie"), QStringList {"clip.mkv"});
    // A double extension such as .tar.gz falls into "other".
    QCOMPARE(category("other"), QStringList {"archive.tar.gz"});

    // The search ignores case too: one folder and two live files match, so the total is 3.
    const QJsonObject found = c.post(kCloud + "/rfi/searchFileAndDirByNameOrType",
        "start=0&limit=70&rfiObjStatus=1&rfiObjName=REPORT");
    QCOMPARE(found.value("totalCount").toInt(), 3);
    QCOMPARE(namesOf(found.value("data").toObject().value("dirList").toArray()),
        QStringList {"Report folder"});
    QCOMPARE(namesOf(found.value("data").toObject().value("fileList").toArray()),
        (QStringList {"notes report.txt", "report.PDF"}));
    // Paging runs over folders first, then files.
    const QJsonObject second = c.post(kCloud + "/rfi/searchFileAndDirByNameOrType",
        "start=1&limit=1&rfiObjStatus=1&rfiObjName=report");
    QCOMPARE(second.value("totalCount").toInt(), 3);
    QCOMPARE(namesOf(second.value("data").toObject().value("fileList").toArray()),
        QStringList {"notes report.txt"});
    QVERIFY(second.value("data").toObject().value("dirList").toArray().isEmpty());
    // A limit as large as the 64-bit range allows lists everything after start.
    const QJsonObject rest = c.post(kCloud + "/rfi/searchFileAndDirByNameOrType",
        "start=1&limit=9223372036854775807&rfiObjStatus=1&rfiObjName=report");
    QCOMPARE(namesOf(rest.value("data").toObject().value("fileList").toArray()),
        (QStringList {"notes report.txt", "report.PDF"}));

    // Status 0 searches the recycle bin; with no name given, every binned entry is listed.
    const QJsonObject bin
        = c.post(kCloud + "/rfi/searchFileAndDirByNameOrType", "start=0&limit=70&rfiObjStatus=0");
    QCOMPARE(namesOf(bin.value("data").toObject().value("fileList").toArray()),
        QStringList {"old report.doc"});
    // "%" and "_" in the name are plain characters, not wildcards.
    const QJsonObject none = c.post(kCloud + "/rfi/searchFileAndDirByNameOrType",
        "start=0&limit=70&rfiObjStatus=1&rfiObjName=%25");
    QCOMPARE(none.value("totalCount").toInt(), 0);
}

// Sizes include a partial last block, an exact single block, the backup's 409600-byte blocks
// (1000000 bytes make 409600, 409600 and 180800) and empty content.
void TestProtocol::uploadMergeAndRangedDownload_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("blockSize");
    QTest::newRow("3 MiB + 1 in 1 MiB blocks") << qint64(3 * 1048576 + 1) << qint64(1048576);
    QTest::newRow("exactly 1 MiB") << qint64(1048576) << qint64(1048576);
    QTest::newRow("backup blocks of 409600") << qint64(1000000) << qint64(409600);
    QTest::newRow("empty file, merge only") << qint64(0) << qint64(1048576);
}

// Full path of a normal upload: check before upload, blocks, merge, file info, then a ranged
// download whose md5 must match the content.
void TestProtocol::uploadMergeAndRangedDownload()
{
    QFETCH(qint64, size);
    QFETCH(qint64, blockSize);
    DevServerFixture server;
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QByteArray bytes = DevServerFixture::patternBytes(size, 7);
    const QString md5 = DevServerFixture::md5Hex(bytes);
    // The name goes unescaped; it holds a space and non-ASCII text but none of the characters the
    // client escapes.
    const QJsonObject pre = c.post(kCloud + "/rfi/checkBeforeUpload",
        "md5=" + md5.toLatin1() + "&fileName=季度 report.pdf&fileSize=" + QByteArray::number(size)
            + "&dirUuid=" + server.resourcesUuid().toLatin1());
    // New content (no stored copy with this md5) must pass the check, not get an instant upload.
    QCOMPARE(DriveClient::msg(pre), QStringLiteral("校验成功"));
    QVERIFY(pre.value("success").toBool());

    const QJsonObject merged = uploadInBlocks(
        c, QStringLiteral("季度 report.pdf"), bytes, blockSize, server.resourcesUuid());
    QCOMPARE(DriveClient::msg(merged), QStringLiteral("合并成功"));
    const QJsonObject info = merged.value("data").toObject().value("rcFileInfo").toObject();
    QCOMPARE(info.value("rfiFileName").toString() + info.value("rfiFileType").toString(),
        QStringLiteral("季度 report.pdf"));
    // The size is read through QVariant as a 64-bit integer, not as a JSON double.
    QCOMPARE(info.value("rfiFileSize").toVariant().toLongLong(), size);
    for (const char *key : {"uuid", "lastUpdateTime"})
        QVERIFY(!info.value(key).toString().isEmpty());
    // The copy flag must be a JSON boolean.
    QVERIFY(info.value("copy").isBool());

    const QString uuid = info.value("uuid").toString();
    const QJsonObject about = c.post(
        kCloud + "/rfi/findRcFileInfoByIdList", "uuid=" + uuid.toLatin1() + "&rfiFileStatus=1");
    const QJsonObject first = about.value("data").toArray().first().toObject();
    QCOMPARE(first.value("md5").toString(), md5);
    QCOMPARE(first.value("rfiFileSize").toVariant().toLongLong(), size);
    // The download uses the fixture's block size, not the one used for the upload.
    const QByteArray back = download(c, uuid, size);
    QCOMPARE(DevServerFixture::md5Hex(back), md5);
    QCOMPARE(back.size(), bytes.size());
    // Exactly the content's size is charged to the account, nothing for staged blocks.
    QCOMPARE(server.usedBytes(), size);
}

// Blocks staged before a break must be reported as present on resume, keyed by md5, block number,
// block size and account.
void TestProtocol::resumeSeesStagedBlocks()
{
    DevServerFixture::Options o;
    o.accounts << DevServerFixture::Account {
        QStringLiteral("bob"), QStringLiteral("pw"), QString(), -1};
    DevServerFixture server(o);
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    // 5 MiB + 10 bytes leaves a 10-byte block 6 after five full blocks.
    const QByteArray bytes = DevServerFixture::patternBytes(5 * 1048576 + 10, 3);
    const QString md5 = DevServerFixture::md5Hex(bytes);
    // Stages the first five blocks directly in the server, as an interrupted upload would leave
    // them.
    QVERIFY(server.stageBlocks(bytes, 5));
    auto check = [&](int n, qint64 size) {
        return DriveClient::msg(c.post(kCloud + "/rfi/checkExcerpt",
            "md5=" + md5.toLatin1() + "&excerptNO=" + QByteArray::number(n)
                + "&excerptSize=" + QByteArray::number(size)));
    };
    QCOMPARE(check(5, 1048576), QStringLiteral("已上传"));
    // Block 6 was never staged.
    QCOMPARE(check(6, 10), QStringLiteral("未上传"));
    // A block of another size (the backup's 409,600) is not the same block.
    QCOMPARE(check(1, 409600), QStringLiteral("未上传"));
    // Another account does not see alice's blocks.
    DriveClient bob(server.port());
    // bob is added in the options above for this check.
    QVERIFY(bob.login("bob", "pw"));
    QCOMPARE(DriveClient::msg(bob.post(kCloud + "/rfi/checkExcerpt",
                 "md5=" + md5.toLatin1() + "&excerptNO=1&excerptSize=1048576")),
        QStringLiteral("未上传"));
    // Only the missing last block is sent before merging.
    QCOMPARE(DriveClient::msg(c.uploadBlock(md5, 6, 6, bytes.mid(5 * 1048576))),
        QStringLiteral("上传成功"));
    const QJsonObject merged = c.post(kCloud + "/rfi/mergeEexcerpts",
        "md5=" + md5.toLatin1() + "&fileName=r.bin&fileSize=" + QByteArray::number(bytes.size())
            + "&fileType=bin");
    QCOMPARE(DriveClient::msg(merged), QStringLiteral("合并成功"));
    // The blocks are gone after the merge.
    QVERIFY(!server.hasBlock(md5, 1));
    // The merge reply carries the new file's id under data.fileUuid.
    QCOMPARE(
        server.storedBytes(merged.value("data").toObject().value("fileUuid").toString()), bytes);
}

void TestProtocol::mergeStoresBlocksInAnyOrder_data()
{
    // Blocks in the order sent; a negative number sends that block with one
    // byte flipped (a later send of the right bytes replaces it).
    QTest::addColumn<qint64>("blockSize");
    // Each number in order is a 1-based block number; the same number may appear more than once.
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<bool>("assembled"); // put in order as they came, so merged without a re-read
    // 4 MiB - 1000 bytes gives 4 blocks of 1048576, or 11 of 409600 (4193304 / 409600 rounded up).
    QTest::newRow("in order") << qint64(1048576) << QList<int> {1, 2, 3, 4} << true;
    QTest::newRow("in order, backup blocks")
        << qint64(409600) << QList<int> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11} << true;
    QTest::newRow("last block re-sent") << qint64(1048576) << QList<int> {1, 2, 2, 3, 4, 4} << true;
    // Several blocks in flight: an early block waits for the gap to fill.
    QTest::newRow("block 1 late") << qint64(1048576) << QList<int> {2, 1, 3, 4} << true;
    QTest::newRow("gap filled") << qint64(1048576) << QList<int> {1, 3, 2, 4} << true;
    // Re-sending block 1 after block 3 is expected to leave no assembly, so the merge must join
    // the blocks.
    QTest::newRow("earlier block re-sent")
        << qint64(1048576) << QList<int> {1, 2, 3, 1, 4} << false;
    // A flipped block 2 that is later re-sent correctly also leaves no assembly, yet the merge
    // still succeeds.
    QTest::newRow("bad block replaced") << qint64(1048576) << QList<int> {1, -2, 2, 3, 4} << false;
    // The flipped block comes last, so the assembly is still there but holds wrong content.
    QTest::newRow("bad last block") << qint64(1048576) << QList<int> {1, 2, 3, -4} << true;
}

// Sends blocks in the row's order, checks whether the server built an in-order assembly, then
// merges and compares the stored bytes.
void TestProtocol::mergeStoresBlocksInAnyOrder()
{
    QFETCH(qint64, blockSize);
    QFETCH(QList<int>, order);
    QFETCH(bool, assembled);
    DevServerFixture server;
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QByteArray bytes = DevServerFixture::patternBytes(4 * 1048576 - 1000, 11);
    const QString md5 = DevServerFixture::md5Hex(bytes);
    // Rounded up, so a partial last block counts.
    const int blocks = static_cast<int>((bytes.size() + blockSize - 1) / blockSize);
    for (const int n : order) {
        // qAbs maps a flipped-block entry back to its block number.
        QByteArray block = bytes.mid((qAbs(n) - 1) * blockSize, blockSize);
        if (n < 0)
            block[10] = static_cast<char>(block[10] ^ 0x20);
        // The server accepts every block, flipped or not; bad content only shows at the merge.
        QCOMPARE(DriveClient::msg(c.uploadBlock(md5, qAbs(n), blocks, block)),
            QStringLiteral("上传成功"));
    }
    // A bad last block leaves an assembly of the wrong content: the merge
    // must see that, join the blocks and refuse.
    const bool badAtEnd = order.last() < 0;
    QCOMPARE(server.hasAssembly(md5), assembled);
    const QJsonObject merged = c.post(kCloud + "/rfi/mergeEexcerpts",
        "md5=" + md5.toLatin1() + "&fileName=o.bin&fileSize=" + QByteArray::number(bytes.size()));
    // After the merge, success or not, neither the assembly nor the blocks remain.
    QVERIFY(!server.hasAssembly(md5));
    QVERIFY(!server.hasBlock(md5, 1));
    if (badAtEnd) {
        // Expects the merge's md5-mismatch text and no bytes charged.
        QCOMPARE(DriveClient::msg(merged), QStringLiteral("合并失败：文件MD5校验不一致"));
        QCOMPARE(server.usedBytes(), 0);
        return;
    }
    QCOMPARE(DriveClient::msg(merged), QStringLiteral("合并成功"));
    const QByteArray stored
        = server.storedBytes(merged.value("data").toObject().value("fileUuid").toString());
    QCOMPARE(stored.size(), bytes.size());
    // Compared as a whole after the size check, so a failure does not dump megabytes of data.
    QVERIFY(stored == bytes);
}

// A merge must fail with a message both when a block is missing and when the joined content does
// not match the md5, and the blocks must be dropped so a retry can succeed.
void TestProtocol::mergeRefusesContentThatDoesNotMatch()
{
    DevServerFixture server;
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QByteArray bytes = DevServerFixture::patternBytes(2 * 1048576, 1);
    const QString md5 = DevServerFixture::md5Hex(bytes);
    QByteArray wrong = bytes;
    // Flips byte 5 of block 2 only, so block 1 of wrong is the correct content.
    wrong[1048576 + 5] = static_cast<char>(wrong[1048576 + 5] ^ 1);
    QCOMPARE(DriveClient::msg(c.uploadBlock(md5, 1, 2, wrong.left(1048576))),
        QStringLiteral("上传成功"));
    const QByteArray mergeBody
        = "md5=" + md5.toLatin1() + "&fileName=x.bin&fileSize=" + QByteArray::number(bytes.size());
    // A missing block and then a wrong block both fail, with a reason.
    const QJsonObject incomplete = c.post(kCloud + "/rfi/mergeEexcerpts", mergeBody);
    QVERIFY(!incomplete.value("success").toBool(true));
    // Any failure text will do here, but it must not be empty or the success text.
    QVERIFY(DriveClient::msg(incomplete) != QStringLiteral("合并成功"));
    QVERIFY(!DriveClient::msg(incomplete).isEmpty());
    QCOMPARE(
        DriveClient::msg(c.uploadBlock(md5, 2, 2, wrong.mid(1048576))), QStringLiteral("上传成功"));
    // Blocks 1 and 2 came in order, so an assembly exists and its wrong content must be caught
    // too.
    QVERIFY(server.hasAssembly(md5)); // in order: the assembled content is refused too
    const QJsonObject mismatch = c.post(kCloud + "/rfi/mergeEexcerpts", mergeBody);
    QVERIFY(!mismatch.value("success").toBool(true));
    QVERIFY(!DriveClient::msg(mismatch).isEmpty());
    // Neither failed merge may charge bytes.
    QCOMPARE(server.usedBytes(), 0);
    // The bad blocks are dropped, so a retry starts clean and succeeds.
    QVERIFY(!server.hasBlock(md5, 1));
    // The retry sends the correct content under the same md5 and name.
    QCOMPARE(
        DriveClient::msg(uploadInBlocks(c, "x.bin", bytes, 1048576)), QStringLiteral("合并成功"));
}

// Two concurrent uploads of identical content, from one account twice or from two accounts.
void TestProtocol::sameContentUploadedAtOnce_data()
{
    QTest::addColumn<QString>("second"); // account of the second session
    QTest::newRow("two sessions of one account") << QStringLiteral("alice");
    QTest::newRow("two accounts") << QStringLiteral("bob");
}

void TestProtocol::sameContentUploadedAtOnce()
{
    QFETCH(QString, second);
    DevServerFixture::Options o;
    o.accounts << DevServerFixture::Account {
        QStringLiteral("bob"), QStringLiteral("pw"), QString(), -1};
    DevServerFixture server(o);
    // Must match how many blocks of the fixture's block size 6 MiB + 17 bytes make.
    const int blocks = 7;
    // Both sessions send every block in order and merge, at the same time;
    // a few rounds (new content each) give the interleavings a chance.
    for (int round = 0; round < 3; ++round) {
        // A new seed each round gives a new md5, so leftovers from an earlier round cannot help
        // this one.
        const QByteArray bytes = DevServerFixture::patternBytes(6 * 1048576 + 17, 23 + round);
        const QString md5 = DevServerFixture::md5Hex(bytes);
        DriveClient first(server.port());
        DriveClient other(server.port());
        QVERIFY(first.login("alice", "secret"));
        // bob's password differs from alice's.
        QVERIFY(other.login(second, second == QLatin1String("bob") ? "pw" : "secret"));
        QJsonObject replies[2];
        // Uses no test macros because it runs on another thread; the reply is stored and checked
        // after both threads are joined.
        auto upload = [&](DriveClient *c, QJsonObject *reply) {
            for (int n = 1; n <= blocks; ++n) {
                const QJsonObject r = c->uploadBlock(md5, n, blocks,
                    bytes.mid(
                        (n - 1) * DevServerFixture::kBlockSize, DevServerFixture::kBlockSize));
                // Stops at the first block not reported as uploaded and keeps that reply for the
                // check below.
                if (DriveClient::msg(r) != QStringLiteral("上传成功")) {
                    *reply = r;
                    return;
                }
            }
            *reply = c->post(kCloud + "/rfi/mergeEexcerpts",
                "md5=" + md5.toLatin1()
                    + "&fileName=same.bin&fileSize=" + QByteArray::number(bytes.size()));
        };
        // Each thread has its own client and its own result slot, so nothing is shared between
        // them but the server.
        std::thread a(upload, &first, &replies[0]);
        std::thread b(upload, &other, &replies[1]);
        a.join();
        b.join();
        for (const QJsonObject &reply : replies) {
            // Both uploads must merge, each into its own entry holding the exact content.
            QCOMPARE(DriveClient::msg(reply), QStringLiteral("合并成功"));
            const QString uuid = reply.value("data").toObject().value("fileUuid").toString();
            QVERIFY(server.storedBytes(uuid) == bytes);
        }
        QVERIFY(!server.hasBlock(md5, 1));
        // The blocks must be gone for the second session's account too.
        QVERIFY(!server.hasBlock(md5, 1, second));
    }
}

// An upload check for content already stored must create the entry at once, under the raw name,
// with a free name chosen on a clash.
void TestProtocol::instantUploadCreatesTheEntry()
{
    DevServerFixture server;
    const QByteArray bytes = DevServerFixture::patternBytes(4000, 9);
    // The stored copy gives the server content with this md5.
    server.putFile(QString(), "original.pdf", bytes);
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QString md5 = DevServerFixture::md5Hex(bytes);
    // The worker sends the name unescaped: "&" and "+" arrive raw.
    const QJsonObject pre = c.post(kCloud + "/rfi/checkBeforeUpload",
        "md5=" + md5.toLatin1() + "&fileName=R&D + plan.pdf&fileSize=4000&dirUuid="
            + server.resourcesUuid().toLatin1());
    // The reply must be the instant-upload text, not the plain check-passed text.
    QCOMPARE(DriveClient::msg(pre), QStringLiteral("秒传成功"));
    const QJsonObject data = pre.value("data").toObject();
    // The client shows fileName followed by its local extension ("pdf").
    QCOMPARE(data.value("fileName").toString() + "pdf", QStringLiteral("R&D + plan.pdf"));
    const QJsonObject entry = server.entry(data.value("fileUuid").toString());
    QCOMPARE(entry.value("rfiFileName").toString() + entry.value("rfiFileType").toString(),
        QStringLiteral("R&D + plan.pdf"));
    QCOMPARE(entry.value("dirUuid").toString(), server.resourcesUuid());
    // The same name again in the same folder gets a free name.
    const QJsonObject again = c.post(kCloud + "/rfi/checkBeforeUpload",
        "md5=" + md5.toLatin1() + "&fileName=R&D + plan.pdf&fileSize=4000&dirUuid="
            + server.resourcesUuid().toLatin1());
    // On the clash "(1)" goes before the dot; the reply's name again leaves off the extension.
    QCOMPARE(again.value("data").toObject().value("fileName").toString(),
        QStringLiteral("R&D + plan(1)."));
    // The original and both instant entries are each charged 4000 bytes.
    QCOMPARE(server.usedBytes(), 3 * 4000);
}

// Refused sizes check both limits, at the boundary and one past it; an empty error marks a size
// expected to pass.
void TestProtocol::uploadRefusals_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<qint64>("uploadLimit");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("firstError");
    // These rows expect an upload limit of 0 not to refuse anything.
    QTest::newRow("over capacity") << qint64(1000) << qint64(0) << qint64(1001) << "容量不足";
    QTest::newRow("capacity exactly full") << qint64(1000) << qint64(0) << qint64(1000) << "";
    QTest::newRow("over the upload limit")
        << qint64(1 << 30) << qint64(500) << qint64(501) << "文件大小超过单文件上传限制";
    QTest::newRow("at the upload limit") << qint64(1 << 30) << qint64(500) << qint64(500) << "";
    // Five billion bytes must not wrap below the capacity of 1 byte.
    QTest::newRow("beyond 32 bits") << qint64(1) << qint64(0) << qint64(5000000000LL) << "容量不足";
}

void TestProtocol::uploadRefusals()
{
    QFETCH(qint64, capacity);
    QFETCH(qint64, uploadLimit);
    QFETCH(qint64, size);
    QFETCH(QString, firstError);
    DevServerFixture::Options o;
    o.capacity = capacity;
    o.uploadLimit = uploadLimit;
    DevServerFixture server(o);
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    // The md5 belongs to no stored content and no dirUuid is sent.
    const QByteArray query = "md5=" + DevServerFixture::md5Hex("whatever").toLatin1()
        + "&fileName=a.bin&fileSize=" + QByteArray::number(size);
    const QJsonObject pre = c.post(kCloud + "/rfi/checkBeforeUpload", query);
    if (firstError.isEmpty()) {
        QCOMPARE(DriveClient::msg(pre), QStringLiteral("校验成功"));
        return;
    }
    QCOMPARE(pre.value("success").toBool(true), false);
    // The refusal reason is expected as the first actionErrors entry.
    QCOMPARE(pre.value("actionErrors").toArray().first().toString(), firstError);
    // The merge enforces the same rules (the backup merges even after a refusal).
    const QJsonObject merge = c.post(kCloud + "/rfi/mergeEexcerpts", query);
    QCOMPARE(merge.value("actionErrors").toArray().first().toString(), firstError);
}

// Sending to the recycle bin with CASCADE, what the bin shows, and restores that need their parent
// folder back.
void TestProtocol::recycleBinCascadeAndParentMissing()
{
    DevServerFixture server;
    // Tree: A holds B and loose.txt; B holds inB.txt.
    const QString a = server.createFolder(QString(), "A");
    const QString b = server.createFolder(a, "B");
    const QString inB = server.putFile(b, "inB.txt", "1");
    const QString loose = server.putFile(a, "loose.txt", "2");
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    // Sets a file's status (0 in the bin, 1 live) with CASCADE.
    auto fileStatus = [&](const QString &uuid, int status) {
        return c.post(kCloud + "/rfi/updateRcFileInfoStatusByIdList",
            "strMap.dir=CASCADE&rfiFileStatus=" + QByteArray::number(status)
                + "&strList=" + uuid.toLatin1());
    };
    auto dirStatus = [&](const QString &uuid, int status) {
        return c.post(kCloud + "/rad/updateRcAccountDirStatusByIdList",
            "strMap.dir=CASCADE&radDirStatus=" + QByteArray::number(status)
                + "&strList=" + uuid.toLatin1());
    };
    // Lists the bin's folders first and then its files.
    auto binNames = [&]() {
        const QJsonObject d = c.post(kCloud + "/rfi/searchFileAndDirByNameOrType",
                                   "start=0&limit=70&rfiObjStatus=0")
                                  .value("data")
                                  .toObject();
        return namesOf(d.value("dirList").toArray()) + namesOf(d.value("fileList").toArray());
    };

    // loose.txt goes to the bin first, on its own, before its folder follows.
    QVERIFY(fileStatus(loose, 0).value("success").toBool());
    QVERIFY(dirStatus(a, 0).value("success").toBool());
    // The bin shows what was deleted, not the folders' insides.
    QCOMPARE(binNames(), (QStringList {"A", "loose.txt"}));
    // inB.txt went to the bin with A, yet the bin listing above does not show it.
    QCOMPARE(server.entry(inB).value("status").toInt(), 0);
    // A is gone from the live root listing.
    QVERIFY(
        namesOf(
            c.get(kCloud + "/rad/loadCmmTreeAccountDir", "radDirStatus=1").value("data").toArray())
            .indexOf("A")
        < 0);

    // Restoring the file whose folder is in the bin fails with the text the
    // client recognises, and changes nothing.
    const QJsonObject refused = fileStatus(loose, 1);
    QVERIFY(!refused.value("success").toBool(true));
    // The reason is searched in the whole reply so its place in the JSON does not matter.
    QVERIFY(QJsonDocument(refused).toJson().contains("存在父级目录不存在的对象"));
    QCOMPARE(server.entry(loose).value("status").toInt(), 0);

    // Restoring the folder brings back what went with it, not the file
    // deleted on its own before.
    QVERIFY(dirStatus(a, 1).value("success").toBool());
    QCOMPARE(server.entry(b).value("status").toInt(), 1);
    QCOMPARE(server.entry(inB).value("status").toInt(), 1);
    QCOMPARE(binNames(), QStringList {"loose.txt"});
    // Now that A is live again, loose.txt can be restored.
    QVERIFY(fileStatus(loose, 1).value("success").toBool());
    QVERIFY(binNames().isEmpty());

    // "我的资源" cannot go to the bin or be renamed.
    QVERIFY(!dirStatus(server.resourcesUuid(), 0).value("success").toBool(true));
    QVERIFY(!c.post(kCloud + "/rad/updateRcAccountDir",
                  "radDirName=x&radDirUuid=" + server.resourcesUuid().toLatin1())
                 .value("success")
                 .toBool(true));
}

// Copying and moving folders and files, restoring from the bin by a move, and renames with their
// effect on paths.
void TestProtocol::moveCopyAndRestoreByMove()
{
    DevServerFixture server;
    // Tree: src/sub/f.txt with five bytes, plus an empty dst.
    const QString src = server.createFolder(QString(), "src");
    const QString sub = server.createFolder(src, "sub");
    const QString dst = server.createFolder(QString(), "dst");
    const QString f = server.putFile(sub, "f.txt", "12345");
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));

    // Copy a folder: a new tree with new ids, marked as copies.
    QVERIFY(c.post(kCloud + "/rad/batchMoveOrCopyAccountDir",
                 "strMap.copy=true&parentUuid=" + dst.toLatin1() + "&strList=" + src.toLatin1()
                     + "&radDirStatus=0")
                .value("success")
                .toBool());
    const QJsonObject copied
        = c.post(kCloud + "/rad/getThisDirByAbsPath", "radAbsPath=/dst/src/sub");
    QVERIFY(copied.value("success").toBool());
    const QString copiedSub
        = copied.value("data").toArray().first().toObject().value("uuid").toString();
    QVERIFY(copiedSub != sub);
    const QJsonArray copiedFiles
        = c.get(kCloud + "/rfi/showRcFileInfoByDirUuid", "dirUuid=" + copiedSub.toLatin1())
              .value("data")
              .toArray();
    QCOMPARE(namesOf(copiedFiles), QStringList {"f.txt"});
    // Files inside a copied folder are flagged as copies.
    QCOMPARE(copiedFiles.first().toObject().value("copy").toBool(), true);
    // The copied file is charged too: 5 + 5 = 10 bytes.
    QCOMPARE(server.usedBytes(), 10);

    // A folder cannot move into itself or below itself.
    QVERIFY(!c.post(kCloud + "/rad/batchMoveOrCopyAccountDir",
                  "strMap.copy=false&parentUuid=" + sub.toLatin1() + "&strList=" + src.toLatin1()
                      + "&radDirStatus=0")
                 .value("success")
                 .toBool(true));

    // Copying a file into its own folder keeps both under distinct names.
    QVERIFY(c.post(kCloud + "/rfi/batchMoveOrCopyFile",
                 "copy=true&dirUuid=" + sub.toLatin1() + "&strList=" + f.toLatin1()
                     + "&rfiFileStatus=0")
                .value("success")
                .toBool());
    // A copy into its own folder gets "(1)" before the extension; the listing is expected in name
    // order.
    QCOMPARE(namesOf(c.get(kCloud + "/rfi/showRcFileInfoByDirUuid", "dirUuid=" + sub.toLatin1())
                         .value("data")
                         .toArray()),
        (QStringList {"f(1).txt", "f.txt"}));

    // Restore into another folder: move a bin entry with status 1.
    QVERIFY(server.moveToRecycleBin(src));
    // Moving a binned file with status 1 restores it into another folder.
    QVERIFY(c.post(kCloud + "/rfi/batchMoveOrCopyFile",
                 "copy=false&dirUuid=" + dst.toLatin1() + "&strList=" + f.toLatin1()
                     + "&rfiFileStatus=1")
                .value("success")
                .toBool());
    QCOMPARE(server.entry(f).value("status").toInt(), 1);
    QCOMPARE(server.entry(f).value("dirUuid").toString(), dst);
    // dst already holds the copy named "src", so the restored folder becomes "src(1)".
    QVERIFY(c.post(kCloud + "/rad/batchMoveOrCopyAccountDir",
                 "strMap.copy=false&parentUuid=" + dst.toLatin1() + "&strList=" + src.toLatin1()
                     + "&radDirStatus=1")
                .value("success")
                .toBool());
    // Moving the folder back also restored sub inside it.
    QCOMPARE(server.entry(sub).value("status").toInt(), 1);
    QCOMPARE(server.entry(src).value("radAbsPath").toString(), QStringLiteral("/dst/src(1)"));

    // Renames.
    QVERIFY(c.post(kCloud + "/rfi/updateRcFileInfo",
                 "fileName=" + DriveClient::esc("renamed &+%") + "&fileUuid=" + f.toLatin1())
                .value("success")
                .toBool());
    QCOMPARE(server.entry(f).value("rfiFileName").toString(), QStringLiteral("renamed &+%"));
    QCOMPARE(server.entry(f).value("rfiFileType").toString(), QStringLiteral(".txt"));
    QVERIFY(
        c.post(kCloud + "/rad/updateRcAccountDir", "radDirName=moved&radDirUuid=" + dst.toLatin1())
            .value("success")
            .toBool());
    // Renaming dst must update the stored paths of folders below it.
    QCOMPARE(server.entry(sub).value("radAbsPath").toString(), QStringLiteral("/moved/src(1)/sub"));
}

// A copy into the folder it came from gets "(n)" after the name; a name
// that itself holds "%1" or "%2" must come out unchanged around it.
void TestProtocol::copiesIntoTheSameFolderKeepTheName_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("copyName");
    QTest::newRow("file") << false << "plan.txt"
                          << "plan(1).txt";
    QTest::newRow("file named %1") << false << "100%1 plan.txt"
                                   << "100%1 plan(1).txt";
    QTest::newRow("file named %2") << false << "a%2b.txt"
                                   << "a%2b(1).txt";
    QTest::newRow("folder") << true << "box"
                            << "box(1)";
    QTest::newRow("folder named %1") << true << "50%1 off"
                                     << "50%1 off(1)";
    QTest::newRow("folder named %2") << true << "x%2"
                                     << "x%2(1)";
}

// Copies one entry into its own parent and checks that the listing shows both the original and the
// expected copy name.
void TestProtocol::copiesIntoTheSameFolderKeepTheName()
{
    QFETCH(bool, folder);
    QFETCH(QString, name);
    QFETCH(QString, copyName);
    DevServerFixture server;
    const QString parent = server.createFolder(QString(), "parent");
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    QJsonArray listed;
    if (folder) {
        const QString dir = server.createFolder(parent, name);
        QVERIFY(c.post(kCloud + "/rad/batchMoveOrCopyAccountDir",
                     "strMap.copy=true&parentUuid=" + parent.toLatin1()
                         + "&strList=" + dir.toLatin1() + "&radDirStatus=0")
                    .value("success")
                    .toBool());
        // Folders are listed by the tree query with the parent's id, files by the folder listing.
        listed = c.get(kCloud + "/rad/loadCmmTreeAccountDir", "uuid=" + parent.toLatin1())
                     .value("data")
                     .toArray();
    } else {
        const QString file = server.putFile(parent, name, "12345");
        QVERIFY(c.post(kCloud + "/rfi/batchMoveOrCopyFile",
                     "copy=true&dirUuid=" + parent.toLatin1() + "&strList=" + file.toLatin1()
                         + "&rfiFileStatus=0")
                    .value("success")
                    .toBool());
        listed = c.get(kCloud + "/rfi/showRcFileInfoByDirUuid", "dirUuid=" + parent.toLatin1())
                     .value("data")
                     .toArray();
    }
    // Both lists are sorted because only which names appear is checked, not their order.
    QStringList names = namesOf(listed);
    names.sort();
    QStringList expected {name, copyName};
    expected.sort();
    QCOMPARE(names, expected);
}

// Checks the password query before clearing, then deletes a binned folder with its contents and a
// live file for good.
void TestProtocol::permanentDeleteAfterPasswordCheck()
{
    DevServerFixture server;
    const QString dir = server.createFolder(QString(), "gone");
    const QString inside = server.putFile(dir, "x.bin", "xyz");
    const QString file = server.putFile(QString(), "y.bin", "abcd");
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QJsonObject wrong = c.post(kCloud + "/ras/checkBeforeClearing.do", "passWord=nope");
    QVERIFY(wrong.value("success").toBool());
    // A wrong password is a successful request whose data is false; toBool(true) makes a missing
    // data fail the compare.
    QCOMPARE(wrong.value("data").toBool(true), false);
    QCOMPARE(
        c.post(kCloud + "/ras/checkBeforeClearing.do", "passWord=secret").value("data").toBool(),
        true);

    QVERIFY(server.moveToRecycleBin(dir));
    // Deleting the folder for good takes its file with it.
    QVERIFY(c.post(kCloud + "/rad/removeRcAccountDirByIdList", "strList=" + dir.toLatin1())
                .value("success")
                .toBool());
    // This file was never in the bin and is deleted directly.
    QVERIFY(c.post(kCloud + "/rfi/bathDeleteFile", "strList=" + file.toLatin1())
                .value("success")
                .toBool());
    QVERIFY(server.entry(inside).isEmpty());
    QVERIFY(server.entry(file).isEmpty());
    // Both files' bytes, 3 and 4, are released.
    QCOMPARE(server.usedBytes(), 0);
    // Unknown ids fail.
    QVERIFY(!c.post(kCloud + "/rfi/bathDeleteFile", "strList=" + file.toLatin1())
                 .value("success")
                 .toBool(true));
}

// The account and configuration values come from the options; folder properties count nested
// content.
void TestProtocol::capacityConfigurationAndProperties()
{
    DevServerFixture::Options o;
    // 5 GiB and 3 GiB exceed 32 bits, so the replies must keep 64-bit values.
    o.capacity = 5LL * 1024 * 1024 * 1024;
    o.uploadLimit = 3LL * 1024 * 1024 * 1024;
    o.previewLimitMb = 20;
    o.retentionDays = 7;
    DevServerFixture server(o);
    const QString dir = server.createFolder(QString(), "props");
    const QString sub = server.createFolder(dir, "inner");
    server.putFile(dir, "a.bin", QByteArray(1024, 'a'));
    server.putFile(sub, "b.bin", QByteArray(512, 'b'));
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));

    const QJsonObject cap = c.get(kCloud + "/rai/findAccountInfoByAccUuid")
                                .value("data")
                                .toArray()
                                .first()
                                .toObject();
    // The values are read through QVariant as 64-bit integers.
    QCOMPARE(cap.value("raiApprovedCy").toVariant().toLongLong(), 0);
    QCOMPARE(cap.value("raiInitCy").toVariant().toLongLong(), o.capacity);
    // Used space is 1024 + 512 = 1536 bytes, including the file in the subfolder.
    QCOMPARE(cap.value("raiUsedCy").toVariant().toLongLong(), 1536);

    const QJsonObject conf = c.get(kCloud + "/rrl/showConfiguration").value("data").toObject();
    QCOMPARE(conf.value("confRecycleBinRetentionDays").toVariant().toLongLong(), 7);
    QCOMPARE(conf.value("confSingleFileUploadLimit").toVariant().toLongLong(), o.uploadLimit);
    QCOMPARE(conf.value("singleFilePreviewLimit").toVariant().toLongLong(), 20);

    const QJsonObject props
        = c.get(kCloud + "/wd/showObjectProperties", "dirUuids=" + dir.toLatin1())
              .value("data")
              .toObject();
    // 1536 bytes shown as 1536 / 1024 = 1.50KB; counts are compared as strings, and "/" is the
    // path of the folder's parent.
    QCOMPARE(props.value("formatSize").toString(), QStringLiteral("1.50KB"));
    QCOMPARE(props.value("containFiles").toString(), QStringLiteral("2"));
    QCOMPARE(props.value("containDirs").toString(), QStringLiteral("1"));
    QCOMPARE(props.value("path").toString(), QStringLiteral("/"));
    QVERIFY(!props.value("utime").toString().isEmpty());
    // Added after the folder query, so it is not in the counts above.
    const QString inner = server.putFile(sub, "c.txt", "c");
    const QJsonObject fileProps
        = c.get(kCloud + "/wd/showObjectProperties", "fileUuids=" + inner.toLatin1())
              .value("data")
              .toObject();
    QCOMPARE(fileProps.value("path").toString(), QStringLiteral("/props/inner"));
    // One byte shows as "1.00B".
    QCOMPARE(fileProps.value("formatSize").toString(), QStringLiteral("1.00B"));
}

// A recorded size past 32 bits must come back exactly from the info request, and a binned file
// must not be found there.
void TestProtocol::fileInfoAndLargeSizes()
{
    DevServerFixture server;
    const QString uuid = server.putFile(QString(), "huge.iso", "small really");
    // Changes only the recorded size; the stored bytes stay as they are.
    QVERIFY(server.setRecordedSize(uuid, 3LL * 1024 * 1024 * 1024 + 7));
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QJsonObject info = c.post(
        kCloud + "/rfi/findRcFileInfoByIdList", "uuid=" + uuid.toLatin1() + "&rfiFileStatus=1");
    // 3 GiB + 7 is far below 2^53, so the JSON double holds it exactly.
    QCOMPARE(info.value("data")
                 .toArray()
                 .first()
                 .toObject()
                 .value("rfiFileSize")
                 .toVariant()
                 .toLongLong(),
        3LL * 1024 * 1024 * 1024 + 7);
    // A file in the bin is not found by the download's info request.
    QVERIFY(server.moveToRecycleBin(uuid));
    // Asks for status 1 again, which a binned file no longer has.
    const QJsonObject gone = c.post(
        kCloud + "/rfi/findRcFileInfoByIdList", "uuid=" + uuid.toLatin1() + "&rfiFileStatus=1");
    QVERIFY(gone.value("data").toArray().isEmpty());
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
