/*
 * Two item delegates paint the transfer lists, vizOzazLoadFileViewItem for transfers in progress
 * and vizOzazLoadedFileViewItem for finished ones. Each reads a Diskloadingfileinformation record
 * from one model role and draws three 30-pixel buttons anchored to the row's right edge; the same
 * button rectangles serve painting and hit testing. Mouse moves write a hover code back into the
 * record through the model, which the next paint uses to pick focused pictures and which drives
 * the tooltip and pointing cursor. Left presses on buttons emit signals or open files.
 */
#include "loadfileitemdelegate.h"

#include "app/localnames.h"
#include "app/utils.h"
#include "services/uipixmap.h"
#include "transfer/transfercodes.h"

#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolTip>
#include <QWidget>

#include <initializer_list>
#include <optional>
#include <utility>

using namespace TransferCodes;

namespace {

// Every read and the hover write-back use this role, so the delegates and the model must agree on
// it.
constexpr int recordRole = Qt::UserRole + 1;

const QColor hoverBackground(237, 246, 251);
const QColor selectedBackground(230, 246, 255);
const QColor separatorColor(235, 235, 235);
const QColor textColor(78, 96, 116);
const QColor barBackground(218, 219, 221);
const QColor uploadBar(0, 192, 144);
const QColor downloadBar(22, 119, 255);

// A function-local static, so setUrlOpener and openUrl share the one opener from its first use.
TransferViews::UrlOpener &urlOpener()
{
    static TransferViews::UrlOpener opener;
    return opener;
}

// A row without a record under the role yields a default-constructed record.
Diskloadingfileinformation recordOf(const QModelIndex &index)
{
    return index.data(recordRole).value<Diskloadingfileinformation>();
}

QFont yahei(int pixels)
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(pixels);
    return font;
}

// A rectangle from inclusive edges, as the button areas are given.
QRect span(int left, int right, int top, int bottom)
{
    // Both corners are inclusive, so span(812, 841, 15, 44) is 30 pixels wide and 30 high.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

void drawBackground(QPainter *painter, const QStyleOptionViewItem &option)
{
    // Hover takes precedence over selection; every row also gets a separator line along its bottom
    // edge.
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect,
        hovered ? hoverBackground : (selected ? selectedBackground : QColor(Qt::white)));
    painter->setPen(separatorColor);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
}

void drawImage(QPainter *painter, const QRect &rect, const QString &path)
{
    const QPixmap pixmap = uiPixmap(path);
    if (pixmap.isNull())
        return;
    painter->drawPixmap(rect, pixmap);
}

