// One measured transfer through the client's transfer engine, for
// bench/run-all: the upload's MD5 pass alone, an upload (pre-check, blocks,
// merge) or a download (blocks, merge, MD5 check) against a running drive
// server. Prints one line of key=value pairs: the wall time of the work, the
// peak resident memory before it started (idle) and after it ended, and
// what the transfer produced.
//
//   transfer_bench --server URL --user NAME:PASSWORD md5 FILE
//   transfer_bench --server URL --user NAME:PASSWORD upload FILE
//   transfer_bench --server URL --user NAME:PASSWORD download UUID NAME OUTDIR
//
//   transfer_bench --server URL --user NAME:PASSWORD scheduler-uploads DIR
//
// --blocks N (before the mode) sets the blocks of the file in flight (1 to
// 8, default 4); --limit-up / --limit-down RATE the rate limits (KiB/s, or
// with a K or M suffix). "scheduler-uploads" queues every file of DIR with
// the scheduler as the desktop program does (its workers and 2-second
// hand-out tick, nothing called by hand) and times until all are done.
//
// HOME should point at a scratch folder: the account's data (and the
// download's block files) go below it.
#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "transfer/filethread.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/ratebudget.h"
#include "transfer/transfercodes.h"
#include "transfer/transfertuning.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>
#include <QUuid>

#include <cstdio>

using namespace TransferCodes;

namespace {

// Peak resident set size of this process so far, in KiB.
qint64 peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int usage()
{
    std::fprintf(stderr,
        "usage: transfer_bench [--blocks N] --server URL --user NAME:PASSWORD md5 FILE\n"
        "       transfer_bench --server URL --user NAME:PASSWORD upload FILE\n"
        "       transfer_bench --server URL --user NAME:PASSWORD download UUID NAME OUTDIR\n"
        "       transfer_bench --server URL --user NAME:PASSWORD scheduler-uploads DIR\n"
        "       (options: --blocks N, --limit-up RATE, --limit-down RATE)\n");
    return 2;
}

struct Outcome
{
    bool ok = false;
    int status = -1;
    QString uuid;
};

// Runs one task through the scheduler and its worker, starting it at once
// rather than at the next 2-second tick.
Outcome runTask(loadfiletask *task)
{
    Outcome outcome;
    loadfilethreadpool pool;
    pool.SetSetingThreadcount(1);
    QEventLoop loop;
    QObject::connect(&pool, &loadfilethreadpool::updatepoolfileprocess, &loop,
        [&](const int &, const QString &, const qint64 &, const qint64 &, const int &,
            const int &type, const Diskfileinformation &info) {
            if (type == ProgressFinished || type == ProgressInstant) {
                outcome.ok = true;
                outcome.uuid = info.uuid;
                loop.quit();
            }
        });
    QObject::connect(&pool, &loadfilethreadpool::updatepoolfilestatus, &loop,
        [&](const int &, const QString &, const int &nstatus) {
            outcome.status = nstatus;
            loop.quit();
        });
    pool.addtask(task, 1);
    pool.ontimerout();
    loop.exec();
    pool.closepool();
    return outcome;
}

// Queues an upload of every file with a scheduler driven only by its own
// timer and workers, as in the desktop program; returns how many finished.
// `firstReport` gets the time of the first worker's first report on
// `clock` (the first task starts at the scheduler's first tick).
int runScheduled(const QFileInfoList &files, const QElapsedTimer &clock, double &firstReport)
{
    loadfilethreadpool pool;
    pool.createfilethread();
    int ended = 0;
    int done = 0;
    QEventLoop loop;
    const auto end = [&](bool ok) {
        done += ok ? 1 : 0;
        if (++ended == files.size())
            loop.quit();
    };
    QObject::connect(&pool, &loadfilethreadpool::updatepoolfileprocess, &loop,
        [&](const int &, const QString &, const qint64 &, const qint64 &, const int &,
            const int &type, const Diskfileinformation &) {
            if (firstReport < 0)
                firstReport = clock.nsecsElapsed() / 1e9;
            if (type == ProgressFinished || type == ProgressInstant)
                end(true);
        });
    QObject::connect(&pool, &loadfilethreadpool::updatepoolfilestatus, &loop,
        [&](const int &, const QString &, const int &) { end(false); });
    for (const QFileInfo &local : files) {
        auto *task = new loadfiletask;
        task->fileType = local.suffix();
        task->fileUuid = QUuid::createUuid().toString();
        task->baseName = local.fileName();
        task->localPath = local.absoluteFilePath();
        task->loadtype = UploadWaiting;
        pool.addtask(task, 1);
    }
    if (!files.isEmpty())
        loop.exec();
    pool.closepool();
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString server;
    QString user;
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        const QString value = args.takeFirst();
        if (option == QLatin1String("--server"))
            server = value;
        else if (option == QLatin1String("--user"))
            user = value;
        else if (option == QLatin1String("--blocks"))
            TransferTuning::setBlocksInFlight(value.toInt());
        else if (option == QLatin1String("--limit-up") || option == QLatin1String("--limit-down")) {
            qint64 rate = 0;
            if (!TransferTuning::parseRate(value, &rate))
                return usage();
            (option.endsWith(QLatin1String("up")) ? TransferTuning::uploadBudget()
                                                  : TransferTuning::downloadBudget())
                .setLimit(rate);
        } else
            return usage();
    }
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    QTextStream out(stdout);

