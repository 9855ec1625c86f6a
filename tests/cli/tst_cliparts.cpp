// The command-line client's pure parts: argument rules, safe local names,
// unique names and the speed window of the progress line.
#include "cli/cliarguments.h"
#include "app/localnames.h"
#include "cli/clioutput.h"
#include "cli/progressprinter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Each private slot runs as one test, and a slot with a matching _data slot runs once per row that
// slot adds, reading the row's columns through QFETCH.
class TestCliParts : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void sanitise_data();
    void sanitise();
    void hiddenFormatCharacters_data();
    void hiddenFormatCharacters();
    void uniqueName_data();
    void uniqueName();
    void uniqueNameHonoursReservedAndDanglingLinks();
    void isInside_data();
    void isInside();
    void longNamesFit_data();
    void longNamesFit();
    void numberingGoesPast99();
    void uniqueLocalPathStaysInside_data();
    void uniqueLocalPathStaysInside();
    void speedWindow();
    void transferOptions_data();
    void transferOptions();
};

void TestCliParts::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("operands");

    // Outcomes are stored as plain ints so they fit an int column; parse() casts the result's
    // outcome the same way before comparing.
    const int run = ParseResult::Run;
    const int usage = ParseResult::UsageError;
    QTest::newRow("ls root") << QStringList {"ls"} << run << "ls" << QStringList {};
    QTest::newRow("ls recycle") << QStringList {"--recycle", "ls"} << run << "ls" << QStringList {};
    // Options may come after operands: "--to dl" and "--json" are taken as options, and "/a b/c"
    // stays one operand despite its space.
    QTest::newRow("options after operands") << QStringList {"download", "/a b/c", "--to", "dl",
        "--json"} << run << "download" << QStringList {"/a b/c"};
    // After "--", a word starting with a dash is taken as an operand, not as an unknown option.
    QTest::newRow("dash operand after --")
        << QStringList {"upload", "--", "-x.txt"} << run << "upload" << QStringList {"-x.txt"};
    QTest::newRow("help") << QStringList {"--help"} << int(ParseResult::Help) << ""
                          << QStringList {};
    QTest::newRow("version") << QStringList {"--version"} << int(ParseResult::Version) << ""
                             << QStringList {};

    // From here on, most rows expect a usage error, and parse() then checks only that a message
    // was produced; their command and operand columns are left empty and never compared.
    QTest::newRow("no command") << QStringList {} << usage << "" << QStringList {};
    QTest::newRow("unknown command") << QStringList {"cp", "/a"} << usage << "" << QStringList {};
    QTest::newRow("unknown option")
        << QStringList {"ls", "--bogus"} << usage << "" << QStringList {};
    QTest::newRow("missing operand") << QStringList {"rm"} << usage << "" << QStringList {};
    QTest::newRow("two folders for ls")
        << QStringList {"ls", "/a", "/b"} << usage << "" << QStringList {};
    // These two rows show that remote paths must be absolute: "a/b" is refused as a download
    // source and "docs" as an upload target.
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
    // The server must carry a scheme: a bare host and port is refused, and so is ftp.
    QTest::newRow("server without scheme")
        << QStringList {"--server", "127.0.0.1:8080", "ls"} << usage << "" << QStringList {};
    QTest::newRow("server with ftp")
        << QStringList {"--server", "ftp://h", "ls"} << usage << "" << QStringList {};
    QTest::newRow("user twice") << QStringList {"--user", "a", "--user", "b", "ls"} << usage << ""
                                << QStringList {};
    QTest::newRow("empty operand") << QStringList {"restore", ""} << usage << "" << QStringList {};
    QTest::newRow("retries") << QStringList {"download", "/a", "--retries", "3"} << run
                             << "download" << QStringList {"/a"};
    QTest::newRow("retries not a number")
        << QStringList {"upload", "f", "--retries", "x"} << usage << "" << QStringList {};
    // "-1" is taken as the value of --retries and refused for being below zero, as the row's name
    // says; "3" above is accepted.
    QTest::newRow("retries below 0")
        << QStringList {"upload", "f", "--retries", "-1"} << usage << "" << QStringList {};
    QTest::newRow("retries on ls") << QStringList {"ls", "--retries", "1"} << usage << ""
                                   << QStringList {};
}

