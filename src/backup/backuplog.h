// Diagnostics of the folder backup; switch on with
// QT_LOGGING_RULES="vizozaz.backup.debug=true". Never log cookies.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBackup)
