// The file list's presentation: list or grid, the checked entries and the
// select-all boxes, and the tool bar of the normal and the recycle view.
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include "delegates/vizozazfileviewitem.h"
#include "store/userdbsession.h"

#include <QLabel>

namespace {

// Icons of the two select-all buttons, shared by list and grid toolbars.
const QString kTickedPicture = QStringLiteral(":/image/checkbox/checkbox_tick_normal.png");
const QString kUntickedPicture = QStringLiteral(":/image/checkbox/checkbox_normal.png");

} // namespace

void FilePage::initListDelegates()
{
    // The delegate is parented to the page; setFileListDelegateStyle later switches its drawing
    // between list and grid.
    fileViewDelegate = new vizOzazFileViewItem(this);
    ui->fileview->setItemDelegate(fileViewDelegate);
    // -- file operations: the inline editor, the delete button and presses on entries --
    connect(fileViewDelegate, &vizOzazFileViewItem::signalFileNameEditTextChanged, this,
        &FilePage::onFileNameEditTextChanged);
    connect(fileViewDelegate, &vizOzazFileViewItem::filenameCharge, this,
        &FilePage::textEditFinshe);
    connect(fileViewDelegate, &vizOzazFileViewItem::deleteButtonActionSignal, this,
        &FilePage::deleteButtonActionSlot);
    connect(fileViewDelegate, &vizOzazFileViewItem::mouseButtonClickItem, this,
        &FilePage::mouseButtonClickItemSlot);
    // -- transfers: the entry's own download button --
    connect(fileViewDelegate, &vizOzazFileViewItem::downloadButtonActionSignal, this,
        &FilePage::downloadButtonActionSlot);
    connect(fileViewDelegate, &vizOzazFileViewItem::checkedChange, this,
        &FilePage::itemCheckedChangeSlot);
    connect(fileViewDelegate, &vizOzazFileViewItem::setDefaultDataAction, this,
        &FilePage::setDefaultDataSlotAction);

    // Qt's own selection is off: which entries are chosen is the checked flag inside each item's
    // record, read by getCurrentSelectedFileList.
    ui->fileview->setSelectionMode(QAbstractItemView::NoSelection);
    ui->fileview->setMouseTracking(true);
    ui->fileview->setResizeMode(QListView::Adjust);
    ui->fileview->setMovement(QListView::Static);
    ui->fileview->setUniformItemSizes(true);
}

Diskfileinformation FilePage::recordOf(const QListWidgetItem *item) const
{
    // A null item yields a default-constructed record; value() hands back a copy, so changes must
    // go back through writeRecord.
    return item ? item->data(Qt::UserRole).value<Diskfileinformation>() : Diskfileinformation();
}

void FilePage::writeRecord(QListWidgetItem *item, const Diskfileinformation &record)
{
    item->setData(Qt::UserRole, QVariant::fromValue(record));
}

void FilePage::setListStyleAction()
{
    QListWidget *view = ui->fileview;
    // listStyle 1 is the grid (icon mode, 120 by 120 cells, grid toolbar); any other value is the
    // list with 750 by 44 rows and the column toolbar.
    if (listStyle == 1) {
        view->setViewMode(QListView::IconMode);
        view->setSpacing(10);
        view->setGridSize(QSize(120, 120));
        ui->fileviewtoolbar->hide();
        ui->gonggefileviewtoolbar->show();
        sortArrowLabel->hide();
        ui->listStyleButton->setIcon(QIcon(QStringLiteral(":/image/disk/liebiao000.png")));
        ui->listStyleButton->setAccessibleName(QStringLiteral("列表视图"));
        ui->listStyleButton->setToolTip(QStringLiteral("列表视图"));
    } else {
        view->setViewMode(QListView::ListMode);
        view->setSpacing(0);
        view->setGridSize(QSize(750, 44));
        ui->fileviewtoolbar->show();
        ui->gonggefileviewtoolbar->hide();
        // The sort arrow belongs to the list toolbar and is only shown while this page is the
        // current one.
        if (isCurrentPage()) {
            sortArrowLabel->show();
            placeSortArrow();
        }
        ui->listStyleButton->setIcon(QIcon(QStringLiteral(":/image/disk/gongge000.png")));
        ui->listStyleButton->setAccessibleName(QStringLiteral("宫格视图"));
        ui->listStyleButton->setToolTip(QStringLiteral("宫格视图"));
    }
    ui->listStyleButton->setIconSize(QSize(18, 18));
    view->setResizeMode(QListView::Adjust);
    view->setMovement(QListView::Static);
    setFileListDelegateStyle();
    // The style is saved as its decimal text, for example "1" for the grid.
    UserDbSession::getInstance()->InsertSettingsTable(QStringLiteral("liststyle"), QStringLiteral("%1").arg(listStyle));
    // An empty list keeps its hint instead of the headers.
    if (view->count() == 0)
        setLoadFileCount();
}

void FilePage::setFileViewStyle(int style)
{
    // Unlike listStyle, here 2 selects icon mode and any other value list mode; only the list
    // toolbar is toggled, not the grid one or the delegate.
    const bool grid = style == 2;
    ui->fileview->setViewMode(grid ? QListView::IconMode : QListView::ListMode);
    ui->fileviewtoolbar->setVisible(!grid);
}

void FilePage::on_listStyleButton_clicked()
{
    // Flips 0 to 1; 1, or any other value, becomes 0.
    listStyle = listStyle == 0 ? 1 : 0;
    setListStyleAction();
}

