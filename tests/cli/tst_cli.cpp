// vizozaz-cli end to end: the built program runs as a child process against
// the in-process drive server, with HOME in a temporary folder (its account
// store and block files live there) and the password in the environment.
#include "support/devserverfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs the built vizozaz-cli as a child process, one command per cli() call, against a
// DevServerFixture. init() starts the fixture fresh and cleanup() destroys it, so each test
// function begins with an empty server, HOME and working folder. Tests seed state through the
// fixture (putFile, createFolder, moveToRecycleBin, or forceServerName writing its SQLite store
// directly) and inject faults per request path with addFault. They then judge a run by its exit
// code, stderr text, JSON on stdout, the fixture's request log and the files left on disk. Many
// scenarios run a command that fails, clear the faults, and run it again to check that the second
// run completes without duplicates.
constexpr qint64 MiB = 1048576;

// Outcome of one run. code stays -1 when the process did not start, ended by a signal, or was
// killed after the timeout.
struct CliResult
{
    int code = -1;
    QString out;
    QString err;

    // Parses stdout as a single JSON document. Empty or non-JSON output gives an empty object, so
    // the lookups that follow yield undefined values rather than crashing.
    QJsonObject json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent folders, so a test can write a nested path in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY and QCOMPARE here return from this helper only; the failure is still recorded
    // against the running test.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Returns a marker rather than empty bytes, so a missing file never compares equal to an empty
    // one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and folder below `root`, by relative path; folders end in "/"
// and map to nothing.
QMap<QString, QByteArray> readTree(const QString &root)
{
    QMap<QString, QByteArray> tree;
    // Hidden and System are included, so dot files and special entries are not left out of a tree
    // comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        // A trailing slash marks folders, so an empty folder still appears in the map and
        // compares.
        if (it.fileInfo().isDir())
            tree.insert(relative + QLatin1Char('/'), QByteArray());
        else
            tree.insert(relative, readFile(path));
    }
    return tree;
}

QStringList names(const QJsonArray &entries)
{
    QStringList out;
    // Keeps the order of the entries, so comparing with a QStringList also checks the order of the
    // listing.
    for (const QJsonValue &entry : entries)
        out << entry.toObject().value(QLatin1String("name")).toString();
    return out;
}

// The drive server refuses unsafe names, as it should. A hostile server
// does not: this writes one straight into the server's database.
bool forceServerName(
    const DevServerFixture &server, const QString &table, const QString &uuid, const QString &name)
{
    // A named connection of its own, so it leaves any default connection in this process alone.
    const QString connection = QStringLiteral("tst_cli_raw");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(server.dataDir()).filePath(QStringLiteral("drive.sqlite")));
        if (db.open()) {
            QSqlQuery query(db);
            // Files keep the whole name in stem and clear ext, so the old .txt does not come back
            // (f2 downloads as a_b, not a_b.txt).
            query.prepare(table == QLatin1String("dirs")
                    ? QStringLiteral("UPDATE dirs SET name=? WHERE uuid=?")
                    : QStringLiteral("UPDATE files SET stem=?, ext='' WHERE uuid=?"));
            query.addBindValue(name);
            query.addBindValue(uuid);
            // Exactly one row must change; an unknown uuid makes this false.
            ok = query.exec() && query.numRowsAffected() == 1;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

} // namespace

// One slot per behaviour. Each slot with a _data twin runs once per row, with init() and cleanup()
// around every row.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void usageErrors_data();
    void usageErrors();
    void loginFailures_data();
    void loginFailures();
    void unencryptedServerIsNamedOnce_data();
    void unencryptedServerIsNamedOnce();
    void failedListingIsNeverEmpty_data();
    void failedListingIsNeverEmpty();
    void longNamesRoundTrip_data();
    void longNamesRoundTrip();
    void interruptedUploadEndsWithOneEntry_data();
    void interruptedUploadEndsWithOneEntry();
    void passwordPromptRestoresTheTerminal_data();
    void passwordPromptRestoresTheTerminal();
    void roundTripOfAFolderTree();
    void resumedDownloadFetchesOnlyMissingBlocks();
    void retriesOptionHealsAPassingFailure();
    void resumedFolderDownloadContinuesInPlace();
    void instantUploadSendsNoBlock();
    void corruptedDownloadKeepsNothing();
    void hostileServerNamesStayInside();
    void existingLocalFilesAreNeverReplaced();
    void uploadFailures_data();
    void uploadFailures();
    void folderCommandsAndRecycleBin();
    void backupRunsOverGivenFolders();

private:
    // Runs vizozaz-cli as user alice. `password` empty: none in the
    // environment, `input` on standard input instead.
    CliResult cli(const QStringList &args, const QString &password = QStringLiteral("secret"),
        const QString &server = QString(), const QByteArray &input = QByteArray());
    // Absolute path below the child's working folder; work(QString()) is that folder itself.
    QString work(const QString &relative) const { return m_work->filePath(relative); }

    // Recreated for each test function, so faults, the request log, the capacity and the stored
    // files never carry over.
    std::unique_ptr<DevServerFixture> m_server;
    // Given to the child as HOME, so its account store and block files start empty in each test.
    std::unique_ptr<QTemporaryDir> m_home;
    // Working folder of the child and root of every local test file.
    std::unique_ptr<QTemporaryDir> m_work;
};

