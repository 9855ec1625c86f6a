/*
 * Exercises the listing, search and path-lookup calls of vizOzazServerApitool against the
 * development server fixture provided by ApiTestEnv. initTestCase seeds one shared tree of folders
 * and files and logs in once, and init calls the environment's reset before each test function.
 * Each test then checks either the request recorded for an endpoint (method, query or body) or the
 * entries the call returned. Tests that need more content, such as recycled items or very large
 * folders, add it to the same server under names of their own. Expected queries use placeholders
 * that expand() fills with the seeded uuids.
 */
#include "api/vizozazserverapitool.h"
#include "apitestenv.h"

#include <QtTest>

namespace {
// Collects each entry's fileName in list order, so a comparison checks both which entries a call
// added and where it placed them.
QStringList namesOf(const QList<Diskfileinformation> &list)
{
    QStringList names;
    for (const Diskfileinformation &entry : list)
        names << entry.fileName;
    return names;
}

// Marker entry a test puts in the caller's list before a call; finding it afterwards shows the
// call added to the list instead of replacing it, and its position shows where the new entries
// went.
Diskfileinformation sentinel()
{
    Diskfileinformation entry;
    entry.fileName = QStringLiteral("already here");
    return entry;
}
} // namespace

// All test functions share one logged-in API object and one seeded tree, built in initTestCase and
// torn down in cleanupTestCase.
class TestListings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void fileListQuery_data();
    void fileListQuery();
    void fileListPrependsInReverse();
    void fileListPage();
    void emptyDirectory();
    void largeFileSize();
    void dirListQuery_data();
    void dirListQuery();
    void dirListEntries();
    void myResources();
    void unknownSpecialType();
    void category_data();
    void category();
    void searchRequest_data();
    void searchRequest();
    void searchResults();
    void recycleBinSearch();
    void dirByAbsPath_data();
    void dirByAbsPath();
    void parentByAbsPath();
    void allDirWithFile();
    void allDirWithFilePagesThroughLargeFolders_data();
    void allDirWithFilePagesThroughLargeFolders();
    void implausiblyManyPagesFail();

private:
    // Replaces the placeholders %F (the seeded folder) and %ROOT.
    QString expand(QString text) const;

    // Owns the server fixture; it is created first because the seeded uuids and the login both
    // depend on it.
    std::unique_ptr<ApiTestEnv> m_env;
    std::unique_ptr<vizOzazServerApitool> m_api;
    QString m_root;
    QString m_folder; // "列表": a.pdf, b.docx, c.txt and the sub-folder "子"
    QString m_subFolder;
    QString m_empty; // "空"
    QString m_big; // "大" holding big.mkv, recorded as 3 GiB
    QString m_ampersand; // "a&b"
    // Uuids in upload order c.txt, a.pdf, b.docx, so index 1 is a.pdf and index 0 is c.txt.
    QStringList m_fileUuids;
};

void TestListings::initTestCase()
{
    m_env = std::make_unique<ApiTestEnv>();
    // A failed QVERIFY here aborts the whole test case, which is wanted because every later test
    // relies on the seeded tree.
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));
    DevServerFixture &server = m_env->server();
    m_root = server.rootUuid();
    m_folder = server.createFolder(m_root, QStringLiteral("列表"));
    m_subFolder = server.createFolder(m_folder, QStringLiteral("子"));
    m_empty = server.createFolder(m_root, QStringLiteral("空"));
    m_big = server.createFolder(m_root, QStringLiteral("大"));
    m_ampersand = server.createFolder(m_root, QStringLiteral("a&b"));
    // Put in an order different from the server's (by name).
    for (const char *name : {"c.txt", "a.pdf", "b.docx"})
        m_fileUuids << server.putFile(m_folder, QLatin1String(name), QByteArray(name));
    const QString big = server.putFile(m_big, QStringLiteral("big.mkv"), QByteArray("x"));
    // The stored content stays one byte while the recorded size is 3 × 1024³, which is larger than
    // a 32-bit int can hold.
    QVERIFY(server.setRecordedSize(big, 3221225472LL));
    for (const QString &uuid : {m_folder, m_subFolder, m_empty, m_big, m_ampersand, big})
        QVERIFY(!uuid.isEmpty());
    // The loop above covers only the folders and the large file, so the three uploads are checked
    // here separately.
    QVERIFY(!m_fileUuids.contains(QString()));

    m_api = std::make_unique<vizOzazServerApitool>();
    // Every test reuses this session, so the login must succeed before any listing call.
    QVERIFY(m_api->UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
}

