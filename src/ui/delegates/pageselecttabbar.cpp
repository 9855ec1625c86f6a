/*
 * Builds the pager widget: a back button, a list of page cells and a go button, packed to the
 * right of a horizontal box. The page state lives in totalCount and currentIndex. layoutPages()
 * rebuilds the list from ListingLogic::pagerLayout whenever either one changes, and stores a
 * FileListPage in each item's Qt::UserRole for PageButtonDelegate to paint. Clicks on a numbered
 * cell, back or go all pass through moveTo(), the only path that emits selectPageNumber().
 * setTotalPageCount() and setCurrentPage() relayout without emitting it.
 */
#include "pageselecttabbar.h"

#include "app/records.h"
#include "itempainting.h"
#include "rules/listinglogic.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

// A 32-pixel button is centred in a 40-pixel grid cell, which leaves 4 pixels on each side of it.
constexpr int buttonSize = 32;
constexpr int cellSize = 40;

// Draws one page button of the pager's list.
class PageButtonDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        // A page number of 0 marks a gap in a long run; it is drawn as the dots picture only, with
        // no border and no text.
        const auto page = index.data(Qt::UserRole).value<FileListPage>();
        QRect button(0, 0, buttonSize, buttonSize);
        button.moveCenter(option.rect.center());
        if (page.page == 0) {
            ItemPainting::drawPicture(painter, button, QStringLiteral(":/image/disk/diandian.png"));
            return;
        }
        const bool hovered = option.state & QStyle::State_MouseOver;
        QColor border(217, 217, 217);
        QColor fill(Qt::white);
        QColor text(51, 51, 51);
        // Selection is tested before hover, so the current page stays blue with white text even
        // while the pointer is over it.
        if (page.selected) {
            border = fill = QColor(22, 119, 255);
            text = Qt::white;
        } else if (hovered) {
            border = QColor(102, 168, 253);
            fill = QColor(230, 246, 255);
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(border);
        painter->setBrush(fill);
        // The half-pixel inset keeps the 1-pixel antialiased border inside the 32-pixel button, so
        // its edges are not clipped.
        painter->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter->restore();
        ItemPainting::drawElidedText(
            painter, button, page.text, ItemPainting::viewFont(14), text, Qt::AlignCenter);
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(buttonSize, buttonSize);
    }
};

// Makes the back and go buttons as fixed 32-pixel squares that match the page cells. The name
// serves as both tooltip and accessible name. The disabled style greys a button when layoutPages()
// disables it at either end of the range.
QPushButton *arrowButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setFixedSize(buttonSize, buttonSize);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton{border:1px solid rgb(217,217,217);border-radius:4px;background:white;"
        "color:rgb(51,51,51);font-family:'Microsoft Yahei';font-size:14px;}"
        "QPushButton:hover{border-color:rgb(102,168,253);background:rgb(230,246,255);}"
        "QPushButton:disabled{color:rgb(191,191,191);background:rgb(245,245,245);}"));
    return button;
}

} // namespace

