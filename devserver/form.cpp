/*
 * Decodes URL-encoded form text into an ordered list of key/value pairs, and adds small parsers
 * for integers and comma-separated id lists. percentDecode turns %XX escapes into bytes.
 * Form::parse splits the text into fields, may join unknown-key pieces back onto the previous
 * value, then decodes the fields and keeps the first value of each key. add, has, value and remove
 * search the same vector one entry at a time, so fields stay in the order their keys first
 * appeared.
 */
#include "form.h"

#include <algorithm>

namespace vzdev {

namespace {

// Returns the digit's value from 0 to 15, or -1 for any other character, so the caller can keep a
// broken escape as it is.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

QByteArray percentDecode(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Needs two characters after the '%'. "a%4" keeps all three bytes literally. "%41" becomes
        // "A", and the index skips both hex digits.
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text.at(i + 1));
            const int lo = hexValue(text.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                out.append(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

void Form::parse(const QByteArray &text, const QStringList &knownKeys)
{
    const QList<QByteArray> pieces = text.split('&');
    std::vector<std::pair<QByteArray, QByteArray>> raw;
    for (const QByteArray &piece : pieces) {
        const int eq = piece.indexOf('=');
        const QByteArray key = eq < 0 ? piece : piece.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1);
        // With no known keys, every piece stands alone. Otherwise the key is percent-decoded
        // before the comparison, so an escaped known name still matches.
        const bool known = knownKeys.isEmpty()
            || knownKeys.contains(QString::fromUtf8(percentDecode(key).constData()));
        // With knownKeys {name}, "name=a&b" gives the pieces "name=a" and "b". Because "b" is
        // unknown, the value becomes "a&b". A trailing empty piece is joined the same way, giving
        // "a&". An unknown first piece has nothing to join and is kept as its own field.
        if (!known && !raw.empty()) {
            raw.back().second += '&' + piece;
            continue;
        }
        if (piece.isEmpty())
            continue;
        raw.emplace_back(key, value);
    }
    for (const auto &kv : raw) {
        // Sized conversions: a decoded NUL must reach the name checks.
        const QByteArray k = percentDecode(kv.first);
        const QByteArray v = percentDecode(kv.second);
        const QString key = QString::fromUtf8(k.constData(), k.size());
        // The first occurrence wins, both within this text and against fields added before this
        // call.
        if (has(key))
            continue;
        m_fields.emplace_back(key, QString::fromUtf8(v.constData(), v.size()));
    }
}

void Form::add(const QString &key, const QString &value)
{
    if (!has(key))
        m_fields.emplace_back(key, value);
}

void Form::remove(const QString &key)
{
    m_fields.erase(std::remove_if(m_fields.begin(), m_fields.end(),
                       [&key](const std::pair<QString, QString> &kv) { return kv.first == key; }),
        m_fields.end());
}

bool Form::has(const QString &key) const
{
    for (const auto &kv : m_fields) {
        if (kv.first == key)
            return true;
    }
    return false;
}

QString Form::value(const QString &key, const QString &fallback) const
{
    for (const auto &kv : m_fields) {
        if (kv.first == key)
            return kv.second;
    }
    return fallback;
}

bool parseInteger(const QString &text, qint64 *value)
{
    const QString t = text.trimmed();
    // Text longer than 20 characters cannot be a signed 64-bit number, so it is rejected before
    // conversion.
    if (t.isEmpty() || t.size() > 20)
        return false;
    for (int i = 0; i < t.size(); ++i) {
        // Only ASCII digits count, because isDigit also accepts digits of other scripts. A '-' is
        // allowed only as the first character.
        if (!(t.at(i).isDigit() && t.at(i).unicode() < 128)
            && !(i == 0 && t.at(i) == QLatin1Char('-')))
            return false;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // toLongLong fails on overflow and on a lone "-". Both cases return false and leave *value
    // untouched.
    if (!ok)
        return false;
    *value = v;
    return true;
}

QStringList splitIdList(const QString &text)
{
    QStringList out;
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QString id = item.trimmed();
        // Repeats are dropped in first-seen order, so " a, b ,a" gives [a, b].
        if (!id.isEmpty() && !out.contains(id))
            out << id;
    }
    return out;
}

} // namespace vzdev
