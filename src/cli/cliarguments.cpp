/*
 * Turns the program's argument list into a ParseResult without any I/O. QCommandLineParser reads
 * the options and positional arguments, and help and version end parsing early. After that, each
 * option value is checked. The first positional argument is then looked up in kCommands, and its
 * shape decides how many operands are allowed, whether --to and --recycle are accepted, and which
 * operands must be absolute server paths. Every failed check returns a UsageError carrying the
 * message to print; only a fully checked command line returns Run.
 */
#include "cliarguments.h"

#include "transfer/transfertuning.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QUrl>

namespace {

// Appended to the parser's application description, so parser.helpText() for --help includes this
// command list.
const char *const kCommandsHelp
    = "Commands:\n"
      "  ls [REMOTE_DIR]                 folders, then files of a server folder (default \"/\")\n"
      "  ls --recycle                    entries in the recycle bin\n"
      "  mkdir REMOTE_DIR...             create server folders (the parent must exist)\n"
      "  upload LOCAL_PATH... [--to REMOTE_DIR]\n"
      "                                  upload files and folder trees (default \"/\")\n"
      "  download REMOTE_PATH... [--to LOCAL_DIR]\n"
      "                                  download files and folder trees (default \".\")\n"
      "  rm REMOTE_PATH...               move entries to the recycle bin\n"
      "  restore NAME...                 restore entries of the recycle bin by name\n"
      "  backup LOCAL_DIR...             one run of the folder backup over these folders\n"
      "\n"
      "Transfers keep --blocks N blocks of each file in flight (1 to 8, default 4);\n"
      "--limit-up and --limit-down cap the rate of all uploads or downloads\n"
      "together: RATE in KiB/s, or with a K or M suffix (\"512K\", \"2M\"); 0 = none.\n"
      "\n"
      "Remote paths are absolute server paths such as \"/\" or \"/a/b\".\n"
      "The password is read from VIZOZAZ_PASSWORD, else from standard input\n"
      "(a prompt without echo on a terminal). Exit codes: 0 success, 1 a failed\n"
      "operation, 2 a usage error.\n"
      "\n"
      "upload and download try each transfer once; --retries N tries one that\n"
      "failed for a passing reason (network, timeout, server error) up to N\n"
      "more times, after 2 s, 10 s, then 60 s.\n";

// What parseCliArguments checks for one command; runCli's table in cliapp.cpp holds the code for
// each name.
struct CommandShape
{
    const char *name;
    int minOperands;
    // For example, "ls" allows 0 or 1 operand, and "mkdir" allows 1 or more.
    int maxOperands; // -1: unbounded
    // When true, every operand must start with "/"; restore names and backup folders are not
    // checked this way.
    bool remoteOperands;
    bool takesTo;
    bool takesRecycle;
};

// The only list of accepted commands: a name missing here is refused as unknown before runCli ever
// looks it up.
const CommandShape kCommands[] = {
    {"ls", 0, 1, true, false, true},
    {"mkdir", 1, -1, true, false, false},
    {"upload", 1, -1, false, true, false},
    {"download", 1, -1, true, true, false},
    {"rm", 1, -1, true, false, false},
    {"restore", 1, -1, false, false, false},
    {"backup", 1, -1, false, false, false},
};

// Linear search by exact name; returns nullptr for an unknown command, which parseCliArguments
// turns into a usage error.
const CommandShape *findCommand(const QString &name)
{
    for (const CommandShape &shape : kCommands) {
        if (name == QLatin1String(shape.name))
            return &shape;
    }
    return nullptr;
}

ParseResult usageError(const QString &message)
{
    ParseResult result;
    result.outcome = ParseResult::UsageError;
    result.message = message;
    return result;
}

bool isServerUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment()
        && url.userInfo().isEmpty();
}

} // namespace

