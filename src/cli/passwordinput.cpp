#include "passwordinput.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads one line from standard input without its line break.
bool readLine(QByteArray *out)
{
    std::string line;
    int c = 0;
    bool any = false;
    while ((c = fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (!any)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    *out = QByteArray(line.data(), int(line.size()));
    return true;
}

// The terminal settings from before the prompt, for the signal handler.
termios g_savedTerminal {};

// Ctrl-C or a termination request while echo is off: put the terminal back
// as it was, then end the process by the signal's default action (the
// signal is blocked here and arrives once the handler returns). tcsetattr,
// signal and raise are async-signal-safe.
void restoreTerminalAndDie(int signo)
{
    const int savedErrno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
    signal(signo, SIG_DFL);
    raise(signo);
    errno = savedErrno;
}

// Switches terminal echo off for its lifetime. SIGINT and SIGTERM restore
// the terminal before they end the process; a signal the process ignores
// stays ignored.
class EchoOff
{
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &g_savedTerminal) != 0)
            return;
        struct sigaction action = {};
        action.sa_handler = restoreTerminalAndDie;
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        for (int i = 0; i < kSignals; ++i) {
            if (sigaction(kSignal[i], nullptr, &m_oldAction[i]) == 0
                && m_oldAction[i].sa_handler != SIG_IGN)
                m_hooked[i] = sigaction(kSignal[i], &action, nullptr) == 0;
        }
        termios quiet = g_savedTerminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
        for (int i = 0; i < kSignals; ++i) {
            if (m_hooked[i])
                sigaction(kSignal[i], &m_oldAction[i], nullptr);
        }
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    static constexpr int kSignals = 2;
    static constexpr int kSignal[kSignals] = {SIGINT, SIGTERM};
    struct sigaction m_oldAction[kSignals] = {};
    bool m_hooked[kSignals] = {false, false};
    bool m_active = false;
};

} // namespace

bool readPassword(const QString &user, QString *password, QString *error)
{
    if (qEnvironmentVariableIsSet("VIZOZAZ_PASSWORD")) {
        *password = qEnvironmentVariable("VIZOZAZ_PASSWORD");
        if (password->isEmpty()) {
            *error = QStringLiteral("VIZOZAZ_PASSWORD is empty");
            return false;
        }
        return true;
    }

    QByteArray line;
    bool ok = false;
    if (isatty(STDIN_FILENO) == 1) {
        const QByteArray prompt = QStringLiteral("Password for %1: ").arg(user).toUtf8();
        fwrite(prompt.constData(), 1, size_t(prompt.size()), stderr);
        fflush(stderr);
        EchoOff quiet;
        ok = readLine(&line);
    } else {
        ok = readLine(&line);
    }
    *password = QString::fromUtf8(line);
    line.fill('\0');
    if (!ok || password->isEmpty()) {
        *error = QStringLiteral("no password given (set VIZOZAZ_PASSWORD or type it when asked)");
        return false;
    }
    return true;
}
