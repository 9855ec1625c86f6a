// Bad input, concurrent clients and the preview pages: the server answers
// every malformed request with a failure, keeps stored data intact and
// stays up.
#include "devserverfixture.h"
#include "driveclient.h"
#include "store.h"

#include <QJsonArray>
#include <QtTest>

#include <atomic>
#include <thread>

// Qt Test case whose slots run in declaration order; initTestCase builds one shared server, file
// and logged-in client that the other slots reuse, while the concurrency and store tests build
// their own.
class TestRobustness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void badInputFails_data();
    void badInputFails();
    void badDownloadsGetClientErrors_data();
    void badDownloadsGetClientErrors();
    void storedDataSurvivesTheBadInput();
    void concurrentClientsOfOneAccount();
    void concurrentMergesStayWithinCapacity();
    void dataFolderNameIsTakenLiterally_data();
    void dataFolderNameIsTakenLiterally();
    void pinnedContentOutlivesItsLastEntry();
    void previewDownloadNeedsNoSession();
    void viewerPage_data();
    void viewerPage();

private:
    // Shared server started once in initTestCase and used by every slot that does not create its
    // own fixture or store.
    std::unique_ptr<DevServerFixture> m_server;
    // Client logged in as alice on m_server, so its post and get calls carry a session cookie.
    std::unique_ptr<DriveClient> m_client;
    // Bytes of the stored keep.bin, kept so later slots can compare what the server still holds
    // against them.
    QByteArray m_content;
    // Id of keep.bin as returned by putFile, substituted as fileUuid in the download queries.
    QString m_file;
    QString m_folder;
};

void TestRobustness::initTestCase()
{
    // The test case aborts here if the server did not come up, and errorString gives the reason.
    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    // 3 * 1048576 + 1 = 3145729 bytes, so the file fills three 1 MiB blocks plus a one-byte tail;
    // the download rows at offsets 3145728 and 3145729 depend on this exact length.
    m_content = DevServerFixture::patternBytes(3 * 1048576 + 1, 5);
    // An empty parent id places the folder at the top level.
    m_folder = m_server->createFolder(QString(), "keep");
    m_file = m_server->putFile(m_folder, "keep.bin", m_content);
    m_client = std::make_unique<DriveClient>(m_server->port());
    // Later slots post without logging in again, so this login must succeed before they run.
    QVERIFY(m_client->login("alice", "secret"));
}

