// Diagnostics of the server client; switch on with
// QT_LOGGING_RULES="vizozaz.api.debug=true". Never log passwords or cookies.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApi)
