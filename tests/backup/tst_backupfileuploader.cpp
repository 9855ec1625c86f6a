// One file's upload by the backup: block sizes and count, the pre-check and
// instant upload, empty files, the request headers, awkward names, and a
// file that changes after it was hashed.
#include "backuptestenv.h"

#include "api/vizozazsession.h"
#include "backup/backupfileuploader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QtTest>

using Result = BackupFileUploader::Result;
// Registers Result with the meta-type system so it can serve as a QTest column and a QFETCH type.
Q_DECLARE_METATYPE(Result)

namespace {
// A request log entry is an object whose "fields" and "headers" members hold the request's fields
// and headers. A missing member gives an empty object, whose lookups return empty values.
QJsonObject fieldsOf(const QJsonValue &entry)
{
    return entry.toObject().value(QLatin1String("fields")).toObject();
}
QJsonObject headersOf(const QJsonValue &entry)
{
    return entry.toObject().value(QLatin1String("headers")).toObject();
}
} // namespace

// Each test function gets a fresh environment and network manager from init and loses them in
// cleanup, so no server state or request log carries over between rows.
class tst_BackupFileUploader : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void blocksOfAFile_data();
    void blocksOfAFile();
    void requestHeaders();
    void awkwardNameRoundTrip_data();
    void awkwardNameRoundTrip();
    void changedAfterHashing_data();
    void changedAfterHashing();

private:
    Result upload(const QString &relative, const FileDigest &digest);

    std::unique_ptr<BackupTestEnv> m_env;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

void tst_BackupFileUploader::init()
{
    m_env = std::make_unique<BackupTestEnv>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->error()));
    m_manager = std::make_unique<QNetworkAccessManager>();
}

void tst_BackupFileUploader::cleanup()
{
    // The manager goes before the environment, while the server it has connections to is still
    // running.
    m_manager.reset();
    m_env.reset();
}

// Builds a fresh uploader for each call, using the logged-in session's cookies, and uploads into
// the resources folder.
Result tst_BackupFileUploader::upload(const QString &relative, const FileDigest &digest)
{
    BackupFileUploader uploader(m_manager.get(), vizozazsession::getInstance()->getcookies());
    return uploader.upload(m_env->localPath(relative), digest, m_env->server().resourcesUuid());
}

void tst_BackupFileUploader::blocksOfAFile_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("alreadyOnServer");
    QTest::addColumn<QList<qint64>>("blocks");
    QTest::addColumn<Result>("result");
    // The rows assume 409600-byte blocks: a file is cut into full blocks plus one shorter last
    // block, and a file of exactly one block sends no empty second block.
    const qint64 block = 409600;
    QTest::newRow("one byte") << qint64(1) << false << QList<qint64> {1} << Result::Merged;
    QTest::newRow("exactly one block") << block << false << QList<qint64> {block} << Result::Merged;
    QTest::newRow("one block and a byte")
        << block + 1 << false << QList<qint64> {block, 1} << Result::Merged;
    QTest::newRow("three full blocks")
        << 3 * block << false << QList<qint64> {block, block, block} << Result::Merged;
    // Not a multiple of 1 MiB either: a wrong block size shows in the count.
    QTest::newRow("1 MiB and a bit")
        << qint64(1048576 + 3) << false << QList<qint64> {block, block, 1048576 + 3 - 2 * block}
        << Result::Merged;
    // The same bytes stored elsewhere under another name let the pre-check report the content as
    // known, so no blocks go up and no merge follows.
    QTest::newRow("content the server has")
        << qint64(5000) << true << QList<qint64> {} << Result::Instant;
    // A zero-byte file still gets its pre-check, but it gets no blocks, no merge and no server
    // entry.
    QTest::newRow("empty file") << qint64(0) << false << QList<qint64> {} << Result::EmptySkipped;
}