void TestCli::init()
{
    m_server = std::make_unique<DevServerFixture>();
    QVERIFY2(m_server->isRunning(), qPrintable(m_server->errorString()));
    m_home = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_work->isValid());
}

void TestCli::cleanup()
{
    m_server.reset();
    m_home.reset();
    m_work.reset();
}

CliResult TestCli::cli(const QStringList &args, const QString &password, const QString &server,
    const QByteArray &input)
{
    // The system environment is kept apart from the changes below, so PATH and locale settings
    // still reach the child.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(
        QStringLiteral("VIZOZAZ_SERVER"), server.isEmpty() ? m_server->serverAddress() : server);
    // Sets the transfer timeout variable to 15000, well below the 120000 ms wait for the whole
    // process further down.
    env.insert(QStringLiteral("VIZOZAZ_TRANSFER_TIMEOUT_MS"), QStringLiteral("15000"));
    // A user set in the outer environment is dropped, so only --user alice picks the account.
    env.remove(QStringLiteral("VIZOZAZ_USER"));
    // An empty password removes the variable instead of setting it to empty, so the program has to
    // find the password elsewhere, such as on standard input.
    if (password.isEmpty())
        env.remove(QStringLiteral("VIZOZAZ_PASSWORD"));
    else
        env.insert(QStringLiteral("VIZOZAZ_PASSWORD"), password);

    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(m_work->path());
    // VIZOZAZ_CLI_PATH is a path fixed at build time. --user alice always goes before the
    // command's own arguments.
    process.start(QStringLiteral(VIZOZAZ_CLI_PATH), QStringList {"--user", "alice"} + args);
    CliResult result;
    if (!process.waitForStarted()) {
        result.err = process.errorString();
        return result;
    }
    // The input is written and the channel then closed, so a program reading its password from
    // standard input sees the text followed by end of file. With no input it sees end of file at
    // once.
    process.write(input);
    process.closeWriteChannel();
    // After a timeout the child is killed and reaped. Its exit status is then a crash, so code
    // below becomes -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

void TestCli::longNamesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    // 251 ASCII letters plus ".bin" is 255 UTF-8 bytes, the usual limit for one file name
    // component.
    QTest::newRow("255 bytes ASCII") << QString(251, QLatin1Char('n')) + ".bin";
    // U+540D takes 3 bytes in UTF-8, so 84 × 3 + 3 = 255.
    QTest::newRow("255 bytes Chinese") << QString(84, QChar(0x540D)) + "xyz";
}

