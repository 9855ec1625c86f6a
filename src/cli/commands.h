// The commands of vizozaz-cli. Each runs after a successful login, reports
// its results through CliOutput and returns the exit code (CliExit).
#pragma once

#include "app/records.h"
#include "cliarguments.h"

#include <QList>

class CliOutput;
class RemoteTree;
class vizozazsession;

struct CommandEnv
{
    const CliArguments &args;
    CliOutput &out;
    vizozazsession *session;
    RemoteTree &tree;
};

int runList(CommandEnv &env); // ls
int runMakeDir(CommandEnv &env); // mkdir
int runRemove(CommandEnv &env); // rm
int runRestore(CommandEnv &env); // restore
int runUpload(CommandEnv &env); // upload
int runDownload(CommandEnv &env); // download
int runBackup(CommandEnv &env); // backup

// Every entry of the recycle bin (all pages), folders first. Empty, with
// `ok` false, when any page could not be listed.
QList<Diskfileinformation> listRecycleBin(vizozazsession *session, bool *ok = nullptr);

// Runs the whole program on the given arguments (program name first).
int runCli(const QStringList &argv);