void TestRobustness::badInputFails_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    // A well-formed md5 field for the hash of "x", so rows that use it are refused for their other
    // fields rather than for the hash.
    const QByteArray md5 = "md5=" + DevServerFixture::md5Hex("x").toLatin1();
    QTest::newRow("folder name with slash")
        << "/velto/cloud/rad/saveRcAccountDir" << QByteArray("radDirName=a/b");
    QTest::newRow("folder name ..")
        << "/velto/cloud/rad/saveRcAccountDir" << QByteArray("radDirName=..");
    QTest::newRow("folder name with NUL")
        << "/velto/cloud/rad/saveRcAccountDir" << QByteArray("radDirName=a%00b");
    QTest::newRow("folder name with control character")
        << "/velto/cloud/rad/saveRcAccountDir" << QByteArray("radDirName=a%0Ab");
    QTest::newRow("empty folder name")
        << "/velto/cloud/rad/saveRcAccountDir" << QByteArray("radDirName=");
    QTest::newRow("no fields at all") << "/velto/cloud/rad/saveRcAccountDir" << QByteArray();
    // radParentUuid names no folder, so a valid name alone must not be enough.
    QTest::newRow("unknown parent")
        << "/velto/cloud/rad/saveRcAccountDir" << QByteArray("radDirName=x&radParentUuid=nope");
    // Mixes stray percent signs, empty pairs and an invalid escape with a name that would contain
    // a slash, so the parser must neither crash nor accept it.
    QTest::newRow("broken escapes")
        << "/velto/cloud/rad/saveRcAccountDir" << QByteArray("%%%&&&===&radDirName=%zz/%");
    // fileUuid is present but empty, and the new name would climb out of its folder.
    QTest::newRow("rename file to a path")
        << "/velto/cloud/rfi/updateRcFileInfo" << QByteArray("fileName=../x&fileUuid=");
    QTest::newRow("rename unknown file")
        << "/velto/cloud/rfi/updateRcFileInfo" << QByteArray("fileName=x&fileUuid=nope");
    QTest::newRow("status 7") << "/velto/cloud/rfi/updateRcFileInfoStatusByIdList"
                              << QByteArray("rfiFileStatus=7&strList=a");
    // The list has only separators, so splitting it on commas yields no ids.
    QTest::newRow("empty id list") << "/velto/cloud/rad/updateRcAccountDirStatusByIdList"
                                   << QByteArray("radDirStatus=0&strList=,,");
    QTest::newRow("unknown ids") << "/velto/cloud/rfi/updateRcFileInfoStatusByIdList"
                                 << QByteArray("rfiFileStatus=0&strList=a,b");
    QTest::newRow("move into unknown folder") << "/velto/cloud/rfi/batchMoveOrCopyFile"
                                              << QByteArray("copy=false&dirUuid=nope&strList=x");
    QTest::newRow("delete unknown folder")
        << "/velto/cloud/rad/removeRcAccountDirByIdList" << QByteArray("strList=nope");
    QTest::newRow("listing start not a number")
        << "/velto/cloud/rfi/showRcFileInfoByDirUuid" << QByteArray("start=ab&limit=3");
    QTest::newRow("listing negative start")
        << "/velto/cloud/rfi/showRcFileInfoByDirUuid" << QByteArray("start=-4");
    QTest::newRow("listing unknown folder")
        << "/velto/cloud/rfi/showRcFileInfoByDirUuid" << QByteArray("dirUuid=nope");
    QTest::newRow("unknown category")
        << "/velto/cloud/rfi/showFilesByCategory" << QByteArray("typeName=music");
    QTest::newRow("special type not a number")
        << "/velto/cloud/rad/findDirInfoBySpecialType" << QByteArray("radSpecialType=x");
    // An empty body, so no ids reach the properties lookup at all.
    QTest::newRow("properties without ids")
        << "/velto/cloud/wd/showObjectProperties" << QByteArray();
    QTest::newRow("md5 not hex") << "/velto/cloud/rfi/checkBeforeUpload"
                                 << QByteArray("md5=zz&fileName=a&fileSize=1");
    QTest::newRow("size not a number")
        << "/velto/cloud/rfi/checkBeforeUpload" << md5 + "&fileName=a&fileSize=1e3";
    QTest::newRow("negative size")
        << "/velto/cloud/rfi/checkBeforeUpload" << md5 + "&fileName=a&fileSize=-5";
    QTest::newRow("precheck name with slash")
        << "/velto/cloud/rfi/checkBeforeUpload" << md5 + "&fileName=a/b&fileSize=1";
    // The server must refuse when the first md5 occurrence is malformed, even though a valid one
    // follows it.
    QTest::newRow("duplicate fields, first bad") << "/velto/cloud/rfi/checkBeforeUpload"
                                                 << "md5=no&" + md5 + "&fileName=a&fileSize=1";
    // Block numbers count from 1, as the upload loops elsewhere in this file do, so 0 is out of
    // range.
    QTest::newRow("block number 0")
        << "/velto/cloud/rfi/checkExcerpt" << md5 + "&excerptNO=0&excerptSize=5";
    QTest::newRow("block size not a number")
        << "/velto/cloud/rfi/checkExcerpt" << md5 + "&excerptNO=1&excerptSize=big";
    // Sent as a url-encoded form, while the block upload route expects a multipart body.
    QTest::newRow("block upload not multipart")
        << "/velto/cloud/rfi/uploadEexcerpt" << md5 + "&excerptNO=1&excerptSize=5";
    QTest::newRow("merge name ..")
        << "/velto/cloud/rfi/mergeEexcerpts" << md5 + "&fileName=..&fileSize=1";
    QTest::newRow("merge into unknown folder")
        << "/velto/cloud/rfi/mergeEexcerpts" << md5 + "&fileName=a&fileSize=1&dirUuid=x";
    // No block was uploaded for the hash of "x", so there is nothing to join.
    QTest::newRow("merge without blocks")
        << "/velto/cloud/rfi/mergeEexcerpts" << md5 + "&fileName=a&fileSize=1";
    QTest::newRow("info of unknown file")
        << "/velto/cloud/rfi/findRcFileInfoByIdList" << QByteArray("uuid=nope&rfiFileStatus=1");
    QTest::newRow("unknown path") << "/velto/cloud/rfi/noSuchThing" << QByteArray("a=b");
}

