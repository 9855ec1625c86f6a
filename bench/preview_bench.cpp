// The preview in its helper process: the client's resident memory with a
// listed folder before a preview, while one is open and after it closed, and
// the time from the request to the first picture of the file on screen.
//
//   xvfb-run -a build/bench/preview_bench [--rounds N]
//
// Runs the main window against the in-process drive server (so its memory
// includes that server) with the same platform set-up as the client: X11
// without the OpenGL integration, the helper started from the build tree.
// "First picture" is the first moment the helper's view, sampled every
// 50 ms over its output once the page has loaded, shows the red test picture.
#include "dialogs/webviewlauncher.h"
#include "mainwindowfixture.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#ifndef VZ_WEBVIEW_HELPER
#error "VZ_WEBVIEW_HELPER must name the helper executable"
#endif

namespace {

double residentMiB(qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

bool hasRed(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
    return false;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        WebViewLauncher::keepFromHelpers(QStringLiteral("QT_XCB_GL_INTEGRATION"));
    }
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Previews."),
        QStringLiteral("N"), QStringLiteral("3"));
    parser.addOption(roundsOption);
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    MainWindowFixture fx;
    if (!fx.isReady()) {
        std::fprintf(stderr, "drive server: %s\n", qPrintable(fx.errorString()));
        return 1;
    }
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(QColor(230, 20, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    Diskfileinformation picture;
    picture.fileName = QStringLiteral("红色.png");
    picture.fileType = QStringLiteral(".png");
    picture.fileSize = QString::number(png.size());
    picture.uuid = fx.server().putFile(QString(), picture.fileName, png);
    for (int i = 0; i < 40; ++i)
        fx.server().putFile(QString(), QStringLiteral("note-%1.txt").arg(i), QByteArray("note"));

    vizOzazForm *window = fx.openWindow();
    if (!window)
        return 1;
    window->show();
    settle(2000);
    const double idle = residentMiB();

    std::printf("Preview through the helper process, %d rounds\n", rounds);
    std::printf("%-6s %16s %18s %16s %16s\n", "round", "first picture ms", "client open MiB",
        "helper MiB", "client after MiB");
    QList<qint64> times;
    double after = idle;
    for (int round = 1; round <= rounds; ++round) {
        double clientOpen = 0;
        double helper = 0;
        qint64 firstPicture = -1;
        {
            WebViewLauncher launcher(window);
            launcher.setProgram(QStringLiteral(VZ_WEBVIEW_HELPER));
            bool red = false;
            QObject::connect(&launcher, &WebViewLauncher::sampled,
                [&red](const QImage &image) {
                    red = hasRed(image);
                    if (!red && qEnvironmentVariableIsSet("PREVIEW_BENCH_DUMP"))
                        image.save(qEnvironmentVariable("PREVIEW_BENCH_DUMP"));
                });
            QTimer poll;
            poll.setInterval(50);
            QObject::connect(&poll, &QTimer::timeout, &launcher, &WebViewLauncher::requestSample);
            QElapsedTimer clock;
            clock.start();
            // Sampling costs the helper a picture each time: it starts once
            // the page has loaded.
            QObject::connect(&launcher, &WebViewLauncher::loaded, &poll, qOverload<>(&QTimer::start));
            if (!launcher.showPreview(picture))
                return 1;
            while (!red && clock.elapsed() < 30000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            poll.stop();
            if (!red) {
                std::fprintf(stderr, "no picture within 30 s\n");
                return 1;
            }
            firstPicture = clock.elapsed();
            settle(500);
            clientOpen = residentMiB();
            helper = residentMiB(launcher.processId());
        } // closes the preview: the helper ends
        settle(1000);
        after = residentMiB();
        times << firstPicture;
        std::printf("%-6d %16lld %18.1f %16.1f %16.1f\n", round, firstPicture, clientOpen, helper, after);
    }
    std::sort(times.begin(), times.end());
    QFile load(QStringLiteral("/proc/loadavg"));
    load.open(QIODevice::ReadOnly);
    std::printf("first picture: best %lld ms, median %lld ms (target 1500 ms)\n", times.first(),
        times.at(times.size() / 2));
    std::printf("client resident memory (in-process drive server included): %.1f MiB idle with "
                "the folder listed, %.1f MiB after the last preview closed\n",
        idle, after);
    std::printf("load average at the end: %s\n", load.readAll().trimmed().constData());
    return 0;
}
