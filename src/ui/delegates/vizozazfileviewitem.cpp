#include "vizozazfileviewitem.h"

#include "app/localnames.h"
#include "app/records.h"
#include "fileitempainter.h"
#include "itempainting.h"
#include "rules/listinglogic.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace G = ListingLogic::FileItemGeometry;

namespace {

Diskfileinformation recordOf(const QModelIndex &index)
{
    return index.data(Qt::UserRole).value<Diskfileinformation>();
}

void writeBack(QAbstractItemModel *model, const QModelIndex &index, const Diskfileinformation &rec)
{
    model->setData(index, QVariant::fromValue(rec), Qt::UserRole);
}

// The widget the item rectangles are relative to: the view's viewport.
QWidget *itemSurface(const QStyleOptionViewItem &option)
{
    auto *widget = const_cast<QWidget *>(option.widget);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
        return area->viewport();
    return widget;
}

// A pointer further right than the 750-pixel content width of the view.
bool pressedBeyondContent(const QPoint &viewPos)
{
    return viewPos.x() > G::listRowWidth;
}

const char cancelledProperty[] = "vzEditCancelled";
const char reportedProperty[] = "vzEditReported";

} // namespace

vizOzazFileViewItem::vizOzazFileViewItem(QObject *parent)
    : QStyledItemDelegate(parent)
    , lastPos(0, 0)
{ }

void vizOzazFileViewItem::setListStyle(FileListStyle style)
{
    listStyle = style == FileListStyleGrid ? FileListStyleGrid : FileListStyleList;
}

void vizOzazFileViewItem::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!index.isValid() || !index.model())
        return;
    const Diskfileinformation rec = recordOf(index);
    const bool hovered = option.state & QStyle::State_MouseOver;
    painter->save();
    if (listStyle == FileListStyleGrid) {
        FileItemPainter::paintGridCell(painter, option.rect, rec, hovered);
    } else {
        FileItemPainter::ListRowState state;
        state.hovered = hovered;
        state.pressingCheck = G::listCheckToggleRect(option.rect).contains(lastPos);
        FileItemPainter::paintListRow(painter, option.rect, rec, state);
    }
    painter->restore();
}

QSize vizOzazFileViewItem::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    if (listStyle == FileListStyleList)
        return QSize(G::listRowWidth, G::listRowHeight);
    if (listStyle == FileListStyleGrid)
        return QSize(G::gridCellSize, G::gridCellSize);
    return QSize(0, 0);
}

bool vizOzazFileViewItem::editorEvent(QEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (!event || !model || !index.isValid())
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint previous = lastPos;
        lastPos = mouse->pos();
        if (event->type() == QEvent::MouseMove)
            handleMove(mouse, previous, model, option, index);
        else if (!handlePress(mouse, model, option, index))
            emit mouseButtonClickItem(event, index);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Returns true when the press toggled the check or hit the delete button;
// every other press is reported to the window as a click on the entry.
bool vizOzazFileViewItem::handlePress(QMouseEvent *event, QAbstractItemModel *model,
    const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRect &item = option.rect;
    const QPoint pos = event->pos();
    if (event->button() == Qt::RightButton) {
        Diskfileinformation rec = recordOf(index);
        rec.inBlankArea = pressedBeyondContent(pos) ? 1 : 0;
        writeBack(model, index, rec);
        return false;
    }
    if (event->button() != Qt::LeftButton)
        return false;

    G::Hit hit = G::HitNone;
    if (listStyle == FileListStyleGrid) {
        // A plain click checks only this cell; with Ctrl it joins the others.
        if (!(event->modifiers() & Qt::ControlModifier))
            emit setDefaultDataAction();
        hit = G::gridHit(item, pos);
    } else {
        hit = G::listHit(item, pos);
        // The buttons are drawn only for entries outside the recycle bin.
        if ((hit == G::HitDownload || hit == G::HitDelete) && recordOf(index).isRecycled == 1)
            hit = G::HitNone;
        if (hit == G::HitDownload || hit == G::HitDelete) {
            pressButton(hit == G::HitDownload ? 1 : 2, event, model, index);
            return hit == G::HitDelete;
        }
    }
    if (hit != G::HitCheck)
        return false;

    // Read after setDefaultDataAction(): the window may have changed the entry.
    Diskfileinformation rec = recordOf(index);
    rec.checked = !rec.checked;
    if (rec.checked) {
        rec.animX = pos.x() + 180;
        rec.animY = pos.y() + 150;
    }
    writeBack(model, index, rec);
    emit checkedChange(index);
    return true;
}

void vizOzazFileViewItem::pressButton(
    int hover, QMouseEvent *event, QAbstractItemModel *model, const QModelIndex &index)
{
    emit setDefaultDataAction();
    Diskfileinformation rec = recordOf(index);
    rec.downloadHover = quint8(hover);
    rec.checked = true;
    rec.animX = 180;
    rec.animY = event->pos().y() + 150;
    writeBack(model, index, rec);
    if (hover == 1)
        emit downloadButtonActionSignal();
    else
        emit deleteButtonActionSignal();
    emit checkedChange(index);
}

void vizOzazFileViewItem::handleMove(QMouseEvent *event, const QPoint &previous,
    QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QRect &item = option.rect;
    const QPoint pos = event->pos();
    Diskfileinformation rec = recordOf(index);
    QString tip;
    if (listStyle == FileListStyleList) {
        const int blank = pressedBeyondContent(pos) ? 1 : 0;
        const G::Hit hit = rec.isRecycled == 1 ? G::HitNone : G::listHit(item, pos);
        const quint8 hover = hit == G::HitDownload ? 1 : hit == G::HitDelete ? 2 : 0;
        // Written back only on a change (the check box's look included), so
        // a move along a row does not repaint it at every pixel.
        const QRect checkArea = G::listCheckToggleRect(item);
        const bool changed = rec.inBlankArea != blank || rec.downloadHover != hover
            || checkArea.contains(previous) != checkArea.contains(pos);
        rec.inBlankArea = blank;
        rec.downloadHover = hover;
        if (G::listNameTipHit(item, pos))
            tip = LocalNames::shownName(rec.fileName);
        else if (rec.downloadHover == 1)
            tip = tr("下载");
        else if (rec.downloadHover == 2)
            tip = tr("删除");
        if (changed)
            writeBack(model, index, rec);
    } else if (G::gridNameTipHit(item, pos)) {
        tip = LocalNames::shownName(rec.fileName);
    }

    QWidget *surface = itemSurface(option);
    if (tip.isEmpty() || !surface)
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, surface, item);
}

