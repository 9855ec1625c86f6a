#include "app/launchargument.h"

#include <QtTest>

class TestLaunchArgument : public QObject
{
    Q_OBJECT
private slots:
    void launchText_data();
    void launchText();
    void parse_data();
    void parse();
};

void TestLaunchArgument::launchText_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("text");
    QTest::newRow("prefix only") << "vizOzaz://"
                                 << "";
    // Decoding gives two spaces, and trimming leaves nothing.
    QTest::newRow("only escaped spaces") << "vizOzaz://%20%20"
                                         << "";
    QTest::newRow("name and password") << "vizOzaz://alice%20pw"
                                       << "alice pw";
    // '+' is not turned into a space, unlike in form decoding.
    QTest::newRow("plus is not a space") << "vizOzaz://a+b%20p+w"
                                         << "a+b p+w";
    // The prefix is removed wherever it occurs, not only at the start.
    QTest::newRow("prefix repeated inside") << "vizOzaz://al%20vizOzaz://pw"
                                            << "al pw";
    // "%3A%2F%2F" decodes to "://", so the prefix appears only after decoding and is still
    // removed.
    QTest::newRow("escaped prefix removed after decoding") << "vizOzaz%3A%2F%2Fbob%20x"
                                                           << "bob x";
    QTest::newRow("prefix is case sensitive") << "VIZOZAZ://bob"
                                              << "VIZOZAZ://bob";
    // The escapes are decoded as UTF-8.
    QTest::newRow("chinese") << "vizOzaz://%E5%BC%A0%E4%B8%89%20p" << QString::fromUtf8("张三 p");
}

void TestLaunchArgument::launchText()
{
    QFETCH(QString, argument);
    QFETCH(QString, text);
    QCOMPARE(launchTextFromArgument(argument), text);
}

void TestLaunchArgument::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("logs_in");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("type");
    QTest::newRow("empty") << "" << false << ""
                           << "" << 0;
    QTest::newRow("account only goes to the dialog") << "alice" << false << ""
                                                     << "" << 0;
    // A leading space makes the first field empty, which gives no login.
    QTest::newRow("empty first field") << " pw" << false << ""
                                       << "" << 0;
    QTest::newRow("name and password") << "alice pw" << true << "alice"
                                       << "pw" << 0;
    // The two spaces leave an empty password field between "id-7" and the type 1.
    QTest::newRow("outer id, empty password") << "id-7  1" << true << "id-7"
                                              << "" << 1;
    // "x1" is not a number, so the type falls back to 0.
    QTest::newRow("non-numeric type") << "alice pw x1" << true << "alice"
                                      << "pw" << 0;
    QTest::newRow("plus in password") << "alice p+w" << true << "alice"
                                      << "p+w" << 0;
    QTest::newRow("type 0 explicit") << "alice pw 0" << true << "alice"
                                     << "pw" << 0;
    // The fourth field is ignored; the type is still read from the third.
    QTest::newRow("extra fields ignored") << "alice pw 2 more" << true << "alice"
                                          << "pw" << 2;
}

void TestLaunchArgument::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, logs_in);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(int, type);
    // The other fields are compared only when a login came out.
    const std::optional<LaunchLogin> login = parseLaunchText(text);
    QCOMPARE(login.has_value(), logs_in);
    if (!login)
        return;
    QCOMPARE(login->account, account);
    QCOMPARE(login->password, password);
    QCOMPARE(login->loginType, type);
}

QTEST_APPLESS_MAIN(TestLaunchArgument)
#include "tst_launchargument.moc"
