// Diagnostics of the transfer engine; switch on with
// QT_LOGGING_RULES="vizozaz.transfer.debug=true". Never log cookies.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
