// Opening a page of a folder with 10,000 files in the main window, against
// the same HTTP calls made by curl, in the same run and against the same
// server. Also watches the event loop while the window lists: a 5 ms timer
// records the longest gap between its ticks.
//
//     listing_bench [--files N] [--rounds R]
//
// Prints one line per page: the window's best time, curl's best time (the
// whole curl process, and the sum of curl's own request times), their
// ratios and the longest event-loop stall.
#include "devserverfixture.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "filepage/filepage.h"
#include "mainwindow/vizozazform.h"
#include "startup.h"
#include "uiresources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <limits>

namespace {

struct Call
{
    QString method;
    QString path;
    QString query;
    QString body;
};

// The longest gap between ticks of a 5 ms timer while `work` runs.
class StallWatch
{
public:
    StallWatch()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                longest = std::max(longest, now - last);
            last = now;
        });
    }
    qint64 measure(const std::function<void()> &work)
    {
        clock.start();
        last = -1;
        longest = 0;
        timer.start();
        // Let the timer tick once before the work starts.
        QElapsedTimer warm;
        warm.start();
        while (last < 0 && warm.elapsed() < 100)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        work();
        const qint64 end = clock.nsecsElapsed();
        longest = std::max(longest, end - last);
        timer.stop();
        return longest;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
};

QList<Call> callsOf(const QJsonArray &log)
{
    QList<Call> calls;
    for (const QJsonValue &value : log) {
        const QJsonObject entry = value.toObject();
        calls.append({entry.value(QLatin1String("method")).toString(),
            entry.value(QLatin1String("path")).toString(),
            entry.value(QLatin1String("query")).toString(),
            entry.value(QLatin1String("body")).toString()});
    }
    return calls;
}

// curl making `calls` one after another on one connection; returns the
// process's wall time and, in `requestSeconds`, the sum of curl's own
// time_total of each request.
double runCurl(const QString &server, const QString &cookie, const QList<Call> &calls,
    double *requestSeconds)
{
    QStringList args;
    for (int i = 0; i < calls.size(); ++i) {
        const Call &call = calls.at(i);
        if (i > 0)
            args << QStringLiteral("--next");
        QString url = server + call.path;
        if (!call.query.isEmpty())
            url += QLatin1Char('?') + call.query;
        args << QStringLiteral("-s") << QStringLiteral("-o") << QStringLiteral("/dev/null")
             << QStringLiteral("-w") << QStringLiteral("%{time_total}\\n")
             << QStringLiteral("-H") << QStringLiteral("Cookie: ") + cookie;
        if (call.method == QLatin1String("POST"))
            args << QStringLiteral("--data-binary") << call.body;
        args << url;
    }
    QElapsedTimer clock;
    QProcess curl;
    clock.start();
    curl.start(QStringLiteral("curl"), args);
    curl.waitForFinished(60000);
    const double wall = clock.nsecsElapsed() / 1e9;
    double sum = 0;
    for (const QByteArray &line : curl.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            sum += line.trimmed().toDouble();
    }
    *requestSeconds = sum;
    return wall;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", QFile::encodeName(home.path()));
    QApplication app(argc, argv);
    initUiResources();
    installFontSubstitutions();

    int fileCount = 10000;
    int rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--files"))
            fileCount = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
    }

    DevServerFixture server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "listing_bench: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    Deployment::setServerAddress(server.serverAddress());
    QElapsedTimer seeding;
    seeding.start();
    const QString folderUuid = server.createFolder(QString(), QStringLiteral("bench"));
    for (int i = 0; i < fileCount; ++i)
        server.putFile(folderUuid, QStringLiteral("file%1.txt").arg(i, 5, 10, QLatin1Char('0')),
            QByteArray::number(i));
    std::printf("seeded %d files in %.1f s\n", fileCount, seeding.elapsed() / 1000.0);

    vizozazsession *session = vizozazsession::getInstance();
    if (!session->login(QStringLiteral("alice"), QStringLiteral("secret"), 0)) {
        std::fprintf(stderr, "listing_bench: login failed\n");
        return 1;
    }
    QStringList cookieParts;
    for (const QNetworkCookie &cookie : session->getcookies())
        cookieParts << QString::fromUtf8(cookie.name() + '=' + cookie.value());
    const QString cookie = cookieParts.join(QStringLiteral("; "));

    vizOzazForm window;
    window.resize(1200, 760);
    window.show();
    QCoreApplication::processEvents();

    Diskfileinformation folder;
    folder.uuid = folderUuid;
    folder.fileName = QStringLiteral("bench");
    folder.isDirectory = 1;

    const int lastPage = (fileCount + 69) / 70;
    struct Page
    {
        const char *name;
        std::function<void()> open;
    };
    const QList<Page> pages {
        {"page 1", [&] { window.filePage()->openFolder(folder); }},
        {"last page", [&] { window.filePage()->selectPageNumberAction(lastPage); }},
    };

    StallWatch watch;
    std::printf("%-10s %12s %12s %14s %8s %8s %10s\n", "page", "window ms", "curl ms",
        "curl req ms", "ratio", "ratio*", "stall ms");
    for (const Page &page : pages) {
        double bestWindow = std::numeric_limits<double>::max();
        double bestCurl = std::numeric_limits<double>::max();
        double bestCurlRequests = std::numeric_limits<double>::max();
        qint64 worstStall = 0;
        for (int round = 0; round < rounds; ++round) {
            // Same starting point every round: the folder's first page.
            window.filePage()->openFolder(folder);
            QCoreApplication::processEvents();
            server.clearRequests();
            QElapsedTimer clock;
            qint64 stall = watch.measure([&] {
                clock.start();
                page.open();
            });
            bestWindow = std::min(bestWindow, clock.nsecsElapsed() / 1e9);
            worstStall = std::max(worstStall, stall);
            const QList<Call> calls = callsOf(server.requests());

            double requests = 0;
            bestCurl = std::min(bestCurl, runCurl(server.serverAddress(), cookie, calls, &requests));
            bestCurlRequests = std::min(bestCurlRequests, requests);
        }
        std::printf("%-10s %12.1f %12.1f %14.1f %8.2f %8.2f %10.1f\n", page.name, bestWindow * 1e3,
            bestCurl * 1e3, bestCurlRequests * 1e3, bestWindow / bestCurl,
            bestWindow / bestCurlRequests, worstStall / 1e6);
    }
    std::printf("ratio = window / curl process; ratio* = window / curl's own request times\n");
    return 0;
}
