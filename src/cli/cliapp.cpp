// The program: arguments, login, then one command.
#include "commands.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "clilogin.h"
#include "clioutput.h"
#include "passwordinput.h"
#include "remotetree.h"
#include "transfer/ratebudget.h"
#include "transfer/transfertuning.h"

#include <QByteArray>
#include <QHash>

#include <cstdio>

namespace {

using CommandFunction = int (*)(CommandEnv &);

// Returns nullptr for an unknown name. runCli calls the result directly, so every name that
// parseCliArguments accepts from kCommands needs an entry here.
CommandFunction commandFunction(const QString &name)
{
    // Built once, on the first call, as a function-local static.
    static const QHash<QString, CommandFunction> commands = {
        {QStringLiteral("ls"), runList},
        {QStringLiteral("mkdir"), runMakeDir},
        {QStringLiteral("rm"), runRemove},
        {QStringLiteral("restore"), runRestore},
        {QStringLiteral("upload"), runUpload},
        {QStringLiteral("download"), runDownload},
        {QStringLiteral("backup"), runBackup},
    };
    return commands.value(name, nullptr);
}

// Flushed at once, so help or version text is written out before runCli returns.
void printToStdout(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    fflush(stdout);
}

} // namespace

// Order matters: parse, apply the process-wide server and transfer settings, log in, run one
// command, then log out. The return value is a CliExit code, or the command's own code.
int runCli(const QStringList &argv)
{
    const ParseResult parsed = parseCliArguments(argv);
    switch (parsed.outcome) {
    case ParseResult::Help:
        printToStdout(parsed.message);
        return CliExit::Ok;
    case ParseResult::Version:
        printToStdout(parsed.message + QLatin1Char('\n'));
        return CliExit::Ok;
    case ParseResult::UsageError:
        CliOutput(false).error(parsed.message);
        return CliExit::Usage;
    case ParseResult::Run:
        break;
    }
    const CliArguments &args = parsed.args;
    CliOutput out(args.json);

    // Set before the encryption warning and the login, so both use the chosen address.
    if (!args.server.isEmpty())
        Deployment::setServerAddress(args.server);
    // Transfer tuning is process-wide, so it is set before any command starts a transfer.
    TransferTuning::setBlocksInFlight(args.blocks);
    TransferTuning::uploadBudget().setLimit(args.limitUp);
    TransferTuning::downloadBudget().setLimit(args.limitDown);
    if (Deployment::isUnencryptedRemote(Deployment::serverAddress()))
        out.note(QStringLiteral("warning: the connection to %1 is not encrypted; the password "
                                "crosses the network in the clear")
                     .arg(Deployment::serverAddress()));
    const QString user = chooseUserName(args.user);
    if (user.isEmpty()) {
        out.error(QStringLiteral("no account given (use --user NAME or set VIZOZAZ_USER)"));
        return CliExit::Usage;
    }
    QString password;
    QString error;
    if (!readPassword(user, &password, &error)) {
        out.error(error);
        return CliExit::Usage;
    }

    const LoginReport login = logInSession(user, password);
    // The password text is overwritten with NULs as soon as the login has used it, whatever the
    // outcome.
    password.fill(QLatin1Char('\0'));
    if (login.outcome == LoginReport::Refused) {
        out.error(QStringLiteral("login"),
            QStringLiteral("the server at %1 refused the account \"%2\": wrong user name "
                           "or password")
                .arg(Deployment::serverAddress(), user));
        return CliExit::Failed;
    }
    if (login.outcome == LoginReport::ServerError) {
        out.error(QStringLiteral("login"),
            QStringLiteral("the server at %1 answered with an error; the account was not "
                           "checked, try again later")
                .arg(Deployment::serverAddress()));
        return CliExit::Failed;
    }
    if (login.outcome == LoginReport::Unreachable) {
        out.error(QStringLiteral("login"),
            QStringLiteral("cannot reach the server at %1: %2")
                .arg(Deployment::serverAddress(), login.detail));
        return CliExit::Failed;
    }

    vizozazsession *session = vizozazsession::getInstance();
    RemoteTree tree(session);
    CommandEnv env {args, out, session, tree};
    // The session is logged out after the command, whatever code it returned.
    const int code = commandFunction(args.command)(env);
    session->userLogout();
    return code;
}
