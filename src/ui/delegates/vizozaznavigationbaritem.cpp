/*
 * Paints one navigation bar row from the DiskNavbarItem stored under Qt::UserRole: a light fill
 * when hovered, a 20 x 20 icon and elided text. A selected or hovered row uses the selected icon
 * when one exists, and blue text.
 */
#include "vizozaznavigationbaritem.h"

#include "app/records.h"
#include "itempainting.h"

#include <QPainter>

vizOzazNavigationBarItem::vizOzazNavigationBarItem(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

void vizOzazNavigationBarItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const auto item = index.data(Qt::UserRole).value<DiskNavbarItem>();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QRect &r = option.rect;
    if (hovered)
        painter->fillRect(r, QColor(237, 246, 251));
    const bool active = selected || hovered;
    const QString icon = active && !item.selectedIcon.isEmpty() ? item.selectedIcon : item.icon;
    ItemPainting::drawPicture(
        painter, QRect(r.left() + 24, r.top() + (r.height() - 20) / 2, 20, 20), icon);
    // Text starts 54 px in, right of the icon at 24 + 20; qMax keeps the width at 0 on rows
    // narrower than 60 px.
    const QRect textRect(r.left() + 54, r.top(), qMax(r.width() - 60, 0), r.height());
    ItemPainting::drawElidedText(painter, textRect, item.text, ItemPainting::viewFont(16),
        active ? QColor(22, 119, 255) : QColor(78, 96, 116));
}

QSize vizOzazNavigationBarItem::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // At least 100 px wide whatever the view reports; the height is always rowHeight (44).
    return QSize(qMax(option.rect.width(), 100), rowHeight);
}