void TestRobustness::badInputFails()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    const QJsonObject reply = m_client->post(path, body);
    // Rules out replies holding an unparsable or transportError key, so only a well-formed JSON
    // refusal passes and a dropped or garbled answer counts as a failure.
    QVERIFY2(!reply.contains("unparsable") && !reply.contains("transportError"),
        qPrintable(QJsonDocument(reply).toJson()));
    // The default of true makes a reply with no success field fail the comparison as well.
    QCOMPARE(reply.value("success").toBool(true), false);
    // The refusal must also carry at least one message in actionErrors.
    QVERIFY(!reply.value("actionErrors").toArray().isEmpty());
}

void TestRobustness::badDownloadsGetClientErrors_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::newRow("offset not a number") << "fileUuid=%1&offset=abc&length=10" << 400;
    QTest::newRow("negative offset") << "fileUuid=%1&offset=-1&length=10" << 400;
    QTest::newRow("length 0") << "fileUuid=%1&offset=0&length=0" << 400;
    QTest::newRow("negative length") << "fileUuid=%1&offset=0&length=-10" << 400;
    // 9999999999 is too large for a 32-bit int, so the offset must be parsed wide enough to be
    // seen as past the end instead of wrapping.
    QTest::newRow("offset past the end") << "fileUuid=%1&offset=9999999999&length=10" << 416;
    // 3145729 equals the stored file's length, so the first byte requested lies just past the last
    // one.
    QTest::newRow("offset at the end") << "fileUuid=%1&offset=3145729&length=10" << 416;
    // This row and the next have no %1, so the replace below leaves them unchanged.
    QTest::newRow("unknown file") << "fileUuid=nope&offset=0&length=10" << 404;
    QTest::newRow("no file id") << "offset=0&length=10" << 400;
}

void TestRobustness::badDownloadsGetClientErrors()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    // Unlike post, raw is given the full path including the /vizozaz prefix, and the status is
    // checked instead of a JSON body.
    auto res = m_client->raw(
        ("/vizozaz/velto/cloud/rfi/normalDownload?" + QString(query).replace("%1", m_file))
            .toStdString());
    QVERIFY(res);
    QCOMPARE(res->status, status);
}