void TestCli::longNamesRoundTrip()
{
    QFETCH(QString, name);
    // Guards the arithmetic above, so a row cannot quietly test a shorter name.
    QCOMPARE(name.toUtf8().size(), 255);
    // 1.5 MiB spans two of the 1 MiB blocks whose offsets the download tests below check.
    const QByteArray bytes = DevServerFixture::patternBytes(3 * MiB / 2, 3);
    writeFile(work("up/" + name), bytes);
    CliResult r = cli({"upload", work("up/" + name)});
    QVERIFY2(r.code == 0, qPrintable(r.err));

    // Twice into the same folder: the second copy is numbered and still fits.
    const QString target = work("dl");
    QVERIFY(QDir().mkpath(target));
    for (int i = 0; i < 2; ++i) {
        r = cli({"download", "/" + name, "--to", target});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
    // Hidden files are included, so a leftover dot file would also show up and break the count of
    // 2.
    const QStringList got = QDir(target).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(got.size(), 2);
    QVERIFY(got.contains(name));
    for (const QString &file : got) {
        // The original name already uses all 255 bytes, so a numbered copy that passes must have
        // given up some of the name to fit its number.
        QVERIFY(file.toUtf8().size() <= 255);
        QCOMPARE(readFile(target + "/" + file), bytes);
    }
}

void TestCli::interruptedUploadEndsWithOneEntry_data()
{
    using Fault = DevServerFixture::Fault;
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("fault");
    // Whether the first run must exit 0. This holds only where the server did the merge.
    QTest::addColumn<bool>("firstRunOk");

    // The server merged, the reply never arrived whole: found, not failed.
    QTest::newRow("merge reply truncated") << "/mergeEexcerpts" << 1 << int(Fault::Truncate) << true;
    QTest::newRow("merge reply garbage") << "/mergeEexcerpts" << 1 << int(Fault::GarbageJson) << true;
    QTest::newRow("merge reply empty") << "/mergeEexcerpts" << 1 << int(Fault::EmptyBody) << true;
    // Not merged: a failure to retry, which the next run completes.
    QTest::newRow("merge not handled") << "/mergeEexcerpts" << 1 << int(Fault::Http500) << false;
    // from counts requests to the path from 1, so the first block request goes through and the
    // second fails. The final 0 keeps the fault on every later request too.
    QTest::newRow("block lost") << "/uploadEexcerpt" << 2 << int(Fault::Http500) << false;
    QTest::newRow("block reply lost") << "/uploadEexcerpt" << 2 << int(Fault::Truncate) << false;
}

void TestCli::interruptedUploadEndsWithOneEntry()
{
    QFETCH(QString, path);
    QFETCH(int, from);
    QFETCH(int, fault);
    QFETCH(bool, firstRunOk);

    // 2.5 MiB spans three 1 MiB blocks, so there are later blocks for a fault starting at request
    // 2 to hit.
    const QByteArray bytes = DevServerFixture::patternBytes(5 * MiB / 2, 7);
    writeFile(work("big.bin"), bytes);
    m_server->addFault(path, DevServerFixture::Fault(fault), from, 0);
    CliResult r = cli({"upload", work("big.bin")});
    // The exit code must match firstRunOk in both directions. A merge whose reply was lost must
    // still count as success.
    QVERIFY2((r.code == 0) == firstRunOk, qPrintable(r.err));
    if (!firstRunOk) {
        // A passing failure must not be worded as a refusal or as a checksum problem, and it must
        // tell the user to run again.
        QVERIFY2(!r.err.contains("refused") && !r.err.contains("verification"), qPrintable(r.err));
        QVERIFY2(r.err.contains("run the same command again"), qPrintable(r.err));
    }
    // The count covers the whole first run. Merge faults see exactly one merge request, while
    // block faults must stop the upload before any merge is tried.
    QCOMPARE(m_server->requests("/mergeEexcerpts").size(), path == "/mergeEexcerpts" ? 1 : 0);

    // Run again, as the message advises: one entry of that name, no "(1)".
    m_server->clearFaults();
    r = cli({"upload", work("big.bin")});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // When the first run did merge, the second must recognise the file as already present instead
    // of sending it again.
    if (firstRunOk)
        QVERIFY2(r.out.contains("skipped") && r.out.contains("already"), qPrintable(r.out));
    r = cli({"ls", "/", "--json"});
    QJsonArray files;
    // Only file entries are kept, so a folder at the root cannot affect the check.
    for (const QJsonValue &entry : r.json().value("entries").toArray()) {
        if (entry.toObject().value("type").toString() == "file")
            files.append(entry);
    }
    QCOMPARE(names(files), QStringList {"big.bin"});
    // The stored content must equal the local bytes, so a file merged from an incomplete set of
    // blocks fails here.
    QCOMPARE(m_server->storedBytes(files.first().toObject().value("id").toString()), bytes);
}

void TestCli::passwordPromptRestoresTheTerminal_data()
{
    QTest::addColumn<int>("signo");
    QTest::newRow("Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

// Interrupted at the password prompt, the program ends by the signal and
// leaves the terminal echoing again.
void TestCli::passwordPromptRestoresTheTerminal()
{
    QFETCH(int, signo);
    // Built by hand because execve takes a null-terminated char* array. The QByteArrays own the
    // strings and must stay alive until the exec.
    QByteArrayList environment;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("VIZOZAZ_SERVER"), m_server->serverAddress());
    env.remove(QStringLiteral("VIZOZAZ_USER"));
    // No password in the environment and no input, so the program has to prompt on its terminal.
    env.remove(QStringLiteral("VIZOZAZ_PASSWORD"));
    for (const QString &entry : env.toStringList())
        environment << entry.toLocal8Bit();
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArray program(VIZOZAZ_CLI_PATH);
    QByteArray userFlag("--user");
    QByteArray user("alice");
    QByteArray command("ls");
    char *argv[] = {program.data(), userFlag.data(), user.data(), command.data(), nullptr};

    int master = -1;
    // forkpty makes a new pseudo-terminal the child's controlling terminal and standard streams,
    // so the program sees a real terminal whose echo it can switch off.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    QVERIFY(pid >= 0);
    if (pid == 0) {
        // 127 is the exit code if exec fails; _exit avoids running this process's atexit handlers
        // in the child.
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    // Held open so the terminal's settings can be read after the child ends.
    const int terminal = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    // Runs on every way out, failed checks included. A child still running is killed and reaped,
    // then both descriptors are closed.
    auto finish = qScopeGuard([&] {
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ::close(terminal);
        ::close(master);
    });
    QVERIFY(terminal >= 0);

    auto echoing = [&] {
        termios settings {};
        return tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO);
    };
    QByteArray shown;
    QElapsedTimer timer;
    timer.start();
    // Keeps reading until the prompt has appeared and echo is off, or until 20 s have passed. The
    // 50 ms poll keeps the timer checked even when nothing arrives.
    while ((!shown.contains("Password for alice") || echoing()) && timer.elapsed() < 20000) {
        pollfd fd {master, POLLIN, 0};
        if (poll(&fd, 1, 50) > 0) {
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0)
                shown.append(buffer, int(got));
        }
    }
    QVERIFY2(shown.contains("Password for alice"), shown.constData());
    // Echo must be off while the password is asked for, before any signal is sent.
    QVERIFY(!echoing());

    // Byte 0x03 is the interrupt character under the default terminal settings forkpty got, so the
    // terminal sends SIGINT to the child's foreground group. SIGTERM goes straight to the pid.
    if (signo == SIGINT)
        QCOMPARE(::write(master, "\x03", 1), ssize_t(1));
    else
        QCOMPARE(::kill(pid, signo), 0);
    int status = 0;
    timer.restart();
    pid_t ended = 0;
    // Polls with WNOHANG, so a child that never exits ends the loop after 20 s instead of blocking
    // the test; the guard then kills it.
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && timer.elapsed() < 20000)
        QTest::qWait(20);
    QCOMPARE(ended, pid);
    // The program must die by the same signal rather than exit normally, and the echo flag must be
    // back afterwards.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), signo);
    QVERIFY(echoing());
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("password");

    QTest::newRow("no command") << QStringList {} << "secret";
    QTest::newRow("unknown command") << QStringList {"frobnicate"} << "secret";
    QTest::newRow("relative remote path") << QStringList {"download", "a/b"} << "secret";
    // Empty password and empty standard input leave no source for the password.
    QTest::newRow("no password anywhere") << QStringList {"ls"} << "";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, password);
    const CliResult r = cli(args, password);
    // Usage errors exit with 2, distinct from the 1 of the failing runs elsewhere, and print
    // nothing to stdout.
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.startsWith(QLatin1String("vizozaz-cli: ")));
    QVERIFY(r.out.isEmpty());
    // The arguments must be rejected before any request of any kind reaches the server.
    QVERIFY(m_server->requests().isEmpty());
}

