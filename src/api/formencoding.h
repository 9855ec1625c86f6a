// Encoders shared by every server request.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// Escapes the three characters that would break a form body:
// '%' -> "%25", '+' -> "%2B", '&' -> "%26". Nothing else changes.
QString URLEncoderWithUrl(const QString &text);

// GBK bytes of the text; ASCII letters, digits, '-' and '.' kept, every other
// byte written as "%XX" with upper-case hex digits.
QString encodeURI(const QString &text);

// Ids joined with "," in list order.
QString paramaterWithStringList(const QStringList &list);

// The text elided at the right to fit `width` pixels in `font`.
QString ElideText(const QFont &font, int width, const QString &text);