ParseResult parseCliArguments(const QStringList &argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Command-line client of the vizOzaz 网盘 drive.\n\n")
        + QLatin1String(kCommandsHelp));
    // Options after the command are still read as options, so "upload a b --to /x" works like
    // "upload --to /x a b".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption helpOption(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption(
        QStringLiteral("version"), QStringLiteral("Show the version and exit."));
    const QCommandLineOption serverOption(QStringLiteral("server"),
        QStringLiteral("Drive server address (default: VIZOZAZ_SERVER or http://127.0.0.1:8080)."),
        QStringLiteral("URL"));
    const QCommandLineOption userOption(QStringLiteral("user"),
        QStringLiteral("Account name (default: VIZOZAZ_USER or the last desktop login)."),
        QStringLiteral("NAME"));
    const QCommandLineOption jsonOption(
        QStringLiteral("json"), QStringLiteral("Machine-readable output (JSON)."));
    const QCommandLineOption toOption(QStringLiteral("to"),
        QStringLiteral("Target folder of upload (remote) or download (local)."),
        QStringLiteral("DIR"));
    const QCommandLineOption recycleOption(
        QStringLiteral("recycle"), QStringLiteral("ls: list the recycle bin."));
    const QCommandLineOption blocksOption(QStringLiteral("blocks"),
        QStringLiteral("Blocks of one file in flight at once, 1 to 8 (default 4)."),
        QStringLiteral("N"));
    const QCommandLineOption limitUpOption(QStringLiteral("limit-up"),
        QStringLiteral("Upload rate limit for all transfers (KiB/s, or K/M suffix; 0 = none)."),
        QStringLiteral("RATE"));
    const QCommandLineOption limitDownOption(QStringLiteral("limit-down"),
        QStringLiteral("Download rate limit for all transfers (KiB/s, or K/M suffix; 0 = none)."),
        QStringLiteral("RATE"));
    const QCommandLineOption retriesOption(QStringLiteral("retries"),
        QStringLiteral("upload, download: retry a transfer after a passing failure up to N times."),
        QStringLiteral("N"));
    parser.addOptions({helpOption, versionOption, serverOption, userOption, jsonOption, toOption,
        recycleOption, blocksOption, limitUpOption, limitDownOption, retriesOption});
    parser.addPositionalArgument(QStringLiteral("command"),
        QStringLiteral("What to do (see above)."), QStringLiteral("COMMAND [ARG...]"));

    // Fails on unknown options or options missing their value, before help or version are looked
    // at.
    if (!parser.parse(argv))
        return usageError(parser.errorText());

    ParseResult result;
    // Help is checked before any command or value check, so "--help" works alone and even
    // alongside a wrong command.
    if (parser.isSet(helpOption)) {
        result.outcome = ParseResult::Help;
        result.message = parser.helpText();
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.outcome = ParseResult::Version;
        result.message = QStringLiteral("%1 %2").arg(
            QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
        return result;
    }

    // The parser keeps every occurrence and value() would silently take the last one, so a
    // repeated option is refused instead; names().constLast() is the long name, for example
    // "server".
    for (const QCommandLineOption *single :
        {&serverOption, &userOption, &toOption, &blocksOption, &limitUpOption, &limitDownOption,
            &retriesOption}) {
        if (parser.values(*single).size() > 1)
            return usageError(QStringLiteral("option --%1 given more than once")
                                  .arg(single->names().constLast()));
    }

    CliArguments &args = result.args;
    args.json = parser.isSet(jsonOption);
    args.recycle = parser.isSet(recycleOption);
    args.server = parser.value(serverOption);
    args.user = parser.value(userOption);
    args.to = parser.value(toOption);
    // Only checked when given; an address taken from the environment or the default is not checked
    // here.
    if (parser.isSet(serverOption) && !isServerUrl(args.server))
        return usageError(QStringLiteral("--server needs an http:// or https:// address with a "
                                         "host, such as http://127.0.0.1:8080"));
    // An option made only of spaces is refused rather than falling back to VIZOZAZ_USER.
    if (parser.isSet(userOption) && args.user.trimmed().isEmpty())
        return usageError(QStringLiteral("--user needs an account name"));
    if (parser.isSet(blocksOption)) {
        bool ok = false;
        // The value is trimmed, so " 4 " is accepted; "4x" fails toInt, and values outside the
        // TransferTuning bounds are refused.
        args.blocks = parser.value(blocksOption).trimmed().toInt(&ok);
        if (!ok || args.blocks < TransferTuning::minBlocksInFlight
            || args.blocks > TransferTuning::maxBlocksInFlight)
            return usageError(QStringLiteral("--blocks needs a number from 1 to 8"));
    }
    // parseRate writes the parsed rate straight into args.limitUp; limitUp stays 0 (no limit) when
    // the option is absent.
    if (parser.isSet(limitUpOption)
        && !TransferTuning::parseRate(parser.value(limitUpOption), &args.limitUp))
        return usageError(QStringLiteral("--limit-up needs a rate such as 512, 512K or 2M"));
    if (parser.isSet(limitDownOption)
        && !TransferTuning::parseRate(parser.value(limitDownOption), &args.limitDown))
        return usageError(QStringLiteral("--limit-down needs a rate such as 512, 512K or 2M"));
    if (parser.isSet(retriesOption)) {
        bool number = false;
        args.retries = parser.value(retriesOption).toInt(&number);
        if (!number || args.retries < 0 || args.retries > 100)
            return usageError(QStringLiteral("--retries needs a number from 0 to 100"));
    }

    // The program name is not among the positional arguments, so the first one is the command and
    // the rest are its operands.
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(QStringLiteral("no command given (try --help)"));
    args.command = positional.takeFirst();
    args.operands = positional;

    const CommandShape *shape = findCommand(args.command);
    if (!shape)
        return usageError(QStringLiteral("unknown command \"%1\" (try --help)").arg(args.command));
    // For example, "mkdir" alone gives "missing operand", and "ls /a /b" gives "too many
    // operands".
    if (args.operands.size() < shape->minOperands)
        return usageError(QStringLiteral("%1: missing operand (try --help)").arg(args.command));
    if (shape->maxOperands >= 0 && args.operands.size() > shape->maxOperands)
        return usageError(QStringLiteral("%1: too many operands").arg(args.command));
    // Uses isSet, so "--to ''" on a command that takes --to passes this check and is caught by the
    // empty check below.
    if (parser.isSet(toOption) && !shape->takesTo)
        return usageError(
            QStringLiteral("%1: --to is not an option of this command").arg(args.command));
    if (args.recycle && !shape->takesRecycle)
        return usageError(
            QStringLiteral("%1: --recycle is not an option of this command").arg(args.command));
    // Not part of CommandShape: only upload and download accept --retries.
    if (parser.isSet(retriesOption) && args.command != QLatin1String("upload")
        && args.command != QLatin1String("download"))
        return usageError(
            QStringLiteral("%1: --retries is not an option of this command").arg(args.command));
    // For example, "ls --recycle /a" is refused, because the recycle listing takes no folder.
    if (args.recycle && !args.operands.isEmpty())
        return usageError(QStringLiteral("ls --recycle takes no folder"));
    if (parser.isSet(toOption) && args.to.isEmpty())
        return usageError(QStringLiteral("--to needs a folder"));

    // Upload's --to is a server folder and is checked here, while download's --to is a local
    // folder and is not. For example, "ls a/b" is refused.
    QStringList remote;
    if (shape->remoteOperands)
        remote = args.operands;
    if (args.command == QLatin1String("upload") && parser.isSet(toOption))
        remote << args.to;
    for (const QString &path : qAsConst(remote)) {
        if (!path.startsWith(QLatin1Char('/')))
            return usageError(QStringLiteral("%1: remote paths are absolute (\"/\", \"/a/b\"), "
                                             "not \"%2\"")
                                  .arg(args.command, path));
    }
    // Applies to every command. An empty operand of a remote command already failed the
    // absolute-path check above, with that message.
    for (const QString &operand : qAsConst(args.operands)) {
        if (operand.isEmpty())
            return usageError(QStringLiteral("%1: empty operand").arg(args.command));
    }

    // The only path that returns Run; args is fully filled and checked at this point.
    result.outcome = ParseResult::Run;
    return result;
}
