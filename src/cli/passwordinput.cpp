#include "passwordinput.h"

#include <QByteArray>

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

// Switches terminal echo off for its lifetime.
class EchoOff
{
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        m_active = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved {};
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
