/*
 * Paints breadcrumb cells from the Diskfileinformation in Qt::UserRole. The crumb's text is elided
 * into crumbWidth, then, except for search results, a 20-pixel separator picture follows 3 pixels
 * after the text. Hover switches both the text colour and the separator picture. A crumb that is
 * neither visible nor given crumbText has zero size and draws nothing, so it takes no room in the
 * bar.
 */
#include "pathlistwidgetitem.h"

#include "app/localnames.h"
#include "app/records.h"
#include "itempainting.h"

#include <QPainter>

namespace {

bool isDrawn(const Diskfileinformation &crumb)
{
    return crumb.crumbVisible || !crumb.crumbText.isEmpty();
}

} // namespace

PathListWidgetItem::PathListWidgetItem(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

void PathListWidgetItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    const auto crumb = index.data(Qt::UserRole).value<Diskfileinformation>();
    if (!isDrawn(crumb))
        return;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QRect &r = option.rect;
    const QRect textRect(r.left(), r.top(), crumb.crumbWidth, r.height());
    // A non-empty crumbText replaces the file's shown name.
    ItemPainting::drawElidedText(painter, textRect,
        crumb.crumbText.isEmpty() ? LocalNames::shownName(crumb.fileName) : crumb.crumbText,
        ItemPainting::viewFont(14),
        hovered ? QColor(102, 168, 253) : QColor(51, 51, 51));
    if (crumb.isSearchResult)
        return;
    const QRect separator(
        textRect.right() + 3, r.top() + (r.height() - crumbHeight) / 2, crumbHeight, crumbHeight);
    ItemPainting::drawPicture(painter, separator,
        hovered ? QStringLiteral(":/image/disk/pathback001.png")
                : QStringLiteral(":/image/disk/pathback000.png"));
}

QSize PathListWidgetItem::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const auto crumb = index.data(Qt::UserRole).value<Diskfileinformation>();
    if (!index.isValid() || !isDrawn(crumb))
        return QSize(0, 0);
    // The width is the text width plus 20 for the separator plus 5. For example, a crumbWidth of
    // 60 gives an 85 by 20 cell, and the 3-pixel gap fits inside the extra 5.
    return QSize(crumb.crumbWidth + 20 + 5, crumbHeight);
}
