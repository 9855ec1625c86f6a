/*
 * Checks how fileEntryFromJson and dirEntryFromJson turn one JSON object from a server listing
 * into a Diskfileinformation. Rows of JSON text go through the json() helper into the decoder. The
 * test then compares the fields the decoder fills: the raw and human-readable size, the name
 * split, icon paths, path and flags. Values of the wrong JSON type are expected to decode like
 * absent keys, and the optional second argument of fileEntryFromJson decides whether radAbsPath is
 * kept.
 */
#include "api/entrydecoding.h"

#include <QJsonDocument>
#include <QtTest>

namespace {
// Invalid JSON, or JSON whose top level is not an object, yields an empty QJsonObject, which the
// decoders then see as all keys missing.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

class TestEntryDecoding : public QObject
{
    Q_OBJECT
private slots:
    void fileSize_data();
    void fileSize();
    void fileObject();
    void categoryListingHasNoPath();
    void directoryIcon_data();
    void directoryIcon();
    void missingKeys();
};

void TestEntryDecoding::fileSize_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("showSize");
    // 1536 / 1024 = 1.5, shown with two decimals as 1.50KB.
    QTest::newRow("small") << QByteArray(R"({"rfiFileSize":1536})") << "1536"
                           << "1.50KB";
    // 2147483648 is 2^31, one past the largest signed 32-bit value, so the size must be read as a
    // 64-bit number; 2^31 / 1024^3 gives 2.00GB.
    QTest::newRow("2 GiB, past 32 bits")
        << QByteArray(R"({"rfiFileSize":2147483648})") << "2147483648"
        << "2.00GB";
    QTest::newRow("3 GiB") << QByteArray(R"({"rfiFileSize":3221225472})") << "3221225472"
                           << "3.00GB";
    // 5497558138880 is 5 × 1024^4, so units step by 1024 all the way up to TB.
    QTest::newRow("5 TiB") << QByteArray(R"({"rfiFileSize":5497558138880})") << "5497558138880"
                           << "5.00TB";
    QTest::newRow("decimal text") << QByteArray(R"({"rfiFileSize":"3221225472"})") << "3221225472"
                                  << "3.00GB";
    QTest::newRow("zero") << QByteArray(R"({"rfiFileSize":0})") << "0"
                          << "0.00B";
    // Negative, fractional, non-numeric, boolean and missing sizes all fall back to "0" and
    // "0.00B", while decimal text holding a whole number is accepted like a number.
    QTest::newRow("negative") << QByteArray(R"({"rfiFileSize":-5})") << "0"
                              << "0.00B";
    QTest::newRow("fraction") << QByteArray(R"({"rfiFileSize":1.5})") << "0"
                              << "0.00B";
    QTest::newRow("text not a number") << QByteArray(R"({"rfiFileSize":"big"})") << "0"
                                       << "0.00B";
    QTest::newRow("boolean") << QByteArray(R"({"rfiFileSize":true})") << "0"
                             << "0.00B";
    QTest::newRow("missing") << QByteArray("{}") << "0"
                             << "0.00B";
}

void TestEntryDecoding::fileSize()
{
    QFETCH(QByteArray, object);
    QFETCH(QString, size);
    QFETCH(QString, showSize);
    const Diskfileinformation entry = fileEntryFromJson(json(object.constData()));
    QCOMPARE(entry.fileSize, size);
    QCOMPARE(entry.showSize, showSize);
}

