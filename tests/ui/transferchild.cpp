// A client without a window, for the tests that kill one: logs in, queues
// the uploads and downloads named on its command line through the transfer
// rows and the scheduler exactly as the desktop client does, says "running"
// and transfers until it is killed.
//
//   vz_transferchild SERVER USER PASSWORD LOCAL_DIR
//                    [up:PATH]... [down:UUID:NAME:SIZE:MD5]...
#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "app/records.h"
#include "rowsonpool.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfertuning.h"
#include "transfers/transferrows.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    registerRecordMetaTypes();
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: vz_transferchild SERVER USER PASSWORD LOCAL_DIR ...\n");
        return 2;
    }
    Deployment::setServerAddress(args.at(1));
    // Logging in opens the account's database, as in the desktop client.
    if (!vizozazsession::getInstance()->login(args.at(2), args.at(3), 0)) {
        std::fprintf(stderr, "login failed\n");
        return 3;
    }

    QStringList uploads;
    QList<Diskfileinformation> downloads;
    for (const QString &arg : args.mid(5)) {
        if (arg.startsWith(QLatin1String("up:"))) {
            uploads << arg.mid(3);
            continue;
        }
        const QStringList parts = arg.split(QLatin1Char(':'));
        if (parts.size() != 5 || parts.first() != QLatin1String("down"))
            return 2;
        Diskfileinformation entry;
        entry.uuid = parts.at(1);
        entry.fileName = parts.at(2);
        entry.fileSize = parts.at(3);
        entry.md5 = parts.at(4);
        downloads << entry;
    }

    // One block at a time, so that the server's delay sets the pace.
    TransferTuning::setBlocksInFlight(1);
    loadfilethreadpool pool;
    TransferRows rows;
    wireRowsToPool(rows, pool);
    pool.createfilethread();

    rows.queueUploads(uploads, QString(), 0);
    rows.queueDownloads(downloads, args.at(4),
        [](const Diskfileinformation &, QList<Diskfileinformation> &,
            QList<Diskfileinformation> &) { return false; });
    pool.ontimerout();
    std::printf("running\n");
    std::fflush(stdout);
    return app.exec();
}