void TestCli::loginFailures_data()
{
    using Fault = DevServerFixture::Fault;
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("fault"); // on the login request; -1 none
    QTest::addColumn<QString>("message");

    // Here the wrong password really is refused, and that is the one case that may say so.
    QTest::newRow("wrong password")
        << "Pa55-not-it" << true << -1 << "wrong user name or password";
    QTest::newRow("unreachable server")
        << "Pa55-not-it" << false << -1 << "cannot reach the server";
    // The right password: only a refusal may blame the account.
    QTest::newRow("connection reset")
        << "secret" << true << int(Fault::Reset) << "cannot reach the server";
    QTest::newRow("http 500") << "secret" << true << int(Fault::Http500) << "answered with an error";
    QTest::newRow("garbage reply")
        << "secret" << true << int(Fault::GarbageJson) << "answered with an error";
}

void TestCli::loginFailures()
{
    QFETCH(QString, password);
    QFETCH(bool, reachable);
    QFETCH(int, fault);
    QFETCH(QString, message);

    if (fault >= 0)
        m_server->addFault("/doLogin.action", DevServerFixture::Fault(fault), 1, 0);
    QString server;
    if (!reachable) {
        // Listening takes a free port. Once closed goes out of scope at the end of the block,
        // nothing listens there, so connections are refused.
        QTcpServer closed; // a port that was free a moment ago
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        server = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    }
    const CliResult r = cli({"ls", "/"}, password, server);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The password must never show up in an error message.
    QVERIFY2(!r.err.contains(password), qPrintable(r.err));
    if (fault >= 0)
        QVERIFY2(!r.err.contains("wrong user name or password"), qPrintable(r.err));
}

void TestCli::unencryptedServerIsNamedOnce_data()
{
    QTest::addColumn<QString>("server"); // empty: the local test server
    QTest::addColumn<int>("warnings");
    // Plain http to the local test server draws no warning.
    QTest::newRow("http on this machine") << "" << 0;
    // Nothing answers there; the warning comes before the password is sent.
    QTest::newRow("http elsewhere") << "http://drive.invalid:8080" << 1;
    // https draws no warning, even though this host cannot be reached either.
    QTest::newRow("https elsewhere") << "https://drive.invalid:8443" << 0;
}

void TestCli::unencryptedServerIsNamedOnce()
{
    QFETCH(QString, server);
    QFETCH(int, warnings);
    const CliResult r = cli({"ls", "/"}, QStringLiteral("secret"), server);
    // Counted rather than searched for, so a warning printed twice fails the row.
    QCOMPARE(r.err.count(QStringLiteral("is not encrypted")), warnings);
    // Nothing is refused for it: the local server is used, the far one tried.
    if (server.isEmpty())
        QVERIFY2(r.code == 0, qPrintable(r.err));
    else
        QVERIFY2(r.err.contains("cannot reach the server"), qPrintable(r.err));
}

void TestCli::failedListingIsNeverEmpty_data()
{
    using Fault = DevServerFixture::Fault;
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path"); // of the failing listing
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");

    const QString files = QStringLiteral("/showRcFileInfoByDirUuid");
    const QString dirs = QStringLiteral("/loadCmmTreeAccountDir");
    const QString search = QStringLiteral("/searchFileAndDirByNameOrType");
    // from picks which request to that path fails, counting from 1, so the same listing path can
    // fail at the first lookup or at a later folder.
    QTest::newRow("ls: files") << "ls" << files << 2 << int(Fault::Http500)
                               << "cannot list the server folder /docs";
    QTest::newRow("ls: folders") << "ls" << dirs << 2 << int(Fault::GarbageJson)
                                 << "cannot list the server folder /docs";
    QTest::newRow("ls: path lookup") << "ls" << dirs << 1 << int(Fault::Reset)
                                     << "cannot list the server folder /: cannot reach";
    QTest::newRow("download: sub-folder")
        << "download" << files << 3 << int(Fault::EmptyBody) << "cannot list the server folder";
    QTest::newRow("download: lookup") << "download" << files << 1 << int(Fault::Http500)
                                      << "cannot list the server folder /";
    QTest::newRow("upload: tree") << "upload" << dirs << 2 << int(Fault::Truncate)
                                  << "cannot list the server folder /Up";
    QTest::newRow("restore") << "restore" << search << 1 << int(Fault::Http500)
                             << "cannot list the recycle bin";
    QTest::newRow("ls --recycle") << "recycle" << search << 1 << int(Fault::GarbageJson)
                                  << "cannot list the recycle bin";
    // For backup, only the word "listed" is checked in the message.
    QTest::newRow("backup") << "backup" << files << 1 << int(Fault::Http500) << "listed";
}

