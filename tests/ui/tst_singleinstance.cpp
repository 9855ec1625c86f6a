// One client per user: a second process hands its launch argument to the
// first and ends; the first reports it. The second process is this test
// binary started again with VZ_SINGLE_INSTANCE_CHILD set.
#include "singleinstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {
const char kChildName[] = "VZ_SINGLE_INSTANCE_CHILD";

// The second start: 0 when the running instance took the argument, 3 when
// this process became the running one, 4 when the hand-over failed.
int runChild(const QString &name, const QString &argument)
{
    SingleInstance instance(name);
    if (instance.claim())
        return 3;
    return instance.sendToRunning(argument) ? 0 : 4;
}
} // namespace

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

private:
    QProcess *startChild(const QString &name, const QString &argument);
    QString uniqueName() { return QStringLiteral("vz-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_counter); }
    int m_counter = 0;
    QTemporaryDir m_runtime;
};

void TestSingleInstance::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_runtime.isValid());
    // A private runtime directory for the lock and socket files (mode 0700).
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

QProcess *TestSingleInstance::startChild(const QString &name, const QString &argument)
{
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildName), name);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QCoreApplication::applicationFilePath(), {argument});
    return process;
}

void TestSingleInstance::secondProcessHandsOver_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("launch url") << "vizozaz://alice%20secret";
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
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    QProcess *second = startChild(name, argument);
    QTRY_COMPARE_WITH_TIMEOUT(asked.count(), 1, 10000);
    QCOMPARE(asked.first().first().toString(), argument);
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
        QFile stale(probe.socketPath());
        QVERIFY(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance first(name);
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
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    QVERIFY(socket.waitForConnected(2000));
    socket.write(QByteArray::fromHex("7fffffff") + QByteArray(16, 'a'));
    socket.flush();
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(asked.count(), 0);
}

void TestSingleInstance::nobodyRunningMeansNoHandOver()
{
    const QString name = uniqueName();
    QProcess *second = startChild(name, QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 10000);
    QCOMPARE(second->exitCode(), 3); // it became the running instance itself
    // Its lock went with it: the next one claims again.
    SingleInstance next(name);
    QVERIFY(next.claim());
}

int main(int argc, char *argv[])
{
    const QByteArray childName = qgetenv(kChildName);
    if (!childName.isEmpty()) {
        QCoreApplication app(argc, argv);
        const QStringList args = app.arguments();
        return runChild(QString::fromUtf8(childName), args.value(1));
    }
    QApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
