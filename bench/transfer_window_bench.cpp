// The main window's transfer list under load: six transfers running at full
// speed on loopback (three uploads, three downloads, through the real
// scheduler and workers) with 494 more rows waiting in the list.
//
// Prints the main thread's event-loop latency (p50, p99, max), how often
// the visible transfer list repainted per second, the window's own cost per
// progress report for lists of 50, 500 and 5000 rows (the ratio shows
// whether it grows with the list), and the process's peak RSS.
//
//     build/bench/transfer_window_bench            # SIZE_MB=32 per transfer
//     SIZE_MB=128 build/bench/transfer_window_bench
#include "mainwindowfixture.h"

#include "services/sound.h"
#include "transfer/loadfiletask.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfercodes.h"
#include "transfers/transferrows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace TransferCodes;

namespace {

class SilentPlayer : public SoundPlayer
{
public:
    bool isFinished() const override { return true; }
    void play(const QString &) override { }
};

class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

long peakRssKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// CPU time of the calling thread, and of the whole process, in ms.
double threadCpuMs(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double percentile(QVector<qint64> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int i = qBound(0, int(p * (values.size() - 1) + 0.5), values.size() - 1);
    return values.at(i) / 1000.0;
}

// Nanoseconds per progress report with `rows` transfers listed.
double reportCost(int rows)
{
    TransferRows list;
    for (int i = 0; i < rows; ++i) {
        Diskfileinformation e;
        e.uuid = QStringLiteral("k%1").arg(i);
        e.fileName = QStringLiteral("f%1.bin").arg(i);
        e.fileSize = QStringLiteral("1000000");
        list.addDownLoadingFileItem(e, QStringLiteral("/tmp/none/f%1.bin").arg(i));
    }
    constexpr int reports = 200000;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < reports; ++i)
        list.on_updateloadfile(Download, QStringLiteral("k%1").arg(i % rows), i % 1000000, 1000000,
            1, ProgressReport, Diskfileinformation());
    list.flushPending();
    return double(clock.nsecsElapsed()) / reports;
}

// Times every event the main thread delivers, to name the longest ones.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool measuring = false;
    struct Slow
    {
        qint64 us;
        QByteArray what;
    };
    QVector<Slow> slow;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        QElapsedTimer t;
        t.start();
        const int type = event->type();
        const bool result = QApplication::notify(receiver, event);
        const qint64 us = t.nsecsElapsed() / 1000;
        if (us > 20000)
            slow.append({us,
                QByteArray(receiver->metaObject()->className()) + " event "
                    + QByteArray::number(type)});
        return result;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const qint64 sizeMb = qEnvironmentVariableIntValue("SIZE_MB") > 0
        ? qEnvironmentVariableIntValue("SIZE_MB")
        : 32;