void TestCliParts::parse()
{
    QFETCH(QStringList, args);
    QFETCH(int, outcome);
    QFETCH(QString, command);
    QFETCH(QStringList, operands);

    // The program name is put in front of the arguments, as argv[0], so every row lists only what
    // a user would type.
    const ParseResult result = parseCliArguments(QStringList {"vizozaz-cli"} + args);
    QCOMPARE(int(result.outcome), outcome);
    // Usage errors are checked for a non-empty message, not for its wording; Help and Version rows
    // compare only the outcome.
    if (outcome == ParseResult::UsageError) {
        QVERIFY(!result.message.isEmpty());
    } else if (outcome == ParseResult::Run) {
        QCOMPARE(result.args.command, command);
        QCOMPARE(result.args.operands, operands);
    }
}

void TestCliParts::transferOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("blocks");
    QTest::addColumn<qint64>("up");
    QTest::addColumn<qint64>("down");
    // With no options, blocks is 4 and both limits are 0, meaning no limit.
    QTest::newRow("defaults") << QStringList {} << true << 4 << qint64(0) << qint64(0);
    // A rate without a unit is read as KiB: 512 gives 512 * 1024 = 524288 bytes per second.
    QTest::newRow("one block, KiB without suffix")
        << QStringList {"--blocks", "1", "--limit-up", "512"} << true << 1 << qint64(512 * 1024)
        << qint64(0);
    // Suffixes scale by 1024 and may take fractions: "64k" is 65536, and "1.5M" is 1.5 * 1048576 =
    // 1572864.
    QTest::newRow("suffixes") << QStringList {"--blocks", "8", "--limit-up", "64k", "--limit-down",
        "1.5M"} << true << 8 << qint64(64 * 1024) << qint64(1572864);
    QTest::newRow("zero is no limit")
        << QStringList {"--limit-down", "0"} << true << 4 << qint64(0) << qint64(0);
    // Blocks must lie from 1 to 8: the rows with 0 and 9 are refused. For refused rows, the blocks
    // and rate columns are never read.
    QTest::newRow("blocks 0") << QStringList {"--blocks", "0"} << false << 0 << qint64(0)
                              << qint64(0);
    QTest::newRow("blocks 9") << QStringList {"--blocks", "9"} << false << 0 << qint64(0)
                              << qint64(0);
    QTest::newRow("negative rate")
        << QStringList {"--limit-up", "-5"} << false << 0 << qint64(0) << qint64(0);
    // Only the units shown are accepted: "5G" is refused, and so is a unit with no number in
    // front, as in "K".
    QTest::newRow("unknown unit")
        << QStringList {"--limit-up", "5G"} << false << 0 << qint64(0) << qint64(0);
    QTest::newRow("empty rate") << QStringList {"--limit-down", "K"} << false << 0 << qint64(0)
                                << qint64(0);
}

void TestCliParts::transferOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, valid);
    QFETCH(int, blocks);
    QFETCH(qint64, up);
    QFETCH(qint64, down);

    // "ls" is appended so that each row forms a whole command line and only the options under test
    // can cause a usage error.
    const ParseResult result
        = parseCliArguments(QStringList {"vizozaz-cli"} + args + QStringList {"ls"});
    if (!valid) {
        QCOMPARE(int(result.outcome), int(ParseResult::UsageError));
        return;
    }
    QCOMPARE(int(result.outcome), int(ParseResult::Run));
    QCOMPARE(result.args.blocks, blocks);
    QCOMPARE(result.args.limitUp, up);
    QCOMPARE(result.args.limitDown, down);
}

void TestCliParts::sanitise_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain Chinese")
        << QString::fromUtf8("报告 2024.pdf") << QString::fromUtf8("报告 2024.pdf");
    // Shell-like punctuation and quotes are left as they are; only characters that could reach
    // another directory or the terminal are replaced.
    QTest::newRow("odd but harmless") << "a&b+c%d 'q\".txt"
                                      << "a&b+c%d 'q\".txt";
    // Only the separator is replaced, so "../x" becomes ".._x", which no longer names a parent
    // directory.
    QTest::newRow("climbs out") << "../x"
                                << ".._x";
    QTest::newRow("slash") << "a/b"
                           << "a_b";
    QTest::newRow("backslash") << "a\\b"
                               << "a_b";
    QTest::newRow("absolute") << "/etc/passwd"
                              << "_etc_passwd";
    // Names made only of dots are replaced character by character, and an empty name becomes a
    // single "_".
    QTest::newRow("dot") << "."
                         << "_";
    QTest::newRow("dot dot") << ".."
                             << "__";
    QTest::newRow("empty") << ""
                           << "_";
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << "a_b";
    // Control characters become "_" one for one, but the printable rest of an escape sequence,
    // "[31m", is kept.
    QTest::newRow("newline and escape") << "a\nb\x1b[31m"
                                        << "a_b_[31m";
    QTest::newRow("C1 control") << QString(QStringLiteral("a") + QChar(0x9b) + QStringLiteral("b"))
                                << "a_b";
}

