/*
 * Shared drawing primitives for the item painters: a fixed font, centred aspect-kept pictures and
 * right-elided text, each leaving the painter's state as it found it.
 */
#include "itempainting.h"
#include "services/uipixmap.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

namespace ItemPainting {

QFont viewFont(int pixelSize)
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(pixelSize);
    return font;
}

void drawPicture(QPainter *painter, const QRect &rect, const QString &path)
{
    // An empty path, an empty target rectangle or a picture that uiPixmap cannot load all draw
    // nothing.
    if (path.isEmpty() || rect.isEmpty())
        return;
    const QPixmap pixmap = uiPixmap(path);
    if (pixmap.isNull())
        return;
    // Example: a 64x32 picture in a 20x20 rectangle becomes 20x10, centred vertically.
    const QSize size = pixmap.size().scaled(rect.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect.center());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(target, pixmap);
    painter->restore();
}

void drawElidedText(QPainter *painter, const QRect &rect, const QString &text, const QFont &font,
    const QColor &color, Qt::Alignment alignment)
{
    const QFontMetrics metrics(font);
    painter->save();
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, int(alignment), metrics.elidedText(text, Qt::ElideRight, rect.width()));
    painter->restore();
}

} // namespace ItemPainting