void TestListings::init()
{
    m_env->reset();
}

void TestListings::cleanupTestCase()
{
    // The API object is released before the environment it talks to.
    m_api.reset();
    m_env.reset();
}

QString TestListings::expand(QString text) const
{
    // Takes its argument by value so the replacements edit a copy; for example
    // "uuid=%F&radDirStatus=1" becomes uuid=<seeded folder uuid>&radDirStatus=1.
    return text.replace(QLatin1String("%ROOT"), m_root).replace(QLatin1String("%F"), m_folder);
}

// The rows show that dirUuid is left out when no folder is passed, that start is sent unchanged,
// and that a limit of 0 or below goes out as 300.
void TestListings::fileListQuery_data()
{
    QTest::addColumn<bool>("withDir");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("query");
    QTest::newRow("folder") << true << "1" << 0 << 70
                            << "dirUuid=%F&rfiFileStatus=1&start=0&limit=70";
    QTest::newRow("no folder: status alone")
        << false << "1" << 70 << 70 << "rfiFileStatus=1&start=70&limit=70";
    QTest::newRow("limit 0 asks for 300")
        << true << "1" << 0 << 0 << "dirUuid=%F&rfiFileStatus=1&start=0&limit=300";
    QTest::newRow("negative limit asks for 300")
        << true << "0" << 5 << -1 << "dirUuid=%F&rfiFileStatus=0&start=5&limit=300";
}