void FilePage::getCurrentSelectedFileList()
{
    // Both lists are rebuilt from scratch in row order, so selectedFileList is always the checked
    // subset of currentFileList.
    currentFileList.clear();
    selectedFileList.clear();
    for (int row = 0; row < ui->fileview->count(); ++row) {
        const Diskfileinformation record = recordOf(ui->fileview->item(row));
        currentFileList.append(record);
        if (record.checked)
            selectedFileList.append(record);
    }
}

void FilePage::setSelectFileCountTitle()
{
    const int count = ui->fileview->count();
    int checked = 0;
    for (int row = 0; row < count; ++row) {
        if (recordOf(ui->fileview->item(row)).checked)
            ++checked;
    }
    // For example 10 entries with 3 checked gives the selected-count text with 3; with none
    // checked the total is shown and the bottom bar hidden at 0 entries.
    if (checked > 0) {
        ui->loadFileLabel->setText(QStringLiteral("已选中 %1 项").arg(checked));
    } else {
        ui->loadFileLabel->setText(QStringLiteral("共 %1 项").arg(count));
        ui->bottomPageWidget->setVisible(count > 0);
    }
}

void FilePage::setSelectAllPictures()
{
    const QIcon picture(allSelected ? kTickedPicture : kUntickedPicture);
    ui->selectAllButton->setIcon(picture);
    ui->selectAllButton->setIconSize(QSize(16, 16));
    ui->gonggeselectAllButton->setIcon(picture);
    ui->gonggeselectAllButton->setIconSize(QSize(16, 16));
    const QString state = allSelected ? QStringLiteral("取消全选") : QStringLiteral("全选");
    ui->selectAllButton->setAccessibleName(state);
    ui->gonggeselectAllButton->setAccessibleName(state);
}

void FilePage::setSelectedAllFile()
{
    setSelectFileCountTitle();
    // Starts true and stops at the first unchecked entry, so an empty list counts as all selected.
    bool every = true;
    for (int row = 0; row < ui->fileview->count() && every; ++row)
        every = recordOf(ui->fileview->item(row)).checked;
    allSelected = every;
    setSelectAllPictures();
}

void FilePage::selectAllButtonClickAction()
{
    // Nothing to select: the box stays as an empty list shows it.
    if (ui->fileview->count() == 0) {
        // An empty list only has its box and count line recomputed.
        setSelectedAllFile();
        return;
    }
    // Toggles from the stored flag rather than a recount: with 2 of 5 checked the flag is false,
    // so all 5 become checked.
    allSelected = !allSelected;
    setSelectAllPictures();
    for (int row = 0; row < ui->fileview->count(); ++row) {
        QListWidgetItem *item = ui->fileview->item(row);
        Diskfileinformation record = recordOf(item);
        record.checked = allSelected;
        writeRecord(item, record);
    }
    // The records changed, so the selection list and count line are rebuilt from them.
    getCurrentSelectedFileList();
    setSelectFileCountTitle();
}

void FilePage::on_selectAllButton_clicked()
{
    selectAllButtonClickAction();
}

void FilePage::on_gonggeselectAllButton_clicked()
{
    selectAllButtonClickAction();
}

void FilePage::itemCheckedChangeSlot(const QModelIndex &index)
{
    Q_UNUSED(index)
    getCurrentSelectedFileList();
    setSelectedAllFile();
}

void FilePage::setDefaultDataSlotAction()
{
    // Only records that were checked are rewritten; the selection lists and count line are left to
    // the caller, as selectOnlyItem does.
    for (int row = 0; row < ui->fileview->count(); ++row) {
        QListWidgetItem *item = ui->fileview->item(row);
        Diskfileinformation record = recordOf(item);
        if (record.checked) {
            record.checked = false;
            writeRecord(item, record);
        }
    }
}

void FilePage::selectOnlyItem(QListWidgetItem *item)
{
    if (!item)
        return;
    // Clears every check first, so exactly this item ends up checked.
    setDefaultDataSlotAction();
    Diskfileinformation record = recordOf(item);
    record.checked = true;
    writeRecord(item, record);
    getCurrentSelectedFileList();
    setSelectedAllFile();
}

void FilePage::changeRecycleButtons()
{
    const bool recycle = isRecycleView;
    ui->downloadbtn->setVisible(!recycle);
    ui->delbtn->setVisible(!recycle);
    ui->listStyleButton->setVisible(!recycle);
    ui->navigationWidget->setVisible(!recycle);
    // Restore and empty appear only in the recycle view with at least one entry.
    const bool recycleTools = recycle && ui->fileview->count() > 0;
    ui->recoverButton->setVisible(recycleTools);
    ui->emptyButton->setVisible(recycleTools);
    ui->recycleMsgLabel->setVisible(recycleTools);
    if (sortArrowLabel) {
        // isVisibleTo(window()) asks whether the toolbar would be visible once the window is, so
        // this also works before the window is shown.
        sortArrowLabel->setVisible(ui->fileviewtoolbar->isVisibleTo(window())
            && isCurrentPage());
    }
}

void FilePage::setFileListDelegateStyle()
{
    fileViewDelegate->setListStyle(listStyle == 1 ? FileListStyleGrid : FileListStyleList);
    // Forces a relayout so items take the size the delegate now reports.
    ui->fileview->doItemsLayout();
}
