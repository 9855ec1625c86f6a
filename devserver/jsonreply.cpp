/*
 * Builds the JSON the server sends: a common envelope around every reply, and entries that
 * describe a stored file or folder, with folder paths resolved through the Store. Also formats
 * byte counts for display.
 */
#include "jsonreply.h"

namespace vzdev {

QJsonObject envelope(
    bool success, const QJsonValue &data, qint64 totalCount, const QStringList &errors)
{
    QJsonObject o;
    o.insert(QStringLiteral("success"), success);
    o.insert(QStringLiteral("data"), data);
    o.insert(QStringLiteral("totalCount"), totalCount);
    o.insert(QStringLiteral("actionErrors"), QJsonArray::fromStringList(errors));
    return o;
}

QJsonObject fileJson(Store &store, const File &file)
{
    QJsonObject o;
    o.insert(QStringLiteral("uuid"), file.uuid);
    o.insert(QStringLiteral("rfiFileName"), file.stem);
    o.insert(QStringLiteral("rfiFileType"), file.ext);
    o.insert(QStringLiteral("rfiFileSize"), file.size);
    o.insert(QStringLiteral("md5"), file.md5);
    o.insert(QStringLiteral("lastUpdateTime"), file.updated);
    o.insert(QStringLiteral("copy"), file.copy);
    o.insert(QStringLiteral("rfiFileStatus"), file.status);
    o.insert(QStringLiteral("dirUuid"), file.dirUuid);
    o.insert(QStringLiteral("category"), Store::categoryOf(file.ext));
    // A file whose folder the store cannot find is reported with the root path "/".
    auto folder = store.dir(file.accountId, file.dirUuid);
    o.insert(QStringLiteral("radAbsPath"), folder ? store.absPath(*folder) : QStringLiteral("/"));
    return o;
}

QJsonObject dirJson(Store &store, const Dir &dir)
{
    QJsonObject o;
    o.insert(QStringLiteral("uuid"), dir.uuid);
    o.insert(QStringLiteral("radDirName"), dir.name);
    o.insert(QStringLiteral("radAbsPath"), store.absPath(dir));
    // The special type is sent as text, not as a JSON number.
    o.insert(QStringLiteral("radSpecialType"), QString::number(dir.specialType));
    o.insert(QStringLiteral("radParentUuid"), dir.parentUuid);
    o.insert(QStringLiteral("radDirStatus"), dir.status);
    o.insert(QStringLiteral("lastUpdateTime"), dir.updated);
    o.insert(QStringLiteral("copy"), dir.copy);
    return o;
}

QString formatSize(qint64 bytes)
{
    static const char *units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = bytes > 0 ? static_cast<double>(bytes) : 0.0;
    int unit = 0;
    // Divides by 1024 until the value is below 1024 or the unit is the last one, EB. For example,
    // 1536 becomes 1.5 after one step and prints as "1.50KB". Zero and negative sizes print as
    // "0.00B".
    while (value >= 1024.0 && unit < 6) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 2) + QLatin1String(units[unit]);
}

} // namespace vzdev