void TestRobustness::storedDataSurvivesTheBadInput()
{
    DriveClient &c = *m_client;
    const QString md5 = DevServerFixture::md5Hex(m_content);
    // Oversized, short and malformed blocks for the stored file's MD5.
    QVERIFY(
        !c.uploadBlock(md5, 1, 1, QByteArray(9 * 1024 * 1024, 'x')).value("success").toBool(true));
    // The declared excerptSize is 1048576 but the file part holds only the five bytes of "short",
    // so the size check must reject it.
    httplib::MultipartFormDataItems lying = {{"excerptSize", "1048576", "", ""},
        {"excerptTotalNum", "1", "", ""}, {"excerptNO", "1", "", ""},
        {"md5", md5.toStdString(), "", ""}, {"file", "short", "a.bin", "application/octet-stream"}};
    auto res = c.multipart("/velto/cloud/rfi/uploadEexcerpt", lying);
    QVERIFY(res);
    QVERIFY(QByteArray::fromStdString(res->body).contains("\"success\":false"));
    httplib::Headers h {{"Cookie", c.cookie()}};
    // A multipart body that opens a boundary and never closes it; the check below only asks for an
    // HTTP answer, meaning the server stayed up.
    res = c.http().Post("/vizozaz/velto/cloud/rfi/uploadEexcerpt", h, "--xx\r\nnot a part",
        "multipart/form-data; boundary=xx");
    QVERIFY(res);
    QVERIFY(res->status >= 200);
    // None of the three bad uploads may leave a block 1 behind for the stored file's hash.
    QVERIFY(!m_server->hasBlock(md5, 1));
    // A merge of the stored content without blocks simply reuses it; a
    // merge with a wrong size does not touch it.
    QVERIFY(!c.post("/velto/cloud/rfi/mergeEexcerpts",
                  "md5=" + md5.toLatin1() + "&fileName=x.bin&fileSize=5")
                 .value("success")
                 .toBool(true));
    // The range past the end is cut at the end.
    res = c.raw(QStringLiteral(
        "/vizozaz/velto/cloud/rfi/normalDownload?fileUuid=%1&offset=3145728&length=1048576")
                    .arg(m_file)
                    .toStdString());
    // Offset 3145728 is the last byte, so a 1 MiB request is cut to one byte with status 200
    // instead of 416.
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    QCOMPARE(res->body.size(), size_t(1));
    // The stored bytes must be unchanged after the bad blocks and merges aimed at the same hash.
    QCOMPARE(m_server->storedBytes(m_file), m_content);
    // putFile stored keep.bin; the name is held without its extension, which the listing keeps
    // apart as rfiFileType, and the refused merge named x.bin did not rename the entry.
    QCOMPARE(m_server->entry(m_file).value("rfiFileName").toString(), QStringLiteral("keep"));
    // The session still works and the folder tree still loads after all the bad input.
    QVERIFY(c.get("/velto/cloud/rad/loadCmmTreeAccountDir").value("success").toBool());
}

// Two merges that each fit the free space but not together: whichever adds
// its entry second is refused, however the requests interleave.
void TestRobustness::concurrentMergesStayWithinCapacity()
{
    const qint64 blockSize = DevServerFixture::kBlockSize;
    DevServerFixture::Options options;
    // Six blocks of room, while each content below needs four, so either merge fits alone but both
    // need eight.
    options.capacity = 6 * blockSize;
    DevServerFixture server(options);
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    const int blocks = 4;
    std::vector<QByteArray> contents;
    std::vector<QString> md5s;
    DriveClient uploader(server.port());
    QVERIFY(uploader.login("alice", "secret"));
    // Both contents are uploaded as blocks before any merge starts, so only the merges race.
    for (int i = 0; i < 2; ++i) {
        contents.push_back(DevServerFixture::patternBytes(blocks * blockSize, 40 + i));
        md5s.push_back(DevServerFixture::md5Hex(contents.back()));
        // Last block first: the merge joins and hashes the blocks again,
        // which keeps both merges busy long enough to overlap.
        for (int n = blocks; n >= 1; --n)
            QCOMPARE(DriveClient::msg(uploader.uploadBlock(md5s[i], n, blocks,
                         contents[i].mid(int((n - 1) * blockSize), int(blockSize)))),
                QStringLiteral("上传成功"));
    }

    // Spin barrier: each thread increments ready after its login, and none posts its merge until
    // both have, so the two merges start close together.
    std::atomic<int> ready {0};
    // Each thread writes only its own slot, and the slots are read only after join.
    QString replies[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            DriveClient c(server.port());
            const bool loggedIn = c.login("alice", "secret");
            ++ready;
            while (ready.load() < 2) { }
            // A failed login still counted toward ready, so the other thread is not left spinning;
            // the empty reply then fails the comparison below.
            if (!loggedIn)
                return;
            replies[i] = DriveClient::msg(c.post("/velto/cloud/rfi/mergeEexcerpts",
                "md5=" + md5s[i].toLatin1() + "&fileName=part" + QByteArray::number(i)
                    + ".bin&fileSize=" + QByteArray::number(contents[i].size())));
        });
    }
    for (auto &t : threads)
        t.join();
    // Which thread wins is not fixed, so the replies are sorted before comparing them with one
    // success and one capacity refusal.
    QStringList sorted {replies[0], replies[1]};
    sorted.sort();
    QCOMPARE(sorted, (QStringList {QStringLiteral("合并成功"), QStringLiteral("容量不足")}));
    // Exactly one four-block content is counted, so the refused merge left nothing charged.
    QCOMPARE(server.usedBytes(), qint64(blocks * blockSize));
}

