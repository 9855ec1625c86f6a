// Sort order of the file list: the column headers, the arrow beside the
// sorted column and re-sorting the entries in view.
#include "rules/listinglogic.h"
#include "filepage/filepage.h"
#include "ui_vizozazform.h"
#include "services/uipixmap.h"

#include <QLabel>

void FilePage::SetSortType()
{
    const int code = m_SortFileImagType;
    if (code >= 4 && code <= 6)
        sortArrowLabel->setPixmap(uiPixmap(QStringLiteral(":/image/disk/jiangxu000.png")));
    else if (code >= 1 && code <= 3)
        sortArrowLabel->setPixmap(uiPixmap(QStringLiteral(":/image/disk/shengxu000.png")));
    placeSortArrow();
    SortFileList();
}

void FilePage::placeSortArrow()
{
    if (!sortArrowLabel)
        return;
    QLabel *header = nullptr;
    switch (m_SortFileImagType) {
    case ListingLogic::NameDescending:
    case ListingLogic::NameAscending:
        header = ui->fileName_label;
        break;
    case ListingLogic::TimeNewestFirst:
    case ListingLogic::TimeOldestFirst:
        header = ui->fileTime_label;
        break;
    case ListingLogic::SizeLargestFirst:
    case ListingLogic::SizeSmallestFirst:
        header = ui->fileSize_label;
        break;
    default:
        sortArrowLabel->hide();
        return;
    }
    // Just after the column's title, centred on it.
    const int textWidth = header->fontMetrics().horizontalAdvance(header->text());
    const QRect column = header->geometry();
    sortArrowLabel->move(column.left() + textWidth + 4,
        column.top() + (column.height() - sortArrowLabel->height()) / 2);
    sortArrowLabel->raise();
}

void FilePage::headerLabelPressed(QLabel *label)
{
    if (editMode != 0 || m_SortFileImagType == 0)
        return;
    int &code = m_SortFileImagType;
    if (label == ui->fileName_label)
        code = code == ListingLogic::NameAscending ? ListingLogic::NameDescending
                                                   : ListingLogic::NameAscending;
    else if (label == ui->fileTime_label)
        code = code == ListingLogic::TimeOldestFirst ? ListingLogic::TimeNewestFirst
                                                     : ListingLogic::TimeOldestFirst;
    else if (label == ui->fileSize_label)
        code = code == ListingLogic::SizeSmallestFirst ? ListingLogic::SizeLargestFirst
                                                       : ListingLogic::SizeSmallestFirst;
    else
        return;
    SetSortType();
}

void FilePage::SortFileList()
{
    // Rebuilding the rows would destroy an open name editor, whose commit
    // lists the folder anew underneath; the listing that ends the edit is
    // sorted anyway.
    if (editMode != 0)
        return;
    QList<Diskfileinformation> entries;
    for (int row = 0; row < ui->fileview->count(); ++row)
        entries.append(recordOf(ui->fileview->item(row)));
    entries = ListingLogic::resortListedEntries(entries, m_SortFileImagType);
    ui->fileview->clear();
    currentFileList.clear();
    showEntries(entries);
}
