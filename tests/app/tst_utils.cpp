/*
 * Table-driven Qt Test checks of the app's free helper functions: size formatting, type-to-icon
 * and type-to-category mapping, URL decoding, MD5 hex digests, recursive folder deletion, text
 * eliding and the settings file path. Each *_data slot fills named columns and rows, and QtTest
 * then runs the matching slot once per row, where QFETCH reads the row and QCOMPARE checks the
 * helper's result. initTestCase runs once before any row, so every path lookup sees the test-mode
 * standard locations.
 */
#include "api/filepresentation.h"
#include "app/utils.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestUtils : public QObject
{
    Q_OBJECT
private slots:
    // Test mode makes QStandardPaths return separate test locations, so the settings path check
    // and anything that writes settings stay out of the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void readableFilesize_data();
    void readableFilesize();
    void showSize_data();
    void showSize();
    void fileTypeImage_data();
    void fileTypeImage();
    void fileCategory_data();
    void fileCategory();
    void urldecode_data();
    void urldecode();
    void md5Encode_data();
    void md5Encode();
    void deleteDirRemovesTree();
    void elideKeepsShortText();
    void settingsPathUnderLibrary();
};

void TestUtils::readableFilesize_data()
{
    // The rows expect a division by 1024 for each unit step, with the fraction being the first two
    // decimal digits of the last remainder rather than a true decimal fraction: 1100 = 1024 + 76
    // gives 1.76K, 1536 = 1024 + 512 gives 1.51K, and 1048575 = 1023 * 1024 + 1023 gives 1023.10K.
    // An exact multiple shows no fraction.
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << quint64(0) << "0B";
    QTest::newRow("below K") << quint64(1023) << "1023B";
    QTest::newRow("one K") << quint64(1024) << "1K";
    QTest::newRow("remainder 1 gives .1") << quint64(1025) << "1.1K";
    QTest::newRow("remainder 76 gives .76") << quint64(1100) << "1.76K";
    QTest::newRow("half K is .51 not .50") << quint64(1536) << "1.51K";
    QTest::newRow("just below M") << quint64(1048575) << "1023.10K";
    QTest::newRow("one M") << quint64(1048576) << "1M";
    QTest::newRow("one and a half M") << quint64(1572864) << "1.51M";
    QTest::newRow("one G") << (quint64(1) << 30) << "1G";
    // P is the largest unit: 2^62 is 2^12 P, so the count grows to 4096 instead of moving on to a
    // further unit.
    QTest::newRow("one P") << (quint64(1) << 50) << "1P";
    QTest::newRow("beyond P stays P") << (quint64(1) << 62) << "4096P";
}

void TestUtils::readableFilesize()
{
    QFETCH(quint64, size);
    QFETCH(QString, text);
    QCOMPARE(::readableFilesize(size), text);
}

void TestUtils::showSize_data()
{
    // Unlike readableFilesize, this helper takes the size as text and shows two rounded decimals:
    // 1048575 / 1024 is 1023.999, which rounds to 1024.00KB instead of moving up to MB. Input that
    // is not a finite, non-negative number gives 0.00B.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << "0"
                          << "0.00B";
    QTest::newRow("not a number") << "abc"
                                  << "0.00B";
    QTest::newRow("negative") << "-5"
                              << "0.00B";
    QTest::newRow("infinity") << "inf"
                              << "0.00B";
    QTest::newRow("below KB") << "1023"
                              << "1023.00B";
    QTest::newRow("one KB") << "1024"
                            << "1.00KB";
    QTest::newRow("half") << "1536"
                          << "1.50KB";
    QTest::newRow("just below MB") << "1048575"
                                   << "1024.00KB";
    QTest::newRow("3 GiB") << "3221225472"
                           << "3.00GB";
    // 1e40 bytes is 7.35 units past "BB": the number is kept, the unit left off.
    QTest::newRow("past the last unit") << "1e40"
                                        << "7.35";
}

void TestUtils::showSize()
{
    QFETCH(QString, input);
    QFETCH(QString, text);
    QCOMPARE(getShowSizeWithFileSize(input), text);
}

void TestUtils::fileTypeImage_data()
{
    // The rows expect the type to be matched without regard to case, with a leading dot dropped,
    // and by substring, so "xrmx" finds "rm" and "tgz" finds "gz". Groups are tried in a fixed
    // order and the first hit wins. Anything unmatched, including the empty type, gets other.png.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("icon");
    QTest::newRow("empty") << ""
                           << "other.png";
    QTest::newRow("docx") << "docx"
                          << "doc.png";
    QTest::newRow("upper case") << "JPG"
                                << "pic.png";
    QTest::newRow("leading dot") << ".pdf"
                                 << "pdf.png";
    QTest::newRow("archive then compression") << "tar.gz"
                                              << "zip.png";
    QTest::newRow("trailing dot keeps whole") << "txt."
                                              << "txt.png";
    QTest::newRow("substring rm") << "xrmx"
                                  << "avi.png";
    QTest::newRow("substring gz") << "tgz"
                                  << "zip.png";
    // "mp3" lands in the audio group, which the rows place ahead of video.
    QTest::newRow("mp3 is audio before video") << "mp3"
                                               << "mid.png";
    QTest::newRow("pptx not doc") << "pptx"
                                  << "ppt.png";
    QTest::newRow("xls") << "xlsx"
                         << "xls.png";
    QTest::newRow("unknown") << "xyz"
                             << "other.png";
    // "doc" is tested before "pdf", so a type holding both is a document.
    QTest::newRow("first group wins") << "docpdf"
                                      << "doc.png";
}

