// One client per user: a second process hands its launch argument to the
// first and ends; the first reports it. The second process is this test
// binary started again with VZ_SINGLE_INSTANCE_CHILD set.
#include "singleinstance.h"

#include "app/localuser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Environment variable that makes main take the child path; its value is the instance name the
// child claims or hands over to, so parent and child meet at the same lock and socket.
const char kChildName[] = "VZ_SINGLE_INSTANCE_CHILD";

// The second start: 0 when the running instance took the argument, 3 when
// this process became the running one, 4 when the hand-over failed.
int runChild(const QString &name, const QString &argument)
{
    // Built from the same name as the parent's instance, so it looks for the same lock and socket
    // files.
    SingleInstance instance(name);
    // Claim comes first: it succeeds only when nobody holds the lock, and the child then exits 3
    // instead of handing over (nobodyRunningMeansNoHandOver expects exactly that).
    if (instance.claim())
        return 3;
    // The exit code is how the parent test learns what happened in the child: 0 when sendToRunning
    // returned true, 4 when it returned false.
    return instance.sendToRunning(argument) ? 0 : 4;
}
} // namespace

// Each test claims an instance in this process and, where needed, starts this same binary as a
// child. Test and child then meet at the files that SingleInstance derives from the name and the
// environment.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondProcessHandsOver_data();
    void secondProcessHandsOver();
    void staleSocketIsReplaced();
    void oversizedMessageIsDropped();
    void nobodyRunningMeansNoHandOver();
    void privateFolder_data();
    void privateFolder();
    void othersFilesAreNeverUsed_data();
    void othersFilesAreNeverUsed();
    void cleanup();

private:
    // Starts this binary as the second process; the caller waits on its state and exit code.
    QProcess *startChild(const QString &name, const QString &argument);
    // The pid keeps concurrent test runs apart and the counter keeps rows apart, so files left by
    // one test never meet the next; the third call in pid 4242 gives "vz-test-4242-3".
    QString uniqueName() { return QStringLiteral("vz-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_counter); }
    int m_counter = 0;
    // Stays the runtime folder for the default case; cleanup points XDG_RUNTIME_DIR back at it
    // after tests that change it.
    QTemporaryDir m_runtime;
    // HOME as it was before any test, restored by cleanup.
    QByteArray m_home;
    QByteArray m_tmpdir;
    // Separates an unset TMPDIR from an empty one, so cleanup can unset it again instead of
    // leaving it set to "".
    bool m_hadTmpdir = false;
};

namespace {
// Uses lstat, so a symlink reports its own mode and not its target's; masks with 07777 so setuid,
// setgid and sticky bits count too. A folder chmodded to 0700 gives 0700, a missing path gives -1.
int modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

void TestSingleInstance::initTestCase()
{
    // The child sets the same mode, so both processes resolve the same standard folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_runtime.isValid());
    // A private runtime directory for the lock and socket files (mode 0700).
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    // Saved before privateFolder overwrites HOME and TMPDIR, so cleanup can restore them.
    m_home = qgetenv("HOME");
    m_tmpdir = qgetenv("TMPDIR");
    m_hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
}

// Runs after every test function and every data row, so the environment set up by one row never
// leaks into the next.
void TestSingleInstance::cleanup()
{
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("HOME", m_home);
    // A test's TMPDIR may name a folder that is gone by now.
    if (m_hadTmpdir)
        qputenv("TMPDIR", m_tmpdir);
    else
        qunsetenv("TMPDIR");
    // Undoes setUserIdForTesting from othersFilesAreNeverUsed; otherwise later tests would see
    // their own files as another user's.
    SingleInstance::resetUserIdForTesting();
}

QProcess *TestSingleInstance::startChild(const QString &name, const QString &argument)
{
    // Parented to the test object, so the QProcess is deleted with it; the tests wait for it to
    // end through QTRY instead.
    auto *process = new QProcess(this);
    // The child inherits the environment this test has just set (XDG_RUNTIME_DIR, HOME, TMPDIR),
    // so it computes the same lock and socket paths as the parent.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildName), name);
    process->setProcessEnvironment(env);
    // Lets the child's own output and warnings appear in the test log.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The argument becomes argv[1], which main reads back with args.value(1); an empty argument
    // therefore also arrives as an empty string.
    process->start(QCoreApplication::applicationFilePath(), {argument});
    return process;
}

void TestSingleInstance::secondProcessHandsOver_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("launch url") << "vizozaz://alice%20secret";
    // An empty launch argument must still be handed over and reported as an empty string.
    QTest::newRow("no argument") << "";
    QTest::newRow("chinese") << "vizOzaz://%E5%BC%A0%E4%B8%89 pw";
}

void TestSingleInstance::secondProcessHandsOver()
{
    QFETCH(QString, argument);
    const QString name = uniqueName();
    SingleInstance first(name);
    QVERIFY(first.claim());
    QVERIFY(first.isPrimary());
    // The spy is attached before the child starts, so an early hand-over is not missed.
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    QProcess *second = startChild(name, argument);
    // QTRY spins the event loop, which lets this process's server accept the child's connection
    // and emit the signal.
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 10000);
    QCOMPARE(asked.first().first().toString(), argument);
    // Exit code 0 shows that sendToRunning in the child also saw the hand-over succeed.
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
}

