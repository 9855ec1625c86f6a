// vizozaz-webview: the client's online preview and version history, in a
// process of their own so that the client never loads the web engine. The
// client starts it and talks to it over its standard input and output (see
// dialogs/webviewprotocol.h); it is not meant to be started by hand.
#include "webviewhost.h"

#include "startup.h"
#include "uiresources.h"

#include <QApplication>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QCoreApplication::setAttribute(Qt::AA_UseOpenGLES, true);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizozaz"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vizozaz"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIZOZAZ_VERSION));
    if (app.arguments().contains(QStringLiteral("--version"))) {
        std::printf("vizozaz-webview %s\n", VIZOZAZ_VERSION);
        return 0;
    }

    // A client that went away shows as a closed input, not as a signal.
    ::signal(SIGPIPE, SIG_IGN);
    initUiResources();
    installFontSubstitutions();
    QTranslator translator;
    (void)translator.load(QStringLiteral(":/language/qt_zh_CN.qm"));
    app.installTranslator(&translator);
    setStyle(QStringLiteral(":/style.qss"));
    // Windows end the helper through the host, not one by one.
    app.setQuitOnLastWindowClosed(false);

    WebViewHost host(STDIN_FILENO);
    QObject::connect(&host, &WebViewHost::event, &app, [](const QByteArray &line) {
        // Unbuffered: the client waits for each line.
        const char *data = line.constData();
        qint64 left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // the client is gone; the closed input ends us
            data += n;
            left -= n;
        }
    });
    return app.exec();
}