void TestListings::fileListQuery()
{
    QFETCH(bool, withDir);
    QFETCH(QString, status);
    QFETCH(int, start);
    QFETCH(int, limit);
    QFETCH(QString, query);
    QList<Diskfileinformation> list;
    // The returned map is ignored; only the request recorded for this endpoint is checked.
    m_api->getFileList(withDir ? m_folder : QString(), status, start, limit, list);
    const QJsonObject request = m_env->last(QStringLiteral("/showRcFileInfoByDirUuid"));
    QCOMPARE(request.value(QLatin1String("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(request.value(QLatin1String("query")).toString(), expand(query));
}

void TestListings::fileListPrependsInReverse()
{
    // The list starts with the sentinel so the test can see where the new entries are inserted.
    QList<Diskfileinformation> list {sentinel()};
    const QMap<QString, Diskfileinformation> files
        = m_api->getFileList(m_folder, QStringLiteral("1"), 0, 70, list);

    // The server lists a, b, c; each goes to the front of the caller's list.
    QCOMPARE(namesOf(list), (QStringList {"c.txt", "b.docx", "a.pdf", "already here"}));
    // The map iterates by id, whatever the server's order.
    QStringList ids = m_fileUuids;
    // Sorted because QMap::keys() returns keys in ascending order.
    ids.sort();
    QCOMPARE(files.keys(), ids);
    for (const Diskfileinformation &entry : files) {
        QCOMPARE(entry.totalCount, 3);
        QCOMPARE(entry.isDirectory, 0);
        // Each seeded file's content is its own name, so the size equals the name's length, and
        // baseName plus fileType must add up to it: 5 for a.pdf.
        QCOMPARE(entry.fileSize, QString::number(entry.baseName.size() + entry.fileType.size()));
    }
    // Index 1 is a.pdf by upload order, and a pdf is expected to get the pdf icon.
    QCOMPARE(files.value(m_fileUuids.at(1)).smallIcon, QStringLiteral(":/image/iconmin/pdf.png"));
}

void TestListings::fileListPage()
{
    QList<Diskfileinformation> list;
    // With start 1 and limit 1, a.pdf is skipped in the server's name order and only b.docx comes
    // back, while totalCount still reports all three files.
    const auto files = m_api->getFileList(m_folder, QStringLiteral("1"), 1, 1, list);
    QCOMPARE(namesOf(list), QStringList {QStringLiteral("b.docx")});
    QCOMPARE(files.size(), 1);
    QCOMPARE(files.first().totalCount, 3);
}

void TestListings::emptyDirectory()
{
    QList<Diskfileinformation> list {sentinel()};
    // Both listings of the empty folder return empty maps and must not touch the caller's list, so
    // only the sentinel remains.
    QVERIFY(m_api->getFileList(m_empty, QStringLiteral("1"), 0, 70, list).isEmpty());
    QVERIFY(m_api->getDirList(m_empty, QStringLiteral("1"), list).isEmpty());
    QCOMPARE(namesOf(list), QStringList {QStringLiteral("already here")});
}

void TestListings::largeFileSize()
{
    QList<Diskfileinformation> list;
    const auto files = m_api->getFileList(m_big, QStringLiteral("1"), 0, 70, list);
    QCOMPARE(files.size(), 1);
    // The size must come through as the exact decimal string, without wrapping to a negative or
    // truncated int.
    QCOMPARE(files.first().fileSize, QStringLiteral("3221225472"));
    // 3221225472 / 1024³ = 3, shown with two decimals and a GB suffix.
    QCOMPARE(files.first().showSize, QStringLiteral("3.00GB"));
}

void TestListings::dirListQuery_data()
{
    QTest::addColumn<bool>("withDir");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("query");
    // For directory listings the folder goes out as uuid and the status as radDirStatus, and uuid
    // is left out when no folder is passed.
    QTest::newRow("folder") << true << "1"
                            << "uuid=%ROOT&radDirStatus=1";
    QTest::newRow("no folder: status alone") << false << "0"
                                             << "radDirStatus=0";
}

void TestListings::dirListQuery()
{
    QFETCH(bool, withDir);
    QFETCH(QString, status);
    QFETCH(QString, query);
    QList<Diskfileinformation> list;
    m_api->getDirList(withDir ? m_root : QString(), status, list);
    const QJsonObject request = m_env->last(QStringLiteral("/loadCmmTreeAccountDir"));
    QCOMPARE(request.value(QLatin1String("method")).toString(), QStringLiteral("GET"));
    QCOMPARE(request.value(QLatin1String("query")).toString(), expand(query));
}

void TestListings::dirListEntries()
{
    QList<Diskfileinformation> list;
    const auto dirs = m_api->getDirList(m_root, QStringLiteral("1"), list);
    // The map and the list receive the same number of entries.
    QCOMPARE(dirs.size(), list.size());
    QVERIFY(dirs.contains(m_folder));
    // "我的资源" comes first from the server, so it ends up last in the list.
    QCOMPARE(list.last().fileName, QStringLiteral("我的资源"));
    QCOMPARE(list.last().smallIcon, QStringLiteral(":/image/iconmin/apps.png"));
    const Diskfileinformation folder = dirs.value(m_folder);
    QCOMPARE(folder.fileName, QStringLiteral("列表"));
    QCOMPARE(folder.isDirectory, 1);
    // absPath is built from the root, so a folder directly under the root gets a single leading
    // slash.
    QCOMPARE(folder.absPath, QStringLiteral("/列表"));
    QCOMPARE(folder.smallIcon, QStringLiteral(":/image/iconmin/file.png"));
    QCOMPARE(folder.largeIcon, QStringLiteral(":/image/iconmax/file.png"));
}

void TestListings::myResources()
{
    // Special type 1 resolves to the fixture's resources folder, which uses the apps icons instead
    // of the folder icons.
    const Diskfileinformation dir = m_api->getDirInfoBySpecialType(QStringLiteral("1"));
    QCOMPARE(m_env->lastQuery(QStringLiteral("/findDirInfoBySpecialType")),
        QStringLiteral("radSpecialType=1"));
    QCOMPARE(dir.uuid, m_env->server().resourcesUuid());
    QCOMPARE(dir.fileName, QStringLiteral("我的资源"));
    QCOMPARE(dir.specialType, 1);
    QCOMPARE(dir.isDirectory, 1);
    QCOMPARE(dir.smallIcon, QStringLiteral(":/image/iconmin/apps.png"));
    QCOMPARE(dir.largeIcon, QStringLiteral(":/image/iconmax/apps.png"));
}

void TestListings::unknownSpecialType()
{
    // An unknown special type is expected to give back a default entry: empty uuid and name, and
    // isDirectory 0.
    const Diskfileinformation dir = m_api->getDirInfoBySpecialType(QStringLiteral("9"));
    QCOMPARE(dir.uuid, QString());
    QCOMPARE(dir.fileName, QString());
    QCOMPARE(dir.isDirectory, 0);
}

void TestListings::category_data()
{
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("count");
    // Pages count from 1, so start is (page − 1) × limit: page 2 of 70 gives start 70 and page 2
    // of 2 gives start 2, and page 0 is treated like page 1. The last column is the expected
    // number of entries: three documents on the first page, one on the second page of two, and the
    // single .mkv as a movie.
    QTest::newRow("page 1 starts at 0")
        << "document" << 1 << 70 << "typeName=document&start=0&limit=70" << 3;
    QTest::newRow("page 2 starts at the page size")
        << "document" << 2 << 70 << "typeName=document&start=70&limit=70" << 0;
    QTest::newRow("page 0 counts as 1")
        << "movie" << 0 << 70 << "typeName=movie&start=0&limit=70" << 1;
    QTest::newRow("small pages") << "document" << 2 << 2 << "typeName=document&start=2&limit=2"
                                 << 1;
    QTest::newRow("no pictures") << "picture" << 1 << 70 << "typeName=picture&start=0&limit=70"
                                 << 0;
}

void TestListings::category()
{
    QFETCH(QString, typeName);
    QFETCH(int, page);
    QFETCH(int, limit);
    QFETCH(QString, body);
    QFETCH(int, count);
    const auto files = m_api->fileListFilter(typeName, page, limit);
    const QJsonObject request = m_env->last(QStringLiteral("/showFilesByCategory"));
    // Unlike the other listings, this endpoint takes its parameters in a POST body.
    QCOMPARE(request.value(QLatin1String("method")).toString(), QStringLiteral("POST"));
    QCOMPARE(request.value(QLatin1String("body")).toString(), body);
    QCOMPARE(files.size(), count);
    for (const Diskfileinformation &entry : files) {
        QCOMPARE(entry.absPath, QString()); // not read by the category listing
        // totalCount covers the whole category, so it is at least the size of the current page;
        // for example, page 2 of size 2 returns 1 entry while totalCount is 3.
        QVERIFY(entry.totalCount >= count);
    }
}

void TestListings::searchRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("body");
    // The name is percent-encoded, so &, + and % cannot split or alter form fields, and an empty
    // name leaves rfiObjName out. The .pdf type the test passes appears in neither body.
    QTest::newRow("escaped name") << "a&b+%" << 1 << 1
                                  << "start=0&limit=70&rfiObjStatus=1&rfiObjName=a%26b%2B%25";
    QTest::newRow("no name sends none") << "" << 0 << 2 << "start=70&limit=70&rfiObjStatus=0";
}

void TestListings::searchRequest()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(int, page);
    QFETCH(QString, body);
    // The page is 1-based here as well: page 2 with 70 per page sends start=70.
    m_api->searchFileList(name, QStringLiteral(".pdf"), status, page, 70);
    QCOMPARE(m_env->lastBody(QStringLiteral("/searchFileAndDirByNameOrType")), body);
}

void TestListings::searchResults()
{
    // One map of folders and files; a name holding "&" is matched intact.
    auto found = m_api->searchFileList(QStringLiteral("子"), QString(), 1, 1, 70);
    // "子" matches only the sub-folder, so the shared map holds folders as well as files.
    QCOMPARE(found.keys(), QStringList {m_subFolder});
    found = m_api->searchFileList(QStringLiteral("&"), QString(), 1, 1, 70);
    QCOMPARE(found.keys(), QStringList {m_ampersand});
    found = m_api->searchFileList(QStringLiteral("."), QString(), 1, 1, 70);
    // No seeded folder name contains a dot, so only the four files match.
    QCOMPARE(found.size(), 4); // three files and big.mkv
    for (const Diskfileinformation &entry : found) {
        QVERIFY(entry.isSearchResult);
        QCOMPARE(entry.isRecycled, 0);
        QCOMPARE(entry.totalCount, 4);
    }
}

void TestListings::recycleBinSearch()
{
    DevServerFixture &server = m_env->server();
    const QString folder = server.createFolder(m_root, QStringLiteral("丢弃"));
    const QString file = server.putFile(m_root, QStringLiteral("丢弃.txt"), QByteArray("bin"));
    QVERIFY(server.moveToRecycleBin(folder));
    QVERIFY(server.moveToRecycleBin(file));

    // An empty name and type search by status alone; status 0 returns the recycled items.
    const auto found = m_api->searchFileList(QString(), QString(), 0, 1, 70);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.value(folder).isDirectory, 1);
    QCOMPARE(found.value(file).isDirectory, 0);
    for (const Diskfileinformation &entry : found) {
        QCOMPARE(entry.isRecycled, 1);
        // Recycled entries are flagged isRecycled and, unlike the status-1 results above, are not
        // marked isSearchResult.
        QVERIFY(!entry.isSearchResult);
    }
}

