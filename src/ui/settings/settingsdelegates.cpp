/*
 * Paints the rows of the settings dialog's two list views and turns mouse input on backup rows
 * into delete requests. The section-list delegate draws an icon and a label from the
 * DiskNavbarItem stored under Qt::UserRole, and highlights selected and hovered rows. The backup
 * delegate draws a folder icon, an elided path and a delete button. Painting and hit-testing share
 * the one static deleteButtonRect, so the drawn button and the clickable area always match. Hover
 * state lives in each item's BackupFilePath data and is written back through the model, which
 * makes the view repaint with the new button image.
 */
#include "settings/settingsdelegates.h"

#include "app/records.h"
#include "services/uipixmap.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Builds a font at a fixed pixel size; both delegates ask for 14.
QFont yaheiFont(int pixels)
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(pixels);
    return font;
}
} // namespace

void VizOzazSettingMenuItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DiskNavbarItem item = index.data(Qt::UserRole).value<DiskNavbarItem>();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A selected row gets a light fill plus a 3-pixel accent bar on its left edge; a row that is
    // only hovered gets the fill alone.
    if (selected) {
        painter->fillRect(r, QColor(230, 246, 255));
        painter->fillRect(QRect(r.left(), r.top(), 3, r.height()), QColor(22, 119, 255));
    } else if (hovered) {
        painter->fillRect(r, QColor(237, 246, 251));
    }
    // Hover uses the same icon and text colour as selection, so a hovered row looks selected apart
    // from the accent bar.
    const QPixmap icon = uiPixmap(selected || hovered ? item.selectedIcon : item.icon);
    // The 18 x 18 icon sits 24 px in from the left and is centred vertically. For a 44 px row its
    // top is r.top() + (44 - 18) / 2 = r.top() + 13.
    const QRect iconRect(r.left() + 24, r.top() + (r.height() - 18) / 2, 18, 18);
    if (!icon.isNull())
        painter->drawPixmap(iconRect, icon);
    painter->setFont(yaheiFont(14));
    painter->setPen(selected || hovered ? QColor(22, 119, 255) : QColor(78, 96, 116));
    painter->drawText(QRect(iconRect.right() + 10, r.top(), r.width() - 60, r.height()),
        Qt::AlignLeft | Qt::AlignVCenter, item.text);
    painter->restore();
}

QSize VizOzazSettingMenuItem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row is 44 px high, whatever the item; the width follows the view.
    return QSize(option.rect.width(), 44);
}

QRect BackupFilePathSettingsItem::deleteButtonRect(const QRect &row)
{
    // For a row at x = 0, 300 px wide and 44 px high, this gives left 275 and top (44 - 15) / 2 =
    // 14, so the button covers x 275..289.
    return QRect(row.left() + row.width() - 25, row.top() + (row.height() - 15) / 2, 15, 15);
}

void BackupFilePathSettingsItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const BackupFilePath path = index.data(Qt::UserRole).value<BackupFilePath>();
    const QRect r = option.rect;
    painter->save();
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, QColor(237, 246, 251));
    painter->setPen(QColor(234, 234, 234));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    const QPixmap folder = uiPixmap(QStringLiteral(":/image/disk/directory.png"));
    const QRect iconRect(r.left() + 12, r.top() + (r.height() - 24) / 2, 24, 24);
    if (!folder.isNull())
        painter->drawPixmap(iconRect, folder);
    const QFont font = yaheiFont(14);
    painter->setFont(font);
    painter->setPen(QColor(51, 51, 51));
    // The text starts 10 px after the icon's right edge, at r.left() + 45. The width r.width() -
    // 94 makes it stop at r.left() + r.width() - 49, well before the delete button at width - 25.
    const QRect textRect(iconRect.right() + 10, r.top(), r.width() - iconRect.width() - 70, r.height());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(path.localfilePath, Qt::ElideMiddle, textRect.width()));
    const QRect button = deleteButtonRect(r);
    const QPixmap del = uiPixmap(path.deleteHover ? QStringLiteral(":/image/disk/del_focus_blue.png")
                                                 : QStringLiteral(":/image/disk/del.png"));
    // When the image fails to load, a cross inset by 3 px is drawn instead, in the same hover
    // colours.
    if (!del.isNull()) {
        painter->drawPixmap(button, del);
    } else {
        painter->setPen(path.deleteHover ? QColor(22, 119, 255) : QColor(150, 150, 150));
        painter->drawLine(button.topLeft() + QPoint(3, 3), button.bottomRight() - QPoint(3, 3));
        painter->drawLine(button.topRight() + QPoint(-3, 3), button.bottomLeft() + QPoint(3, -3));
    }
    painter->restore();
}

QSize BackupFilePathSettingsItem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight);
}

bool BackupFilePathSettingsItem::editorEvent(QEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Both moves and presses update the hover flag, so the button image follows the pointer.
    // setData is called only when the flag changes, which avoids a model write on every mouse
    // move.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool onButton = deleteButtonRect(option.rect).contains(mouse->pos());
        BackupFilePath path = index.data(Qt::UserRole).value<BackupFilePath>();
        if (path.deleteHover != onButton) {
            path.deleteHover = onButton;
            model->setData(index, QVariant::fromValue(path), Qt::UserRole);
        }
        // Only a left press on the button is consumed here. All other events reach the base class,
        // so selecting a row still works.
        if (event->type() == QEvent::MouseButtonPress && onButton
            && mouse->button() == Qt::LeftButton) {
            emit clickDeleteButtonAction(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
