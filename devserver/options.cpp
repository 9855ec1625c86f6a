/*
 * Turns the program's arguments into a ServerOptions value and supplies the help text.
 * parseCommandLine reads the arguments once, filling fields as it goes. Outer ids are collected on
 * the side and attached to accounts only after every --user has been read, so the two options may
 * come in either order. It stops at the first problem with a message and returns Error. It returns
 * Help at once for --help or -h. At the end it requires --data.
 */
#include "options.h"

#include "form.h"

namespace vzdev {

QString usageText()
{
    return QStringLiteral(
        "usage: vizozaz-devserver --data DIR --user NAME:PASSWORD [options]\n"
        "\n"
        "A small local drive server for development and tests.\n"
        "\n"
        "  --listen HOST:PORT      address to bind (default 127.0.0.1:8080; port 0 picks a free "
        "one)\n"
        "  --data DIR              folder for the database and the stored contents (required)\n"
        "  --user NAME:PASSWORD    an account; repeat for more. The name ends at the first ':'.\n"
        "                          An existing account gets the password and capacity given here.\n"
        "  --outer-id NAME=ID      the outer id for logging NAME in by outer id\n"
        "                          (default: \"outer-\" followed by the name)\n"
        "  --capacity BYTES        capacity of every account (default 10737418240)\n"
        "  --upload-limit BYTES    largest file that may be uploaded; 0 = no limit (default 0)\n"
        "  --preview-limit-mb N    largest file that may be previewed, in MiB (default 100)\n"
        "  --retention-days N      days a deleted entry stays in the recycle bin; 0 = forever "
        "(default 30)\n"
        "  --max-block BYTES       largest upload block accepted (default 8388608)\n"
        "  --threads N             connections served at once (default 48)\n"
        "  --request-log FILE      with --faults: also append the request log to FILE, one JSON "
        "object a line\n"
        "  --faults                turn on the test switches: request log and fault rules under "
        "/vizozaz/test/\n"
        "  --quiet                 no line per request on standard error\n"
        "  --help                  this text\n"
        "\n"
        "Prints \"listening on http://HOST:PORT\" when ready; stops on SIGINT or SIGTERM.\n");
}

namespace {

// Accepts only a whole decimal number no smaller than min. On failure *out is left unchanged.
bool takeInteger(const QString &text, qint64 min, qint64 *out)
{
    qint64 v = 0;
    if (!parseInteger(text, &v) || v < min)
        return false;
    *out = v;
    return true;
}

} // namespace

ParseResult parseCommandLine(const QStringList &args, ServerOptions *o, QString *message)
{
    std::vector<std::pair<QString, QString>> outerIds;
    for (int i = 0; i < args.size(); ++i) {
        const QString arg = args.at(i);
        // Takes the next argument as this option's value and moves i past it. At the end of the
        // list it writes "X needs a value" into the message and returns false.
        auto needValue = [&](QString *value) {
            if (i + 1 >= args.size()) {
                *message = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            *value = args.at(++i);
            return true;
        };
        QString value;
        qint64 number = 0;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            *message = usageText();
            return ParseResult::Help;
        } else if (arg == QLatin1String("--faults")) {
            o->testSwitches = true;
        } else if (arg == QLatin1String("--quiet")) {
            o->quiet = true;
        } else if (arg == QLatin1String("--listen")) {
            if (!needValue(&value))
                return ParseResult::Error;
            // The last colon splits host from port, so a host with colons keeps them: "::1:9000"
            // gives host "::1" and port 9000. An empty host or a port above 65535 is rejected.
            // Port 0 is accepted.
            const int colon = value.lastIndexOf(QLatin1Char(':'));
            if (colon <= 0 || !takeInteger(value.mid(colon + 1), 0, &number) || number > 65535) {
                *message = QStringLiteral("--listen wants HOST:PORT, got \"%1\"").arg(value);
                return ParseResult::Error;
            }
            o->host = value.left(colon);
            o->port = static_cast<int>(number);
        } else if (arg == QLatin1String("--data")) {
            if (!needValue(&value))
                return ParseResult::Error;
            o->dataDir = value;
        } else if (arg == QLatin1String("--user")) {
            if (!needValue(&value))
                return ParseResult::Error;
            // The first colon ends the name, so the password may contain colons: "bob:a:b" gives
            // name "bob" and password "a:b". An empty name is rejected, but an empty password is
            // not.
            const int colon = value.indexOf(QLatin1Char(':'));
            if (colon <= 0) {
                *message = QStringLiteral("--user wants NAME:PASSWORD, got \"%1\"").arg(value);
                return ParseResult::Error;
            }
            AccountSpec account;
            account.name = value.left(colon);
            account.password = value.mid(colon + 1);
            // Repeating --user with the same name adds another entry rather than replacing the
            // earlier one.
            o->accounts.push_back(account);
        } else if (arg == QLatin1String("--outer-id")) {
            if (!needValue(&value))
                return ParseResult::Error;
            const int eq = value.indexOf(QLatin1Char('='));
            // The first '=' splits name from id, and both must be non-empty: "=x" and "bob=" are
            // errors.
            if (eq <= 0 || eq == value.size() - 1) {
                *message = QStringLiteral("--outer-id wants NAME=ID, got \"%1\"").arg(value);
                return ParseResult::Error;
            }
            outerIds.emplace_back(value.left(eq), value.mid(eq + 1));
        } else if (arg == QLatin1String("--capacity") || arg == QLatin1String("--upload-limit")
            || arg == QLatin1String("--preview-limit-mb")
            || arg == QLatin1String("--retention-days") || arg == QLatin1String("--max-block")
            || arg == QLatin1String("--threads")) {
            if (!needValue(&value))
                return ParseResult::Error;
            // --max-block and --threads need at least 1. The other numeric options accept 0.
            const qint64 min
                = (arg == QLatin1String("--max-block") || arg == QLatin1String("--threads")) ? 1
                                                                                             : 0;
            if (!takeInteger(value, min, &number)) {
                *message = QStringLiteral("%1 wants a whole number of at least %2, got \"%3\"")
                               .arg(arg)
                               .arg(min)
                               .arg(value);
                return ParseResult::Error;
            }
            // Values are stored as given, except retention days and threads. These are capped at
            // 100000 and 1024 before narrowing to int, so --threads 5000 yields 1024.
            if (arg == QLatin1String("--capacity"))
                o->capacity = number;
            else if (arg == QLatin1String("--upload-limit"))
                o->uploadLimit = number;
            else if (arg == QLatin1String("--preview-limit-mb"))
                o->previewLimitMb = number;
            else if (arg == QLatin1String("--retention-days"))
                o->retentionDays = static_cast<int>(std::min<qint64>(number, 100000));
            else if (arg == QLatin1String("--max-block"))
                o->maxBlockSize = number;
            else
                o->threads = static_cast<int>(std::min<qint64>(number, 1024));
        } else if (arg == QLatin1String("--request-log")) {
            if (!needValue(&value))
                return ParseResult::Error;
            o->requestLogFile = value;
        } else {
            *message = QStringLiteral("unknown option \"%1\" (see --help)").arg(arg);
            return ParseResult::Error;
        }
    }
    // An id applies to every account with that name. An id that names no account is an error.
    for (const auto &id : outerIds) {
        bool found = false;
        for (AccountSpec &account : o->accounts) {
            if (account.name == id.first) {
                account.outerId = id.second;
                found = true;
            }
        }
        if (!found) {
            *message
                = QStringLiteral("--outer-id names \"%1\", which no --user gives").arg(id.first);
            return ParseResult::Error;
        }
    }
    // Checked last, so an error in an earlier argument is reported instead of a missing --data.
    if (o->dataDir.isEmpty()) {
        *message = QStringLiteral("--data DIR is required (see --help)");
        return ParseResult::Error;
    }
    return ParseResult::Run;
}

} // namespace vzdev