void TestCliParts::sanitise()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Preset to true so that rows whose name is unchanged prove sanitise writes false;
    // hiddenFormatCharacters presets false to check the other direction.
    bool changed = true;
    QCOMPARE(LocalNames::sanitise(name, &changed), expected);
    QCOMPARE(changed, expected != name);
}

void TestCliParts::hiddenFormatCharacters_data()
{
    // A server name, and how the command line prints it, the window shows it
    // and a download names it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("local");
    // U+FFFD, used in the shown column for each hidden character.
    const QString mark(QChar::ReplacementCharacter);
    QTest::newRow("right-to-left override")
        << QString::fromUtf8("invoice\u202Efdp.exe") << QString::fromUtf8("invoice\\u202Efdp.exe")
        << QString(QStringLiteral("invoice") + mark + QStringLiteral("fdp.exe"))
        << QString::fromUtf8("invoice_fdp.exe");
    QTest::newRow("isolates and marks")
        << QString::fromUtf8("\u2066a\u2069\u200E\u200F\u061C.txt")
        << QString::fromUtf8("\\u2066a\\u2069\\u200E\\u200F\\u061C.txt")
        << QString(mark + QStringLiteral("a") + mark + mark + mark + mark + QStringLiteral(".txt"))
        << QString::fromUtf8("_a____.txt");
    QTest::newRow("zero width and byte order mark")
        << QString::fromUtf8("\u200Bpay\u200C\u200D\u2060\uFEFF.pdf")
        << QString::fromUtf8("\\u200Bpay\\u200C\\u200D\\u2060\\uFEFF.pdf")
        << QString(
               mark + QStringLiteral("pay") + mark + mark + mark + mark + QStringLiteral(".pdf"))
        << QString::fromUtf8("_pay____.pdf");
    QTest::newRow("embeddings, with Chinese around")
        << QString::fromUtf8("报告\u202A\u202B\u202C\u202D.doc")
        << QString::fromUtf8("报告\\u202A\\u202B\\u202C\\u202D.doc")
        << QString(QString::fromUtf8("报告") + mark + mark + mark + mark + QStringLiteral(".doc"))
        << QString::fromUtf8("报告____.doc");
    // Code points near the replaced ranges must pass through all three functions unchanged, which
    // guards against ranges drawn too wide.
    const QString neighbours = QString::fromUtf8("a\u200A\u2010\u202F\u2065b");
    QTest::newRow("neighbours are left alone")
        << neighbours << neighbours << neighbours << neighbours;
    // The escape character appears as \x1b in print, is left as it is by shownName, which touches
    // only the format characters, and becomes "_" locally like the other character.
    QTest::newRow("a control character still prints as \\x")
        << QString::fromUtf8("a\u202E\x1b") << QString::fromUtf8("a\\u202E\\x1b")
        << QString(QStringLiteral("a") + mark + QStringLiteral("\x1b")) << QString::fromUtf8("a__");
}

void TestCliParts::hiddenFormatCharacters()
{
    QFETCH(QString, name);
    QFETCH(QString, printed);
    QFETCH(QString, shown);
    QFETCH(QString, local);
    QCOMPARE(CliFormat::printable(name), printed);
    QCOMPARE(LocalNames::shownName(name), shown);
    bool changed = false;
    QCOMPARE(LocalNames::sanitise(name, &changed), local);
    QCOMPARE(changed, local != name);
}

void TestCliParts::uniqueName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList {} << "a.txt"
                          << "a.txt";
    // Numbers are tried upward past the taken ones: with a.txt and a(1).txt present, the result is
    // a(2).txt.
    QTest::newRow("taken twice") << QStringList {"a.txt", "a(1).txt"} << "a.txt"
                                 << "a(2).txt";
    // The number goes before the last dot only, so "x.tar.gz" becomes "x.tar(1).gz".
    QTest::newRow("number before last dot") << QStringList {"x.tar.gz"} << "x.tar.gz"
                                            << "x.tar(1).gz";
    QTest::newRow("no extension") << QStringList {"README"} << "README"
                                  << "README(1)";
    // A leading dot does not start an extension: ".bashrc" becomes ".bashrc(1)", not "(1).bashrc".
    QTest::newRow("leading dot only") << QStringList {".bashrc"} << ".bashrc"
                                      << ".bashrc(1)";
    // A trailing '/' makes the entry a folder, and a folder blocks its name just as a file does.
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
    // The empty third argument means no names are reserved, so only what exists on disk counts.
    QCOMPARE(LocalNames::uniqueName(dir.path(), name, {}), expected);
}

