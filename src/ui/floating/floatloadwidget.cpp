/*
 * Runs the transfer popup. Records go into a QStandardItemModel through FloatFeed; SortProxyModel
 * filters them on the tab role, and FloatLoadFileViewItem draws every row in both list views.
 * Updates and removals go to m_feed, and only when it reports a change is the proxy filtered and
 * sorted again. The upload tab filters on "1" and the download tab on "2". Leaving the popup, or
 * its losing activation, emits leavewid, which the ball uses to time hiding it.
 */
#include "floating/floatloadwidget.h"

#include "app/localnames.h"
#include "delegates/sortproxymodel.h"
#include "services/uipixmap.h"
#include "ui_floatloadwidget.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStandardItemModel>

bool FloatLoadFileViewItem::isUploadState(int loadtype)
{
    // The odd states 1 to 9 count as uploads; every other value is drawn as a download.
    return loadtype == 1 || loadtype == 3 || loadtype == 5 || loadtype == 7 || loadtype == 9;
}

void FloatLoadFileViewItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The whole record is read from the row's record role, not from display text.
    const FloatLoadFileInformation info
        = index.data(FloatFeed::recordRole).value<FloatLoadFileInformation>();
    const QRect r = option.rect;
    painter->save();
    QColor background = Qt::white;
    if (option.state & QStyle::State_Selected)
        background = QColor(230, 246, 255);
    else if (option.state & QStyle::State_MouseOver)
        background = QColor(237, 246, 251);
    painter->fillRect(r, background);
    // Progress is clamped to 0–100 before the fill is sized: with a 240-pixel row, 50 fills 120
    // pixels, and 150 is treated as 100.
    const int progress = qBound(0, int(info.progress), 100);
    if (progress > 0) {
        painter->fillRect(QRect(r.left(), r.top(), r.width() * progress / 100, r.height()),
            isUploadState(info.loadtype) ? QColor(229, 248, 243) : QColor(193, 222, 255));
    }
    painter->setPen(QColor(234, 234, 234));
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    // A missing icon is skipped, and the text keeps its place.
    const QPixmap icon = uiPixmap(info.filetypeimage);
    const QRect iconRect(r.left() + 10, r.top() + (r.height() - 20) / 2, 20, 20);
    if (!icon.isNull())
        painter->drawPixmap(iconRect, icon);
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(QColor(51, 51, 51));
    // The text runs from 8 pixels after the icon to 8 pixels before the row's right edge.
    const QRect textRect(
        iconRect.right() + 8, r.top(), r.right() - iconRect.right() - 16, r.height());
    // Middle eliding keeps both the start and the end of a long name visible.
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(
            LocalNames::shownName(info.filename), Qt::ElideMiddle, textRect.width()));
    painter->restore();
}

// Every row is a fixed 34 pixels high, as wide as the view gives.
QSize FloatLoadFileViewItem::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), rowHeight);
}

// m_feed is built on m_model; the header declares m_model first, so the model exists before the
// feed is built.
FloatLoadWidget::FloatLoadWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FloatLoadWidget)
    , m_model(new QStandardItemModel(this))
    , m_proxy(new SortProxyModel(this))
    , m_feed(m_model)
{
    ui->setupUi(this);
    // A tool window stays out of the taskbar and above other windows.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(260, 240);

    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterRole(FloatFeed::tabRole);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // With dynamic sorting and filtering off, changes in the model are not followed on their own;
    // refilter must be called after each change.
    m_proxy->setDynamicSortFilter(false);
    // Starts on the upload tab's filter.
    m_proxy->setFilterFixedString(QStringLiteral("1"));

    const QString scrollStyle = QStringLiteral(
        "QScrollBar:vertical{width:6px;background:rgba(0,0,0,20%);margin:0;border-radius:3px;}"
        "QScrollBar::handle:vertical{background:rgb(215,215,215);border-radius:3px;min-height:20px;"
        "}"
        "QScrollBar::handle:vertical:hover{background:rgb(178,178,178);}"
        "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}");
    // Both views share the one proxy, so switching tabs changes the rows of both views.
    for (QListView *view : {ui->uploadListView, ui->downloadListView}) {
        view->setModel(m_proxy);
        view->setItemDelegate(new FloatLoadFileViewItem(view));
        view->setMouseTracking(true);
        view->verticalScrollBar()->setStyleSheet(scrollStyle);
    }
}

FloatLoadWidget::~FloatLoadWidget()
{
    delete ui;
}

bool FloatLoadWidget::IsShowWidget()
{
    // An empty feed means nothing to show. Otherwise the popup resets to the upload tab and its
    // filter.
    if (m_feed.isEmpty())
        return false;
    ui->tabWidget->setCurrentIndex(0);
    m_proxy->setFilterFixedString(QStringLiteral("1"));
    return true;
}

int FloatLoadWidget::visibleRowCount() const
{
    return m_proxy->rowCount();
}

void FloatLoadWidget::refilter()
{
    // The proxy does not follow changes by itself: a row that changed its
    // tab is only hidden or shown once the filter runs again.
    m_proxy->invalidate();
    // After each change the rows are sorted again by column 0, ascending.
    m_proxy->sort(0, Qt::AscendingOrder);
}

void FloatLoadWidget::OnUpdateFloatWidgetData(const FloatLoadFileInformation &info)
{
    // The filter runs again only when the feed reports a change.
    if (m_feed.update(info))
        refilter();
}

void FloatLoadWidget::OnDelOneLoadFile(const QString &strFileUuid)
{
    if (m_feed.remove(strFileUuid))
        refilter();
}

void FloatLoadWidget::OnParseFouce()
{
    // Stays open while the cursor is over it.
    if (!m_hovered)
        hide();
}

void FloatLoadWidget::on_tabWidget_currentChanged(int index)
{
    // Tab 0 shows rows tagged "1", every other tab rows tagged "2".
    m_proxy->setFilterFixedString(index == 0 ? QStringLiteral("1") : QStringLiteral("2"));
}

void FloatLoadWidget::enterEvent(QEvent *event)
{
    m_hovered = true;
    QWidget::enterEvent(event);
}

void FloatLoadWidget::leaveEvent(QEvent *event)
{
    m_hovered = false;
    emit leavewid();
    QWidget::leaveEvent(event);
}

void FloatLoadWidget::changeEvent(QEvent *event)
{
    // Losing activation while visible counts as leaving, so the ball's hide timer starts even
    // without a leave event.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible()) {
        m_hovered = false;
        emit leavewid();
    }
    QWidget::changeEvent(event);
}

void FloatLoadWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A small arrow pointing up at the ball.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    QPainterPath arrow;
    // The arrow's tip is 20 pixels from the right edge; its base runs from 30 to 10 pixels from
    // that edge, 10 pixels down.
    arrow.moveTo(w - 30, 10);
    arrow.lineTo(w - 20, 0);
    arrow.lineTo(w - 10, 10);
    painter.setPen(QColor(234, 234, 234));
    painter.setBrush(Qt::white);
    painter.drawPath(arrow);
}