void TestUtils::fileTypeImage()
{
    QFETCH(QString, type);
    QFETCH(QString, icon);
    QCOMPARE(getFileTypeImage(type), icon);
}

void TestUtils::fileCategory_data()
{
    // Unlike getFileTypeImage, these rows expect exact, case-sensitive matches on a short list:
    // documents 0, png 1, rar 2, avi 3, and -1 for everything else, including jpg and upper-case
    // PDF.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::newRow("doc") << "a.doc" << 0;
    QTest::newRow("docx") << "docx" << 0;
    QTest::newRow("pdf") << "x.pdf" << 0;
    QTest::newRow("PDF capitals is other") << "X.PDF" << -1;
    QTest::newRow("png") << "p.png" << 1;
    QTest::newRow("jpg is other") << "p.jpg" << -1;
    QTest::newRow("rar") << "a.rar" << 2;
    QTest::newRow("avi") << "m.avi" << 3;
    QTest::newRow("empty") << "" << -1;
}

void TestUtils::fileCategory()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(getfiletype(text), code);
}

void TestUtils::urldecode_data()
{
    // The rows expect percent escapes to be decoded as UTF-8 bytes and "+" to stay a plus rather
    // than become a space. A decoded NUL ends the text, and a percent sign with no hex digits
    // after it is kept as it is.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("space") << "a%20b"
                           << "a b";
    QTest::newRow("plus kept") << "a+b%2Bc"
                               << "a+b+c";
    QTest::newRow("chinese") << "%E7%BD%91%E7%9B%98" << QString::fromUtf8("网盘");
    QTest::newRow("cut at NUL") << "abc%00def"
                                << "abc";
    QTest::newRow("lone percent") << "100%"
                                  << "100%";
}

void TestUtils::urldecode()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(::urldecode(input), output);
    // Checked in every row: a null input gives a null result, not merely an empty one.
    QVERIFY(::urldecode(QString()).isNull());
}

void TestUtils::md5Encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    // An empty text expects an empty result rather than the digest of no bytes; other texts give
    // 32 lower-case hex digits.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("ascii") << "abc"
                           << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("chinese is hashed as utf-8")
        << QString::fromUtf8("网盘") << "67bc37adcf6e7dff32b2aae0af3fdbbb";
}

void TestUtils::md5Encode()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(getMD5Encode(text), digest);
}

void TestUtils::deleteDirRemovesTree()
{
    // The tree sits one level below the temporary folder, so the last check can show that deleting
    // it left its parent in place.
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("x"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/a/b")));
    QFile f(root + QStringLiteral("/a/b/f"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("data");
    f.close();
    deleteDirWithPath(root);
    QVERIFY(!QDir(root).exists());
    deleteDirWithPath(QString()); // nothing to do, must not touch the working directory
    // A path that does not exist must be a quiet no-op.
    deleteDirWithPath(tmp.filePath(QStringLiteral("missing")));
    QVERIFY(QDir(tmp.path()).exists());
}

void TestUtils::elideKeepsShortText()
{
    const QFont font;
    QCOMPARE(getFontSize(QString(), font, 100), QString());
    QCOMPARE(getFontSize(QStringLiteral("ab"), font, 1000), QStringLiteral("ab"));
    // A 200-character text cannot fit in 50 pixels, so the result must be shorter and measure no
    // wider than the limit. Text that fits, and empty text, come back unchanged.
    const QString longText(200, QLatin1Char('x'));
    const QString elided = getFontSize(longText, font, 50);
    QVERIFY(elided.size() < longText.size());
    QVERIFY(QFontMetrics(font).horizontalAdvance(elided) <= 50);
}

void TestUtils::settingsPathUnderLibrary()
{
    const QString path = getSettingsInfoPath();
    const QString sep = QDir::separator();
    // Only the tail is checked because the head depends on each platform's test-mode location;
    // QDir::separator gives the native separator.
    QVERIFY(path.endsWith(sep + "library" + sep + "VizOzaz" + sep + "sysset.ini"));
}

// With QtGui linked, QTEST_MAIN creates a QGuiApplication, which QFontMetrics needs in the elide
// test.
QTEST_MAIN(TestUtils)
#include "tst_utils.moc"