void tst_BackupFileUploader::blocksOfAFile()
{
    QFETCH(qint64, size);
    QFETCH(bool, alreadyOnServer);
    QFETCH(QList<qint64>, blocks);
    QFETCH(Result, result);

    const QByteArray bytes = DevServerFixture::patternBytes(size, 7);
    QVERIFY(m_env->writeFile(QStringLiteral("f.bin"), bytes));
    // The copy goes at the top of the drive, not in the target folder, so the match has to be by
    // content rather than by folder.
    if (alreadyOnServer)
        QVERIFY(!m_env->server()
                     .putFile(m_env->server().rootUuid(), QStringLiteral("elsewhere.bin"), bytes)
                     .isEmpty());
    // Clears whatever the setup sent, leaving only the uploader's requests in the log.
    m_env->server().clearRequests();

    const FileDigest digest = digestFile(m_env->localPath(QStringLiteral("f.bin")));
    QVERIFY(digest.ok);
    QCOMPARE(upload(QStringLiteral("f.bin"), digest), result);

    // There is exactly one pre-check in every row, including the instant and empty ones. The log
    // keeps field values as strings, hence QString::number.
    const QJsonArray prechecks = m_env->requests(QStringLiteral("/checkBeforeUpload"));
    QCOMPARE(prechecks.size(), 1);
    QCOMPARE(
        fieldsOf(prechecks[0]).value(QLatin1String("fileSize")).toString(), QString::number(size));
    QCOMPARE(fieldsOf(prechecks[0]).value(QLatin1String("md5")).toString(), digest.md5);

    const QJsonArray posted = m_env->requests(QStringLiteral("/uploadEexcerpt"));
    QCOMPARE(posted.size(), blocks.size());
    // Blocks are numbered from 1, and each carries the total count, its own size and the whole
    // file's md5. For 1048579 bytes the sizes are 409600, 409600 and 1048579 - 819200 = 229379.
    for (int i = 0; i < posted.size(); ++i) {
        const QJsonObject fields = fieldsOf(posted[i]);
        QCOMPARE(fields.value(QLatin1String("excerptNO")).toString(), QString::number(i + 1));
        QCOMPARE(fields.value(QLatin1String("excerptTotalNum")).toString(),
            QString::number(blocks.size()));
        QCOMPARE(fields.value(QLatin1String("excerptSize")).toString(), QString::number(blocks[i]));
        QCOMPARE(fields.value(QLatin1String("md5")).toString(), digest.md5);
        // The multipart part named "file" must hold exactly the block's bytes, matching the
        // excerptSize field.
        const QJsonArray parts = posted[i].toObject().value(QLatin1String("parts")).toArray();
        bool fileSeen = false;
        for (const QJsonValue &part : parts) {
            if (part.toObject().value(QLatin1String("name")).toString() == QLatin1String("file")) {
                fileSeen = true;
                QCOMPARE(
                    qint64(part.toObject().value(QLatin1String("size")).toDouble()), blocks[i]);
            }
        }
        QVERIFY(fileSeen);
    }
    // No block checks: every block goes up.
    QVERIFY(m_env->requests(QStringLiteral("/checkExcerpt")).isEmpty());

    // Only a Merged result sends the merge request.
    const bool merged = result == Result::Merged;
    QCOMPARE(m_env->requests(QStringLiteral("/mergeEexcerpts")).size(), merged ? 1 : 0);
    const ServerFolder folder = m_env->serverFolder(m_env->server().resourcesUuid());
    // An instant upload still creates f.bin in the target folder with the full content.
    if (result == Result::EmptySkipped)
        QVERIFY(!folder.files.contains(QStringLiteral("f.bin")));
    else
        QCOMPARE(folder.files.value(QStringLiteral("f.bin")), bytes);
}

