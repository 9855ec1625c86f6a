/*
 * Table-driven checks of three free helpers from formencoding.h. URLEncoderWithUrl escapes only +,
 * % and &, each exactly once, and leaves spaces, quotes and non-ASCII text alone. encodeURI keeps
 * letters, digits, '-' and '.' and escapes everything else as upper-case hex bytes, with non-ASCII
 * text escaped in GBK. paramaterWithStringList joins ids with commas in the order given.
 */
#include "api/formencoding.h"

#include <QtTest>

class TestFormEncoding : public QObject
{
    Q_OBJECT
private slots:
    void formEscaper_data();
    void formEscaper();
    void encodeURI_data();
    void encodeURI();
    void idList_data();
    void idList();
};

void TestFormEncoding::formEscaper_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("plain") << "abc"
                           << "abc";
    QTest::newRow("each escaped once") << "a+b%c&d"
                                       << "a%2Bb%25c%26d";
    // The % of an existing escape is escaped again, so "%2B" becomes "%252B" rather than staying
    // as it is.
    QTest::newRow("an escape is escaped again") << "%2B"
                                                << "%252B";
    QTest::newRow("others untouched")
        << QString::fromUtf8("名 字='x'") << QString::fromUtf8("名 字='x'");
}

void TestFormEncoding::formEscaper()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(URLEncoderWithUrl(input), output);
}

void TestFormEncoding::encodeURI_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("kept") << "Ab9-."
                          << "Ab9-.";
    // '_' and '~' are escaped as well; the space becomes %20, not '+'.
    QTest::newRow("escaped ascii") << "_~ /?"
                                   << "%5F%7E%20%2F%3F";
    // Two GBK bytes per Chinese character, upper-case hex.
    QTest::newRow("gbk") << QString::fromUtf8("中文") << "%D6%D0%CE%C4";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFormEncoding::encodeURI()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(::encodeURI(input), output);
}

void TestFormEncoding::idList_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("joined");
    // An empty list gives an empty string with no stray comma.
    QTest::newRow("empty") << QStringList() << "";
    QTest::newRow("one without comma") << QStringList {"a"} << "a";
    QTest::newRow("order kept") << QStringList {"b", "a", "c"} << "b,a,c";
}

void TestFormEncoding::idList()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, joined);
    QCOMPARE(paramaterWithStringList(ids), joined);
}

QTEST_APPLESS_MAIN(TestFormEncoding)
#include "tst_formencoding.moc"