pageselecttabbar::pageselecttabbar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageselecttabbar"));
    setAccessibleName(tr("分页"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    back = arrowButton(QStringLiteral("<"), tr("上一页"), this);
    go = arrowButton(QStringLiteral(">"), tr("下一页"), this);

    pages = new QListWidget(this);
    pages->setAccessibleName(tr("页码"));
    pages->setViewMode(QListView::IconMode);
    pages->setFlow(QListView::LeftToRight);
    pages->setWrapping(false);
    pages->setMovement(QListView::Static);
    pages->setResizeMode(QListView::Adjust);
    pages->setGridSize(QSize(cellSize, cellSize));
    pages->setSpacing(5);
    pages->setFrameShape(QFrame::NoFrame);
    pages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pages->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The highlighted look comes from FileListPage.selected, not from the view's own selection.
    pages->setSelectionMode(QAbstractItemView::NoSelection);
    pages->setFocusPolicy(Qt::NoFocus);
    pages->setMouseTracking(true);
    // Mouse tracking together with WA_Hover on the viewport lets State_MouseOver reach the
    // delegate's paint().
    pages->viewport()->setAttribute(Qt::WA_Hover);
    pages->setCursor(Qt::PointingHandCursor);
    pages->setStyleSheet(QStringLiteral("QListWidget{background:transparent;}"));
    pages->setItemDelegate(new PageButtonDelegate(pages));
    pages->setFixedHeight(cellSize);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addStretch(); // packed to the right when given more room
    layout->addWidget(back);
    layout->addWidget(pages);
    layout->addWidget(go);

    connect(pages, &QListWidget::itemClicked, this, &pageselecttabbar::pageItemClicked);
    connect(back, &QPushButton::clicked, this, &pageselecttabbar::backClicked);
    connect(go, &QPushButton::clicked, this, &pageselecttabbar::goClicked);
    // Lays out the initial state, which is 0 pages with page 1 current.
    layoutPages();
}

void pageselecttabbar::setTotalPageCount(int total)
{
    // A negative count is clamped to 0. The current page resets to 1 with every new count.
    totalCount = qMax(total, 0);
    currentIndex = 1;
    layoutPages();
}

void pageselecttabbar::setCurrentPage(int page)
{
    // The page is bounded to 1..max(total, 1). For example, with 5 pages a request for 9 gives 5;
    // with 0 pages any request gives 1.
    currentIndex = qBound(1, page, qMax(totalCount, 1));
    layoutPages();
}

void pageselecttabbar::layoutPages()
{
    const ListingLogic::PagerLayout layout = ListingLogic::pagerLayout(totalCount, currentIndex);
    // Every item is rebuilt from scratch, so gaps and the selected mark always match the new
    // layout.
    pages->clear();
    for (int number : layout.pages) {
        FileListPage page;
        page.page = number;
        page.text = number > 0 ? QStringLiteral("%1").arg(number) : QString();
        page.selected = number == currentIndex;
        auto *item = new QListWidgetItem(pages);
        // Gaps show "…" and are announced as more pages; numbered cells are announced as their
        // page.
        item->setData(Qt::DisplayRole, number > 0 ? page.text : QStringLiteral("…"));
        item->setData(Qt::AccessibleTextRole, number > 0 ? tr("第%1页").arg(number) : tr("更多页"));
        item->setData(Qt::UserRole, QVariant::fromValue(page));
        item->setSizeHint(QSize(buttonSize, buttonSize));
    }
    // The width is the number of cells times 40, plus 5. For example, 7 entries give 285 pixels,
    // so the box sizes the list to its cells while its scroll bars stay off.
    pages->setFixedWidth(layout.pages.size() * cellSize + 5);
    back->setVisible(layout.arrowsVisible);
    go->setVisible(layout.arrowsVisible);
    back->setEnabled(layout.backEnabled);
    go->setEnabled(layout.goEnabled);
}

void pageselecttabbar::moveTo(int page)
{
    // No bounds check is made here. Callers pass only a clicked page number or a neighbour that is
    // already checked to lie within 1..totalCount.
    currentIndex = page;
    layoutPages();
    emit selectPageNumber(currentIndex);
}

void pageselecttabbar::pageItemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    const auto page = item->data(Qt::UserRole).value<FileListPage>();
    if (page.page <= 0)
        return; // a gap
    moveTo(page.page);
}

void pageselecttabbar::backClicked()
{
    // On page 1 back does nothing.
    if (currentIndex >= 2)
        moveTo(currentIndex - 1);
}

void pageselecttabbar::goClicked()
{
    // On the last page go does nothing. With 0 pages, currentIndex 1 is not less than 0, so go
    // does nothing either.
    if (currentIndex < totalCount)
        moveTo(currentIndex + 1);
}