void drawFileIcon(QPainter *painter, const QRect &rect, const QString &path)
{
    QPixmap pixmap = uiPixmap(path);
    // A file type picture that fails to load falls back to the generic large icon.
    if (pixmap.isNull())
        pixmap = uiPixmap(QStringLiteral(":/image/iconmax/other.png"));
    if (!pixmap.isNull())
        painter->drawPixmap(
            rect, pixmap.scaled(rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Unlike ItemPainting::drawElidedText this leaves the font and pen set on the painter; the paint
// methods save and restore around the whole row instead.
void drawText(QPainter *painter, const QRect &rect, const QFont &font, const QColor &color,
    const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(
        rect, int(align), QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()));
}

// Which cursor and tooltip a hover code shows; code 0 restores both.
void showHover(QWidget *&cursorWidget, QWidget *widget, const QPoint &pos, const QString &tip)
{
    // An empty tip is the no-button case: the cursor set earlier is unset, the stored widget
    // forgotten and any tooltip hidden.
    if (tip.isEmpty()) {
        if (cursorWidget)
            cursorWidget->unsetCursor();
        cursorWidget = nullptr;
        QToolTip::hideText();
        return;
    }
    if (widget) {
        // The view's own cursor, so it goes back to normal as soon as the
        // mouse leaves the list, whatever row it was over.
        widget->setCursor(Qt::PointingHandCursor);
        cursorWidget = widget;
    }
    // Without a widget, pos is used as given instead of being mapped to global coordinates.
    QToolTip::showText(widget ? widget->mapToGlobal(pos) : pos, tip, widget);
}

QWidget *viewportOf(const QStyleOptionViewItem &option)
{
    // option.widget is const, and the cursor must be changed on it or its viewport, hence the
    // cast.
    auto *view = const_cast<QWidget *>(option.widget);
    if (!view)
        return nullptr;
    // The item views paint into their viewport, and that is where the
    // mouse events and the cursor live.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view))
        return area->viewport();
    return view;
}

bool writeHover(QAbstractItemModel *model, const QModelIndex &index, quint8 code)
{
    Diskloadingfileinformation record = recordOf(index);
    // The model is only written when the code changes, so repeated moves inside one button do not
    // call setData again.
    if (record.hoverButton == code)
        return false;
    record.hoverButton = code;
    model->setData(index, QVariant::fromValue(record), recordRole);
    return true;
}

// A row's background and file icon; gives the icon's rectangle.
QRect drawRowStart(
    QPainter *painter, const QStyleOptionViewItem &option, const Diskloadingfileinformation &r)
{
    drawBackground(painter, option);
    // The icon sits 20 pixels in and 12 down, 36 pixels square; its right edge (left + 55) anchors
    // the text columns.
    const QRect icon(option.rect.left() + 20, option.rect.top() + 12, 36, 36);
    drawFileIcon(painter, icon, r.filetypeimage);
    return icon;
}

// The hover code of the first area holding pos, 0 for none.
int codeAt(const QPoint &pos, std::initializer_list<std::pair<QRect, int>> areas)
{
    // The first area containing pos wins, so the list order decides any overlap.
    for (const auto &area : areas) {
        if (area.first.contains(pos))
            return area.second;
    }
    return 0;
}

// Stores a row's hover code and shows its tooltip (tips[code]) and cursor.
void applyHover(QWidget *&cursorWidget, QAbstractItemModel *model, const QModelIndex &index,
    const QPoint &pos, int hover, const QStringList &tips)
{
    // tips.value gives an empty string for an index outside the list, which showHover treats like
    // code 0. cursorWidget already holds the viewport set by rowMouseEvent, so it is both the
    // cursor target and the tooltip parent.
    writeHover(model, index, quint8(hover));
    showHover(cursorWidget, cursorWidget, pos, tips.value(hover));
}

// The mouse handling of both delegates. A left press goes to press(pos),
// which says whether a button took it; a move shows the hover of the area
// under the mouse (codeAt) through the delegate's setfileimagetype. Empty
// when the base class should have the event, else editorEvent's answer.
template<typename Delegate, typename Press>
std::optional<bool> rowMouseEvent(Delegate *delegate, QEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index, QPoint &mousePos,
    QWidget *&cursorWidget, Press press, std::initializer_list<std::pair<QRect, int>> areas)
{
    const auto type = event->type();
    // Releases, double clicks and every other event fall through to QStyledItemDelegate.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove)
        return std::nullopt;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = mouse->pos();
    mousePos = pos;
    if (type == QEvent::MouseButtonPress) {
        // A right press, or a left press outside every button, also goes to the base class, which
        // keeps normal selection working.
        if (mouse->button() == Qt::LeftButton && press(pos))
            return true;
        return std::nullopt;
    }
    const int code = codeAt(pos, areas);
    QWidget *viewport = viewportOf(option);
    QWidget *previous = cursorWidget;
    // The viewport is stored before setfileimagetype runs, because applyHover takes m_cursorWidget
    // as the widget for both cursor and tooltip.
    cursorWidget = viewport;
    delegate->setfileimagetype(model, index, pos, code);
    // When the mouse is off all buttons and the stored widget has changed, the older widget's
    // cursor is reset here; showHover already resets the current one.
    if (code == 0 && previous && previous != viewport)
        previous->unsetCursor();
    return false;
}

} // namespace

namespace TransferViews {

void setUrlOpener(const UrlOpener &opener)
{
    urlOpener() = opener;
}

bool openUrl(const QUrl &url)
{
    // When an opener has been set it receives every URL and its answer is returned; otherwise the
    // desktop services open it.
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

Group groupOf(qint8 state)
{
    // Any state that is neither paused nor waiting, finished states included, counts as Active.
    if (state == UploadPaused || state == DownloadPaused)
        return Group::Paused;
    if (state == UploadWaiting || state == DownloadWaiting)
        return Group::Waiting;
    return Group::Active;
}

StatusText statusOf(const Diskloadingfileinformation &record)
{
    // A failing status shows red, except a retryable failure in a waiting state, which shows the
    // status text followed by the seconds in filetime and keeps the normal colour.
    if (record.nstatus != StatusOk) {
        const QString text = TransferCodes::statusText(record.nstatus, record.loadtype);
        // Waiting for an automatic retry: not a failure (yet), with the
        // seconds left.
        if (groupOf(record.loadtype) == Group::Waiting && isRetryableStatus(record.nstatus))
            return {QStringLiteral("%1 %2秒").arg(text, record.filetime), false};
        return {text, true};
    }
    // Without an error, paused and waiting rows get fixed labels and active rows show
    // record.speed.
    switch (groupOf(record.loadtype)) {
    case Group::Paused:
        return {QStringLiteral("暂停"), false};
    case Group::Waiting:
        return {QStringLiteral("等待中..."), false};
    case Group::Active:
        break;
    }
    return {record.speed, false};
}

QString remainingOf(const Diskloadingfileinformation &record)
{
    // Paused, waiting and failing rows show a zero remaining time instead of filetime.
    if (groupOf(record.loadtype) != Group::Active || record.nstatus != StatusOk)
        return QStringLiteral("剩余时间：00:00:00");
    return QStringLiteral("剩余时间：") + record.filetime;
}

QString pauseButtonImage(const Diskloadingfileinformation &record, bool hovered)
{
    // Running and waiting rows get the pause picture, lit by hover code 1; paused rows get the
    // start picture, lit by code 4. Any other state gets an empty string, which both hides the
    // button and makes presses on it ignored.
    switch (record.loadtype) {
    case UploadRunning:
    case DownloadRunning:
    case UploadWaiting:
    case DownloadWaiting:
        return hovered && record.hoverButton == 1
            ? QStringLiteral(":/image/disk/loadfileitem_stop_m.png")
            : QStringLiteral(":/image/disk/loadfileitem_stop_n.png");
    case UploadPaused:
    case DownloadPaused:
        return hovered && record.hoverButton == 4
            ? QStringLiteral(":/image/disk/loadfileitem_start_m.png")
            : QStringLiteral(":/image/disk/loadfileitem_start_n.png");
    default:
        return QString();
    }
}

QString finishTimeText(const QString &filetime, qint64 nowSecs)
{
    bool ok = false;
    // filetime is read as seconds since the epoch; text that does not parse gives an empty string.
    const qint64 secs = filetime.toLongLong(&ok);
    if (!ok)
        return QString();
    const qint64 age = nowSecs - secs;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(secs);
    // Example with nowSecs 200000: secs 150000 (age 50000) shows only the clock time, 50000 (age
    // 150000) the yesterday label, 20000 (age 180000) date and time. A future time gives a
    // negative age and shows the clock time.
    if (age < 86400)
        return when.toString(QStringLiteral("hh:mm:ss"));
    if (age < 172800)
        return QStringLiteral("昨天");
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace TransferViews

// --- running rows -------------------------------------------------------------

vizOzazLoadFileViewItem::vizOzazLoadFileViewItem(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

// The buttons are 30 pixels square, 34 apart, ending 90 pixels from the right edge. For
// row.right() 999: pause 812–841, delete 846–875, open 880–909.
QRect vizOzazLoadFileViewItem::pauseButtonRect(const QRect &row)
{
    return span(row.right() - 187, row.right() - 158, row.top() + 15, row.top() + 44);
}

QRect vizOzazLoadFileViewItem::deleteButtonRect(const QRect &row)
{
    return span(row.right() - 153, row.right() - 124, row.top() + 15, row.top() + 44);
}

QRect vizOzazLoadFileViewItem::openButtonRect(const QRect &row)
{
    return span(row.right() - 119, row.right() - 90, row.top() + 15, row.top() + 44);
}

QSize vizOzazLoadFileViewItem::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Width follows the view; the height is the fixed TransferViews::rowHeight, which the fixed
    // vertical offsets in paint rely on.
    return QSize(option.rect.width(), TransferViews::rowHeight);
}

void vizOzazLoadFileViewItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Diskloadingfileinformation r = recordOf(index);
    const QRect row = option.rect;
    // Hover and selection both count as lit, so a selected row keeps the focused picture of its
    // stored hover code.
    const bool lit = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect icon = drawRowStart(painter, option, r);

    const QString pauseImage = TransferViews::pauseButtonImage(r, lit);
    if (!pauseImage.isEmpty())
        drawImage(painter, pauseButtonRect(row), pauseImage);
    drawImage(painter, deleteButtonRect(row),
        lit && r.hoverButton == 2 ? QStringLiteral(":/image/disk/del_focus_blue.png")
                                  : QStringLiteral(":/image/disk/del.png"));
    drawImage(painter, openButtonRect(row),
        lit && r.hoverButton == 3 ? QStringLiteral(":/image/disk/loadfileitem_open_m.png")
                                  : QStringLiteral(":/image/disk/loadfileitem_open_n.png"));

    // Middle column: progress bar over the remaining time and the status.
    const int barRight = pauseButtonRect(row).left() - 30;
    // The bar ends 30 pixels left of the pause button, is at most 260 wide, and never starts
    // nearer than 200 pixels to the icon. Row 0–999: barRight 782, barLeft max(255, 522) = 522,
    // width 260. Row 0–599: barRight 382, barLeft 255, width 127. Narrower rows can reach width 0
    // and draw no fill.
    const int barLeft = qMax(icon.right() + 200, barRight - 260);
    const QRect bar(barLeft, row.top() + 14, qMax(0, barRight - barLeft), 6);
    QPainterPath back;
    back.addRoundedRect(bar, 2, 2);
    painter->fillPath(back, barBackground);
    // progress is clamped to 0–100; 45 percent of a 260-wide bar fills 117 pixels.
    const int percent = qBound(0, int(r.progress), 100);
    if (percent > 0 && bar.width() > 0) {
        QPainterPath fill;
        fill.addRoundedRect(
            QRect(bar.left(), bar.top(), bar.width() * percent / 100, bar.height()), 2, 2);
        // Upload states fill in the upload colour, every other state in the download colour.
        const bool upload = r.loadtype == UploadRunning || r.loadtype == UploadFinished
            || r.loadtype == UploadPaused || r.loadtype == UploadWaiting;
        painter->fillPath(fill, upload ? uploadBar : downloadBar);
    }
    const QFont small = yahei(12);
    drawText(painter, QRect(bar.left(), row.top() + 28, 110, 20), small, textColor,
        TransferViews::remainingOf(r));
    const TransferViews::StatusText status = TransferViews::statusOf(r);
    // The 100-pixel status box ends at bar.right(), so the right-aligned status lines up with the
    // bar's end.
    drawText(painter, QRect(bar.right() - 99, row.top() + 28, 100, 20), small,
        status.red ? QColor(255, 0, 0) : textColor, status.text, Qt::AlignRight | Qt::AlignVCenter);

    // Left column: name over the sizes.
    const int textLeft = icon.right() + 12;
    // The name column stops 16 pixels before the bar; with barLeft 522 and textLeft 67 it is 439
    // wide. The size line below is capped at 150.
    const int nameWidth = qMax(0, barLeft - 16 - textLeft);
    drawText(painter, QRect(textLeft, row.top() + 8, nameWidth, 22), yahei(14), Qt::black,
        LocalNames::shownName(r.filename));
    drawText(painter, QRect(textLeft, row.top() + 32, qMin(150, nameWidth), 20), small, textColor,
        QStringLiteral("%1/%2").arg(r.loadedshowsize, r.showsize));
    painter->restore();
}

bool vizOzazLoadFileViewItem::editorEvent(QEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRect row = option.rect;
    const auto press = [&](const QPoint &pos) {
        const Diskloadingfileinformation r = recordOf(index);
        // The pause area only reacts while a pause or start picture is shown, that is for running,
        // waiting and paused states.
        if (pauseButtonRect(row).contains(pos)
            && !TransferViews::pauseButtonImage(r, false).isEmpty()) {
            // The record's current loadtype goes with the uuid so the receiver can tell pausing
            // from resuming.
            emit loadingfileitem(r.fileuuid, r.loadtype);
            return true;
        }
        if (deleteButtonRect(row).contains(pos)) {
            // The hover is cleared first, hiding the tooltip and restoring the cursor, then the
            // delete request goes out with -1 in place of the state.
            setfileimagetype(model, index, pos, 0);
            emit loadingfileitem(r.fileuuid, -1);
            return true;
        }
        if (openButtonRect(row).contains(pos)) {
            openfile(model, index);
            return true;
        }
        return false;
    };
    // Area code 5 stands for the pause button whatever its picture; setfileimagetype turns it into
    // the stored code.
    if (const auto answer
        = rowMouseEvent(this, event, model, option, index, m_mousePos, m_cursorWidget, press,
            {{pauseButtonRect(row), 5}, {deleteButtonRect(row), 2}, {openButtonRect(row), 3}}))
        return *answer;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void vizOzazLoadFileViewItem::setfileimagetype(
    QAbstractItemModel *model, const QModelIndex &index, const QPoint &pos, const int &code)
{
    int hover = code;
    // Running rows store 1, the code pauseButtonImage lights for the pause picture; all other rows
    // store 4, the start code. tips[1] and tips[4] follow the same choice.
    if (code == 5) {
        const qint8 state = recordOf(index).loadtype;
        hover = state == UploadRunning || state == DownloadRunning ? 1 : 4;
    }
    applyHover(m_cursorWidget, model, index, pos, hover,
        {QString(), QStringLiteral("暂停"), QStringLiteral("删除"), QStringLiteral("打开文件地址"),
            QStringLiteral("开始")});
}

void vizOzazLoadFileViewItem::openfile(QAbstractItemModel *, const QModelIndex &index)
{
    const Diskloadingfileinformation r = recordOf(index);
    // A record without a local path opens nothing.
    if (r.filelocalpath.isEmpty())
        return;
    // The folder holding the file, whatever the folders above it are called.
    TransferViews::openUrl(QUrl::fromLocalFile(QFileInfo(r.filelocalpath).absolutePath()));
}

// --- finished rows ------------------------------------------------------------

vizOzazLoadedFileViewItem::vizOzazLoadedFileViewItem(QObject *parent)
    : QStyledItemDelegate(parent)
{ }

// Same 30-pixel buttons 34 apart as the running rows, but 10 pixels further left: for row.right()
// 999 they span 822–851, 856–885 and 890–919.
QRect vizOzazLoadedFileViewItem::openFileButtonRect(const QRect &row)
{
    return span(row.right() - 177, row.right() - 148, row.top() + 15, row.top() + 44);
}

QRect vizOzazLoadedFileViewItem::openFolderButtonRect(const QRect &row)
{
    return span(row.right() - 143, row.right() - 114, row.top() + 15, row.top() + 44);
}

QRect vizOzazLoadedFileViewItem::clearButtonRect(const QRect &row)
{
    return span(row.right() - 109, row.right() - 80, row.top() + 15, row.top() + 44);
}

// The name is elided to 150 pixels; the same rectangle is hover area 4, whose tooltip shows the
// whole name.
QRect vizOzazLoadedFileViewItem::nameRect(const QRect &row)
{
    return QRect(row.left() + 68, row.top() + 8, 150, 22);
}

QSize vizOzazLoadedFileViewItem::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), TransferViews::rowHeight);
}

namespace {

bool isFinished(qint8 state)
{
    // Only these three states are painted or handled by the finished-row delegate.
    return state == UploadFinished || state == DownloadFinished || state == UploadInstant;
}

} // namespace

void vizOzazLoadedFileViewItem::getshowtimetype(const QString &filetime, QString &text)
{
    text = TransferViews::finishTimeText(filetime, QDateTime::currentSecsSinceEpoch());
}

void vizOzazLoadedFileViewItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Diskloadingfileinformation r = recordOf(index);
    // Rows in any other state are left unpainted.
    if (!isFinished(r.loadtype))
        return;
    const QRect row = option.rect;
    const bool lit = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    drawRowStart(painter, option, r);

    drawImage(painter, openFileButtonRect(row),
        lit && r.hoverButton == 1 ? QStringLiteral(":/image/disk/openfile_m.png")
                                  : QStringLiteral(":/image/disk/openfile_n.png"));
    drawImage(painter, openFolderButtonRect(row),
        lit && r.hoverButton == 2 ? QStringLiteral(":/image/disk/loadfileitem_open_m.png")
                                  : QStringLiteral(":/image/disk/loadfileitem_open_n.png"));
    drawImage(painter, clearButtonRect(row),
        lit && r.hoverButton == 3 ? QStringLiteral(":/image/disk/del_focus_blue.png")
                                  : QStringLiteral(":/image/disk/del.png"));

    drawText(painter, nameRect(row), yahei(14), Qt::black, LocalNames::shownName(r.filename));

    QString kindImage;
    QString kindText;
    // Only finished states reach this point, so the default branch stands for DownloadFinished.
    switch (r.loadtype) {
    case UploadFinished:
        kindImage = QStringLiteral(":/image/disk/filesortup.png");
        kindText = QStringLiteral("上传完成");
        break;
    case UploadInstant:
        kindImage = QStringLiteral(":/image/disk/miaochuan.png");
        kindText = QStringLiteral("极速秒传");
        break;
    default:
        kindImage = QStringLiteral(":/image/disk/filefromdown.png");
        kindText = QStringLiteral("下载完成");
        break;
    }
    const QFont small = yahei(12);
    const int lineTop = row.top() + 34;
    drawImage(painter, QRect(row.left() + 68, lineTop + 3, 14, 14), kindImage);
    drawText(painter, QRect(row.left() + 86, lineTop, 60, 20), small, textColor, kindText);
    QString when;
    getshowtimetype(r.filetime, when);
    // The time column starts 330 pixels left of the first button but at least 250 from the row's
    // left; for row 0–999 that is 492, and the size follows at 642.
    const int timeLeft = qMax(row.left() + 250, openFileButtonRect(row).left() - 330);
    drawText(painter, QRect(timeLeft, row.top() + 20, 140, 20), small, textColor, when);
    drawText(painter, QRect(timeLeft + 150, row.top() + 20, 100, 20), small, textColor, r.showsize);
    painter->restore();
}