QWidget *vizOzazFileViewItem::createEditor(
    QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFont(ItemPainting::viewFont(14));
    editor->setStyleSheet(
        QStringLiteral("background:rgb(255,255,255);border:1px solid rgb(4,186,255);"));
    editor->setAccessibleName(tr("文件名"));
    connect(editor, &QLineEdit::textChanged, this, &vizOzazFileViewItem::fileNameEditTextChanged);
    connect(editor, &QLineEdit::editingFinished, this, &vizOzazFileViewItem::editFinished);
    editIndex = index;
    return editor;
}

void vizOzazFileViewItem::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    // The view refills an open editor whenever its row changes, and the
    // window writes a new folder's typed name back into the row: once the
    // user has typed, the editor keeps the text (and the cursor) as it is.
    if (!line || line->isModified())
        return;
    line->setText(ListingLogic::editableName(recordOf(index)));
    line->selectAll();
}

void vizOzazFileViewItem::setModelData(
    QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !model || !index.isValid())
        return;
    // An emptied name is refused by the window; writing it would turn a
    // file's name into its bare type, which the open editor would then show.
    if (line->text().simplified().isEmpty())
        return;
    Diskfileinformation rec = recordOf(index);
    rec.fileName = ListingLogic::editedFileName(rec, line->text());
    writeBack(model, index, rec);
    model->setData(index, rec.fileName, Qt::DisplayRole);
}

void vizOzazFileViewItem::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int textWidth = QFontMetrics(editor->font()).horizontalAdvance(recordOf(index).fileName);
    editor->setGeometry(G::editorRect(option.rect, listStyle, textWidth));
}

void vizOzazFileViewItem::fileNameEditTextChanged(const QString &text)
{
    if (!text.isEmpty())
        emit signalFileNameEditTextChanged(text);
}

bool vizOzazFileViewItem::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (auto *editor = qobject_cast<QLineEdit *>(object))
            editor->setProperty(cancelledProperty, true);
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void vizOzazFileViewItem::editFinished()
{
    auto *editor = qobject_cast<QLineEdit *>(sender());
    if (!editor || editor->hasFocus() || editor->property(reportedProperty).toBool())
        return;
    // The editor closes after losing the focus; report its end only once.
    editor->setProperty(reportedProperty, true);
    if (editor->property(cancelledProperty).toBool()) {
        emit filenameCharge(recordOf(editIndex).fileName);
        return;
    }
    if (editIndex.isValid())
        setModelData(editor, const_cast<QAbstractItemModel *>(editIndex.model()), editIndex);
    emit filenameCharge(editor->text());
}