void TestCliParts::uniqueNameHonoursReservedAndDanglingLinks()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A dangling link would be followed by a write: it counts as taken.
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("a.txt")));
    // Reserved entries are absolute paths: a.txt is blocked by the link and a(1).txt by the set,
    // leaving a(2).txt.
    const QSet<QString> reserved {QDir(dir.path()).absoluteFilePath("a(1).txt")};
    QCOMPARE(LocalNames::uniqueName(dir.path(), "a.txt", reserved), QString("a(2).txt"));

    QFile taken(dir.filePath("b"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    // With "b" taken and a fourth argument of 0, uniqueName returns an empty string instead of a
    // numbered name.
    QCOMPARE(LocalNames::uniqueName(dir.path(), "b", {}, 0), QString());
}

void TestCliParts::isInside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");

    QTest::newRow("child") << "/data/dl/a.txt" << true;
    QTest::newRow("deep child") << "/data/dl/x/y/a.txt" << true;
    // The root itself is not inside; only something below it counts.
    QTest::newRow("the root itself") << "/data/dl" << false;
    // ".." parts are resolved before the check, so a path that climbs back out counts as outside.
    QTest::newRow("climbs out") << "/data/dl/../a.txt" << false;
    // The comparison is made on whole path components: "/data/dl2" shares the text prefix
    // "/data/dl" but is not inside it.
    QTest::newRow("sibling with the same prefix") << "/data/dl2/a.txt" << false;
    // A relative path is judged against the root: "x/a.txt" lands inside, and "x/../../a.txt"
    // climbs out.
    QTest::newRow("relative child") << "x/a.txt" << true;
    QTest::newRow("relative climb") << "x/../../a.txt" << false;
}

void TestCliParts::isInside()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QCOMPARE(LocalNames::isInside(QStringLiteral("/data/dl"), path), inside);
}

void TestCliParts::longNamesFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension"); // kept whole

    // 251 'a's plus ".txt" make exactly 255 bytes; the next row makes 300.
    QTest::newRow("255-byte ASCII") << QString(251, QLatin1Char('a')) + ".txt"
                                    << ".txt";
    QTest::newRow("300-byte ASCII") << QString(296, QLatin1Char('a')) + ".txt"
                                    << ".txt";
    // The Chinese rows use a character wider than one byte, so shortening must count UTF-8 bytes
    // rather than characters.
    QTest::newRow("255-byte Chinese") << QString(84, QChar(0x6587)) + ".pdf"
                                      << ".pdf";
    QTest::newRow("Chinese past the limit") << QString(120, QChar(0x6587)) + ".pdf"
                                            << ".pdf";
    QTest::newRow("no extension") << QString(300, QChar(0x6587)) << "";
    // Four bytes each: never split in half.
    QTest::newRow("surrogate pairs") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(70) + ".md"
                                     << ".md";
}

void TestCliParts::longNamesFit()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    // A name fits if it is within the byte limit, survives a UTF-8 round trip unchanged, which a
    // surrogate pair cut in half would not, and still ends with the whole extension.
    const auto fits = [&](const QString &candidate) {
        return candidate.toUtf8().size() <= LocalNames::kMaxNameBytes
            && QString::fromUtf8(candidate.toUtf8()) == candidate
            && candidate.endsWith(extension);
    };
    const QString safe = LocalNames::sanitise(name);
    QVERIFY2(fits(safe), qPrintable(safe));
    // sanitise leaves a name untouched exactly when it already fits the limit, and shortens it
    // otherwise.
    QCOMPARE(safe == name, name.toUtf8().size() <= LocalNames::kMaxNameBytes);

    // The file can be created, and so can its numbered neighbours.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Three rounds create the name, then "(1)" and "(2)"; each numbered name must still fit, so
    // the base is cut further to make room for the number.
    for (int i = 0; i < 3; ++i) {
        const QString unique = LocalNames::uniqueName(dir.path(), safe, {});
        QVERIFY2(fits(unique), qPrintable(unique));
        QFile file(dir.filePath(unique));
        // NewOnly fails if the file already exists, which would show uniqueName handing back a
        // taken name.
        QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::NewOnly), qPrintable(unique));
        if (i > 0)
            QVERIFY2(unique.contains(QStringLiteral("(%1)").arg(i)), qPrintable(unique));
    }
}

