// The left navigation bar of categories, the switch between the file page
// and the transfer page, opening a folder and the full reset after a change
// of account.
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "transfers/transferpage.h"

#include <QLabel>

namespace {

DiskNavbarItem navEntry(const QString &text, const QString &icon, const QString &selectedIcon,
    const QString &key)
{
    DiskNavbarItem entry;
    entry.text = text;
    entry.icon = icon;
    entry.selectedIcon = selectedIcon;
    entry.key = key;
    return entry;
}

// The first entry has an empty key and the other four carry a category key; the order here sets
// each row index.
QList<DiskNavbarItem> fileNavigationEntries()
{
    return {
        navEntry(QStringLiteral("全部文件"), QStringLiteral(":/image/disk/files.png"),
            QStringLiteral(":/image/disk/files_focus.png"), QString()),
        navEntry(QStringLiteral("文档"), QStringLiteral(":/image/disk/wendang000.png"),
            QStringLiteral(":/image/disk/wendang111.png"), QStringLiteral("document")),
        navEntry(QStringLiteral("图片"), QStringLiteral(":/image/disk/tupian000.png"),
            QStringLiteral(":/image/disk/tupian111.png"), QStringLiteral("picture")),
        navEntry(QStringLiteral("视频"), QStringLiteral(":/image/disk/shipin000.png"),
            QStringLiteral(":/image/disk/shipin111.png"), QStringLiteral("movie")),
        navEntry(QStringLiteral("其他"), QStringLiteral(":/image/disk/qite000.png"),
            QStringLiteral(":/image/disk/qite111.png"), QStringLiteral("other")),
    };
}

} // namespace

void vizOzazForm::loadFileViewNavigateBar()
{
    // The bar is shared with the transfer page, which connects its own handler.
    disconnect(ui->DiskNavigateBar, &QListWidget::itemClicked, nullptr, nullptr);
    ui->DiskNavigateBar->clear();
    for (const DiskNavbarItem &entry : fileNavigationEntries()) {
        auto *item = new QListWidgetItem(entry.text, ui->DiskNavigateBar);
        // The whole entry is stored in UserRole and read back with value<DiskNavbarItem>() in
        // ShowFileFilterList.
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
        item->setData(Qt::AccessibleTextRole, entry.text);
    }
    connect(ui->DiskNavigateBar, &QListWidget::itemClicked, this,
        &vizOzazForm::ShowFileFilterList, Qt::UniqueConnection);
    // setCurrentRow only marks the row; it does not emit itemClicked, so no listing is loaded
    // here.
    if (!isRecycleView)
        ui->DiskNavigateBar->setCurrentRow(0);
}

void vizOzazForm::ShowFileFilterList(QListWidgetItem *item)
{
    if (!item)
        return;
    ui->recyclebinpushbtn->setProperty("Selected", false);
    restyle(ui->recyclebinpushbtn);
    clearSearchLineEditText();

    // The folder, the nav entry and the page are reset before currentType() is read, so the type
    // reflects the clicked entry.
    currentDir = Diskfileinformation();
    currentNavItem = item->data(Qt::UserRole).value<DiskNavbarItem>();
    currentNavRow = ui->DiskNavigateBar->row(item);
    currentPage = 1;
    const QString type = currentType();

    // For the type equal to this literal, only the common steps after the branch run.
    if (type != QLatin1String("huishouzhan")) {
        sortArrowLabel->setVisible(ui->fileTime_label->isVisibleTo(this) && listStyle == 0);
        // The breadcrumb is cut back to its first element before the new crumb is appended.
        while (pathList.size() > 1)
            pathList.removeLast();

        // An empty type lists the root, since currentDir was just reset, and shows the upload and
        // new-folder buttons; a category type hides them.
        if (type.isEmpty()) {
            ui->newDirectorybtn->show();
            ui->uploadbtn->show();
            filterType.clear();
            isRecycleView = false;
            loadFileList(currentDir);
            addFilePath(Diskfileinformation(), false);
            refreshSpaceCapacityInfo();
        } else {
            ui->newDirectorybtn->hide();
            ui->uploadbtn->hide();
            filterType = type;
            isRecycleView = false;
            loadFileFilter(type);
            Diskfileinformation crumb;
            crumb.fileName = currentNavItem.text;
            addFilePath(crumb, false);
            // After the filter loads, currentDir holds only the uuid "0" and nothing else.
            currentDir.uuid = QStringLiteral("0");
        }
    }

    changeRecycleButtons();
    SetSortType();
    getCurrentSelectedFileList();
    isCategoryView = !type.isEmpty();
}

