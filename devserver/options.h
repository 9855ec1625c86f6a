// Settings of one server instance and the command line that fills them.
#pragma once

#include "store.h"

#include <QString>

#include <vector>

namespace vzdev {

struct ServerOptions
{
    QString host = QStringLiteral("127.0.0.1");
    int port = 8080; // 0 picks a free port
    QString dataDir;
    std::vector<AccountSpec> accounts;
    qint64 capacity = 10LL * 1024 * 1024 * 1024; // per account, bytes
    qint64 uploadLimit = 0; // bytes; 0 = no limit
    qint64 previewLimitMb = 100; // 0 = no file can be previewed
    int retentionDays = 30; // 0 = the recycle bin is never emptied automatically
    QString requestLogFile;
    bool testSwitches = false; // request log and fault rules (--faults)
    qint64 maxBlockSize = 8LL * 1024 * 1024;
    int threads = 48; // connections served at once (each keep-alive connection holds one)
    bool quiet = false; // no per-request lines on stderr
};

enum class ParseResult { Run, Help, Error };

// Fills `options` from the arguments (argv[0] excluded). On Error, *message
// says why; on Help, *message is the usage text.
ParseResult parseCommandLine(const QStringList &args, ServerOptions *options, QString *message);
QString usageText();

} // namespace vzdev