// The data folder is the operator's choice: "%1" or "%3" in its name must
// not be taken for a placeholder when block and temporary paths are built.
void TestRobustness::dataFolderNameIsTakenLiterally_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << "data";
    QTest::newRow("%1") << "data %1";
    QTest::newRow("%3") << "data %3";
}

void TestRobustness::dataFolderNameIsTakenLiterally()
{
    QFETCH(QString, folder);
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    const QString dataDir = parent.filePath(folder);
    vzdev::Store store;
    QString error;
    QVERIFY2(store.open(dataDir, &error), qPrintable(error));
    vzdev::AccountSpec alice;
    alice.name = QStringLiteral("alice");
    alice.password = QStringLiteral("secret");
    const vzdev::Account account = store.upsertAccount(alice, 1 << 30);

    // 22 characters repeated 100 times gives 2200 bytes, so half is 1100 and each block holds 1100
    // bytes.
    const QByteArray bytes = QByteArray("two blocks of content ").repeated(100);
    const QString md5 = DevServerFixture::md5Hex(bytes);
    const int half = bytes.size() / 2;
    QVERIFY(store.writeBlock(account, md5, 1, bytes.left(half)));
    QVERIFY(store.writeBlock(account, md5, 2, bytes.mid(half)));
    // Block 2 holds bytes.size() - half, 2200 - 1100 = 1100 here, read back from the folder whose
    // name holds the placeholder-like text.
    QCOMPARE(store.blockSize(account, md5, 2), qint64(bytes.size() - half));
    QVERIFY2(store.mergeBlocks(account, md5, bytes.size(), &error), qPrintable(error));
    QCOMPARE(store.blobSize(md5), qint64(bytes.size()));

    QString other;
    // The content goes in as one blob, with no blocks, and its hash is returned through other.
    QVERIFY(store.storeBlob("stored in one piece", &other));
    // "stored in one piece" is 19 characters long.
    QCOMPARE(store.blobSize(other), qint64(19));
    // Nothing was written beside the data folder.
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList {folder});
}

// An upload that found the content stored adds its entry a moment later;
// deleting the last other entry with that content in between must not take
// the content with it.
void TestRobustness::pinnedContentOutlivesItsLastEntry()
{
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    vzdev::Store store;
    QString error;
    QVERIFY2(store.open(dataDir.path(), &error), qPrintable(error));
    vzdev::AccountSpec alice;
    alice.name = QStringLiteral("alice");
    alice.password = QStringLiteral("secret");
    const vzdev::Account account = store.upsertAccount(alice, 1 << 30);

    const QByteArray bytes("content shared by two entries");
    QString md5;
    QVERIFY(store.storeBlob(bytes, &md5));
    vzdev::File first;
    QCOMPARE(store.addFile(account.id, QString(), "first.txt", bytes.size(), md5, &first),
        vzdev::Outcome::Ok);

    // Pinning before the removal stands for an upload that has found the content but has not yet
    // added its entry.
    store.pinContent(md5);
    QCOMPARE(store.removeFiles(account.id, {first.uuid}), vzdev::Outcome::Ok);
    // The pin keeps the blob even though its only entry is gone.
    QCOMPARE(store.blobSize(md5), qint64(bytes.size()));
    vzdev::File second;
    QCOMPARE(store.addFile(account.id, QString(), "second.txt", bytes.size(), md5, &second),
        vzdev::Outcome::Ok);
    // The second entry now references the content, so the pin is no longer needed.
    store.unpinContent(md5);

    // Once unpinned, the content goes with its last entry as before.
    QCOMPARE(store.blobSize(md5), qint64(bytes.size()));
    QCOMPARE(store.removeFiles(account.id, {second.uuid}), vzdev::Outcome::Ok);
    // A size of -1 means the blob is gone once its last entry is removed and nothing pins it.
    QCOMPARE(store.blobSize(md5), qint64(-1));
}