void TestListings::dirByAbsPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("found");
    // The path goes out as radAbsPath; only & is encoded in these bodies, while slashes and
    // non-ASCII characters stay literal.
    QTest::newRow("existing") << "/列表/子"
                              << "radAbsPath=/列表/子" << true;
    QTest::newRow("escaped") << "/a&b"
                             << "radAbsPath=/a%26b" << true;
    QTest::newRow("missing") << "/不存在"
                             << "radAbsPath=/不存在" << false;
}

void TestListings::dirByAbsPath()
{
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(bool, found);
    Diskfileinformation out;
    // Filled in beforehand to show that a failed lookup leaves the output untouched.
    out.uuid = QStringLiteral("before");
    QCOMPARE(m_api->getThisDirWithAbsPath(path, out), found);
    QCOMPARE(m_env->lastBody(QStringLiteral("/getThisDirByAbsPath")), body);
    if (found)
        QCOMPARE(out.uuid, path == QLatin1String("/a&b") ? m_ampersand : m_subFolder);
    else
        QCOMPARE(out.uuid, QStringLiteral("before"));
}

void TestListings::parentByAbsPath()
{
    Diskfileinformation out;
    QVERIFY(m_api->getParentDirWithAbsPath(QStringLiteral("/列表/子"), out));
    // The parent of "/列表/子" is the seeded "列表" folder.
    QCOMPARE(out.uuid, m_folder);
    QCOMPARE(m_env->lastBody(QStringLiteral("/getParentDirByAbsPath")),
        QStringLiteral("radAbsPath=/列表/子"));
    // A path that does not exist makes the call return false.
    QVERIFY(!m_api->getParentDirWithAbsPath(QStringLiteral("/不存在"), out));
}

