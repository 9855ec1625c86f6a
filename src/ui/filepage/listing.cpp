// Filling the file list: a page of a folder, a category, search results or
// the recycle bin, the pager, the count line and the hints shown instead of
// an empty or failed list.
#include "rules/listinglogic.h"
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include "api/vizozazsession.h"
#include "app/localnames.h"
#include "delegates/pageselecttabbar.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// currentType() equal to this key makes a refresh load the recycle bin.
const QString kRecycleKey = QStringLiteral("huishouzhan");

// The listing operations build their lists by prepending; this gives the
// server's order back.
QList<Diskfileinformation> inServerOrder(QList<Diskfileinformation> list)
{
    // Takes the list by value, so reversing does not touch the caller's copy.
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

void FilePage::initPager()
{
    pageBar = new pageselecttabbar(ui->pagehorizontalWidget);
    pageBar->setObjectName(QStringLiteral("pageBar"));
    ui->pageBarLayout->addWidget(pageBar);
    // Hidden until showPager gets at least two pages.
    pageBar->hide();
    connect(pageBar, &pageselecttabbar::selectPageNumber, this,
        &FilePage::selectPageNumberAction);
}

void FilePage::showPager(int pages)
{
    // One page, or a zero or negative count, needs no pager.
    if (pages < 2) {
        pageBar->hide();
        return;
    }
    pageBar->setTotalPageCount(pages);
    pageBar->show();
}

void FilePage::initPageListWidget(int count)
{
    // qMax keeps at least one page, so an empty folder gives totalPages 1 and a hidden pager.
    totalPages = qMax(1, ListingLogic::pageCount(count));
    showPager(totalPages);
}

void FilePage::showEntries(const QList<Diskfileinformation> &entries)
{
    for (const Diskfileinformation &entry : entries) {
        const QString shown = LocalNames::shownName(entry.fileName);
        auto *item = new QListWidgetItem(shown);
        // Stored under Qt::UserRole, the role recordOf and writeRecord use.
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
        item->setData(Qt::AccessibleTextRole, shown);
        item->setToolTip(shown);
        ui->fileview->addItem(item);
        // Entries are appended both to the view and to currentFileList, so callers clear first or
        // add to what is there.
        currentFileList.append(entry);
    }
}

void FilePage::clearListing()
{
    ui->fileview->clear();
    currentFileList.clear();
    selectedFileList.clear();
    // Cleared so that an empty result shows the empty hint, not the failure one.
    listingFailed = false;
}

void FilePage::showListingFailure()
{
    // The list and the page count stay as they were; only the hint changes.
    ui->fileview->clear();
    currentFileList.clear();
    selectedFileList.clear();
    // Set before setLoadFileCount so showEmptyHint picks the failure text and shows the retry
    // button.
    listingFailed = true;
    setLoadFileCount();
}

void FilePage::loadFileList(Diskfileinformation dir)
{
    clearListing();
    // The listing status string is "0" in the recycle view and "1" otherwise, used for folders and
    // files alike.
    const QString status = isRecycleView ? QStringLiteral("0") : QStringLiteral("1");

    bool ok = false;
    QList<Diskfileinformation> folders;
    session->getDirList(dir.uuid, status, folders, &ok);
    if (!ok)
        return showListingFailure();
    folders = inServerOrder(folders);
    const int dirCount = folders.size();

    // Totals are recounted on page 1 or when another folder, type or keyword was listed last;
    // other pages reuse totalPages.
    if (currentPage == 1 || dir.uuid != lastListKey) {
        QList<Diskfileinformation> probe;
        // A short request from offset 0, read only for the totalCount carried by its last record.
        session->getFileList(dir.uuid, status, 0, 3, probe, &ok);
        if (!ok)
            return showListingFailure();
        // Files plus folders: a totalCount of 25 with 4 folders gives 29 entries.
        listTotalCount = (probe.isEmpty() ? 0 : probe.last().totalCount) + dirCount;
        totalPages = ListingLogic::pageCount(listTotalCount);
        showPager(totalPages);
        lastListKey = dir.uuid;
    }

    // ListingLogic decides from the folder count and page whether files are needed on this page
    // and which range.
    const ListingLogic::FolderPageSlice slice = ListingLogic::folderPageSlice(dirCount, currentPage);
    QList<Diskfileinformation> files;
    if (slice.fetchFiles) {
        session->getFileList(dir.uuid, status, slice.fileStart, slice.fileLimit, files, &ok);
        if (!ok)
            return showListingFailure();
        files = inServerOrder(files);
    }
    // Folders and files are merged and sorted for this page in one list before display.
    showEntries(ListingLogic::composeFolderPage(folders, files, currentPage, m_SortFileImagType));
    setLoadFileCount();
}

void FilePage::loadFileFilter(const QString &type)
{
    clearListing();
    bool ok = false;
    const QMap<QString, Diskfileinformation> found
        = session->fileListFilter(type, currentPage, PAGE_SIZE, &ok);
    if (!ok)
        return showListingFailure();
    // QMap values come in key order, so they are sorted explicitly by the chosen sort type.
    QList<Diskfileinformation> entries = found.values();
    ListingLogic::sortEntries(entries, m_SortFileImagType);
    showEntries(entries);

    if (currentPage == 1 || type != lastListKey) {
        // The last record carries the total; an empty page gives one page.
        totalPages = entries.isEmpty() ? 1 : qMax(1, ListingLogic::pageCount(entries.last().totalCount));
        showPager(totalPages);
        lastListKey = type;
    }
    setLoadFileCount();
}

void FilePage::loadSearchFile(int status)
{
    clearListing();
    bool ok = false;
    const QMap<QString, Diskfileinformation> found
        = session->searchFileList(searchKeyword, filterType, status, currentPage, PAGE_SIZE, &ok);
    if (!ok) {
        showListingFailure();
        // Runs on failure too, since the recycle listing also comes through here and its buttons
        // depend on the entry count.
        changeRecycleButtons();
        return;
    }
    const QList<Diskfileinformation> entries = found.values();
    // Search results are shown in key order without the sort used for folders and categories.
    showEntries(entries);

    if (currentPage == 1 || searchKeyword != lastListKey) {
        totalPages = entries.isEmpty() ? 1 : qMax(1, ListingLogic::pageCount(entries.last().totalCount));
        showPager(totalPages);
        lastListKey = searchKeyword;
    }
    setLoadFileCount();
    changeRecycleButtons();
}

void FilePage::loadRecycleFile()
{
    searchKeyword.clear();
    clearListing();
    // The folder is cleared, and the bin is listed through the search path with an empty keyword
    // and status 0.
    currentDir = Diskfileinformation();
    loadSearchFile(0);
}

void FilePage::refreshCurrentPageFileListAction(int resetPage)
{
    // Only 1 resets the page; any other value reloads the current page.
    if (resetPage == 1)
        currentPage = 1;
    const QString type = currentType();
    // Search mode takes precedence over the category and folder.
    if (isSearchMode)
        loadSearchFile(1);
    else if (type.isEmpty())
        loadFileList(currentDir);
    else if (type == kRecycleKey)
        loadRecycleFile();
    else
        loadFileFilter(type);
}

void FilePage::selectPageNumberAction(int page)
{
    currentPage = page;
    refreshCurrentPageFileListAction(0);
}

void FilePage::on_refreshButton_clicked()
{
    // Also refreshes the space figures, and a manual refresh returns to page 1.
    refreshSpaceCapacityInfo();
    refreshCurrentPageFileListAction(1);
}

void FilePage::setLoadFileCount()
{
    const int count = ui->fileview->count();
    ui->bottomPageWidget->setVisible(count > 0);
    ui->loadFileLabel->setText(QStringLiteral("共 %1 项").arg(count));
    // This also rewrites the count line with the checked count when entries are checked, and
    // updates the select-all box.
    setSelectedAllFile();

    if (count > 0) {
        ui->fileviewtoolbar->setVisible(listStyle == 0);
        ui->gonggefileviewtoolbar->setVisible(listStyle == 1);
        ui->fileview->show();
        if (emptyHintWidget)
            emptyHintWidget->hide();
        // The sort arrow returns only in list mode, once the start-up delay timer exists and has
        // stopped, and while this page is current.
        if (sortArrowLabel && listStyle == 0 && initDelayTimer && !initDelayTimer->isActive()
            && isCurrentPage()) {
            sortArrowLabel->show();
            placeSortArrow();
        }
        return;
    }
    showEmptyHint();
}

void FilePage::showEmptyHint()
{
    // Built once on first need and kept; later calls only change its picture, text and retry
    // button.
    if (!emptyHintWidget) {
        emptyHintWidget = new QWidget(ui->horizontalWidget_2);
        emptyHintWidget->setObjectName(QStringLiteral("emptyHintWidget"));
        auto *layout = new QVBoxLayout(emptyHintWidget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        emptyHintButton = new QToolButton(emptyHintWidget);
        emptyHintButton->setObjectName(QStringLiteral("emptyHintButton"));
        emptyHintButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        emptyHintButton->setAutoRaise(true);
        emptyHintButton->setFocusPolicy(Qt::NoFocus);
        emptyHintButton->setStyleSheet(QStringLiteral(
            "QToolButton{border:none;background:transparent;color:rgb(78,96,116);"
            "font-family:\"Microsoft Yahei\";font-size:14px;}"));
        listRetryButton = new QPushButton(QStringLiteral("刷新"), emptyHintWidget);
        listRetryButton->setObjectName(QStringLiteral("listRetryButton"));
        listRetryButton->setAccessibleName(QStringLiteral("刷新"));
        listRetryButton->setCursor(Qt::PointingHandCursor);
        listRetryButton->setFixedSize(96, 32);
        listRetryButton->setStyleSheet(QStringLiteral(
            "QPushButton{border:1px solid rgb(22,119,255);border-radius:4px;"
            "color:rgb(22,119,255);background:white;font-family:\"Microsoft Yahei\";"
            "font-size:14px;}QPushButton:hover{background:rgb(230,246,255);}"));
        // Retrying reloads the same page without resetting it.
        connect(listRetryButton, &QPushButton::clicked, this,
            [this] { refreshCurrentPageFileListAction(0); });
        layout->addStretch(1);
        layout->addWidget(emptyHintButton, 0, Qt::AlignHCenter);
        layout->addWidget(listRetryButton, 0, Qt::AlignHCenter);
        layout->addStretch(2);
        // Stretch 1 lets the hint take the list area's space while the list is hidden.
        ui->listAreaLayout->addWidget(emptyHintWidget, 1);
    }

    ui->fileviewtoolbar->hide();
    ui->gonggefileviewtoolbar->hide();
    ui->fileview->hide();
    if (sortArrowLabel)
        sortArrowLabel->hide();

    QString picture = QStringLiteral(":/image/disk/wuwenjian.png");
    QSize pictureSize(233, 235);
    QString text;
    // Failure wins over the recycle, search and empty-folder texts, and only a failure shows the
    // retry button.
    if (listingFailed) {
        text = QStringLiteral("加载失败，请检查网络后刷新");
    } else if (isRecycleView) {
        picture = QStringLiteral(":/image/disk/wuhuishouzhan.png");
        pictureSize = QSize(237, 224);
        text = QStringLiteral("回收站暂时没有文件");
    } else if (isSearchMode) {
        text = QStringLiteral("没有搜索到相关文件");
    } else {
        text = QStringLiteral("该目录下没有文件");
    }
    emptyHintButton->setIcon(QIcon(picture));
    emptyHintButton->setIconSize(pictureSize);
    emptyHintButton->setText(text);
    emptyHintButton->setAccessibleName(text);
    listRetryButton->setVisible(listingFailed);
    emptyHintWidget->show();
}
