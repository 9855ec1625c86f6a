// One large upload and one large download through the main window against
// the command-line client doing the same, in the same run, against the same
// in-process drive server (the CLI connects to it over loopback).
//
//     window_vs_cli_bench --cli PATH [--size-mb 512] [--rounds 3]
//
// The window's transfer is timed from the moment its worker gets the task
// (the scheduler's hand-out is called at once; the 2-second hand-out tick is
// the design and is left out) to the scheduler's finished report. The CLI is
// timed as a whole process, and also from the answer of its last request
// before the transfer's first request (its login and the listings of the
// target come before that; its worker starts right after). Each side's best
// round counts; every upload sends fresh content, so none is finished by the
// server's instant upload, and every timed step starts after a sync(), so
// none pays for the disk writes of the one before.
#include "mainwindowfixture.h"

#include "services/sound.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"
#include "transfers/transferrows.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace TransferCodes;

namespace {

class SilentPlayer : public SoundPlayer
{
public:
    bool isFinished() const override { return true; }
    void play(const QString &) override { }
};

bool writeRandomFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min<qint64>(chunk.size(), size - done);
        QRandomGenerator::global()->fillRange(
            reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        if (file.write(chunk.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

// New bytes at the start of the file, so the server holds no copy of it.
bool salt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray text = QByteArrayLiteral("salt ")
        + QByteArray::number(QRandomGenerator::global()->generate64()) + ' '
        + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    return file.write(text) == text.size();
}

// Requests a transfer makes; everything the CLI asks before the first of
// these is its own set-up (login, account, listings).
bool isTransferRequest(const QString &path)
{
    static const char *const names[] = {"checkBeforeUpload", "uploadEexcerpt", "checkExcerpt",
        "mergeEexcerpts", "normalDownload", "findRcFileInfoByIdList"};
    for (const char *name : names) {
        if (path.endsWith(QLatin1Char('/') + QLatin1String(name)))
            return true;
    }
    return false;
}

qint64 epochMs(const QJsonObject &entry)
{
    return QDateTime::fromString(entry.value(QLatin1String("time")).toString(), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

struct CliRun
{
    bool ok = false;
    double whole = 0; // seconds, process start to exit
    double fromWorker = 0; // seconds, last set-up request answered to exit
};


CliRun runCli(DevServerFixture &server, const QString &cli, const QString &home,
    const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("VIZOZAZ_SERVER"), server.serverAddress());
    env.insert(QStringLiteral("VIZOZAZ_PASSWORD"), QStringLiteral("secret"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    ::sync();
    server.clearRequests();
    QElapsedTimer clock;
    clock.start();
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    process.start(cli, QStringList {QStringLiteral("--user"), QStringLiteral("alice")} + arguments);
    const bool finished = process.waitForFinished(30 * 60 * 1000);
    CliRun run;
    run.whole = clock.nsecsElapsed() / 1e9;
    const qint64 endMs = QDateTime::currentMSecsSinceEpoch();
    run.ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    qint64 setupEnd = startMs;
    for (const QJsonValue &value : server.requests()) {
        const QJsonObject entry = value.toObject();
        if (isTransferRequest(entry.value(QLatin1String("path")).toString()))
            break;
        setupEnd = epochMs(entry);
    }
    run.fromWorker = (endMs - setupEnd) / 1000.0;
    return run;
}

double longestStallMs = 0;
double mainCpuMs = 0; // the main thread's CPU time during the last wait

double threadCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Waits for the scheduler's finished report (or a failure) of one transfer
// of `direction`; returns the seconds from `clock`'s start, or -1.
double waitForFinish(loadfilethreadpool *pool, int direction, const QElapsedTimer &clock,
    Diskfileinformation *entry)
{
    double seconds = -1;
    bool failed = false;
    QEventLoop loop;
    auto progress = QObject::connect(pool, &loadfilethreadpool::updatepoolfileprocess,
        [&](const int &, const QString &, const qint64 &, const qint64 &, const int &,
            const int &type, const Diskfileinformation &info) {
            if (type != ProgressFinished && type != ProgressInstant)
                return;
            seconds = clock.nsecsElapsed() / 1e9;
            if (entry)
                *entry = info;
            loop.quit();
        });
    auto status = QObject::connect(pool, &loadfilethreadpool::updatepoolfilestatus,
        [&](const int &loadtype, const QString &, const int &nstatus) {
            if (nstatus == StatusOk)
                return;
            std::fprintf(stderr, "window_vs_cli_bench: %s failed, status %d (state %d)\n",
                direction == Upload ? "upload" : "download", nstatus, loadtype);
            failed = true;
            loop.quit();
        });
    QTimer::singleShot(30 * 60 * 1000, &loop, &QEventLoop::quit);
    // The main thread's longest stall meanwhile: a 1 ms timer's largest gap.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 lastTick = clock.nsecsElapsed();
    longestStallMs = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestStallMs = std::max(longestStallMs, (now - lastTick) / 1e6);
        lastTick = now;
    });
    probe.start(1);
    const double cpu0 = threadCpuMs();
    loop.exec();
    mainCpuMs = threadCpuMs() - cpu0;
    QObject::disconnect(progress);
    QObject::disconnect(status);
    return failed ? -1 : seconds;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QString cli;
    qint64 sizeMb = 512;
    int rounds = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--cli"))
            cli = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--size-mb"))
            sizeMb = args.at(i + 1).toLongLong();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
    }
    if (cli.isEmpty() || sizeMb <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: window_vs_cli_bench --cli PATH [--size-mb N] [--rounds R]\n");
        return 2;
    }
    const qint64 size = sizeMb * 1048576;

    MainWindowFixture fx;
    if (!fx.isReady()) {
        std::fprintf(stderr, "window_vs_cli_bench: %s\n", qPrintable(fx.errorString()));
        return 1;
    }
    QTemporaryDir work;
    const QString cliHome = work.filePath(QStringLiteral("cli-home"));
    const QString windowOut = work.filePath(QStringLiteral("window-out"));
    const QString cliOut = work.filePath(QStringLiteral("cli-out"));
    for (const QString &dir : {cliHome, windowOut, cliOut})
        QDir().mkpath(dir);
    QString file = work.filePath(QStringLiteral("big.bin"));
    if (!writeRandomFile(file, size)) {
        std::fprintf(stderr, "window_vs_cli_bench: cannot write %s\n", qPrintable(file));
        return 1;
    }

    vizOzazForm *window = fx.openWindow();
    if (!window)
        return 1;
    window->findChild<FinishSound *>()->setPlayer(std::make_unique<SilentPlayer>());
    window->resize(1200, 760);
    window->show();
    QCoreApplication::processEvents();
    auto *rows = window->findChild<TransferRows *>();
    auto *pool = window->findChild<loadfilethreadpool *>();
    if (!rows || !pool)
        return 1;

    double best[4];
    std::fill(std::begin(best), std::end(best), std::numeric_limits<double>::max());
    double bestCliWhole[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    enum { WindowUp, CliUp, WindowDown, CliDown };
    auto rename = [&](const QString &name) {
        const QString to = work.filePath(name);
        if (!QFile::rename(file, to))
            return false;
        file = to;
        return salt(file);
    };
    for (int round = 1; round <= rounds; ++round) {
        // Upload through the window, into the root folder it shows.
        if (!rename(QStringLiteral("window-%1.bin").arg(round)))
            return 1;
        window->filePage()->uploadLocalFiles({file});
        ::sync();
        fx.server().clearRequests();
        QElapsedTimer clock;
        clock.start();
        pool->ontimerout();
        Diskfileinformation uploaded;
        const double up = waitForFinish(pool, Upload, clock, &uploaded);
        if (up < 0 || uploaded.uuid.isEmpty())
            return 1;
        best[WindowUp] = std::min(best[WindowUp], up);
        const double upStall = longestStallMs;
        const double upCpu = mainCpuMs;

        // The same upload by the CLI.
        if (!rename(QStringLiteral("cli-%1.bin").arg(round)))
            return 1;
        const CliRun cliUp = runCli(fx.server(), cli, cliHome,
            {QStringLiteral("upload"), file, QStringLiteral("--to"), QStringLiteral("/")});
        if (!cliUp.ok)
            return 1;
        best[CliUp] = std::min(best[CliUp], cliUp.fromWorker);
        bestCliWhole[0] = std::min(bestCliWhole[0], cliUp.whole);

        // Download of the window's upload, through the window.
        const QString windowTarget = windowOut + QStringLiteral("/window-%1.bin").arg(round);
        uploaded.fileName = QFileInfo(windowTarget).fileName();
        if (uploaded.fileSize.isEmpty())
            uploaded.fileSize = QString::number(size);
        rows->queueDownloads({uploaded}, windowOut, {});
        ::sync();
        fx.server().clearRequests();
        clock.start();
        pool->ontimerout();
        const double down = waitForFinish(pool, Download, clock, nullptr);
        if (down < 0 || QFileInfo(windowTarget).size() != size) {
            std::fprintf(stderr, "window_vs_cli_bench: the window's download is missing\n");
            return 1;
        }
        best[WindowDown] = std::min(best[WindowDown], down);
        const double downStall = longestStallMs;
        const double downCpu = mainCpuMs;

        // The same download by the CLI.
        const CliRun cliDown = runCli(fx.server(), cli, cliHome,
            {QStringLiteral("download"), QStringLiteral("/window-%1.bin").arg(round),
                QStringLiteral("--to"), cliOut});
        if (!cliDown.ok || QFileInfo(cliOut + QStringLiteral("/window-%1.bin").arg(round)).size() != size)
            return 1;
        best[CliDown] = std::min(best[CliDown], cliDown.fromWorker);
        bestCliWhole[1] = std::min(bestCliWhole[1], cliDown.whole);
        // With the window's figures: its main thread's longest stall and
        // CPU time during the transfer (the probe timer's own ticks included).
        std::printf("round %d: window up %.2f s (stall %.0f ms, main thread %.0f ms CPU), cli up "
                    "%.2f s (whole %.2f s); window down %.2f s (stall %.0f ms, main thread %.0f ms "
                    "CPU), cli down %.2f s (whole %.2f s)\n",
            round, up, upStall, upCpu, cliUp.fromWorker, cliUp.whole, down, downStall, downCpu,
            cliDown.fromWorker, cliDown.whole);
        std::fflush(stdout);
        QFile::remove(windowTarget);
        QFile::remove(cliOut + QStringLiteral("/window-%1.bin").arg(round));
    }

    std::printf("\nOne %lld MiB file through the window against vizozaz-cli, best of %d rounds\n",
        sizeMb, rounds);
    std::printf("%-10s %10s %14s %12s %8s %8s\n", "work", "window s", "cli worker s",
        "cli whole s", "ratio", "target");
    std::printf("%-10s %10.2f %14.2f %12.2f %8.3f %8s\n", "upload", best[WindowUp], best[CliUp],
        bestCliWhole[0], best[WindowUp] / best[CliUp], "<=1.05");
    std::printf("%-10s %10.2f %14.2f %12.2f %8.3f %8s\n", "download", best[WindowDown],
        best[CliDown], bestCliWhole[1], best[WindowDown] / best[CliDown], "<=1.05");
    std::printf("(ratio = window / cli from its worker start; above 1 the window is slower)\n");
    window->transferPage()->storeTransferRows();
    return 0;
}