void TestSingleInstance::staleSocketIsReplaced()
{
    const QString name = uniqueName();
    {
        // A socket file left by an instance that died.
        SingleInstance probe(name);
        // socketPath is known without claiming; a plain file is written there, and probe goes away
        // at the end of the block without ever claiming.
        QFile stale(probe.socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(name);
    // Claim has to succeed even though a file already sits at the socket path; the child's
    // successful hand-over shows that a working socket now listens there.
    QVERIFY(first.claim());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    QProcess *second = startChild(name, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
    QCOMPARE(second->exitCode(), 0);
}

void TestSingleInstance::oversizedMessageIsDropped()
{
    const QString name = uniqueName();
    SingleInstance first(name);
    QVERIFY(first.claim());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    // A raw client that bypasses SingleInstance, so it can send bytes the class itself would never
    // write.
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    QVERIFY(socket.waitForConnected(2000));
    // Four bytes 7f ff ff ff followed by only 16 bytes of 'a'.
    socket.write(QByteArray::fromHex("7fffffff") + QByteArray(16, 'a'));
    socket.flush();
    // The running instance has to close the connection itself; the socket only reaches
    // UnconnectedState once it does.
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
    // QTRY has already run the event loop, so a signal from those bytes would have been counted by
    // now.
    QCOMPARE(asked.count(), 0);
}

void TestSingleInstance::nobodyRunningMeansNoHandOver()
{
    const QString name = uniqueName();
    QProcess *second = startChild(name, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
    // Nobody held the lock, so the child's claim in runChild succeeded.
    QCOMPARE(second->exitCode(), 3); // it became the running instance itself
    // Its lock went with it: the next one claims again.
    SingleInstance next(name);
    // The child released its lock when it exited, so this claim succeeds in the parent.
    QVERIFY(next.claim());
}

void TestSingleInstance::privateFolder_data()
{
    // How the session's runtime folder looks, and where the lock and socket
    // must end up: "runtime" (that folder), "own" (the user's own folder in
    // the cache) or "" (nowhere: the client runs alone).
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("ownFolder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("private runtime folder") << "private" << "" << "runtime";
    QTest::newRow("no runtime folder (su, ssh, cron)") << "unset" << "" << "own";
    QTest::newRow("runtime folder open to all") << "open" << "" << "own";
    QTest::newRow("runtime folder is a link") << "link" << "" << "own";
    QTest::newRow("runtime folder missing") << "missing" << "" << "own";
    QTest::newRow("own folder of an earlier version, 0755") << "unset" << "open" << "own";
    // A symlinked own folder leaves no place to use, so the instance runs unshared and a warning
    // is expected.
    QTest::newRow("own folder is a link") << "unset" << "link" << "";
}

void TestSingleInstance::privateFolder()
{
    QFETCH(QString, runtime);
    QFETCH(QString, ownFolder);
    QFETCH(QString, expected);

    // A shared temporary folder must never be chosen, whatever TMPDIR says.
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString shared = scratch.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(shared));
    // 01777 makes it world-writable with the sticky bit, like a shared temporary folder; TMPDIR
    // points here, and every row then checks that it stays empty.
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    // In test mode the cache location follows HOME, so the own folder ends up inside scratch.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("TMPDIR", QFile::encodeName(shared));

    const QString runtimeDir = scratch.filePath(QStringLiteral("run"));
    // "missing" sets XDG_RUNTIME_DIR but never creates the folder; "link" makes it a symlink to
    // the real private folder m_runtime, which must still be rejected.
    if (runtime == QLatin1String("unset")) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir));
        if (runtime == QLatin1String("private") || runtime == QLatin1String("open")) {
            QVERIFY(QDir().mkpath(runtimeDir));
            QCOMPARE(::chmod(QFile::encodeName(runtimeDir).constData(),
                         runtime == QLatin1String("open") ? 01777 : 0700),
                0);
        } else if (runtime == QLatin1String("link")) {
            // The link target has mode 0700, so only the link check can make the code turn this
            // folder away.
            QVERIFY(QFile::link(m_runtime.path(), runtimeDir));
        }
    }

    const QString cache
        = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Makes sure the own folder is created inside scratch and not in the real home.
    QVERIFY(cache.startsWith(home));
    const QString own = QDir(cache).filePath(QStringLiteral("vizozaz-run"));
    if (ownFolder == QLatin1String("open")) {
        QVERIFY(QDir().mkpath(own));
        // The 0755 row expects this folder to be used anyway, and the mode check further down
        // demands 0700, so claim must leave it at 0700.
        QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    } else if (ownFolder == QLatin1String("link")) {
        QVERIFY(QDir().mkpath(cache));
        // The own folder's name now points at the world-writable shared folder.
        QVERIFY(QFile::link(shared, own));
    }

    const QString name = uniqueName();
    // ignoreMessage must be registered before the warning is emitted, so it comes before the
    // instance is built and claimed.
    if (expected.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("single instance: .*running as the only instance")));
    SingleInstance first(name);
    // Claim returns true even when no folder is used: the client then runs alone instead of
    // failing.
    QVERIFY(first.claim());
    QCOMPARE(QDir(shared).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    if (expected.isEmpty()) {
        QVERIFY(!first.isPrimary());
        QVERIFY(first.socketPath().isEmpty());
        QVERIFY(!first.problem().isEmpty());
        QVERIFY(!first.sendToRunning(QStringLiteral("x"), 200)); // said once only
        return;
    }
    const QString folder = expected == QLatin1String("runtime") ? runtimeDir : own;
    QCOMPARE(QFileInfo(first.socketPath()).absolutePath(), folder);
    QVERIFY(first.isPrimary());
    // lstat-based, so 0700 also shows that the chosen folder is a real folder and not a link.
    QCOMPARE(modeOf(folder), 0700);
    // The same check LocalUser applies elsewhere has to find nothing wrong with the folder that
    // was chosen.
    QCOMPARE(LocalUser::folderProblem(folder), QString());

    // A second start in the same session finds the first one there.
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    // The child gets this test's HOME, TMPDIR and XDG_RUNTIME_DIR through startChild, so it
    // arrives at the same folder.
    QProcess *second = startChild(name, QStringLiteral("vizozaz://bob%20pw"));
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
    QCOMPARE(second->exitCode(), 0);
}

void TestSingleInstance::othersFilesAreNeverUsed_data()
{
    QTest::addColumn<QString>("case_");
    QTest::newRow("lock of another user") << "lock";
    QTest::newRow("socket of another user") << "socket";
    QTest::newRow("hand-over from another user") << "peer";
}

void TestSingleInstance::othersFilesAreNeverUsed()
{
    QFETCH(QString, case_);
    const QString name = uniqueName();
    // Files this process creates count as another user's from here on.
    const uid_t other = ::geteuid() + 1;

    if (case_ == QLatin1String("lock")) {
        SingleInstance probe(name);
        // The lock file is written while the real uid is still in effect, so it is owned by this
        // user and becomes foreign only after the switch below.
        QFile lock(probe.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("1\nsomeone\nelse\n");
        lock.close();
        SingleInstance::setUserIdForTesting(other);
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(QStringLiteral("lock .* is not this user's; running as the only")));
        SingleInstance instance(name);
        // Claim still returns true, but the instance is not primary and creates no socket.
        QVERIFY(instance.claim()); // runs, on its own
        QVERIFY(!instance.isPrimary());
        QVERIFY(!QFileInfo::exists(instance.socketPath()));
        QVERIFY(!instance.sendToRunning(QStringLiteral("vizozaz://alice%20secret"), 500));
        // The foreign lock is left exactly as it was, byte for byte.
        QFile kept(probe.lockPath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("1\nsomeone\nelse\n"));
    } else if (case_ == QLatin1String("socket")) {
        // Claimed under the real uid, so its socket is owned by this user; after the switch,
        // second sees that socket as another user's.
        SingleInstance running(name);
        QVERIFY(running.claim());
        QSignalSpy asked(&running, &SingleInstance::activationRequested);
        SingleInstance::setUserIdForTesting(other);
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                QStringLiteral("socket .* is not this user's; running as the only")));
        SingleInstance second(name);
        QVERIFY(!second.sendToRunning(QStringLiteral("vizozaz://alice%20secret"), 2000));
        QVERIFY(!second.sendToRunning(QStringLiteral("again"), 200)); // said once only
        // Gives running's server a chance to report any connection before the count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(asked.count(), 0);
    } else {
        // This process listens as "another user"; the child, the real user,
        // is turned away before anything is read.
        SingleInstance::setUserIdForTesting(other);
        // This process claims and listens as the substituted uid. The child is a fresh process
        // that never calls setUserIdForTesting, so its real uid differs and its hand-over is
        // refused.
        SingleInstance running(name);
        QVERIFY(running.claim());
        QVERIFY(running.isPrimary());
        QSignalSpy asked(&running, &SingleInstance::activationRequested);
        QTest::ignoreMessage(
            QtWarningMsg, "single instance: refused a hand-over from another user");
        QProcess *second = startChild(name, QStringLiteral("vizozaz://alice%20secret"));
        QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
        // 4 means sendToRunning failed in the child after its own claim had failed on the held
        // lock.
        QCOMPARE(second->exitCode(), 4);
        QCOMPARE(asked.count(), 0);
    }
}

int main(int argc, char *argv[])
{
    // Only the child has this variable set; the test run itself goes on to QTest.
    const QByteArray childName = qgetenv(kChildName);
    if (!childName.isEmpty()) {
        // The child needs no widgets, only an application object for arguments and standard paths.
        QCoreApplication app(argc, argv);
        QStandardPaths::setTestModeEnabled(true); // the same folders as the parent
        const QStringList args = app.arguments();
        return runChild(QString::fromUtf8(childName), args.value(1));
    }
    // The test run uses QApplication rather than QCoreApplication.
    QApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
