// vizozaz-shots [--server URL] [--user NAME] [--password PW] [--out DIR]
//               [--suffix TEXT] [--list] [NAME...]
// Shows each registered window (or only the named ones), grabs it into
// DIR/<name>.png and closes it. Run under a real X server (Xvfb), as
// scripts/screenshots does, so window sizes and fonts are those of a desktop.
#include "shots.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "startup.h"
#include "uiresources.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QThread>
#include <QTranslator>
#include <QWidget>

#include <cstdio>
#include <map>

namespace {
// A function-local static exists before the first ShotRegistrar in any file writes to it, whatever
// the order of static initialisation across files. The std::map keeps names sorted, so --list and
// the run both go in name order.
std::map<QString, ShotFunction> &registry()
{
    static std::map<QString, ShotFunction> shots;
    return shots;
}

// Lets layouts, style sheets and the window system settle.
void settle(int ms)
{
    // Unlike waitUntil, this always runs for the full time, since there is no condition to stop
    // on.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}
} // namespace

ShotRegistrar::ShotRegistrar(const char *fileName, ShotFunction function)
{
    // Registering a file name a second time replaces the earlier function, so each name runs at
    // most once.
    registry()[QString::fromUtf8(fileName)] = std::move(function);
}

bool ShotContext::login() const
{
    return vizozazsession::getInstance()->login(user, password, 0);
}

bool ShotContext::waitUntil(const std::function<bool()> &done, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // done() is tested before the deadline, so a condition already true returns true even with a
    // timeout of zero; false means the time ran out.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

int main(int argc, char *argv[])
{
    // These attributes take effect only when set before the QApplication is built; Qt WebEngine,
    // used by the web views, needs shared OpenGL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizozaz"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"), QStringLiteral("Drive server."),
        QStringLiteral("URL"), Deployment::serverAddress());
    const QCommandLineOption userOption(
        QStringLiteral("user"), QStringLiteral("Account."), QStringLiteral("NAME"), QStringLiteral("demo"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
        QStringLiteral("Password."), QStringLiteral("PW"), QStringLiteral("demo123"));
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder."),
        QStringLiteral("DIR"), QStringLiteral("docs/screenshots"));
    const QCommandLineOption listOption(QStringLiteral("list"), QStringLiteral("List the shots."));
    const QCommandLineOption suffixOption(QStringLiteral("suffix"),
        QStringLiteral("Appended to each file name (such as \"-scale2\")."), QStringLiteral("TEXT"));
    parser.addOptions({serverOption, userOption, passwordOption, outOption, listOption, suffixOption});
    parser.addPositionalArgument(QStringLiteral("name"), QStringLiteral("Only these shots."),
        QStringLiteral("[NAME...]"));
    // Handles --help itself and stops the program on unknown options.
    parser.process(app);

    // --list returns before resources, style and server are set up, so names can be listed without
    // a running server.
    if (parser.isSet(listOption)) {
        for (const auto &entry : registry())
            std::printf("%s\n", qPrintable(entry.first));
        return 0;
    }

    // Resources, fonts, translations and the style sheet are installed before any shot builds a
    // widget, so the pictures look like the application.
    initUiResources();
    installFontSubstitutions();
    QTranslator translator;
    (void)translator.load(QStringLiteral(":/language/qt_zh_CN.qm"));
    app.installTranslator(&translator);
    setStyle(QStringLiteral(":/style.qss"));

    ShotContext context;
    context.server = parser.value(serverOption);
    context.user = parser.value(userOption);
    context.password = parser.value(passwordOption);
    // The server is given to both Deployment and the session before any shot calls login().
    Deployment::setServerAddress(context.server);
    vizozazsession::getInstance()->setDiskserver(context.server);

    const QDir out(parser.value(outOption));
    QDir().mkpath(out.path());
    const QStringList only = parser.positionalArguments();
    int failures = 0;
    for (const auto &[name, function] : registry()) {
        // Positional names filter the run; a name that matches no registered shot is silently
        // ignored.
        if (!only.isEmpty() && !only.contains(name))
            continue;
        QElapsedTimer timer;
        timer.start();
        QWidget *widget = function(context);
        // A null widget is a skip, not a failure, and does not change the exit code.
        if (!widget) {
            std::printf("skipped  %s\n", qPrintable(name));
            continue;
        }
        // Shots that already showed their widget are not shown again.
        if (!widget->isVisible())
            widget->show();
        settle(300);
        // Name fileops-properties with suffix -scale2 and the default folder gives
        // docs/screenshots/fileops-properties-scale2.png.
        const QString file = out.filePath(name + parser.value(suffixOption) + QStringLiteral(".png"));
        if (widget->grab().save(file)) {
            // The time covers building the widget, settling and grabbing it.
            std::printf("saved    %s (%lld ms)\n", qPrintable(file), timer.elapsed());
        } else {
            std::fprintf(stderr, "FAILED   %s\n", qPrintable(file));
            ++failures;
        }
        widget->close();
        // The runner owns every returned widget: it closes and deletes each one before the next
        // shot.
        delete widget;
        settle(50);
    }
    // Exits with 1 when any grab could not be saved.
    return failures == 0 ? 0 : 1;
}