void TestCli::failedListingIsNeverEmpty()
{
    QFETCH(QString, command);
    QFETCH(QString, path);
    QFETCH(int, from);
    QFETCH(int, fault);
    QFETCH(QString, message);

    // A nested tree on the server, one file in the recycle bin, and local folders for upload and
    // backup, so every command has something to list.
    const QString docs = m_server->createFolder(m_server->rootUuid(), "docs");
    QVERIFY(!m_server->putFile(docs, "a.txt", "alpha").isEmpty());
    const QString sub = m_server->createFolder(docs, "sub");
    QVERIFY(!m_server->putFile(sub, "b.txt", "beta").isEmpty());
    // The empty parent puts the file at the root, where restore looks for it by name.
    const QString binned = m_server->putFile(QString(), "old.txt", "old");
    QVERIFY(m_server->moveToRecycleBin(binned));
    writeFile(work("Up/c.txt"), "gamma");
    writeFile(work("Up/deep/d.txt"), "delta");
    writeFile(work("Back/e.txt"), "epsilon");
    const QString target = work("dl");
    QVERIFY(QDir().mkpath(target));

    QStringList args;
    if (command == "ls")
        args = QStringList {"ls", "/docs"};
    else if (command == "download")
        args = QStringList {"download", "/docs", "--to", target};
    else if (command == "upload")
        args = QStringList {"upload", work("Up"), "--to", "/"};
    else if (command == "restore")
        args = QStringList {"restore", "old.txt"};
    else if (command == "recycle")
        args = QStringList {"ls", "--recycle"};
    else
        args = QStringList {"backup", work("Back")};

    // The failure is reported and the command fails; nothing is taken for
    // an empty folder.
    m_server->addFault(path, DevServerFixture::Fault(fault), from, 0);
    CliResult r = cli(args);
    // Each row's command must fail with 1 instead of carrying on as if the listing were empty.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // The failure must not be reported as a missing path or as a folder the server refused.
    QVERIFY2(!r.err.contains("no such file or folder"), qPrintable(r.err));
    QVERIFY2(!r.err.contains("refused to create"), qPrintable(r.err));
    if (command != "upload") // the files of a folder that was listed do go up
        QVERIFY(m_server->requests("/checkBeforeUpload").isEmpty());
    QVERIFY(m_server->requests("/updateRcFileInfoStatusByIdList").isEmpty());

    // Run again without the fault: the job completes, with no second copy.
    m_server->clearFaults();
    // Same arguments, faults gone but the request log kept.
    r = cli(args);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    if (command == "download") {
        // A single docs folder at the target, with no numbered second copy.
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList {"docs"});
        QCOMPARE(readTree(target + "/docs"),
            (QMap<QString, QByteArray> {
                {"a.txt", "alpha"}, {"sub/", QByteArray()}, {"sub/b.txt", "beta"}}));
    } else if (command == "upload") {
        r = cli({"ls", "/", "--json"});
        // The rerun must not add a second Up at the root.
        QCOMPARE(names(r.json().value("entries").toArray()).count("Up"), 1);
        r = cli({"ls", "/Up", "--json"});
        // Folders are listed before files.
        QCOMPARE(names(r.json().value("entries").toArray()), QStringList({"deep", "c.txt"}));
    } else if (command == "backup") {
        // Backups land under /我的资源, followed by the source folder's base name.
        r = cli({"ls", QString::fromUtf8("/我的资源/Back"), "--json"});
        QCOMPARE(names(r.json().value("entries").toArray()), QStringList {"e.txt"});
    }
}

void TestCli::roundTripOfAFolderTree()
{
    // Names with spaces, Chinese text, &, +, %, both quotes, no extension, and an empty file,
    // checked both in the requests and on disk.
    const QString source = work(QString::fromUtf8("树 目录"));
    writeFile(source + QString::fromUtf8("/报告 final.pdf"),
        DevServerFixture::patternBytes(5 * MiB / 2, 1));
    writeFile(source + "/a&b+c%d.txt", "plus, ampersand and percent\n");
    writeFile(source + "/quote\"s 'single'.txt", DevServerFixture::patternBytes(1000, 2));
    writeFile(source + QString::fromUtf8("/子 文件夹 & + %/100%数据.bin"),
        DevServerFixture::patternBytes(MiB, 3));
    writeFile(source + QString::fromUtf8("/子 文件夹 & + %/深/no_ext"), "x");
    writeFile(source + QString::fromUtf8("/空.txt"), QByteArray());

    const CliResult up = cli({"upload", source, "--to", "/"});
    QVERIFY2(up.code == 0, qPrintable(up.err));

    const CliResult listed = cli({"ls", QString::fromUtf8("/树 目录"), "--json"});
    QCOMPARE(listed.code, 0);
    // Folders first, then files, in exactly this order.
    QCOMPARE(names(listed.json().value("entries").toArray()),
        QStringList({QString::fromUtf8("子 文件夹 & + %"), "a&b+c%d.txt", "quote\"s 'single'.txt",
            QString::fromUtf8("报告 final.pdf"), QString::fromUtf8("空.txt")}));

    const QString target = work("dl");
    QVERIFY(QDir().mkpath(target));
    const CliResult down = cli({"download", QString::fromUtf8("/树 目录"), "--to", target});
    QVERIFY2(down.code == 0, qPrintable(down.err));
    // Whole trees are compared, so every name, every byte, the empty file and the nested folders
    // must survive the round trip.
    QCOMPARE(readTree(target + QString::fromUtf8("/树 目录")), readTree(source));
}

