// vizozaz-cli: the drive from the command line (see --help).
#include "cli/commands.h"

#include "app/records.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizozaz-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIZOZAZ_VERSION));
    registerRecordMetaTypes();
    return runCli(QCoreApplication::arguments());
}