    if (mode == QLatin1String("md5") && args.size() == 1) {
        const qint64 idle = peakRssKiB();
        QElapsedTimer clock;
        clock.start();
        QString md5;
        const bool ok = filethread::getfilemd5(args.first(), md5);
        const double seconds = clock.nsecsElapsed() / 1e9;
        out << "seconds=" << seconds << " idle_kib=" << idle << " peak_kib=" << peakRssKiB()
            << " md5=" << md5 << "\n";
        return ok ? 0 : 1;
    }

    const int colon = user.indexOf(QLatin1Char(':'));
    if (server.isEmpty() || colon < 1)
        return usage();
    Deployment::setServerAddress(server);
    if (!vizozazsession::getInstance()->login(user.left(colon), user.mid(colon + 1), 0)) {
        std::fprintf(stderr, "transfer_bench: login failed\n");
        return 1;
    }

    if (mode == QLatin1String("scheduler-uploads") && args.size() == 1) {
        const QFileInfoList files = QDir(args.first()).entryInfoList(QDir::Files, QDir::Name);
        QElapsedTimer clock;
        clock.start();
        double firstReport = -1;
        const int done = runScheduled(files, clock, firstReport);
        const double seconds = clock.nsecsElapsed() / 1e9;
        out << "seconds=" << seconds << " first_report=" << firstReport
            << " files=" << files.size() << " done=" << done
            << " ok=" << (done == files.size() ? 1 : 0) << "\n";
        return done == files.size() ? 0 : 1;
    }

    auto *task = new loadfiletask;
    if (mode == QLatin1String("upload") && args.size() == 1) {
        const QFileInfo local(args.first());
        task->fileType = local.suffix();
        task->fileUuid = QUuid::createUuid().toString();
        task->baseName = local.fileName();
        task->localPath = local.absoluteFilePath();
        task->loadtype = UploadWaiting;
    } else if (mode == QLatin1String("download") && args.size() == 3) {
        task->fileUuid = args.at(0);
        task->baseName = args.at(1);
        task->localDir = args.at(2);
        task->localPath = QDir(args.at(2)).filePath(args.at(1));
        task->loadtype = DownloadWaiting;
    } else {
        delete task;
        return usage();
    }

    const qint64 idle = peakRssKiB();
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = runTask(task);
    const double seconds = clock.nsecsElapsed() / 1e9;
    out << "seconds=" << seconds << " idle_kib=" << idle << " peak_kib=" << peakRssKiB()
        << " ok=" << (outcome.ok ? 1 : 0) << " status=" << outcome.status
        << " uuid=" << outcome.uuid << "\n";
    return outcome.ok ? 0 : 1;
}