void TestCli::resumedDownloadFetchesOnlyMissingBlocks()
{
    // 4 MiB + 1000 bytes is five blocks, at offsets 0 through 4 MiB.
    const QByteArray bytes = DevServerFixture::patternBytes(4 * MiB + 1000, 7);
    QVERIFY(!m_server->putFile(QString(), "big.bin", bytes).isEmpty());
    const QString target = work("dl");
    QVERIFY(QDir().mkpath(target));

    // Blocks 1 and 2 arrive, then the connection drops for good.
    // One block at a time, so "the third request" is block 3.
    m_server->addFault("/normalDownload", DevServerFixture::Fault::Reset, 3, 0);
    // --blocks 1 makes the requests go one at a time, so the fault's request number maps to a
    // block.
    const CliResult first = cli({"download", "/big.bin", "--to", target, "--blocks", "1"});
    QCOMPARE(first.code, 1);
    QVERIFY2(first.err.contains("big.bin") && first.err.contains("network"), qPrintable(first.err));
    // A failed download leaves nothing under the final name.
    QVERIFY(!QFile::exists(target + "/big.bin"));

    m_server->clearFaults();
    m_server->clearRequests();
    // Default block count this time, so several blocks may be in flight at once.
    const CliResult second = cli({"download", "/big.bin", "--to", target});
    QVERIFY2(second.code == 0, qPrintable(second.err));
    QCOMPARE(readFile(target + "/big.bin"), bytes);
    // Only big.bin remains, with nothing left beside it from the interrupted run.
    QCOMPARE(readTree(target).keys(), QStringList {"big.bin"});

    QStringList offsets;
    for (const QJsonValue &request : m_server->requests("/normalDownload"))
        offsets << request.toObject().value("fields").toObject().value("offset").toString();
    offsets.sort(); // several blocks go at once; the same widths sort as numbers
    // Offsets 0 and 1 MiB must not be fetched again: those blocks were kept from the first run.
    QCOMPARE(offsets,
        QStringList(
            {QString::number(2 * MiB), QString::number(3 * MiB), QString::number(4 * MiB)}));
}

