// vizozaz-cli: the drive from the command line (see --help).
#include "cli/commands.h"

#include "app/records.h"

#include <QCoreApplication>
#include <QLoggingCategory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vizozaz-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VIZOZAZ_VERSION));
    // Standard error is for the user: diagnostics only when asked for with
    // QT_LOGGING_RULES (which takes precedence over this).
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    registerRecordMetaTypes();
    return runCli(QCoreApplication::arguments());
}
