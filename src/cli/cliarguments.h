// Command line of vizozaz-cli: global options, one command and its operands.
// Parsing is pure (no I/O), so it can be checked without a server.
#pragma once

#include "transfer/transfertuning.h"

#include <QString>
#include <QStringList>

struct CliArguments
{
    QString server; // --server, empty: the deployment's address
    QString user; // --user, empty: VIZOZAZ_USER or the last desktop login
    bool json = false;
    QString command; // ls, mkdir, upload, download, rm, restore, backup
    QStringList operands;
    QString to; // --to: remote folder (upload) or local folder (download)
    bool recycle = false; // ls --recycle
    int blocks = TransferTuning::defaultBlocksInFlight; // --blocks: blocks of one file in flight
    qint64 limitUp = 0; // --limit-up, bytes per second; 0 = none
    qint64 limitDown = 0; // --limit-down
    int retries = 0; // --retries: automatic retries of a transfer after a passing failure
};

struct ParseResult
{
    enum Outcome { Run, Help, Version, UsageError };
    Outcome outcome = UsageError;
    CliArguments args;
    QString message; // help text, version line or the usage error
};

// `argv` includes the program name first, as QCoreApplication::arguments().
ParseResult parseCliArguments(const QStringList &argv);

// Exit codes of the program.
namespace CliExit {
constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;
} // namespace CliExit