void TestCli::retriesOptionHealsAPassingFailure()
{
    const QByteArray bytes = DevServerFixture::patternBytes(3 * MiB, 17);
    QVERIFY(!m_server->putFile(QString(), "flaky.bin", bytes).isEmpty());
    const QString target = work("dl");
    QVERIFY(QDir().mkpath(target));
    // Block 2 fails once (Qt sends it twice by itself), then the server is
    // well again: one retry, about 2 s later, finishes the download in the
    // same run, fetching no block twice.
    m_server->addFault("/normalDownload", DevServerFixture::Fault::Reset, 2, 2);
    const CliResult r = cli({"download", "/flaky.bin", "--to", target, "--retries", "1"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(readFile(target + "/flaky.bin"), bytes);
    QStringList offsets;
    for (const QJsonValue &request : m_server->requests("/normalDownload")) {
        // Only successful replies count. The two reset attempts of block 2 are also in the log.
        if (request.toObject().value("status").toInt() == 200)
            offsets << request.toObject().value("fields").toObject().value("offset").toString();
    }
    // Blocks go several at a time: each one once, in whatever order.
    std::sort(offsets.begin(), offsets.end());
    // 3 MiB is three blocks: 0, 1 MiB and 2 MiB, each fetched once.
    QCOMPARE(offsets,
        QStringList({QString::number(0), QString::number(MiB), QString::number(2 * MiB)}));
}

void TestCli::resumedFolderDownloadContinuesInPlace()
{
    const QString pics = m_server->createFolder(QString(), "pics");
    const QByteArray a = DevServerFixture::patternBytes(1000, 11);
    // a is one block and b is three (2 MiB + 1 byte), four blocks in all.
    const QByteArray b = DevServerFixture::patternBytes(2 * MiB + 1, 12);
    QVERIFY(!m_server->putFile(pics, "a.bin", a).isEmpty());
    QVERIFY(!m_server->putFile(pics, "b.bin", b).isEmpty());
    const QString target = work("dl");
    QVERIFY(QDir().mkpath(target));

    // Two of the four blocks arrive (which ones depends on the workers; one
    // block of a file at a time, so a file's blocks arrive from its start).
    m_server->addFault("/normalDownload", DevServerFixture::Fault::Reset, 3, 0);
    // The fault hits the third block request and every one after it, so the run fails with two
    // blocks kept.
    QCOMPARE(cli({"download", "/pics", "--to", target, "--blocks", "1"}).code, 1);
    m_server->clearFaults();
    m_server->clearRequests();

    const CliResult r = cli({"download", "/pics", "--to", target});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QMap<QString, QByteArray> expected {{"pics/", {}}, {"pics/a.bin", a}, {"pics/b.bin", b}};
    QCOMPARE(readTree(target), expected);
    // Only the two missing blocks are fetched again.
    QCOMPARE(m_server->requests("/normalDownload").size(), 2);
}

void TestCli::instantUploadSendsNoBlock()
{
    const QByteArray bytes = DevServerFixture::patternBytes(3 * MiB, 9);
    // The server already holds the same bytes under another name.
    QVERIFY(!m_server->putFile(QString(), "known.bin", bytes).isEmpty());
    writeFile(work("copy.bin"), bytes);
    m_server->clearRequests();

    const CliResult r = cli({"upload", work("copy.bin"), "--json"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QJsonObject result = r.json().value("uploaded").toArray().at(0).toObject();
    QCOMPARE(result.value("status").toString(), QString("instant"));
    // One check before upload and no block traffic of any kind.
    QCOMPARE(m_server->requests("/checkBeforeUpload").size(), 1);
    QVERIFY(m_server->requests("/checkExcerpt").isEmpty());
    QVERIFY(m_server->requests("/uploadEexcerpt").isEmpty());
}

void TestCli::corruptedDownloadKeepsNothing()
{
    const QString uuid = m_server->putFile(
        QString(), "broken.bin", DevServerFixture::patternBytes(2 * MiB + 5, 4));
    // After corruptFile the stored content no longer matches the file, so the download must fail
    // its verification.
    QVERIFY(m_server->corruptFile(uuid));
    const QString target = work("dl");
    QVERIFY(QDir().mkpath(target));

    const CliResult r = cli({"download", "/broken.bin", "--to", target});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("broken.bin") && r.err.contains("verification"), qPrintable(r.err));
    // Not even a partial file may be left in the target.
    QVERIFY(readTree(target).isEmpty());
}

void TestCli::hostileServerNamesStayInside()
{
    const QString evil = m_server->createFolder(QString(), "evil");
    const QString sub = m_server->createFolder(evil, "sub");
    const QString f1 = m_server->putFile(sub, "f1.txt", "one");
    const QString f2 = m_server->putFile(evil, "f2.txt", "two");
    const QString f3 = m_server->putFile(evil, "f3.txt", "three");
    const QString f4 = m_server->putFile(evil, "f4.txt", "four");
    // Reads as "invoiceexe.pdf" where the override is honoured.
    QVERIFY(!m_server->putFile(evil, QString::fromUtf8("invoice\u202Efdp.exe"), "five").isEmpty());
    // Names the fixture's normal path refuses: a parent step, a slash, a bare .., and a tab.
    QVERIFY(forceServerName(*m_server, "dirs", sub, "../x"));
    QVERIFY(forceServerName(*m_server, "files", f2, "a/b"));
    QVERIFY(forceServerName(*m_server, "files", f3, ".."));
    QVERIFY(forceServerName(*m_server, "files", f4, "tab\there"));

    const CliResult listed = cli({"ls", "/evil"});
    QVERIFY2(listed.code == 0, qPrintable(listed.err));
    QVERIFY2(listed.out.contains("invoice\\u202Efdp.exe"), qPrintable(listed.out));
    QVERIFY(!listed.out.contains(QChar(0x202E)));
    QVERIFY2(listed.out.contains("tab\\x09here"), qPrintable(listed.out));
    // The JSON form escapes it too, and still reads back as the server's name.
    const CliResult json = cli({"ls", "/evil", "--json"});
    QVERIFY2(json.code == 0, qPrintable(json.err));
    QVERIFY(!json.out.contains(QChar(0x202E)));
    // All five entries are listed, with none dropped because of its name.
    QVERIFY2(json.json().value("entries").toArray().size() == 5, qPrintable(json.out));
    const QString name = QString::fromUtf8("invoice\u202Efdp.exe");
    bool found = false;
    for (const QJsonValue &entry : json.json().value("entries").toArray())
        found = found || entry.toObject().value("name").toString() == name;
    QVERIFY2(found, qPrintable(json.out));

    const QString jail = work("jail");
    QVERIFY(QDir().mkpath(jail + "/target"));
    const CliResult r = cli({"download", "/evil", "--to", jail + "/target"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Unsafe names are reported on stderr but do not fail the download.
    QVERIFY2(r.err.contains("not a safe local name"), qPrintable(r.err));

    // Each unsafe character becomes "_": "../x" turns into ".._x", "a/b" into "a_b", ".." into
    // "__", and the tab and U+202E into single underscores.
    const QMap<QString, QByteArray> expected {
        {"target/", {}},
        {"target/evil/", {}},
        {"target/evil/.._x/", {}},
        {"target/evil/.._x/f1.txt", "one"},
        {"target/evil/a_b", "two"},
        {"target/evil/__", "three"},
        {"target/evil/tab_here", "four"},
        {"target/evil/invoice_fdp.exe", "five"},
    };
    QCOMPARE(readTree(jail), expected);
    // Nothing was written outside jail; the work folder holds only jail.
    QCOMPARE(QDir(work(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList {"jail"});
}

void TestCli::existingLocalFilesAreNeverReplaced()
{
    QVERIFY(!m_server->putFile(QString(), "a.txt", "from the server").isEmpty());
    const QString target = work("dl");
    writeFile(target + "/a.txt", "mine");
    writeFile(target + "/a(1).txt", "mine too");

    const CliResult r = cli({"download", "/a.txt", "--to", target});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QMap<QString, QByteArray> expected {
        {"a.txt", "mine"}, {"a(1).txt", "mine too"}, {"a(2).txt", "from the server"}};
    QCOMPARE(readTree(target), expected);
}

void TestCli::uploadFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("capacity");
    QTest::addColumn<QString>("reason");

    // A capacity of 1000 bytes is less than the 5000-byte file.
    QTest::newRow("drive full") << "big.bin" << qint64(1000) << "capacity";
    // -1 leaves the capacity alone; the file simply does not exist.
    QTest::newRow("no such local file") << "absent.bin" << qint64(-1) << "missing file";
}

void TestCli::uploadFailures()
{
    QFETCH(QString, file);
    QFETCH(qint64, capacity);
    QFETCH(QString, reason);

    writeFile(work("big.bin"), DevServerFixture::patternBytes(5000, 5));
    if (capacity >= 0)
        m_server->setCapacity(capacity);
    const CliResult r = cli({"upload", work(file)});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(file) && r.err.contains(reason), qPrintable(r.err));
    // Neither failure may get as far as a merge.
    QVERIFY(m_server->requests("/mergeEexcerpts").isEmpty());
}

void TestCli::folderCommandsAndRecycleBin()
{
    // The password may also come on standard input.
    CliResult r = cli({"mkdir", "/docs"}, QString(), QString(), "secret\n");
    QVERIFY2(r.code == 0, qPrintable(r.err));
    r = cli({"mkdir", "/docs"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("already exists"), qPrintable(r.err));
    // A missing parent is reported with the "missing file" wording.
    r = cli({"mkdir", "/nowhere/docs"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("missing file"), qPrintable(r.err));

    auto rootNames = [this] {
        return names(cli({"ls", "/", "--json"}).json().value("entries").toArray());
    };
    QVERIFY(rootNames().contains("docs"));

    QCOMPARE(cli({"rm", "/docs"}).code, 0);
    QVERIFY(!rootNames().contains("docs"));
    r = cli({"ls", "--recycle", "--json"});
    // The removed folder now shows up in the recycle bin.
    QCOMPARE(names(r.json().value("entries").toArray()), QStringList {"docs"});

    QCOMPARE(cli({"restore", "docs"}).code, 0);
    QVERIFY(rootNames().contains("docs"));
    // A second restore finds nothing of that name in the bin and fails, naming it.
    r = cli({"restore", "docs"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("docs") && r.err.contains("not in the recycle bin"), qPrintable(r.err));
}

void TestCli::backupRunsOverGivenFolders()
{
    writeFile(work("Docs/a.txt"), "alpha");
    writeFile(work("Docs/sub/b.txt"), "beta");
    // A link out of the folder is named, never followed.
    writeFile(work("outside/id_rsa"), "secret");
    // Docs/keys links to outside, whose file must not be uploaded.
    QVERIFY(QFile::link(work("outside"), work("Docs/keys")));

    CliResult r = cli({"backup", work("Docs"), "--json"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Only a.txt and sub/b.txt are counted; nothing is sent from behind the link.
    QCOMPARE(r.json().value("filesUploaded").toInt(), 2);
    // The link is reported by its local path.
    QCOMPARE(r.json().value("linksSkipped").toArray(), QJsonArray {work("Docs/keys")});
    r = cli({"ls", QString::fromUtf8("/我的资源/Docs"), "--json"});
    QCOMPARE(names(r.json().value("entries").toArray()), QStringList({"sub", "a.txt"}));

    // A second run with nothing changed uploads nothing and counts both files as unchanged.
    r = cli({"backup", work("Docs"), "--json"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.json().value("filesUploaded").toInt(), 0);
    QCOMPARE(r.json().value("filesUnchanged").toInt(), 2);

    // A source folder that does not exist fails the backup.
    QCOMPARE(cli({"backup", work("absent")}).code, 1);

    // A folder the server would not create is a failed backup.
    writeFile(work("Docs/new/c.txt"), "gamma");
    // Every folder-creation request fails from the first one on. Only Docs/new still needs
    // creating, which gives the one failed folder.
    m_server->addFault("/saveRcAccountDir", DevServerFixture::Fault::Http500, 1, 0);
    r = cli({"backup", work("Docs"), "--json"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.json().value("foldersFailed").toInt(), 1);
    // toBool(true) makes a missing ok key read as true, so the check passes only if ok is present
    // and false.
    QCOMPARE(r.json().value("ok").toBool(true), false);
    QVERIFY2(r.err.contains("folder"), qPrintable(r.err));
    m_server->clearFaults();
}

// Only a QCoreApplication is created; QProcess and the waits need no GUI.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
