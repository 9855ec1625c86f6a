/*
 * Draws one file entry of the disk listing, as a list row or as a grid cell, from a
 * Diskfileinformation record and the hover or press state the caller passes in. All positions come
 * from ListingLogic::FileItemGeometry, and pictures and text go through the ItemPainting helpers,
 * so layout changes belong in the geometry functions.
 */
#include "fileitempainter.h"

#include "app/localnames.h"
#include "itempainting.h"
#include "rules/listinglogic.h"

#include <QPainter>

namespace G = ListingLogic::FileItemGeometry;

namespace FileItemPainter {

namespace {

// A checked box keeps its tick picture even while the pointer presses on it; the press picture
// shows only for unchecked boxes.
QString checkBoxPicture(bool checked, bool pressing)
{
    if (checked)
        return QStringLiteral(":/image/checkbox/checkbox_tick_normal.png");
    if (pressing)
        return QStringLiteral(":/image/checkbox/checkbox_press.png");
    return QStringLiteral(":/image/checkbox/checkbox_normal.png");
}

// hot carries the record's downloadHover: 1 lights the download picture, 2 lights the delete
// picture, and any other value leaves both plain.
void paintListButtons(QPainter *painter, const QRect &item, quint8 hot)
{
    ItemPainting::drawPicture(painter, G::listDownloadRect(item),
        hot == 1 ? QStringLiteral(":/image/disk/download_focus.png")
                 : QStringLiteral(":/image/disk/download.png"));
    ItemPainting::drawPicture(painter, G::listDeleteRect(item),
        hot == 2 ? QStringLiteral(":/image/disk/cha111.png")
                 : QStringLiteral(":/image/disk/cha000.png"));
}

} // namespace

void paintListRow(QPainter *painter, const QRect &item, const Diskfileinformation &entry,
    const ListRowState &state)
{
    // A hover over the row's blank area does not count, so the row is then neither tinted nor
    // given buttons.
    const bool hot = state.hovered && entry.inBlankArea != 1;
    // The tint spans the fixed list row width from the item's left edge, not the item's own width.
    const QRect background(item.left(), item.top(), G::listRowWidth, item.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(entry.checked || hot ? QColor(230, 246, 255) : QColor(Qt::white));
    painter->drawRoundedRect(QRectF(background), 4, 4);
    painter->restore();

    ItemPainting::drawPicture(
        painter, G::listCheckBoxRect(item), checkBoxPicture(entry.checked, state.pressingCheck));
    ItemPainting::drawPicture(painter, G::listIconRect(item),
        entry.smallIcon.isEmpty() ? QStringLiteral(":/image/iconmin/other.png") : entry.smallIcon);
    ItemPainting::drawElidedText(painter, G::listNameRect(item),
        LocalNames::shownName(entry.fileName), ItemPainting::viewFont(14), Qt::black);
    // Recycled entries never show the download and delete buttons, even when hot.
    if (hot && entry.isRecycled != 1)
        paintListButtons(painter, item, entry.downloadHover);

    const QColor grey(78, 96, 116);
    const QFont small = ItemPainting::viewFont(12);
    ItemPainting::drawElidedText(painter, G::listTimeRect(item), entry.lastUpdateTime, small, grey);
    // Directories show a dash instead of a size.
    ItemPainting::drawElidedText(painter, G::listSizeRect(item),
        entry.isDirectory == 1 ? QStringLiteral("-") : entry.showSize, small, grey);
}

void paintGridCell(
    QPainter *painter, const QRect &item, const Diskfileinformation &entry, bool hovered)
{
    const bool highlighted = entry.checked || hovered;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(highlighted ? QColor(63, 142, 255) : QColor(Qt::white));
    painter->setBrush(highlighted ? QColor(246, 250, 255) : QColor(Qt::white));
    // Pulling the frame in by half a pixel puts the one-pixel antialiased pen on pixel centres, so
    // the border stays sharp and inside the item.
    painter->drawRoundedRect(QRectF(G::gridFrameRect(item)).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    painter->restore();

    ItemPainting::drawPicture(painter, G::gridIconRect(item),
        entry.largeIcon.isEmpty() ? QStringLiteral(":/image/iconmax/other.png") : entry.largeIcon);
    ItemPainting::drawElidedText(painter, G::gridNameRect(item),
        LocalNames::shownName(entry.fileName), ItemPainting::viewFont(14), QColor(26, 39, 52),
        Qt::AlignCenter);
}

} // namespace FileItemPainter