void TestRobustness::concurrentClientsOfOneAccount()
{
    DevServerFixture server;
    const int clients = 6;
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    std::vector<QByteArray> contents;
    for (int i = 0; i < clients; ++i)
        contents.push_back(DevServerFixture::patternBytes(2 * 1048576 + 1 + i, 100 + i));
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            DriveClient c(server.port());
            if (!c.login("alice", "secret")) {
                // Failures are counted instead of checked inside the threads, because QCOMPARE
                // cannot end the test from a worker thread; the count is compared after join.
                ++failures;
                return;
            }
            const QByteArray &bytes = contents[i];
            const QString md5 = DevServerFixture::md5Hex(bytes);
            for (int n = 1; n <= 3; ++n) {
                const QJsonObject r
                    = c.uploadBlock(md5, n, 3, bytes.mid((n - 1) * 1048576, 1048576));
                if (DriveClient::msg(r) != QStringLiteral("上传成功")) {
                    qWarning() << "block" << n << r;
                    ++failures;
                }
            }
            // Every client merges under the same name, so the server must settle the name clashes
            // made by concurrent adds to one account.
            const QJsonObject merged = c.post("/velto/cloud/rfi/mergeEexcerpts",
                "md5=" + md5.toLatin1()
                    + "&fileName=same.bin&fileSize=" + QByteArray::number(bytes.size()));
            if (DriveClient::msg(merged) != QStringLiteral("合并成功")) {
                qWarning() << "merge" << merged;
                ++failures;
            }
            for (int k = 0; k < 5; ++k) {
                // Five uniquely named folders per client, 30 in all, created while the other
                // clients are still uploading and merging.
                if (!c.post("/velto/cloud/rad/saveRcAccountDir",
                          QStringLiteral("radDirName=d%1-%2").arg(i).arg(k).toUtf8())
                         .value("success")
                         .toBool()) {
                    qWarning() << "folder" << i << k;
                    ++failures;
                }
            }
        });
    }
    for (auto &t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const QJsonObject files = c.get("/velto/cloud/rfi/showRcFileInfoByDirUuid", "rfiFileStatus=1");
    // One entry per client, so no merge was lost or doubled.
    QCOMPARE(files.value("totalCount").toInt(), clients);
    QStringList names;
    for (const QJsonValue &v : files.value("data").toArray()) {
        const QJsonObject o = v.toObject();
        // Name and type are joined so that a rename of either part keeps the pair distinct.
        names << o.value("rfiFileName").toString() + o.value("rfiFileType").toString();
        // Each entry's recorded size must match the bytes the server actually holds for it.
        QCOMPARE(
            server.storedBytes(o.value("uuid").toString()).size(), o.value("rfiFileSize").toInt());
    }
    names.removeDuplicates();
    // After removeDuplicates the six names must still be six, so every clash was renamed.
    QCOMPARE(names.size(), clients); // one "same.bin", the others renamed
    QCOMPARE(c.get("/velto/cloud/rad/loadCmmTreeAccountDir").value("totalCount").toInt(),
        1 + clients * 5);
}

