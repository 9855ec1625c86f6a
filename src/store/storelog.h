// Diagnostics of the local store ("vizozaz.store"). Never log secrets here.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStore)
