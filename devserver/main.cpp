// vizozaz-devserver: runs the local drive server until SIGINT or SIGTERM.
#include "devserver.h"

#include <QStringList>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    vzdev::ServerOptions options;
    QString message;
    switch (vzdev::parseCommandLine(args, &options, &message)) {
    case vzdev::ParseResult::Help:
        std::fputs(message.toLocal8Bit().constData(), stdout);
        return 0;
    case vzdev::ParseResult::Error:
        std::fprintf(stderr, "vizozaz-devserver: %s\n", message.toLocal8Bit().constData());
        return 2;
    case vzdev::ParseResult::Run:
        break;
    }

    // Block the stop signals before any thread starts, so every thread
    // inherits the mask and only the sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vzdev::DevServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "vizozaz-devserver: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("listening on %s\n", server.baseUrl().toLocal8Bit().constData());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    std::fprintf(stderr, "vizozaz-devserver: stopping\n");
    server.stop();
    return 0;
}