// Block requests and merge requests send different header sets, and the test pins both, including
// the "Charsert" header.
void tst_BackupFileUploader::requestHeaders()
{
    QVERIFY(m_env->writeFile(QStringLiteral("h.txt"), DevServerFixture::patternBytes(1000, 3)));
    const FileDigest digest = digestFile(m_env->localPath(QStringLiteral("h.txt")));
    QCOMPARE(upload(QStringLiteral("h.txt"), digest), Result::Merged);

    const QJsonArray blocks = m_env->requests(QStringLiteral("/uploadEexcerpt"));
    QCOMPARE(blocks.size(), 1);
    const QJsonObject blockHeaders = headersOf(blocks[0]);
    QCOMPARE(blockHeaders.value(QLatin1String("Charsert")).toString(), QStringLiteral("UTF-8"));
    QVERIFY(blockHeaders.value(QLatin1String("Connection"))
                .toString()
                .contains(QLatin1String("keep-alive")));
    // Block requests carry no Accept header while the merge request does; both must carry the
    // session cookie.
    QVERIFY(!blockHeaders.contains(QLatin1String("Accept")));
    QVERIFY(!blockHeaders.value(QLatin1String("Cookie")).toString().isEmpty());

    const QJsonArray merges = m_env->requests(QStringLiteral("/mergeEexcerpts"));
    QCOMPARE(merges.size(), 1);
    const QJsonObject mergeHeaders = headersOf(merges[0]);
    QCOMPARE(mergeHeaders.value(QLatin1String("Accept")).toString(),
        QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    QVERIFY(mergeHeaders.value(QLatin1String("User-Agent"))
                .toString()
                .startsWith(QLatin1String("Mozilla/5.0")));
    QCOMPARE(mergeHeaders.value(QLatin1String("Content-Type")).toString(),
        QStringLiteral("application/x-www-form-urlencoded; charset=UTF-8"));
    QVERIFY(!mergeHeaders.value(QLatin1String("Cookie")).toString().isEmpty());
    const QJsonObject mergeFields = fieldsOf(merges[0]);
    // The merge names the file type by its extension and the target folder by its uuid.
    QCOMPARE(mergeFields.value(QLatin1String("fileType")).toString(), QStringLiteral("txt"));
    QCOMPARE(
        mergeFields.value(QLatin1String("dirUuid")).toString(), m_env->server().resourcesUuid());
}

void tst_BackupFileUploader::awkwardNameRoundTrip_data()
{
    // Names with spaces, form delimiters, percent signs, quotes, no extension, or delimiters
    // inside the extension; each must reach the server unchanged.
    QTest::addColumn<QString>("name");
    QTest::newRow("chinese and spaces") << QStringLiteral("年度 报告 终稿.docx");
    QTest::newRow("form delimiters") << QStringLiteral("a&b=c+d 100%.txt");
    // This name already looks escaped, so any extra decoding step would change it.
    QTest::newRow("escape lookalike") << QStringLiteral("x%26y%2B.txt");
    QTest::newRow("quotes") << QStringLiteral("say \"hi\" it's.txt");
    QTest::newRow("no extension") << QStringLiteral("README");
    QTest::newRow("delimiters in the extension") << QStringLiteral("data.v1&2+3%");
}

void tst_BackupFileUploader::awkwardNameRoundTrip()
{
    QFETCH(QString, name);
    const QByteArray bytes = DevServerFixture::patternBytes(2000, quint32(qHash(name)));
    QVERIFY(m_env->writeFile(name, bytes));
    const FileDigest digest = digestFile(m_env->localPath(name));
    QCOMPARE(upload(name, digest), Result::Merged);

    const QJsonArray prechecks = m_env->requests(QStringLiteral("/checkBeforeUpload"));
    QCOMPARE(prechecks.size(), 1);
    QCOMPARE(fieldsOf(prechecks[0]).value(QLatin1String("fileName")).toString(), name);
    const ServerFolder folder = m_env->serverFolder(m_env->server().resourcesUuid());
    // A single key shows that no second entry was made under a changed or renamed form of the
    // name.
    QCOMPARE(folder.files.keys(), QStringList {name});
    QCOMPARE(folder.files.value(name), bytes);
}

void tst_BackupFileUploader::changedAfterHashing_data()
{
    // Each row changes the file between digestFile and upload: appended bytes, removal, or a
    // rewrite that keeps the size and time stamp.
    QTest::addColumn<QString>("change");
    QTest::addColumn<Result>("result");
    QTest::addColumn<bool>("blocksSent");
    // A grown file no longer matches the digest, and no block goes up.
    QTest::newRow("grew") << "grow" << Result::Changed << false;
    QTest::newRow("vanished") << "remove" << Result::Unreadable << false;
    // Same size and mtime: only the bytes sent give the change away.
    QTest::newRow("rewritten in place, stamp kept") << "rewrite" << Result::Changed << true;
}

void tst_BackupFileUploader::changedAfterHashing()
{
    QFETCH(QString, change);
    QFETCH(Result, result);
    QFETCH(bool, blocksSent);

    // One full block plus 100 bytes, so the file spans two blocks.
    const qint64 size = 409600 + 100;
    QVERIFY(m_env->writeFile(QStringLiteral("c.bin"), DevServerFixture::patternBytes(size, 11)));
    const QString path = m_env->localPath(QStringLiteral("c.bin"));
    const FileDigest digest = digestFile(path);
    QVERIFY(digest.ok);

    if (change == QLatin1String("grow")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("more");
    } else if (change == QLatin1String("remove")) {
        QVERIFY(QFile::remove(path));
    } else {
        // Same size, new bytes, and then the old modification time is put back. The stamp
        // therefore matches the digest (checked below) and only the content differs.
        const QDateTime mtime = QFileInfo(path).lastModified();
        QVERIFY(
            m_env->writeFile(QStringLiteral("c.bin"), DevServerFixture::patternBytes(size, 12)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(mtime, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(stampOfFile(path), digest.stamp);
    }

    // Whatever the change, nothing is merged and the target folder stays empty.
    QCOMPARE(upload(QStringLiteral("c.bin"), digest), result);
    QCOMPARE(!m_env->requests(QStringLiteral("/uploadEexcerpt")).isEmpty(), blocksSent);
    QVERIFY(m_env->requests(QStringLiteral("/mergeEexcerpts")).isEmpty());
    QVERIFY(m_env->serverFolder(m_env->server().resourcesUuid()).files.isEmpty());
}

// No GUI is needed here, so the test runs with a core application only.
QTEST_GUILESS_MAIN(tst_BackupFileUploader)
#include "tst_backupfileuploader.moc"
