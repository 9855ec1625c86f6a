/*
 * Implements a pop-up menu built on a QListWidget. setItemsWithList() stores each
 * MenuItemInformation under Qt::UserRole of a row, custommenuitem paints each row from that
 * record, and a click or activation reports the record's text through menuItemClickedSignals. The
 * menu and its delegate each keep a copy of the style, and setMenuStyle() updates both. m_answered
 * is reset on every show and lets at most one choice through per showing.
 */
#include "custommenu.h"

#include "ui_custommenu.h"
#include "services/uipixmap.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

custommenuitem::custommenuitem(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void custommenuitem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto item = index.data(Qt::UserRole).value<MenuItemInformation>();
    // A selected row is drawn exactly like the one under the mouse.
    const bool hovered = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
    const QString icon = hovered ? item.hoverIcon : item.icon;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = hovered ? QColor(230, 246, 255) : QColor(Qt::white);
    // This overrides the hover colour, so in the default style a row whose chosen icon is empty
    // stays grey even under the mouse.
    if (m_style == CustomMenuDefault && icon.isEmpty())
        fill = QColor(241, 244, 248);
    QPainterPath path;
    // The half-pixel inset keeps the antialiased rounded edge inside the row rectangle.
    path.addRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter->fillPath(path, fill);

    QRect textRect = option.rect.adjusted(12, 0, -8, 0);
    if (m_style == CustomMenuDefault && !icon.isEmpty()) {
        const QRect iconRect(option.rect.left() + 12, option.rect.center().y() - 8, 16, 16);
        painter->drawPixmap(iconRect, uiPixmap(icon));
        // Text then starts 9 px after the icon's last pixel: 12 + 15 + 9, so 36 px from the row's
        // left edge.
        textRect.setLeft(iconRect.right() + 9);
    }
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(hovered ? QColor(22, 119, 255) : QColor(26, 39, 52));
    // Only the text-only style centres text, and only on rows without an icon; every other row is
    // left-aligned and vertically centred.
    const Qt::Alignment align = m_style == CustomMenuTextOnly && icon.isEmpty()
        ? Qt::AlignCenter
        : Qt::AlignLeft | Qt::AlignVCenter;
    painter->drawText(textRect, align, item.text);
    painter->restore();
}

QSize custommenuitem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight);
}

custommenu::custommenu(QWidget *parent)
    : QMenu(parent)
    , ui(new Ui::custommenu)
    , m_delegate(new custommenuitem(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    ui->listWidget->setItemDelegate(m_delegate);
    ui->listWidget->viewport()->setAttribute(Qt::WA_Hover); // rows light up under the mouse
    ui->listWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->listWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusProxy(ui->listWidget);
    // Mouse click, or Return / Enter on the current row from the keyboard.
    connect(ui->listWidget, &QListWidget::itemClicked, this, &custommenu::menuItemClicked);
    connect(ui->listWidget, &QListWidget::itemActivated, this, &custommenu::menuItemClicked);
}

custommenu::~custommenu()
{
    delete ui;
}

void custommenu::setItemsWithList(const QList<MenuItemInformation> &items)
{
    for (const MenuItemInformation &info : items) {
        // The display text names the row for assistive technology; the
        // delegate draws it.
        auto *item = new QListWidgetItem(info.text, ui->listWidget);
        item->setData(Qt::UserRole, QVariant::fromValue(info));
        // Width 0 leaves the width to the view; the height matches the delegate's row height.
        item->setSizeHint(QSize(0, custommenuitem::rowHeight));
        if (!info.enabled)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    const int rows = ui->listWidget->count();
    ui->listWidget->setMinimumHeight(custommenuitem::rowHeight * rows);
    // For example, 4 rows give a list of at least 120 px and a menu fixed at 122 px.
    setFixedHeight(custommenuitem::rowHeight * rows + 2);
    // Gives the keyboard a current row without touching the selection, so nothing is highlighted
    // until the user moves. A current row that already exists is kept.
    if (ui->listWidget->count() > 0 && !ui->listWidget->currentItem())
        ui->listWidget->setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

void custommenu::setMenuStyle(CustomMenuStyle style)
{
    m_style = style;
    m_delegate->setMenuStyle(style);
    // This only raises the list's minimum height to 60. It is not undone when the style goes back
    // to default, and the menu's fixed height is not changed.
    if (style == CustomMenuTextOnly)
        ui->listWidget->setMinimumHeight(60);
}

QSize custommenu::sizeHint() const
{
    // QMenu would measure its (absent) actions; the list decides the size.
    return QSize(width(), height());
}

void custommenu::menuItemClicked(QListWidgetItem *item)
{
    // One choice per showing, however many of clicked/activated report it.
    if (!item || m_answered || !(item->flags() & Qt::ItemIsEnabled))
        return;
    m_answered = true;
    const QString text = item->data(Qt::UserRole).value<MenuItemInformation>().text;
    // The menu is hidden before the signal is emitted, so receivers see it already closed.
    hide();
    emit menuItemClickedSignals(text);
}

void custommenu::showEvent(QShowEvent *event)
{
    // Reset before the base show so each new showing accepts one choice again.
    m_answered = false;
    QMenu::showEvent(event);
    // Focus goes to the list so arrow keys and Return work at once.
    ui->listWidget->setFocus(Qt::PopupFocusReason);
}
