// The search field: starting and ending a search and its clear button.
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include "delegates/restyle.h"

#include <QPushButton>
#include <QRegularExpression>

// Runs a search for the field's text with every whitespace character removed: " a b " becomes
// "ab". With addCrumb true the path is cut to its first crumb and a results crumb is added; with
// false the path is left as it is.
void FilePage::searchFileLoadFileListAction(bool addCrumb)
{
    QString keyword = ui->searchLineEdit->text();
    keyword.remove(QRegularExpression(QStringLiteral("\\s")));
    searchKeyword = keyword;

    // An empty keyword (also one made only of spaces) ends search mode and lists the root folder
    // instead.
    if (keyword.isEmpty()) {
        // Nothing to search for: back to the root folder, path and list alike.
        isSearchMode = false;
        ui->newDirectorybtn->show();
        clearSearchLineEditText();
        currentDir = Diskfileinformation();
        currentPage = 1;
        loadFileList(currentDir);
        return;
    }

    // When isCurrentPage() is false, the view is reset to the unfiltered root and pageWanted is
    // emitted before the search goes on.
    if (!isCurrentPage()) {
        ui->recyclebinpushbtn->setProperty("Selected", false);
        restyle(ui->recyclebinpushbtn);
        currentDir = Diskfileinformation();
        currentPage = 1;
        ui->newDirectorybtn->hide();
        ui->uploadbtn->hide();
        filterType.clear();
        isRecycleView = false;
        addFilePath(Diskfileinformation(), false);
        changeRecycleButtons();
        isCategoryView = false;
        ui->spaceLabel->show();
        ui->spaceProgressBar->show();
        ui->recyclebinpushbtn->show();
        emit pageWanted();
    }

    // A search always marks the first, all-files row of the navigation bar.
    ui->DiskNavigateBar->setCurrentRow(0);
    if (QListWidgetItem *first = ui->DiskNavigateBar->item(0))
        currentNavItem = first->data(Qt::UserRole).value<DiskNavbarItem>();
    currentNavRow = 0;
    if (isRecycleView) {
        // Search results are normal entries, never the recycle bin.
        isRecycleView = false;
        ui->recyclebinpushbtn->setProperty("Selected", false);
        restyle(ui->recyclebinpushbtn);
        changeRecycleButtons();
    }
    isSearchMode = true;
    // Writes the stripped keyword back, so the field shows what was searched.
    ui->searchLineEdit->setText(keyword);

    if (addCrumb) {
        while (pathList.size() > 1)
            pathList.removeLast();
        Diskfileinformation crumb;
        crumb.fileName = QStringLiteral("“%1”的搜索结果").arg(keyword);
        addFilePath(crumb, false);
    }

    currentPage = 1;
    // Results always start at page 1.
    loadSearchFile(1);
}

void FilePage::on_searchLineEdit_returnPressed()
{
    searchFileLoadFileListAction(true);
}

void FilePage::on_searchPushButton_clicked()
{
    currentPage = 1;
    searchFileLoadFileListAction(true);
}

void FilePage::on_searchLineEdit_textChanged(const QString &text)
{
    // The button may not exist yet, so it is checked before use.
    if (clearSearchButton)
        clearSearchButton->setVisible(!text.isEmpty());
}

void FilePage::cleanSearchEditButtonClick()
{
    ui->searchLineEdit->clear();
    isSearchMode = false;
    ui->newDirectorybtn->show();
    // Only a path of exactly two crumbs loses its last one, which is the results crumb sitting
    // right after the root.
    if (pathList.size() == 2)
        pathList.removeLast();
    addFilePath(Diskfileinformation(), false);
    clearSearchLineEditText();
    currentDir = Diskfileinformation();
    currentPage = 1;
    loadFileList(currentDir);
}

// Clears the selection and the field, leaves search mode and adds the root crumb with isRoot set;
// the new-folder button shows only outside the recycle view.
void FilePage::clearSearchLineEditText()
{
    allSelected = false;
    setSelectAllPictures();
    ui->newDirectorybtn->setVisible(!isRecycleView);
    ui->searchLineEdit->clear();
    isSearchMode = false;
    Diskfileinformation root;
    root.fileName = QStringLiteral("我的网盘");
    addFilePath(root, true);
}
