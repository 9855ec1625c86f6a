// Memory and time of one backup run over a folder of many small files plus
// one large file, against the local drive server started as a separate
// process (so only the client's memory is measured).
//
//   backup_memory [--devserver PATH] [--files N] [--big-mib M] [--keep]
//
// Prints the client's peak resident set (VmHWM) before and during the run,
// the largest resident set sampled while the run went on, and the times of
// a first run (everything uploaded) and a second run (nothing changed).
#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "backup/vizozazbackupsynchrontool.h"
#include "store/userdbsession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

#ifndef VIZOZAZ_DEVSERVER_PATH
#define VIZOZAZ_DEVSERVER_PATH ""
#endif

namespace {

QTextStream out(stdout);

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"), or -1.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Resets VmHWM to the current RSS (Linux 4.0 and later).
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

bool writeFile(const QString &path, qint64 size, QRandomGenerator &random)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const int n = int(qMin<qint64>(left, chunk.size()));
        random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        if (file.write(chunk.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}

struct RunFigures
{
    qint64 ms = 0;
    qint64 peakKiB = 0;
    qint64 maxSampledKiB = 0;
    BackupRunStats stats;
};

RunFigures runOnce(vizOzazBackupSynchronTool &tool)
{
    RunFigures figures;
    const bool peakReset = resetPeak();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
        [&figures] { figures.maxSampledKiB = qMax(figures.maxSampledKiB, statusKiB("VmRSS")); });
    sampler.start(50);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(&tool, &QThread::finished, &loop, &QEventLoop::quit);
    if (tool.startAction())
        loop.exec();
    figures.ms = clock.elapsed();
    sampler.stop();
    QCoreApplication::processEvents(); // the folder map is written back here
    figures.peakKiB = peakReset ? statusKiB("VmHWM") : -1;
    figures.stats = tool.lastRunStats();
    return figures;
}

void report(const char *name, const RunFigures &f)
{
    out << name << ": " << f.ms << " ms, peak RSS " << f.peakKiB << " KiB (VmHWM), "
        << "largest sampled RSS " << f.maxSampledKiB << " KiB; uploaded " << f.stats.filesUploaded
        << ", unchanged " << f.stats.filesUnchanged << ", failed " << f.stats.filesFailed
        << ", skipped " << f.stats.filesSkipped << '\n';
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    // The client's data root lives under HOME: keep it inside the work dir.
    qputenv("HOME", QFile::encodeName(work.filePath(QStringLiteral("home"))));
    QDir().mkpath(work.filePath(QStringLiteral("home")));

    QCoreApplication app(argc, argv);
    QString devserver = QString::fromLocal8Bit(qgetenv("VIZOZAZ_DEVSERVER"));
    if (devserver.isEmpty())
        devserver = QStringLiteral(VIZOZAZ_DEVSERVER_PATH);
    int fileCount = 1000;
    qint64 bigMiB = 300;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--devserver") && i + 1 < args.size())
            devserver = args[++i];
        else if (args[i] == QLatin1String("--files") && i + 1 < args.size())
            fileCount = args[++i].toInt();
        else if (args[i] == QLatin1String("--big-mib") && i + 1 < args.size())
            bigMiB = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--keep"))
            work.setAutoRemove(false);
        else {
            out << "usage: backup_memory [--devserver PATH] [--files N] [--big-mib M] [--keep]\n";
            return 2;
        }
    }

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.start(devserver,
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"),
            work.filePath(QStringLiteral("server")), QStringLiteral("--user"),
            QStringLiteral("bench:bench-pw"), QStringLiteral("--capacity"),
            QStringLiteral("107374182400"), QStringLiteral("--quiet")});
    QString address;
    const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
    QElapsedTimer startClock;
    startClock.start();
    while (address.isEmpty() && startClock.elapsed() < 20000
        && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(500);
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(server.readAll()));
        if (match.hasMatch())
            address = match.captured(1);
    }
    if (address.isEmpty()) {
        out << "could not start the drive server \"" << devserver << "\"\n";
        return 1;
    }
    Deployment::setServerAddress(address);
    out << "drive server: " << address << '\n';

    // The folder: many small files and one large one.
    const QString folder = work.filePath(QStringLiteral("local/BenchDocs"));
    QDir().mkpath(folder + QStringLiteral("/small"));
    QRandomGenerator random(20240601);
    QElapsedTimer setupClock;
    setupClock.start();
    for (int i = 0; i < fileCount; ++i) {
        const qint64 size = 512 + random.bounded(8 * 1024);
        if (!writeFile(QStringLiteral("%1/small/f%2.txt").arg(folder).arg(i), size, random))
            return 1;
    }
    if (!writeFile(folder + QStringLiteral("/big.bin"), bigMiB * 1024 * 1024, random))
        return 1;
    out << "folder: " << fileCount << " small files + one " << bigMiB << " MiB file, written in "
        << setupClock.elapsed() << " ms\n";

    if (!vizozazsession::getInstance()->login(
            QStringLiteral("bench"), QStringLiteral("bench-pw"), 0)) {
        out << "login failed\n";
        return 1;
    }
    BackupFilePath chosen;
    chosen.localfilePath = folder;
    chosen.time = QStringLiteral("20240601000000000");
    UserDbSession::getInstance()->InsertBackupFilePathTable(chosen);

    vizOzazBackupSynchronTool tool;
    out << "before the runs: RSS " << statusKiB("VmRSS") << " KiB, VmHWM " << statusKiB("VmHWM")
        << " KiB\n";
    const RunFigures first = runOnce(tool);
    report("first run (upload)", first);
    const RunFigures second = runOnce(tool);
    report("second run (no change)", second);

    // The session's idle keep-alive connection would hold the server's
    // shutdown until it times out.
    vizozazsession::getInstance()->clearWorkManager();
    server.terminate();
    if (!server.waitForFinished(15000))
        server.kill();
    server.waitForFinished(5000);
    const bool complete = first.stats.filesUploaded == fileCount + 1
        && second.stats.filesUnchanged == fileCount + 1 && second.stats.filesUploaded == 0;
    if (!complete)
        out << "unexpected counts: the run did not back up the whole folder\n";
    return complete ? 0 : 1;
}
