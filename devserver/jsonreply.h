// The reply envelope and the JSON shapes of folders and files.
#pragma once

#include "store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace vzdev {

// {"success", "data", "totalCount", "actionErrors"}.
QJsonObject envelope(
    bool success, const QJsonValue &data, qint64 totalCount, const QStringList &errors = {});

// A file entry: "rfiFileName" (name without the extension), "rfiFileType"
// (the extension with its dot, or empty), "rfiFileSize" (integer), "md5",
// "uuid", "lastUpdateTime", "copy", "radAbsPath" (the folder's path), ...
QJsonObject fileJson(Store &store, const File &file);
// A folder entry: "radDirName", "radAbsPath", "radSpecialType" (text),
// "uuid", "lastUpdateTime", "copy", ...
QJsonObject dirJson(Store &store, const Dir &dir);

// 1536 -> "1.50KB", 0 -> "0.00B".
QString formatSize(qint64 bytes);

} // namespace vzdev
