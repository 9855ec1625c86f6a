/*
 * CliOutput writes lines or JSON documents to stdout and messages prefixed "vizozaz-cli: " to
 * stderr; each write is encoded as UTF-8 and flushed. Only error() marks that an error happened.
 * CliFormat renders entries, sizes, rates and durations for text listings. It escapes control and
 * hidden format characters, so server-supplied names cannot disturb the terminal.
 */
#include "clioutput.h"

#include "app/localnames.h"

#include <QJsonDocument>

CliOutput::CliOutput(bool json, FILE *out, FILE *err)
    : m_json(json)
    , m_out(out)
    , m_err(err)
{ }

// Only the subject is escaped; the reason is written as given.
void CliOutput::error(const QString &subject, const QString &reason)
{
    error(QStringLiteral("%1: %2").arg(CliFormat::printable(subject), reason));
}

// Sets m_hadError, which note() never does.
void CliOutput::error(const QString &message)
{
    m_hadError = true;
    write(m_err, QStringLiteral("vizozaz-cli: %1\n").arg(message));
}

void CliOutput::note(const QString &message)
{
    write(m_err, QStringLiteral("vizozaz-cli: %1\n").arg(message));
}

void CliOutput::line(const QString &text)
{
    write(m_out, text + QLatin1Char('\n'));
}

void CliOutput::document(const QJsonObject &object)
{
    // Hidden format characters can only stand inside strings there; written
    // as "\uNNNN" they read back as the same text but cannot reorder what a
    // terminal shows.
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (LocalNames::isHiddenFormatCharacter(c))
            out += QStringLiteral("\\u")
                + QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            out += c;
    }
    write(m_out, out);
}

void CliOutput::write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    fflush(stream);
}

namespace CliFormat {

QString printable(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (LocalNames::isHiddenFormatCharacter(c))
            out += QStringLiteral("\\u")
                + QString::number(u, 16).toUpper().rightJustified(4, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Text columns: the kind, the size right-aligned in 10, the time left-aligned in 19, the id
// left-aligned in 36, then the name, with "/" added for folders.
QString entryRow(const Diskfileinformation &entry)
{
    // Only the value 1 counts as a folder; any other value is shown as a file.
    const bool dir = entry.isDirectory == 1;
    const QString size = dir ? QStringLiteral("-") : bytes(entry.fileSize.toLongLong());
    const QString name = printable(entry.fileName) + (dir ? QStringLiteral("/") : QString());
    return QStringLiteral("%1  %2  %3  %4  %5")
        .arg(dir ? QStringLiteral("dir ") : QStringLiteral("file"))
        .arg(size, 10)
        .arg(printable(entry.lastUpdateTime), -19)
        .arg(printable(entry.uuid), -36)
        .arg(name);
}

// Size and md5 appear only for files. Names are not escaped here, because JSON quoting and
// document() handle them.
QJsonObject entryJson(const Diskfileinformation &entry)
{
    const bool dir = entry.isDirectory == 1;
    QJsonObject o;
    o.insert(QStringLiteral("name"), entry.fileName);
    o.insert(QStringLiteral("type"), dir ? QStringLiteral("dir") : QStringLiteral("file"));
    if (!dir) {
        o.insert(QStringLiteral("size"), entry.fileSize.toLongLong());
        o.insert(QStringLiteral("md5"), entry.md5);
    }
    o.insert(QStringLiteral("time"), entry.lastUpdateTime);
    o.insert(QStringLiteral("id"), entry.uuid);
    return o;
}

// Below 1024 the byte count is exact, and a negative value shows as "0 B". Otherwise the value is
// divided by 1024 until it is below 1024 or reaches EiB: 1536 gives "1.50 KiB", and 5000000 gives
// "4.77 MiB".
QString bytes(qint64 value)
{
    if (value < 1024)
        return QStringLiteral("%1 B").arg(value < 0 ? 0 : value);
    static const char *const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double v = double(value);
    int unit = -1;
    while (v >= 1024.0 && unit < 5) {
        v /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(v, 0, 'f', 2).arg(QLatin1String(units[unit]));
}

// The rate is truncated to whole bytes before formatting, so 1023.9 gives "1023 B/s".
QString rate(double bytesPerSecond)
{
    return bytes(qint64(bytesPerSecond)) + QStringLiteral("/s");
}

// 3725 gives h=1, m=2, s=5, shown as "1:02:05"; 65 gives "01:05"; a negative value gives "00:00".
QString duration(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace CliFormat
