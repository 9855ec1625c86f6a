/*
 * Turns a server entry's type and size text into what the interface shows. The icon comes from
 * scanning a fixed, ordered table of needle groups against the lower-cased extension. The size
 * text comes from dividing by 1024 until the value is below 1024 and then choosing the matching
 * unit.
 */
#include "filepresentation.h"

#include <QStringList>
#include <QtGlobal>
#include <cmath>

namespace {
struct IconGroup
{
    QStringList needles;
    const char *icon;
};
} // namespace

QString getFileTypeImage(const QString &type)
{
    // Needles match as substrings and the first group in table order wins. So "docm" gives
    // "doc.png" and "tgz" gives "zip.png".
    static const IconGroup groups[] = {
        {{"docx", "doc", "wps"}, "doc.png"},
        {{"bmp", "jpg", "png", "gif", "jpeg"}, "pic.png"},
        {{"wma", "mp3", "wav"}, "mid.png"},
        {{"pptx", "ppt"}, "ppt.png"},
        {{"zip", "rar", "7z", "gz", "tar"}, "zip.png"},
        {{"torrent", "ed2k"}, "bt.png"},
        {{"rmvb", "divx", "mpeg", "rm", "asf", "mpg", "vob", "mpe", "wmv", "mp4", "mkv", "mov",
             "avi"},
            "avi.png"},
        {{"xlsx", "xls"}, "xls.png"},
        {{"txt"}, "txt.png"},
        {{"apk"}, "apk.png"},
        {{"dwg"}, "dwg.png"},
        {{"pdf"}, "pdf.png"},
        {{"exe"}, "exe.png"},
        {{"ipa"}, "ipa.png"},
    };

    QString kind = type.toLower();
    // Only the part after the last dot is used: "archive.TAR.GZ" gives "gz". A trailing dot leaves
    // an empty part, so the whole text is kept.
    if (!kind.isEmpty() && kind.contains(QLatin1Char('.'))) {
        const QString last = kind.split(QLatin1Char('.')).last();
        if (!last.isEmpty())
            kind = last;
    }
    for (const IconGroup &group : groups) {
        for (const QString &needle : group.needles) {
            if (kind.contains(needle))
                return QLatin1String(group.icon);
        }
    }
    return QStringLiteral("other.png");
}

QString getShowSizeWithFileSize(const QString &sizeText)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB", "BB"};
    constexpr int unitCount = sizeof(units) / sizeof(units[0]);
    bool ok = false;
    double value = sizeText.toDouble(&ok);
    // A non-number, a negative value or infinity counts as zero bytes.
    if (!ok || !(value > 0) || !qIsFinite(value))
        value = 0;
    int unit = 0;
    // 1536 gives 1.5 with unit 1, which prints "1.50KB". Past the tenth unit the number is printed
    // without a unit.
    while (value >= 1024) {
        value /= 1024;
        ++unit;
    }
    const QString number = QString::number(value, 'f', 2);
    return unit < unitCount ? number + QLatin1String(units[unit]) : number;
}
