/*
 * Provides the encoders used to build request bodies and URLs. Form values only need '%', '+' and
 * '&' escaped. URL parameters are percent-encoded from GBK bytes, or from UTF-8 when no GBK codec
 * exists. Id lists are joined with commas and text is elided through a shared helper.
 */
#include "formencoding.h"

#include "app/utils.h"

#include <QTextCodec>

QString URLEncoderWithUrl(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('+'))
            out += QLatin1String("%2B");
        else if (c == QLatin1Char('&'))
            out += QLatin1String("%26");
        else
            out += c;
    }
    return out;
}

QString encodeURI(const QString &text)
{
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    // Without a GBK codec the text is encoded from UTF-8 instead, so the same text can produce
    // different escapes.
    const QByteArray bytes = gbk ? gbk->fromUnicode(text) : text.toUtf8();
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')
            || b == '-' || b == '.';
        if (keep) {
            out += QLatin1Char(static_cast<char>(b));
        } else {
            out += QLatin1Char('%');
            // The high nibble comes first: a space (0x20) becomes "%20" and 0xAB becomes "%AB".
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0x0f]);
        }
    }
    return out;
}

QString paramaterWithStringList(const QStringList &list)
{
    return list.join(QLatin1Char(','));
}

QString ElideText(const QFont &font, int width, const QString &text)
{
    return getFontSize(text, font, width);
}
