// Small painting helpers shared by the item delegates: cached pictures from
// the resources and text in the fixed fonts of the views.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <Qt>

class QPainter;

namespace ItemPainting {

// "Microsoft Yahei" at `pixelSize` pixels.
QFont viewFont(int pixelSize);

// Draws the picture at `path` scaled into `rect` (smoothly, keeping its
// aspect ratio, centred); a missing picture draws nothing.
void drawPicture(QPainter *painter, const QRect &rect, const QString &path);

// Draws `text` elided at the right to the width of `rect`.
void drawElidedText(QPainter *painter, const QRect &rect, const QString &text, const QFont &font,
    const QColor &color, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace ItemPainting