    MainWindowFixture fx;
    if (!fx.isReady()) {
        std::fprintf(stderr, "drive server: %s\n", qPrintable(fx.errorString()));
        return 1;
    }
    QTemporaryDir local;
    QStringList uploads;
    QList<Diskfileinformation> downloads;
    for (int i = 0; i < 3; ++i) {
        const QByteArray bytes = DevServerFixture::patternBytes(sizeMb * 1048576, 100 + i);
        const QString path = local.filePath(QStringLiteral("up%1.bin").arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return 1;
        uploads << path;
        const QByteArray other = DevServerFixture::patternBytes(sizeMb * 1048576, 200 + i);
        Diskfileinformation e;
        e.fileName = QStringLiteral("down%1.bin").arg(i);
        e.uuid = fx.server().putFile(QString(), e.fileName, other);
        e.fileSize = QString::number(other.size());
        downloads << e;
    }

    vizOzazForm *window = fx.openWindow();
    if (!window)
        return 1;
    window->findChild<FinishSound *>()->setPlayer(std::make_unique<SilentPlayer>());
    window->resize(1200, 760);
    // NO_SHADOW=1: without the frame's drop shadow, which re-renders the
    // whole central widget on every repaint of any part of it.
    const bool noShadow = qEnvironmentVariableIntValue("NO_SHADOW") == 1;
    if (noShadow)
        window->centralWidget()->setGraphicsEffect(nullptr);
    window->show();
    auto *rows = window->findChild<TransferRows *>();
    auto *pool = window->findChild<loadfilethreadpool *>();

    // 494 rows waiting in the list besides the six that run.
    for (int i = 0; i < 494; ++i) {
        Diskfileinformation e;
        e.uuid = QStringLiteral("waiting-%1").arg(i);
        e.fileName = QStringLiteral("waiting-%1.bin").arg(i);
        e.fileSize = QStringLiteral("1048576");
        rows->addDownLoadingFileItem(e, local.filePath(e.fileName));
    }
    window->filePage()->uploadLocalFiles(uploads);
    rows->queueDownloads(downloads, local.filePath(QStringLiteral("dl")), {});
    QDir().mkpath(local.filePath(QStringLiteral("dl")));
    window->findChild<QPushButton *>(QStringLiteral("tranferbtn"))->click();
    auto *list = window->findChild<QListView *>(QStringLiteral("downloadingListView"));
    PaintCounter paints;
    list->viewport()->installEventFilter(&paints);

    // Latency probe: a 5 ms timer that records how late it fires.
    QVector<qint64> lateness; // microseconds
    QElapsedTimer clock;
    clock.start();
    qint64 expected = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (expected > 0)
            lateness.append(qMax<qint64>(0, now - expected));
        expected = now + 5000;
    });

    // Start all six at once instead of one per direction every 2 s.
    for (int i = 0; i < 3; ++i)
        pool->ontimerout();
    probe.start(5);
    app.measuring = true;
    const int startPaints = paints.paints;
    const double mainCpu0 = threadCpuMs(RUSAGE_THREAD);
    const double allCpu0 = threadCpuMs(RUSAGE_SELF);
    QElapsedTimer run;
    run.start();
    while (rows->finishedCount() < 6 && run.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double seconds = run.elapsed() / 1000.0;
    probe.stop();
    app.measuring = false;
    const double mainCpu = threadCpuMs(RUSAGE_THREAD) - mainCpu0;
    const double allCpu = threadCpuMs(RUSAGE_SELF) - allCpu0;

    std::printf("transfers: 3 uploads + 3 downloads of %lld MiB, 494 rows waiting; %d of 6 "
                "finished in %.2f s%s\n",
        sizeMb, rows->finishedCount(), seconds, noShadow ? " (frame shadow off)" : "");
    std::printf("event-loop latency: p50 %.2f ms, p99 %.2f ms, max %.2f ms (limits: p50 <= 5, "
                "p99 <= 50)\n",
        percentile(lateness, 0.5), percentile(lateness, 0.99), percentile(lateness, 1.0));
    std::printf("CPU during the run: main thread %.0f ms (%.0f%% of the run), whole process "
                "(workers and the in-process server included) %.0f ms on %d cores\n",
        mainCpu, mainCpu / (seconds * 10), allCpu, QThread::idealThreadCount());
    for (const auto &slowEvent : qAsConst(app.slow))
        std::printf(
            "  slow event: %.1f ms in %s\n", slowEvent.us / 1000.0, slowEvent.what.constData());
    std::printf("list repaints: %.1f per second (limit: about 10)\n",
        (paints.paints - startPaints) / seconds);
    const double small = reportCost(50);
    const double medium = reportCost(500);
    const double large = reportCost(5000);
    std::printf("window work per progress report: %.0f ns (50 rows), %.0f ns (500 rows), %.0f ns "
                "(5000 rows); 5000/50 ratio %.2f\n",
        small, medium, large, large / small);
    std::printf("peak RSS: %.1f MiB (limit: 150)\n", peakRssKib() / 1024.0);
    window->transferPage()->storeTransferRows();
    return rows->finishedCount() == 6 ? 0 : 2;
}
