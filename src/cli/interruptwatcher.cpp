/*
 * Turns signals into Qt signals through a Unix socket pair: onSignal writes a byte to g_fds[0],
 * and the notifier on g_fds[1] reads it and emits interrupted(). Only one watcher is armed at a
 * time. The destructor puts the earlier signal actions back and closes both ends.
 */
#include "interruptwatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_fds[2] = {-1, -1}; // written by the handler, read on the main thread
struct sigaction g_oldInt;
struct sigaction g_oldTerm;

// The interrupted code may be about to read errno; write() must not change it.
void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    const ssize_t written = ::write(g_fds[0], &byte, 1);
    (void)written;
    errno = savedErrno;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    // If another watcher already holds the sockets, or socketpair fails, this object leaves
    // m_notifier null and never emits.
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_fds) != 0)
        return;
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        const ssize_t got = ::read(g_fds[1], &byte, 1);
        (void)got;
        emit interrupted();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal restart instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &g_oldInt);
    sigaction(SIGTERM, &action, &g_oldTerm);
}

InterruptWatcher::~InterruptWatcher()
{
    if (!m_notifier)
        return;
    sigaction(SIGINT, &g_oldInt, nullptr);
    sigaction(SIGTERM, &g_oldTerm, nullptr);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    // Marking the sockets closed lets a later watcher arm itself again.
    g_fds[0] = g_fds[1] = -1;
}
