/*
 * Decodes the server's file and directory objects into Diskfileinformation records. The server may
 * send sizes and integer fields as JSON numbers or as strings, so fileSizeText and intFromText
 * accept both and fall back to "0" or 0. fileEntryFromJson and dirEntryFromJson fill the record,
 * set its directory and recycled flags, and choose icon resource paths. A file's icon follows its
 * type; a directory gets one of two fixed icons.
 */
#include "entrydecoding.h"

#include "filepresentation.h"

#include <QVariant>
#include <climits>
#include <cmath>

namespace {

const QString kMyResources = QStringLiteral("我的资源");

QString text(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Doubles are exact up to 2^53; beyond that a size is not trustworthy.
constexpr double kLargestExactInteger = 9007199254740992.0;

} // namespace

QString fileSizeText(const QJsonValue &value)
{
    const QString zero = QStringLiteral("0");
    // Taking the integral route avoids going through a double, which would round a size such as
    // 2^53 + 1.
    if (value.isDouble()) {
        const QVariant variant = value.toVariant();
        if (variant.type() == QVariant::LongLong || variant.type() == QVariant::ULongLong
            || variant.type() == QVariant::Int) {
            const qint64 size = variant.toLongLong();
            return size >= 0 ? QString::number(size) : zero;
        }
        const double size = value.toDouble();
        // For example, 1.5, -3, NaN and 1e20 each give "0", while 4096.0 gives "4096".
        if (!std::isfinite(size) || size < 0 || std::floor(size) != size
            || size > kLargestExactInteger)
            return zero;
        return QString::number(static_cast<qint64>(size));
    }
    if (value.isString()) {
        bool ok = false;
        // Whitespace is trimmed first. Text such as "12 KB" or "1.5" makes toLongLong fail, and a
        // negative value is refused, so both give "0".
        const qint64 size = value.toString().trimmed().toLongLong(&ok);
        return ok && size >= 0 ? QString::number(size) : zero;
    }
    return zero;
}

int intFromText(const QJsonValue &value)
{
    // toInt returns 0 on any text that is not a plain integer, so "3.0" gives 0.
    if (value.isString())
        return value.toString().trimmed().toInt();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A fractional value, NaN, or anything outside int range fails this test and falls through
        // to 0.
        if (std::floor(number) == number && number >= INT_MIN && number <= INT_MAX)
            return static_cast<int>(number);
    }
    return 0;
}

Diskfileinformation fileEntryFromJson(const QJsonObject &object, bool readAbsPath)
{
    Diskfileinformation entry;
    entry.baseName = text(object, "rfiFileName");
    entry.fileType = text(object, "rfiFileType");
    // fileType is appended directly to baseName, with no separator added.
    entry.fileName = entry.baseName + entry.fileType;
    entry.fileSize = fileSizeText(object.value(QLatin1String("rfiFileSize")));
    entry.showSize = getShowSizeWithFileSize(entry.fileSize);
    entry.lastUpdateTime = text(object, "lastUpdateTime");
    entry.uuid = text(object, "uuid");
    entry.md5 = text(object, "md5");
    entry.copy = object.value(QLatin1String("copy")).toBool();
    if (readAbsPath)
        entry.absPath = text(object, "radAbsPath");
    entry.specialType = intFromText(object.value(QLatin1String("radSpecialType")));
    // These two flags are set to 0 whatever the JSON holds.
    entry.isDirectory = 0;
    entry.isRecycled = 0;
    const QString icon = getFileTypeImage(entry.fileType);
    entry.smallIcon = QStringLiteral(":/image/iconmin/") + icon;
    entry.largeIcon = QStringLiteral(":/image/iconmax/") + icon;
    return entry;
}

Diskfileinformation dirEntryFromJson(const QJsonObject &object)
{
    Diskfileinformation entry;
    entry.fileName = text(object, "radDirName");
    entry.baseName = entry.fileName;
    // A directory's size is an empty string rather than "0", and its showSize is not set.
    entry.fileSize = QString();
    entry.lastUpdateTime = text(object, "lastUpdateTime");
    entry.uuid = text(object, "uuid");
    entry.copy = object.value(QLatin1String("copy")).toBool();
    entry.absPath = text(object, "radAbsPath");
    entry.specialType = intFromText(object.value(QLatin1String("radSpecialType")));
    entry.isDirectory = 1;
    entry.isRecycled = 0;
    // The apps icon goes only to a directory with special type 1 whose name equals kMyResources;
    // every other directory gets file.png.
    const bool myResources = entry.specialType == 1 && entry.fileName == kMyResources;
    const QString icon = myResources ? QStringLiteral("apps.png") : QStringLiteral("file.png");
    entry.smallIcon = QStringLiteral(":/image/iconmin/") + icon;
    entry.largeIcon = QStringLiteral(":/image/iconmax/") + icon;
    return entry;
}
