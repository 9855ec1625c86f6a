/*
 * Builds the data-root and settings-file paths under the home folder, and supplies small
 * standalone text helpers: percent decoding, an MD5 hex digest, elision to a pixel width, a
 * compact size label and a file category taken from substrings. Only getSettingsInfoPath depends
 * on another helper here.
 */
#include "utils.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStandardPaths>

QString getDataRootPath()
{
    const QStringList homes = QStandardPaths::standardLocations(QStandardPaths::HomeLocation);
    // An empty location list falls back to QDir::homePath, so the root is never built on an empty
    // home.
    const QString home = homes.isEmpty() ? QDir::homePath() : homes.first();
    const QChar sep = QDir::separator();
    return home + sep + QStringLiteral("library") + sep + QStringLiteral("VizOzaz");
}

QString getSettingsInfoPath()
{
    return getDataRootPath() + QDir::separator() + QStringLiteral("sysset.ini");
}

QString urldecode(const QString &text)
{
    if (text.isNull())
        return QString();
    QByteArray decoded = QByteArray::fromPercentEncoding(text.toUtf8(), '%');
    // Decoding stops at the first decoded NUL: "a%00b" gives "a".
    const int nul = decoded.indexOf('\0');
    if (nul >= 0)
        decoded.truncate(nul);
    return QString::fromUtf8(decoded);
}

QString getMD5Encode(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

void deleteDirWithPath(const QString &path)
{
    if (path.isEmpty())
        return;
    // A link goes itself; what it points to is not this folder's content.
    // (Links inside are removed as links by removeRecursively.)
    if (QFileInfo(path).isSymLink()) {
        QFile::remove(path);
        return;
    }
    QDir dir(path);
    if (dir.exists())
        dir.removeRecursively();
}

QString getFontSize(const QString &text, const QFont &font, int width)
{
    const QFontMetrics metrics(font);
    // Text that already fits is returned unchanged, not re-elided.
    if (metrics.horizontalAdvance(text) > width)
        return metrics.elidedText(text, Qt::ElideRight, width);
    return text;
}

QString readableFilesize(quint64 size)
{
    static const char *const units[] = {"B", "K", "M", "G", "T", "P"};
    double value = static_cast<double>(size);
    int unit = 0;
    quint64 remainder = 0;
    if (size >= 1024) {
        double previous = value;
        do {
            previous = value;
            value /= 1024.0;
            ++unit;
        } while (value >= 1024.0 && unit < 5);
        // Example, 1546: value 1.509, unit K, remainder 1546 % 1024 = 522, printed as "1.52K"; a
        // zero remainder drops the point ("2K").
        remainder = static_cast<quint64>(previous) % 1024;
    }
    QString result = QString::number(static_cast<quint64>(value));
    if (remainder >= 1)
        result += QLatin1Char('.') + QString::number(remainder).left(2);
    return result + QLatin1String(units[unit]);
}

int getfiletype(const QString &text)
{
    // The first match wins and matching is case-sensitive anywhere in the text: "docs.png" gives
    // 0.
    if (text.contains(QLatin1String("doc")) || text.contains(QLatin1String("pdf")))
        return 0;
    if (text.contains(QLatin1String("png")))
        return 1;
    if (text.contains(QLatin1String("rar")))
        return 2;
    if (text.contains(QLatin1String("avi")))
        return 3;
    return -1;
}