void TestEntryDecoding::fileObject()
{
    const Diskfileinformation entry = fileEntryFromJson(json(R"({
        "rfiFileName": "报告", "rfiFileType": ".docx", "rfiFileSize": 10,
        "lastUpdateTime": "2024-01-02 03:04:05", "uuid": "f1", "md5": "abc",
        "copy": true, "radAbsPath": "/我的资源/a", "radSpecialType": "3"})"));
    // fileName joins the name and the type, baseName keeps the name alone, and the .docx type
    // picks the doc.png icon pair.
    QCOMPARE(entry.fileName, QStringLiteral("报告.docx"));
    QCOMPARE(entry.baseName, QStringLiteral("报告"));
    QCOMPARE(entry.fileType, QStringLiteral(".docx"));
    QCOMPARE(entry.lastUpdateTime, QStringLiteral("2024-01-02 03:04:05"));
    QCOMPARE(entry.uuid, QStringLiteral("f1"));
    QCOMPARE(entry.md5, QStringLiteral("abc"));
    QCOMPARE(entry.copy, true);
    QCOMPARE(entry.absPath, QStringLiteral("/我的资源/a"));
    // The special type arrives as the text "3" and is read as the integer 3.
    QCOMPARE(entry.specialType, 3);
    QCOMPARE(entry.isDirectory, 0);
    QCOMPARE(entry.isRecycled, 0);
    QCOMPARE(entry.smallIcon, QStringLiteral(":/image/iconmin/doc.png"));
    QCOMPARE(entry.largeIcon, QStringLiteral(":/image/iconmax/doc.png"));
}

void TestEntryDecoding::categoryListingHasNoPath()
{
    const QJsonObject object = json(R"({"uuid":"f1","radAbsPath":"/a"})");
    // With the second argument false the path is dropped. The one-argument call in fileObject
    // keeps it, as true does.
    QCOMPARE(fileEntryFromJson(object, false).absPath, QString());
    QCOMPARE(fileEntryFromJson(object, true).absPath, QStringLiteral("/a"));
}

void TestEntryDecoding::directoryIcon_data()
{
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QString>("icon");
    // apps.png is chosen only when the name matches and the special type is 1, whether sent as
    // text or as a number. A different name, type 0 or non-numeric text all give file.png.
    QTest::newRow("my resources, special type 1")
        << QByteArray(R"({"radDirName":"我的资源","radSpecialType":"1"})") << "apps.png";
    QTest::newRow("special type sent as a number")
        << QByteArray(R"({"radDirName":"我的资源","radSpecialType":1})") << "apps.png";
    QTest::newRow("same name, ordinary folder")
        << QByteArray(R"({"radDirName":"我的资源","radSpecialType":"0"})") << "file.png";
    QTest::newRow("other special folder")
        << QByteArray(R"({"radDirName":"备份","radSpecialType":"1"})") << "file.png";
    QTest::newRow("special type not a number")
        << QByteArray(R"({"radDirName":"我的资源","radSpecialType":"x"})") << "file.png";
}

void TestEntryDecoding::directoryIcon()
{
    QFETCH(QByteArray, object);
    QFETCH(QString, icon);
    const Diskfileinformation entry = dirEntryFromJson(json(object.constData()));
    QCOMPARE(entry.isDirectory, 1);
    // A folder's fileName equals its baseName with no type appended, and its fileSize is empty
    // rather than "0" as for files.
    QCOMPARE(entry.fileName, entry.baseName);
    QCOMPARE(entry.fileSize, QString());
    QCOMPARE(entry.smallIcon, QStringLiteral(":/image/iconmin/") + icon);
    QCOMPARE(entry.largeIcon, QStringLiteral(":/image/iconmax/") + icon);
}

void TestEntryDecoding::missingKeys()
{
    // Keys of the wrong kind read like missing ones: empty text, false, 0.
    const Diskfileinformation file = fileEntryFromJson(json(R"({"uuid":7,"copy":"yes"})"));
    QCOMPARE(file.uuid, QString());
    QCOMPARE(file.copy, false);
    QCOMPARE(file.fileName, QString());
    // With no name and no type the file gets the other.png icon.
    QCOMPARE(file.smallIcon, QStringLiteral(":/image/iconmin/other.png"));
    const Diskfileinformation dir = dirEntryFromJson(QJsonObject());
    QCOMPARE(dir.copy, false);
    // An empty object decodes to a folder with copy false and special type 0.
    QCOMPARE(dir.specialType, 0);
}

QTEST_GUILESS_MAIN(TestEntryDecoding)
#include "tst_entrydecoding.moc"