bool vizOzazLoadedFileViewItem::editorEvent(QEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Unfinished rows get no button handling, hover codes or tooltips.
    if (!isFinished(recordOf(index).loadtype))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const QRect row = option.rect;
    const auto press = [&](const QPoint &pos) {
        if (openFileButtonRect(row).contains(pos)) {
            openfile(model, index, 0);
            return true;
        }
        if (openFolderButtonRect(row).contains(pos)) {
            openfile(model, index, 1);
            return true;
        }
        if (clearButtonRect(row).contains(pos)) {
            // The hover is cleared, hiding tooltip and pointing cursor, before delviewloadeditem
            // carries the record's fileuuid.
            const QString key = recordOf(index).fileuuid;
            setfileimagetype(model, index, pos, 0);
            emit delviewloadeditem(key);
            return true;
        }
        return false;
    };
    if (const auto answer
        = rowMouseEvent(this, event, model, option, index, m_mousePos, m_cursorWidget, press,
            {{openFileButtonRect(row), 1}, {openFolderButtonRect(row), 2},
                {clearButtonRect(row), 3}, {nameRect(row), 4}}))
        return *answer;
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void vizOzazLoadedFileViewItem::setfileimagetype(
    QAbstractItemModel *model, const QModelIndex &index, const QPoint &pos, const int &code)
{
    // Codes map one to one: 1 to 3 for the buttons and 4 for the name area, whose tip is the full
    // shown name.
    applyHover(m_cursorWidget, model, index, pos, code,
        {QString(), QStringLiteral("打开文件"), QStringLiteral("打开所在文件夹"),
            QStringLiteral("清除记录"), LocalNames::shownName(recordOf(index).filename)});
}

void vizOzazLoadedFileViewItem::openfile(
    QAbstractItemModel *, const QModelIndex &index, const int &what)
{
    const Diskloadingfileinformation r = recordOf(index);
    if (r.filelocalpath.isEmpty())
        return;
    // what 0 opens the file itself; any other value opens its containing folder.
    const QString target = what == 0 ? r.filelocalpath : QFileInfo(r.filelocalpath).absolutePath();
    TransferViews::openUrl(QUrl::fromLocalFile(target));
}