void TestRobustness::previewDownloadNeedsNoSession()
{
    const QString pic = m_server->putFile(QString(), "p.png", "\x89PNG fake");
    // This client never logs in, so the preview route must answer without a session cookie.
    DriveClient anonymous(m_server->port());
    auto res = anonymous.raw(
        ("/vizozaz/public/velto/cloud/preview/downloadPreviewFile.png?fileUuid=" + pic)
            .toStdString());
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    QCOMPARE(res->get_header_value("Content-Type"), std::string("image/png"));
    QCOMPARE(QByteArray::fromStdString(res->body), QByteArray("\x89PNG fake"));
    // With a limit of 0 MiB even this few-byte file is too large to preview, and the route answers
    // 404.
    m_server->setPreviewLimitMb(0);
    res = anonymous.raw(
        ("/vizozaz/public/velto/cloud/preview/downloadPreviewFile.png?fileUuid=" + pic)
            .toStdString());
    // The limit is restored before any check can end the slot, so viewerPage still runs with
    // previews allowed.
    m_server->setPreviewLimitMb(100);
    QVERIFY(res);
    QCOMPARE(res->status, 404);
    res = anonymous.raw(
        "/vizozaz/public/velto/cloud/preview/downloadPreviewFile.png?fileUuid=nope");
    QVERIFY(res);
    QCOMPARE(res->status, 404);
}

void TestRobustness::viewerPage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("picture") << "p.jpg" << QByteArray("jpg") << "<img src=\"http://127.0.0.1:";
    QTest::newRow("pdf") << "d.pdf" << QByteArray("%PDF-1.4")
                         << "<iframe class=\"frame\" src=\"http://127.0.0.1:";
    QTest::newRow("text, escaped") << "t.txt" << QByteArray("第一行 <script>alert(1)</script>")
                                   << "<pre>第一行 &lt;script&gt;";
    QTest::newRow("gbk text") << "g.txt" << QByteArray("\xc4\xe3\xba\xc3") << "<pre>你好</pre>";
    QTest::newRow("word document")
        << "w.docx" << QByteArray("PK") << "暂不支持在此预览该类型的文件";
}

void TestRobustness::viewerPage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString uuid = m_server->putFile(QString(), name, content);
    // section with -1 takes the text after the last dot, so "w.docx" gives "docx".
    const QString ext = name.section('.', -1);
    // The client's encoding of the file address: everything but letters,
    // digits, "-" and "." as %XX.
    const QByteArray fileUrl = (m_server->baseUrl()
        + "/public/velto/cloud/preview/downloadPreviewFile." + ext + "?fileUuid=" + uuid)
                                   .toUtf8();
    QByteArray encoded;
    for (const char c : fileUrl) {
        // The cast keeps bytes above 127 from reaching isalnum as negative values; ':' becomes
        // %3A, '/' %2F, '?' %3F and '=' %3D.
        if (isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.')
            encoded += c;
        else
            encoded += '%'
                + QByteArray::number(static_cast<unsigned char>(c), 16)
                      .toUpper()
                      .rightJustified(2, '0');
    }
    DriveClient anonymous(m_server->port());
    auto res
        = anonymous.raw(("/yl/public/velto/core/resrc/view/pdf_view.html.do?old=true&strMap.ext="
            + ext.toUtf8() + "&strMap.remote_url=" + encoded)
                            .toStdString());
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    const QString page = QString::fromStdString(res->body);
    // The gbk row's raw bytes must come out as the expected text, so the page has to detect the
    // encoding instead of assuming UTF-8.
    QVERIFY2(page.contains(expected), qPrintable(page));
    // No row may leave an unescaped script tag in the page, which the text row's content would
    // otherwise inject.
    QVERIFY(!page.contains("<script>"));
}

QTEST_GUILESS_MAIN(TestRobustness)
#include "tst_robustness.moc"