void TestListings::allDirWithFile()
{
    Diskfileinformation dir;
    dir.uuid = m_folder;
    QList<Diskfileinformation> files;
    QList<Diskfileinformation> dirs;
    // Expected to issue one file listing at the 300 limit and one directory listing of the same
    // folder.
    m_api->getAllDirWithFile(dir, files, dirs);
    QCOMPARE(m_env->lastQuery(QStringLiteral("/showRcFileInfoByDirUuid")),
        expand(QStringLiteral("dirUuid=%F&rfiFileStatus=1&start=0&limit=300")));
    QCOMPARE(m_env->lastQuery(QStringLiteral("/loadCmmTreeAccountDir")),
        expand(QStringLiteral("uuid=%F&radDirStatus=1")));
    QCOMPARE(files.size(), 3);
    // Only the direct sub-folder appears in dirs, and the three files appear in files.
    QCOMPARE(namesOf(dirs), QStringList {QStringLiteral("子")});
}

void TestListings::allDirWithFilePagesThroughLargeFolders_data()
{
    QTest::addColumn<int>("count");
    // The server ignores "start" (every page is the first) and sends no
    // "totalCount": the walk ends at the first page with nothing new.
    QTest::addColumn<bool>("ignoresPaging");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("pages"); // file listings sent
    // Pages hold 300 files: 300 need one listing, 301 need two, and 650 need three (300 + 300 +
    // 50). When paging is ignored, the second listing repeats the first and adds nothing, so the
    // walk stops after two requests with 300 files; 7 files fit on one short page, so one request
    // is enough.
    QTest::newRow("one page exactly") << 300 << false << 300 << 1;
    QTest::newRow("one more than a page") << 301 << false << 301 << 2;
    QTest::newRow("three pages") << 650 << false << 650 << 3;
    QTest::newRow("paging ignored, more than a page") << 650 << true << 300 << 2;
    QTest::newRow("paging ignored, less than a page") << 7 << true << 7 << 1;
}

