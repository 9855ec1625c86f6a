// The category entries of the left navigation bar and opening a folder.
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include "delegates/restyle.h"

#include <QLabel>

namespace {

// Fills the entry field by field; the whole entry is later stored in the list item's UserRole, so
// a click can recover its text, icons and key together.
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

// The first entry has an empty key and stands for the unfiltered all-files view; the other four
// carry a category key. Code elsewhere uses row 0 and item(0) to mean all files, so this entry
// must stay first.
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

void FilePage::loadFileViewNavigateBar()
{
    // The bar is shared with the transfer page, which connects its own handler.
    disconnect(ui->DiskNavigateBar, &QListWidget::itemClicked, nullptr, nullptr);
    // Clearing first keeps repeated loads from stacking duplicate rows; each new item is owned by
    // the bar through its parent argument.
    ui->DiskNavigateBar->clear();
    for (const DiskNavbarItem &entry : fileNavigationEntries()) {
        auto *item = new QListWidgetItem(entry.text, ui->DiskNavigateBar);
        // Storing the whole entry lets ShowFileFilterList rebuild currentNavItem from the clicked
        // item alone.
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
        item->setData(Qt::AccessibleTextRole, entry.text);
    }
    // UniqueConnection keeps this slot from being connected twice, so one click runs
    // ShowFileFilterList once.
    connect(ui->DiskNavigateBar, &QListWidget::itemClicked, this,
        &FilePage::ShowFileFilterList, Qt::UniqueConnection);
    // setCurrentRow does not emit itemClicked, so this only marks the all-files row and loads
    // nothing; in the recycle view no row is marked.
    if (!isRecycleView)
        ui->DiskNavigateBar->setCurrentRow(0);
}

// Switches to the clicked entry: it unmarks the recycle bin, resets the directory, sets the page
// to 1 and trims the path, then either lists the root folder (empty type) or loads a filtered
// listing. The buttons, sort and selection are refreshed in both cases.
void FilePage::ShowFileFilterList(QListWidgetItem *item)
{
    if (!item)
        return;
    ui->recyclebinpushbtn->setProperty("Selected", false);
    restyle(ui->recyclebinpushbtn);
    clearSearchLineEditText();

    currentDir = Diskfileinformation();
    currentNavItem = item->data(Qt::UserRole).value<DiskNavbarItem>();
    currentNavRow = ui->DiskNavigateBar->row(item);
    currentPage = 1;
    const QString type = currentType();

    // For the "huishouzhan" type the listing block is skipped; only the buttons, sort and
    // selection below run.
    if (type != QLatin1String("huishouzhan")) {
        sortArrowLabel->setVisible(ui->fileTime_label->isVisibleTo(window()) && listStyle == 0);
        // Keeps only the first crumb, so the new view's crumb follows the root directly.
        while (pathList.size() > 1)
            pathList.removeLast();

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
            // A category crumb has no uuid, only the entry's text as its name; currentDir.uuid
            // becomes "0" only after the crumb is added.
            Diskfileinformation crumb;
            crumb.fileName = currentNavItem.text;
            addFilePath(crumb, false);
            currentDir.uuid = QStringLiteral("0");
        }
    }

    changeRecycleButtons();
    SetSortType();
    getCurrentSelectedFileList();
    // Set last, from the type read before the reload, so it follows the clicked entry.
    isCategoryView = !type.isEmpty();
}

// Anything that is not a directory is ignored; a folder is listed from page 1 and appended as a
// crumb.
void FilePage::openFolder(const Diskfileinformation &folder)
{
    if (!folder.isDirectory)
        return;
    currentDir = folder;
    currentPage = 1;
    loadFileList(folder);
    addFilePath(folder, false);
}
