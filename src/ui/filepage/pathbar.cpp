// The breadcrumb bar: adding crumbs, opening a crumb and going one crumb back.
#include "rules/listinglogic.h"
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include "api/vizozazsession.h"
#include "app/localnames.h"

#include <QFontMetrics>

namespace {

// Same 14-pixel face as the list; its metrics are passed to ListingLogic::addCrumb with each new
// crumb.
QFont pathFont()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    return font;
}

} // namespace

// ListingLogic::addCrumb changes pathList, and then the whole crumb widget is rebuilt from
// pathList. Callers that edit pathList themselves pass an empty record just to redraw.
void FilePage::addFilePath(Diskfileinformation crumb, bool isRoot)
{
    ListingLogic::addCrumb(pathList, crumb, isRoot, isSearchMode, QFontMetrics(pathFont()));
    ui->pathListWidget->clear();
    for (const Diskfileinformation &entry : qAsConst(pathList)) {
        // Hidden direction marks never reach the screen: a crumb shows the
        // name as the list does.
        const QString shown = LocalNames::shownName(entry.fileName);
        // crumbText, when set, replaces the name on the crumb; the tooltip and accessible text
        // still give the full shown name.
        const QString text = entry.crumbText.isEmpty() ? shown : entry.crumbText;
        auto *item = new QListWidgetItem(text);
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
        item->setData(Qt::AccessibleTextRole, shown);
        item->setToolTip(shown);
        // A crumb is hidden only when it is marked invisible and has no replacement text.
        if (!entry.crumbVisible && entry.crumbText.isEmpty())
            item->setHidden(true);
        ui->pathListWidget->addItem(item);
    }
}

void FilePage::backFilePathListItemClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    const Diskfileinformation clicked = recordOf(item);
    currentPage = 1;

    // In search mode, a non-root crumb reruns the search without adding a crumb. The root crumb
    // ends the search, drops the last crumb and lists the root folder.
    if (isSearchMode) {
        if (!clicked.isRootCrumb) {
            searchFileLoadFileListAction(false);
            return;
        }
        clearSearchLineEditText();
        if (pathList.size() > 1)
            pathList.removeLast();
        addFilePath(Diskfileinformation(), false);
        currentDir = Diskfileinformation();
        loadFileList(currentDir);
        return;
    }

    // Finds the crumb by its crumbKey; an unknown key does nothing, and the path and listing stay
    // as they were.
    ListingLogic::CrumbWalk walk = ListingLogic::walkToCrumb(pathList, clicked.crumbKey);
    if (!walk.found)
        return;
    // The root crumb also resets the navigation bar and the view state to all files, and its
    // target becomes the empty record, which means the root folder.
    if (clicked.isRootCrumb) {
        walk.target = Diskfileinformation();
        ui->DiskNavigateBar->setCurrentRow(0);
        if (QListWidgetItem *first = ui->DiskNavigateBar->item(0))
            currentNavItem = first->data(Qt::UserRole).value<DiskNavbarItem>();
        currentNavItem.key.clear();
        currentNavItem.text = QStringLiteral("全部文件");
        currentNavRow = 0;
        filterType.clear();
        isCategoryView = false;
        ui->newDirectorybtn->show();
        ui->uploadbtn->show();
    }

    const QString type = currentType();
    if (type.isEmpty()) {
        // A target that has a path but no uuid is resolved through the session into walk.target
        // before it is listed.
        if (walk.target.uuid.isEmpty() && !walk.absPath.isEmpty())
            session->getThisDirWithAbsPath(walk.absPath, walk.target);
        currentDir = walk.target;
        loadFileList(walk.target);
    } else {
        // Inside a category the clicked crumb's uuid becomes the directory, and the filtered
        // listing is loaded again.
        currentDir.uuid = clicked.uuid;
        loadFileFilter(type);
    }
    // The path is cut to the kept crumbs only after loading, then redrawn with an empty record.
    pathList = walk.kept;
    addFilePath(Diskfileinformation(), false);
}

// Drops the last crumb and lists the new last one. For example, [root, A, B] becomes [root, A] and
// A is listed. If the root crumb is last, or the list is empty, the target stays an empty record,
// which means the root folder.
void FilePage::filePathBackButtonClickAction()
{
    if (pathList.size() > 1)
        pathList.removeLast();
    Diskfileinformation target;
    if (!pathList.isEmpty() && !pathList.last().isRootCrumb)
        target = pathList.last();
    // In a category, stepping back onto the root leaves the category view.
    if (!currentType().isEmpty() && target.uuid.isEmpty() && pathList.size() <= 1) {
        // Back from a category to the root: the view becomes all files.
        ui->DiskNavigateBar->setCurrentRow(0);
        if (QListWidgetItem *first = ui->DiskNavigateBar->item(0))
            currentNavItem = first->data(Qt::UserRole).value<DiskNavbarItem>();
        currentNavRow = 0;
        filterType.clear();
        isCategoryView = false;
        ui->newDirectorybtn->show();
        ui->uploadbtn->show();
    }
    currentDir = target;
    currentPage = 1;
    loadFileList(target);
    addFilePath(Diskfileinformation(), false);
}

void FilePage::on_backButton_clicked()
{
    // Search state and selection are dropped before the step back.
    clearSearchLineEditText();
    filePathBackButtonClickAction();
}
