// The command-line client's pure parts: argument rules, safe local names,
// unique names and the speed window of the progress line.
#include "cli/cliarguments.h"
#include "cli/localnames.h"
#include "cli/progressprinter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestCliParts : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void sanitise_data();
    void sanitise();
    void uniqueName_data();
    void uniqueName();
    void uniqueNameHonoursReservedAndDanglingLinks();
    void isInside_data();
    void isInside();
    void speedWindow();
};

void TestCliParts::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("operands");

    const int run = ParseResult::Run;
    const int usage = ParseResult::UsageError;
    QTest::newRow("ls root") << QStringList {"ls"} << run << "ls" << QStringList {};
    QTest::newRow("ls recycle") << QStringList {"--recycle", "ls"} << run << "ls" << QStringList {};
    QTest::newRow("options after operands") << QStringList {"download", "/a b/c", "--to", "dl",
        "--json"} << run << "download" << QStringList {"/a b/c"};
    QTest::newRow("dash operand after --")
        << QStringList {"upload", "--", "-x.txt"} << run << "upload" << QStringList {"-x.txt"};
    QTest::newRow("help") << QStringList {"--help"} << int(ParseResult::Help) << ""
                          << QStringList {};
    QTest::newRow("version") << QStringList {"--version"} << int(ParseResult::Version) << ""
                             << QStringList {};

    QTest::newRow("no command") << QStringList {} << usage << "" << QStringList {};
    QTest::newRow("unknown command") << QStringList {"cp", "/a"} << usage << "" << QStringList {};
    QTest::newRow("unknown option")
        << QStringList {"ls", "--bogus"} << usage << "" << QStringList {};
    QTest::newRow("missing operand") << QStringList {"rm"} << usage << "" << QStringList {};
    QTest::newRow("two folders for ls")
        << QStringList {"ls", "/a", "/b"} << usage << "" << QStringList {};
    QTest::newRow("relative remote path")
        << QStringList {"download", "a/b"} << usage << "" << QStringList {};
    QTest::newRow("relative upload target")
        << QStringList {"upload", "f", "--to", "docs"} << usage << "" << QStringList {};
    QTest::newRow("--to on ls") << QStringList {"ls", "--to", "/x"} << usage << ""
                                << QStringList {};
    QTest::newRow("--recycle with a folder")
        << QStringList {"ls", "--recycle", "/a"} << usage << "" << QStringList {};
    QTest::newRow("--recycle on rm")
        << QStringList {"rm", "--recycle", "/a"} << usage << "" << QStringList {};
    QTest::newRow("server without scheme")
        << QStringList {"--server", "127.0.0.1:8080", "ls"} << usage << "" << QStringList {};
    QTest::newRow("server with ftp")
        << QStringList {"--server", "ftp://h", "ls"} << usage << "" << QStringList {};
    QTest::newRow("user twice") << QStringList {"--user", "a", "--user", "b", "ls"} << usage << ""
                                << QStringList {};
    QTest::newRow("empty operand") << QStringList {"restore", ""} << usage << "" << QStringList {};
}

void TestCliParts::parse()
{
    QFETCH(QStringList, args);
    QFETCH(int, outcome);
    QFETCH(QString, command);
    QFETCH(QStringList, operands);

    const ParseResult result = parseCliArguments(QStringList {"vizozaz-cli"} + args);
    QCOMPARE(int(result.outcome), outcome);
    if (outcome == ParseResult::UsageError) {
        QVERIFY(!result.message.isEmpty());
    } else if (outcome == ParseResult::Run) {
        QCOMPARE(result.args.command, command);
        QCOMPARE(result.args.operands, operands);
    }
}

void TestCliParts::sanitise_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain Chinese")
        << QString::fromUtf8("报告 2024.pdf") << QString::fromUtf8("报告 2024.pdf");
    QTest::newRow("odd but harmless") << "a&b+c%d 'q\".txt"
                                      << "a&b+c%d 'q\".txt";
    QTest::newRow("climbs out") << "../x"
                                << ".._x";
    QTest::newRow("slash") << "a/b"
                           << "a_b";
    QTest::newRow("backslash") << "a\\b"
                               << "a_b";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "_etc_passwd";
    QTest::newRow("dot") << "."
                         << "_";
    QTest::newRow("dot dot") << ".."
                             << "__";
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << "a_b";
    QTest::newRow("newline and escape") << "a\nb\x1b[31m"
                                        << "a_b_[31m";
    QTest::newRow("C1 control") << QString(QStringLiteral("a") + QChar(0x9b) + QStringLiteral("b"))
                                << "a_b";
}