void TestCliParts::numberingGoesPast99()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("README")}) {
        QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));
        // numberedName builds the same form uniqueName produces, so this fills 1 to 120 for each
        // name.
        for (int i = 1; i <= 120; ++i)
            QVERIFY(QFile(dir.filePath(LocalNames::numberedName(name, i)))
                        .open(QIODevice::WriteOnly));
    }
    // The next free number, 121, has three digits, so numbering is not capped at two; "README" has
    // no extension and takes the number at its end.
    QCOMPARE(LocalNames::uniqueName(dir.path(), "a.txt", {}), QString("a(121).txt"));
    QCOMPARE(LocalNames::uniqueName(dir.path(), "README", {}), QString("README(121)"));
}

void TestCliParts::uniqueLocalPathStaysInside_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<QString>("expected"); // relative to the download folder
    QTest::addColumn<bool>("renamed");

    QTest::newRow("plain") << "b.txt"
                           << "sub/b.txt" << false;
    // a.txt exists on disk and a(1).txt is reserved by the test, so the first free name is
    // a(2).txt.
    QTest::newRow("taken") << "a.txt"
                           << "sub/a(2).txt" << true; // a(1).txt is reserved
    QTest::newRow("climbs out") << "../../x"
                                << "sub/.._.._x" << true;
    QTest::newRow("dot dot") << ".."
                             << "sub/__" << true;
    QTest::newRow("absolute") << "/etc/passwd"
                              << "sub/_etc_passwd" << true;
}

void TestCliParts::uniqueLocalPathStaysInside()
{
    QFETCH(QString, serverName);
    QFETCH(QString, expected);
    QFETCH(bool, renamed);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath("sub"));
    QVERIFY(QFile(root.filePath("sub/a.txt")).open(QIODevice::WriteOnly));
    // cleanPath makes the reserved entry match the form of the returned path, which is compared in
    // cleaned form.
    QSet<QString> reserved {QDir::cleanPath(root.filePath("sub/a(1).txt"))};

    // Preset to the opposite of the expected value, so the call must write the flag for the test
    // to pass.
    bool wasRenamed = !renamed;
    const QString path = LocalNames::uniqueLocalPath(
        root.path(), root.filePath("sub"), serverName, &reserved, &wasRenamed);
    QCOMPARE(path, QDir::cleanPath(root.filePath(expected)));
    QCOMPARE(wasRenamed, renamed);
    // uniqueLocalPath adds its result to the reserved set, so later calls in the same run avoid it
    // even before the file exists.
    QVERIFY(reserved.contains(path));
    // A second file of the same name gets the next number.
    QVERIFY(LocalNames::uniqueLocalPath(root.path(), root.filePath("sub"), serverName, &reserved)
            != path);
    // Nothing may be placed outside the download folder.
    QVERIFY(LocalNames::uniqueLocalPath(root.filePath("sub"), root.path(), serverName).isEmpty());
}

void TestCliParts::speedWindow()
{
    // Progress output goes to /dev/null so the test log stays clean; the printer is given the
    // stream rather than writing to stdout.
    FILE *sink = fopen("/dev/null", "w");
    QVERIFY(sink);
    ProgressPrinter printer(true, sink);
    ProgressSnapshot s;
    s.totalBytes = 100 << 20;
    s.totalFiles = 1;
    // The second argument to update is the time in milliseconds; at t=0 with nothing done, the
    // speed is 0.
    printer.update(s, 0);
    QCOMPARE(printer.speed(), 0.0);
    s.doneBytes = 10 << 20; // a fast start...
    printer.update(s, 1000);
    // 10 MiB after 1000 ms gives 10 MiB per second.
    QCOMPARE(printer.speed(), double(10 << 20));
    // Nine more seconds at 1 MiB each bring the time to 10000 ms; the speed then comes out within
    // 1 byte/s of 1 MiB/s, so by then the first second's burst is no longer in the averaging
    // window.
    for (qint64 ms = 2000; ms <= 10000; ms += 1000) {
        s.doneBytes += 1 << 20; // ...then 1 MiB/s: the old burst leaves the window
        printer.update(s, ms);
    }
    QVERIFY2(qAbs(printer.speed() - double(1 << 20)) < 1.0,
        qPrintable(QString::number(printer.speed())));
    // formatProgressLine reads the speed from the snapshot, not from the printer, so it is copied
    // over here.
    s.bytesPerSecond = printer.speed();
    s.doneBytes = 50 << 20;
    // 50 MiB of 100 MiB gives " 50%", and the 50 MiB left at 1 MiB/s gives 50 seconds, printed as
    // "ETA 00:50".
    const QString line = formatProgressLine(s);
    QVERIFY2(line.contains(QLatin1String(" 50%")) && line.contains(QLatin1String("ETA 00:50")),
        qPrintable(line));
    fclose(sink);
}

// Runs the tests under a QCoreApplication, with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCliParts)
#include "tst_cliparts.moc"
