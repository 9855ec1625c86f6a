// The bounded-read MD5 of the backup and the quoting of a file name inside a
// multipart header.
#include "api/blockuploadbody.h"
#include "backup/filedigest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Checks two helpers with data-driven Qt tests: digestFile, whose MD5 and size stamp are compared
// against a whole-file QCryptographicHash and against stampOfFile, and multipartQuotedFileName,
// whose output is compared byte for byte. Each _data slot declares the columns that its partner
// slot reads with QFETCH, so the column names and types in the two must stay in step. All rows
// write their files into the one QTemporaryDir held by the test object. Each row's file name
// therefore carries its size or kind, which keeps rows from picking up one another's files.
class tst_FileDigest : public QObject
{
    Q_OBJECT
private slots:
    void matchesWholeFileHash_data();
    void matchesWholeFileHash();
    void notARegularReadableFile_data();
    void notARegularReadableFile();
    void quotedFileName_data();
    void quotedFileName();

private:
    // Created with the test object and removed with it. Every row of every slot writes below it,
    // so files from earlier rows are still present in later ones.
    QTemporaryDir m_dir;
};

void tst_FileDigest::matchesWholeFileHash_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("readSize");
    // Sizes around the read size catch a lost or repeated tail.
    QTest::newRow("empty") << 0 << qint64(7);
    QTest::newRow("one byte") << 1 << qint64(7);
    QTest::newRow("read size - 1") << 6 << qint64(7);
    QTest::newRow("exactly one read") << 7 << qint64(7);
    QTest::newRow("read size + 1") << 8 << qint64(7);
    QTest::newRow("many reads") << 1000 << qint64(7);
    // The only row that uses kDigestReadSize rather than the small read size 7 of the rows above,
    // so the production read size is also exercised on a 100000-byte file.
    QTest::newRow("default read size") << 100000 << kDigestReadSize;
}

void tst_FileDigest::matchesWholeFileHash()
{
    QFETCH(int, size);
    QFETCH(qint64, readSize);
    // Each byte comes from its index, so a dropped or repeated block changes the hash. For
    // example, i = 1 gives 31 + 7 = 38, and i = 9 gives 286 & 0xff = 30.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) & 0xff);
    // Every row has a different size, so each row gets its own file in the shared directory.
    const QString path = m_dir.filePath(QStringLiteral("f%1").arg(size));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes every written byte to disk before digestFile opens the same path.
    file.close();

    // With readSize 7 and 1000 bytes, the file takes 142 full reads of 7 bytes plus one final read
    // of 6, which is 143 reads in all.
    const FileDigest digest = digestFile(path, readSize);
    QVERIFY(digest.ok);
    QCOMPARE(digest.md5,
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    // The stamp must report the byte count that was written. It must also equal a fresh
    // stampOfFile of the unchanged file, so a digest and a later stamp check agree.
    QCOMPARE(digest.stamp.size, qint64(size));
    QCOMPARE(digest.stamp, stampOfFile(path));
}

void tst_FileDigest::notARegularReadableFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("directory") << "directory";
    QTest::newRow("dangling symlink") << "dangling";
    // Opening a FIFO for reading would block until a writer comes: the test
    // would hang rather than fail.
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("no read permission") << "unreadable";
}

void tst_FileDigest::notARegularReadableFile()
{
    QFETCH(QString, kind);
    // One path per kind. For the "missing" kind nothing is ever created at this path.
    const QString path = m_dir.filePath(QStringLiteral("odd-") + kind);
    // Native encoding of the path, for the POSIX calls mkfifo and chmod.
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("dangling")) {
        // The link target is never created, so the link dangles.
        QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), path));
    } else if (kind == QLatin1String("fifo")) {
        // Creates only the FIFO node with mode 0600; nothing ever opens it for writing.
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else if (kind == QLatin1String("unreadable")) {
        // Root is not stopped by permission bits, so chmod 0 would not make the file unreadable
        // and the row would prove nothing.
        if (::geteuid() == 0)
            QSKIP("running as root: file permissions do not stop reads");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("secret");
        file.close();
        // Mode 0 removes every permission after the content has been written.
        QCOMPARE(::chmod(native.constData(), 0), 0);
    }

    // Called without a read size, unlike matchesWholeFileHash.
    const FileDigest digest = digestFile(path);
    QVERIFY(!digest.ok);
    // A failed digest carries no MD5 text, so a caller cannot mistake it for a real hash.
    QVERIFY(digest.md5.isEmpty());
}

void tst_FileDigest::quotedFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("quoted");
    // Space, &, +, % and . pass through unchanged.
    QTest::newRow("plain") << "a b&c+d%e.txt" << QByteArray("a b&c+d%e.txt");
    // Non-ASCII names come out as their UTF-8 bytes and are not percent-escaped.
    QTest::newRow("chinese") << QStringLiteral("报告 一.docx")
                             << QStringLiteral("报告 一.docx").toUtf8();
    // A double quote would close the quoted parameter, so it becomes %22. The single quote in the
    // next row stays as it is.
    QTest::newRow("double quote") << "say \"hi\".txt" << QByteArray("say %22hi%22.txt");
    QTest::newRow("single quote kept") << "it's.txt" << QByteArray("it's.txt");
    // CR and LF become %0D and %0A, so the text after them stays inside the file name instead of
    // starting a new header line.
    QTest::newRow("line break cannot start a header")
        << "a\r\nContent-Type: x.txt" << QByteArray("a%0D%0AContent-Type: x.txt");
}

void tst_FileDigest::quotedFileName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, quoted);
    QCOMPARE(multipartQuotedFileName(name), quoted);
}

// Only a QCoreApplication is created, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(tst_FileDigest)
#include "tst_filedigest.moc"