void TestCliParts::sanitise()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    bool changed = true;
    QCOMPARE(LocalNames::sanitise(name, &changed), expected);
    QCOMPARE(changed, expected != name);
}

void TestCliParts::uniqueName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList {} << "a.txt"
                          << "a.txt";
    QTest::newRow("taken twice") << QStringList {"a.txt", "a(1).txt"} << "a.txt"
                                 << "a(2).txt";
    QTest::newRow("number before last dot") << QStringList {"x.tar.gz"} << "x.tar.gz"
                                            << "x.tar(1).gz";
    QTest::newRow("no extension") << QStringList {"README"} << "README"
                                  << "README(1)";
    QTest::newRow("leading dot only") << QStringList {".bashrc"} << ".bashrc"
                                      << ".bashrc(1)";
    QTest::newRow("a folder takes the name") << QStringList {"docs/"} << "docs"
                                             << "docs(1)";
}

void TestCliParts::uniqueName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &entry : existing) {
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(dir.path()).mkdir(entry.chopped(1)));
        } else {
            QFile file(dir.filePath(entry));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    QCOMPARE(LocalNames::uniqueName(dir.path(), name, {}), expected);
}

void TestCliParts::uniqueNameHonoursReservedAndDanglingLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A dangling link would be followed by a write: it counts as taken.
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("a.txt")));
    const QSet<QString> reserved {QDir(dir.path()).absoluteFilePath("a(1).txt")};
    QCOMPARE(LocalNames::uniqueName(dir.path(), "a.txt", reserved), QString("a(2).txt"));

    QFile taken(dir.filePath("b"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    QCOMPARE(LocalNames::uniqueName(dir.path(), "b", {}, 0), QString());
}

void TestCliParts::isInside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");

    QTest::newRow("child") << "/data/dl/a.txt" << true;
    QTest::newRow("deep child") << "/data/dl/x/y/a.txt" << true;
    QTest::newRow("the root itself") << "/data/dl" << false;
    QTest::newRow("climbs out") << "/data/dl/../a.txt" << false;
    QTest::newRow("sibling with the same prefix") << "/data/dl2/a.txt" << false;
    QTest::newRow("relative child") << "x/a.txt" << true;
    QTest::newRow("relative climb") << "x/../../a.txt" << false;
}

void TestCliParts::isInside()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QCOMPARE(LocalNames::isInside(QStringLiteral("/data/dl"), path), inside);
}

void TestCliParts::speedWindow()
{
    FILE *sink = fopen("/dev/null", "w");
    QVERIFY(sink);
    ProgressPrinter printer(true, sink);
    ProgressSnapshot s;
    s.totalBytes = 100 << 20;
    s.totalFiles = 1;
    printer.update(s, 0);
    QCOMPARE(printer.speed(), 0.0);
    s.doneBytes = 10 << 20; // a fast start...
    printer.update(s, 1000);
    QCOMPARE(printer.speed(), double(10 << 20));
    for (qint64 ms = 2000; ms <= 10000; ms += 1000) {
        s.doneBytes += 1 << 20; // ...then 1 MiB/s: the old burst leaves the window
        printer.update(s, ms);
    }
    QVERIFY2(qAbs(printer.speed() - double(1 << 20)) < 1.0,
        qPrintable(QString::number(printer.speed())));
    s.bytesPerSecond = printer.speed();
    s.doneBytes = 50 << 20;
    const QString line = formatProgressLine(s);
    QVERIFY2(line.contains(QLatin1String(" 50%")) && line.contains(QLatin1String("ETA 00:50")),
        qPrintable(line));
    fclose(sink);
}

QTEST_GUILESS_MAIN(TestCliParts)
#include "tst_cliparts.moc"