// A folder download reads every file of a folder, not only the first page.
void TestListings::allDirWithFilePagesThroughLargeFolders()
{
    QFETCH(int, count);
    QFETCH(bool, ignoresPaging);
    QFETCH(int, listed);
    QFETCH(int, pages);
    DevServerFixture &server = m_env->server();
    const QString folder = server.createFolder(
        m_root, QStringLiteral("多%1%2").arg(count).arg(ignoresPaging ? "x" : ""));
    for (int i = 0; i < count; ++i)
        server.putFile(folder, QStringLiteral("f%1.txt").arg(i), QByteArray::number(i));
    // Clears the requests from the uploads so the count below covers only the walk's listings.
    server.clearRequests();
    if (ignoresPaging)
        server.addFault(
            QStringLiteral("/showRcFileInfoByDirUuid"), DevServerFixture::Fault::NoPaging, 1, 0);
    Diskfileinformation dir;
    dir.uuid = folder;
    QList<Diskfileinformation> files;
    QList<Diskfileinformation> dirs;
    bool ok = false;
    m_api->getAllDirWithFile(dir, files, dirs, &ok);
    QVERIFY(ok);
    QCOMPARE(files.size(), listed);
    QSet<QString> names;
    for (const Diskfileinformation &f : files)
        names.insert(f.fileName);
    // Counting distinct names shows that no page was added twice.
    QCOMPARE(names.size(), listed);
    QCOMPARE(m_env->requests(QStringLiteral("/showRcFileInfoByDirUuid")).size(), pages);
}

void TestListings::implausiblyManyPagesFail()
{
    // A folder that runs past the page limit is a broken server, not a
    // folder to download in part.
    DevServerFixture &server = m_env->server();
    const QString folder = server.createFolder(m_root, QStringLiteral("多页"));
    for (int i = 0; i < 650; ++i)
        server.putFile(folder, QStringLiteral("f%1.txt").arg(i), QByteArray::number(i));
    QList<Diskfileinformation> files;
    // 650 files need three pages of 300, so a cap of 2 makes the whole listing fail and be
    // reported as a server failure instead of returning part of the folder.
    QVERIFY(!m_api->listAllFiles(folder, files, 2));
    QCOMPARE(m_api->lastCallFailure(), vizOzazServerApitool::CallFailure::Server);
    QVERIFY(m_api->lastListingFailed());
    // Cleared because a failed listing may already have added entries.
    files.clear();
    // A cap of 3 covers all three pages, so all 650 files come back.
    QVERIFY(m_api->listAllFiles(folder, files, 3));
    QCOMPARE(files.size(), 650);
}

QTEST_GUILESS_MAIN(TestListings)
#include "tst_listings.moc"