void vizOzazForm::chargepage(int index)
{
    clearSearchLineEditText();
    ui->stackedWidget->setCurrentIndex(index);
    // The file page rebuilds its own navigation bar; the transfer page loads its own into the same
    // widget.
    if (index == filePageIndex()) {
        ui->filebtn->setProperty("Selected", true);
        ui->tranferbtn->setProperty("Selected", false);
        loadFileViewNavigateBar();
        if (sortArrowLabel)
            sortArrowLabel->setVisible(ui->fileTime_label->isVisibleTo(this) && listStyle == 0);
    } else {
        if (sortArrowLabel)
            sortArrowLabel->hide();
        ui->filebtn->setProperty("Selected", false);
        ui->tranferbtn->setProperty("Selected", true);
        transfers->loadtransferViewNavigateBar();
    }
    restyle(ui->filebtn);
    restyle(ui->tranferbtn);
    // lastPageButton lets buttonClick ignore a click on the page that is already shown.
    lastPageButton = index == filePageIndex() ? static_cast<QObject *>(ui->filebtn)
                                              : static_cast<QObject *>(ui->tranferbtn);

    currentNavItem = DiskNavbarItem();
    currentDir = Diskfileinformation();
    refreshCurrentPageFileListAction(1);
}

void vizOzazForm::buttonClick()
{
    QObject *button = sender();
    // Only sender() identifies the button, so a direct call with no sender returns at once.
    if (!button || button == lastPageButton)
        return;
    if (button == ui->tranferbtn) {
        ui->spaceLabel->hide();
        ui->spaceProgressBar->hide();
        ui->recyclebinpushbtn->hide();
        // currentNavRow is saved before switching; it is cleared only after chargepage has run.
        lastNavRow = currentNavRow;
        chargepage(transferPageIndex());
        currentNavRow = 0;
    } else if (button == ui->filebtn) {
        if (currentType().isEmpty())
            ui->newDirectorybtn->show();
        if (currentNavRow == 0)
            ui->uploadbtn->show();
        ui->spaceLabel->show();
        ui->spaceProgressBar->show();
        ui->recyclebinpushbtn->show();
        lastNavRow = currentNavRow;
        chargepage(filePageIndex());
        if (currentNavRow == 5)
            sortArrowLabel->hide();
    }
}

void vizOzazForm::openFolder(const Diskfileinformation &folder)
{
    // Entries that are not directories are ignored; opening a folder restarts at page 1.
    if (!folder.isDirectory)
        return;
    currentDir = folder;
    currentPage = 1;
    loadFileList(folder);
    addFilePath(folder, false);
}

void vizOzazForm::refreshData()
{
    isRecycleView = false;
    isSearchMode = false;
    ui->newDirectorybtn->show();
    ui->uploadbtn->show();
    changeRecycleButtons();
    ui->searchLineEdit->clear();
    Diskfileinformation root;
    root.fileName = QStringLiteral("我的网盘");
    // The root crumb is added with true, unlike the navigation paths, which pass false.
    addFilePath(root, true);
    ui->filebtn->setProperty("Selected", true);
    ui->tranferbtn->setProperty("Selected", false);
    restyle(ui->filebtn);
    restyle(ui->tranferbtn);
    lastPageButton = ui->filebtn;
    ui->stackedWidget->setCurrentIndex(filePageIndex());
    ui->spaceLabel->show();
    ui->spaceProgressBar->show();
    ui->recyclebinpushbtn->show();
    // The navigation bar is rebuilt before row 0 is selected and the state is cleared. The root
    // listing, user name and capacity are loaded last.
    loadFileViewNavigateBar();
    ui->DiskNavigateBar->setCurrentRow(0);
    currentNavItem = DiskNavbarItem();
    currentNavRow = 0;
    filterType.clear();
    currentDir = Diskfileinformation();
    currentPage = 1;
    loadFileList(currentDir);
    refreshUserInformation();
    refreshSpaceCapacityInfo();
}
