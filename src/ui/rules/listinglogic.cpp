/*
 * Holds the widget-free rules of the file listing. Page slicing puts all folders before files, 70
 * entries a page, and turns later pages into start and limit values for the server's file request.
 * Composition and re-sorting put the pinned folder first, then the folders, then the files, each
 * group sorted by one shared sort code. The breadcrumb helpers stamp, append, collapse and walk
 * crumbs, measuring text with the caller's font metrics. The geometry helpers give the drawing and
 * hit rectangles of a list row or grid cell, relative to the item rectangle.
 */
#include "rules/listinglogic.h"

#include <QFontMetrics>

#include <algorithm>

// Global sort code, read by filelistsort on each call; 1 is NameDescending.
int m_SortFileImagType = 1;

namespace ListingLogic {

namespace {

const QString &rootCrumbName()
{
    static const QString name = QStringLiteral("我的网盘");
    return name;
}

bool isPinned(const Diskfileinformation &entry)
{
    // The folder counts as pinned only when both the special type and the exact name match.
    return entry.specialType == 1 && entry.fileName == pinnedFolderName();
}

} // namespace

QString pinnedFolderName()
{
    return QStringLiteral("我的资源");
}

int pageCount(int count)
{
    if (count <= 0)
        return 0;
    // Rounds up: 70 entries give 1 page and 71 give 2.
    return (count + PAGE_SIZE - 1) / PAGE_SIZE;
}

qint64 listTimeSeconds(const QString &text)
{
    // Sixteen characters is the shortest text that holds both "yyyy-MM-dd" and "hh:mm" at offsets
    // 0 and 11.
    if (text.size() < 16)
        return 0;
    const QDate date = QDate::fromString(text.mid(0, 10), QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(text.mid(11, 5), QStringLiteral("hh:mm"));
    if (!date.isValid() || !time.isValid())
        return 0;
    return QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
}

bool lessBySortCode(const Diskfileinformation &a, const Diskfileinformation &b, int sortCode)
{
    switch (sortCode) {
    case NameDescending:
        return b.fileName < a.fileName;
    case NameAscending:
        return a.fileName < b.fileName;
    case TimeNewestFirst:
        // Entries whose times are equal, or both unreadable and so 0, compare false, and the
        // stable sort keeps their order.
        return listTimeSeconds(a.lastUpdateTime) > listTimeSeconds(b.lastUpdateTime);
    case TimeOldestFirst:
        return listTimeSeconds(a.lastUpdateTime) < listTimeSeconds(b.lastUpdateTime);
    case SizeLargestFirst:
        // Sizes are text. An unreadable size reads as 0, so it sorts as the smallest.
        return a.fileSize.toFloat() > b.fileSize.toFloat();
    case SizeSmallestFirst:
        return a.fileSize.toFloat() < b.fileSize.toFloat();
    default:
        return false;
    }
}

bool sortsFolders(int sortCode)
{
    return sortCode != SizeLargestFirst && sortCode != SizeSmallestFirst;
}

void sortEntries(QList<Diskfileinformation> &entries, int sortCode)
{
    // A stable sort, so entries that compare equal keep their incoming order, and an unknown code
    // returns false for every pair and leaves the list unchanged.
    std::stable_sort(entries.begin(), entries.end(),
        [sortCode](const Diskfileinformation &a, const Diskfileinformation &b) {
            return lessBySortCode(a, b, sortCode);
        });
}

// Example with 150 folders: the remainder is 10 and there are 3 folder pages. Page 3 shows folders
// 140 to 149 and then files start 0, limit 60. Page 4 asks for files start 60, limit 70.
FolderPageSlice folderPageSlice(int dirCount, int page)
{
    FolderPageSlice slice;
    dirCount = std::max(dirCount, 0);
    // Negative counts and pages below 1 are clamped first, so 0 folders give 0 folder pages and
    // page 1 fetches files from start 0.
    page = std::max(page, 1);
    const int rem = dirCount % PAGE_SIZE;
    const int dirPages = pageCount(dirCount);
    if (page <= dirPages) {
        slice.folderBegin = (page - 1) * PAGE_SIZE;
        slice.folderEnd = std::min(page * PAGE_SIZE, dirCount);
        if (page == dirPages && rem > 0) {
            // The last folder page is filled up with the first files.
            slice.fetchFiles = true;
            slice.fileStart = 0;
            slice.fileLimit = PAGE_SIZE - rem;
        }
        return slice;
    }
    const int k = page - dirPages;
    slice.fetchFiles = true;
    // The first file-only page continues after the files already used to fill the last folder
    // page. With no remainder (140 folders), page 3 starts at file 0.
    slice.fileStart = rem > 0 ? k * PAGE_SIZE - rem : (k - 1) * PAGE_SIZE;
    slice.fileLimit = PAGE_SIZE;
    return slice;
}

int findPinnedFolder(const QList<Diskfileinformation> &folders)
{
    for (int i = 0; i < folders.size(); ++i) {
        if (isPinned(folders.at(i)))
            return i;
    }
    return -1;
}

QList<Diskfileinformation> composeFolderPage(const QList<Diskfileinformation> &allFolders,
    const QList<Diskfileinformation> &files, int page, int sortCode)
{
    const FolderPageSlice slice = folderPageSlice(allFolders.size(), page);
    const int pinnedIndex = findPinnedFolder(allFolders);
    const Diskfileinformation pinned
        = pinnedIndex >= 0 ? allFolders.at(pinnedIndex) : Diskfileinformation();
    // A pinned folder that lacks a name or uuid counts as absent and stays among the ordinary
    // folders.
    const bool hasPinned = !pinned.fileName.isEmpty() && !pinned.uuid.isEmpty();

    QList<Diskfileinformation> folders;
    for (int i = slice.folderBegin; i < slice.folderEnd; ++i) {
        const Diskfileinformation &folder = allFolders.at(i);
        // The pinned folder is left out of every page's folder run, so it appears only in front of
        // page 1 and never twice.
        if (hasPinned && folder.uuid == pinned.uuid)
            continue;
        folders.append(folder);
    }
    if (sortsFolders(sortCode))
        sortEntries(folders, sortCode);
    QList<Diskfileinformation> sortedFiles = files;
    sortEntries(sortedFiles, sortCode);

    QList<Diskfileinformation> result;
    // Page values below 1 count as page 1, to match folderPageSlice.
    if (std::max(page, 1) == 1 && hasPinned)
        result.append(pinned);
    result.append(folders);
    result.append(sortedFiles);
    return result;
}

QList<Diskfileinformation> resortListedEntries(
    const QList<Diskfileinformation> &entries, int sortCode)
{
    QList<Diskfileinformation> pinned;
    QList<Diskfileinformation> folders;
    QList<Diskfileinformation> files;
    for (const Diskfileinformation &entry : entries) {
        // Only the first matching pinned folder is pulled out; any later match is sorted with the
        // other folders.
        if (entry.isDirectory == 1 && pinned.isEmpty() && isPinned(entry))
            pinned.append(entry);
        else if (entry.isDirectory == 1)
            folders.append(entry);
        else
            files.append(entry);
    }
    if (sortsFolders(sortCode))
        sortEntries(folders, sortCode);
    sortEntries(files, sortCode);
    return pinned + folders + files;
}

PagerLayout pagerLayout(int total, int current)
{
    PagerLayout layout;
    if (total <= 0)
        return layout;
    // Out-of-range pages are clamped, so current 0 is treated as page 1.
    current = std::clamp(current, 1, total);
    // With fewer than 8 pages every page gets a button and the arrows stay hidden.
    if (total < 8) {
        for (int page = 1; page <= total; ++page)
            layout.pages.append(page);
        return layout;
    }
    layout.arrowsVisible = true;
    layout.backEnabled = current > 1;
    layout.goEnabled = current < total;
    // Examples for 10 pages: current 4 gives 1 2 3 4 5 gap 10; current 6 gives 1 gap 5 6 7 gap 10;
    // current 7 gives 1 gap 6 7 8 9 10.
    if (current < 5) {
        layout.pages = {1, 2, 3, 4, 5, 0, total};
    } else if (current > total - 4) {
        layout.pages = {1, 0, total - 4, total - 3, total - 2, total - 1, total};
    } else {
        layout.pages = {1, 0, current - 1, current, current + 1, 0, total};
    }
    return layout;
}

int crumbTextWidth(const QFontMetrics &metrics, const QString &text)
{
    // Example: a 200-pixel name gives 151, and a 4-pixel name gives 11.
    return std::min(std::max(metrics.horizontalAdvance(text), 10), 150) + 1;
}

void collapseCrumbs(QList<Diskfileinformation> &crumbs, const QFontMetrics &metrics)
{
    const int count = crumbs.size();
    const QString ellipsis = QStringLiteral("...");
    for (int i = 1; i < count; ++i) {
        Diskfileinformation &crumb = crumbs[i];
        // Example with 7 crumbs: crumb 1 becomes "...", crumb 2 is hidden, and crumbs 3 to 6 are
        // drawn. Crumb 0, the root, is never touched.
        const bool collapsed = count > 5 && i <= count - 5;
        if (collapsed && i == 1) {
            crumb.crumbText = ellipsis;
            crumb.crumbWidth = metrics.horizontalAdvance(ellipsis) + 5;
            crumb.crumbVisible = true;
        } else if (collapsed) {
            crumb.crumbVisible = false;
        } else {
            // A crumb that moves back into view is drawn with its own name.
            if (!crumb.crumbText.isEmpty()) {
                crumb.crumbText.clear();
                crumb.crumbWidth = crumbTextWidth(metrics, crumb.fileName);
            }
            crumb.crumbVisible = true;
        }
    }
}

Diskfileinformation rootCrumb()
{
    Diskfileinformation crumb;
    crumb.fileName = rootCrumbName();
    return crumb;
}

Diskfileinformation searchCrumb(const QString &keyword)
{
    Diskfileinformation crumb;
    crumb.fileName = QStringLiteral("“%1”的搜索结果").arg(keyword);
    return crumb;
}

void addCrumb(QList<Diskfileinformation> &pathList, Diskfileinformation crumb, bool isRoot,
    bool searchMode, const QFontMetrics &metrics, const QDateTime &now)
{
    // Outside search mode, any search crumbs are dropped before anything else.
    if (!searchMode) {
        pathList.erase(std::remove_if(pathList.begin(), pathList.end(),
                           [](const Diskfileinformation &c) { return c.isSearchResult; }),
            pathList.end());
    }

    bool append = true;
    bool isSearchCrumb = false;
    // An empty name adds nothing. It clears every substitute text and shows every crumb, so that
    // collapseCrumbs below starts from the full path.
    if (crumb.fileName.isEmpty()) {
        for (Diskfileinformation &c : pathList) {
            if (!c.crumbText.isEmpty()) {
                c.crumbWidth = crumbTextWidth(metrics, c.fileName);
                c.crumbText.clear();
            }
            c.crumbVisible = true;
        }
        append = false;
    } else if (searchMode) {
        const bool hasSearchCrumb = std::any_of(pathList.cbegin(), pathList.cend(),
            [](const Diskfileinformation &c) { return c.isSearchResult; });
        // In search mode every crumb added is a search crumb, and once one exists further crumbs
        // are ignored.
        if (hasSearchCrumb)
            append = false;
        else
            isSearchCrumb = true;
    }

    if (append) {
        crumb.crumbVisible = true;
        crumb.isRootCrumb = isRoot;
        crumb.isSearchResult = isSearchCrumb;
        // The stamp goes in front of any key the caller already set on the crumb.
        crumb.crumbKey = now.toString(QStringLiteral("yyyy-MMdd-hh:mm:ss:zzz")) + crumb.crumbKey;
        // Crumbs added within one millisecond would share a key otherwise.
        const QString stamped = crumb.crumbKey;
        // If the stamped key is already taken, "#1", "#2" and so on are appended to the stamp
        // until the key is unique.
        for (int n = 1; std::any_of(pathList.cbegin(), pathList.cend(),
                 [&crumb](const Diskfileinformation &c) { return c.crumbKey == crumb.crumbKey; });
             ++n)
            crumb.crumbKey = QStringLiteral("%1#%2").arg(stamped).arg(n);
        crumb.crumbWidth = crumbTextWidth(metrics, crumb.fileName);
        crumb.crumbHeight = metrics.height();
        // Only a root crumb that also carries the root name starts a new path; with isRoot and any
        // other name the crumb is just appended.
        if (isRoot && crumb.fileName == rootCrumbName())
            pathList.clear();
        pathList.append(crumb);
    }
    collapseCrumbs(pathList, metrics);
}

CrumbWalk walkToCrumb(const QList<Diskfileinformation> &pathList, const QString &crumbKey)
{
    CrumbWalk walk;
    for (const Diskfileinformation &crumb : pathList) {
        walk.kept.append(crumb);
        // Root crumbs add nothing to the path. For example, root, "a", "b" give "/a/b".
        if (!crumb.isRootCrumb) {
            walk.absPath = walk.absPath.isEmpty()
                ? QStringLiteral("/%1").arg(crumb.fileName)
                : QStringLiteral("%1/%2").arg(walk.absPath, crumb.fileName);
        }
        if (crumb.crumbKey == crumbKey) {
            walk.found = true;
            break;
        }
    }
    // If the key is not found, kept holds the whole list, found is false and target stays empty;
    // stopping on the root also leaves target empty.
    if (walk.found && !walk.kept.last().isRootCrumb)
        walk.target = walk.kept.last();
    return walk;
}

namespace FileItemGeometry {

int centredTop(const QRect &item, int n)
{
    // Integer division rounds down. Example: top 100, height 44 and n 18 give 113.
    return item.top() + (item.height() - n) / 2;
}

namespace {
QRect centred(const QRect &item, int dx, int width, int height)
{
    return QRect(item.left() + dx, centredTop(item, height), width, height);
}
} // namespace

QRect listCheckBoxRect(const QRect &item)
{
    return centred(item, 10, 16, 16);
}
QRect listIconRect(const QRect &item)
{
    return QRect(item.left() + 36, centredTop(item, 18), 20, 20);
}
QRect listNameRect(const QRect &item)
{
    return centred(item, 66, 364, 25);
}
QRect listDownloadRect(const QRect &item)
{
    return centred(item, 440, 18, 18);
}
QRect listDeleteRect(const QRect &item)
{
    return centred(item, 468, 18, 18);
}
QRect listDeleteHitRect(const QRect &item)
{
    return centred(item, 460, 18, 18);
}
QRect listTimeRect(const QRect &item)
{
    return centred(item, 501, 152, 20);
}
QRect listSizeRect(const QRect &item)
{
    return centred(item, 663, 100, 20);
}

QRect listCheckToggleRect(const QRect &item)
{
    return centred(item, 3, 25, 25);
}

Hit listHit(const QRect &item, const QPoint &pos)
{
    // Checks run in this order: check areas, then download, then delete. The second check area
    // spans x 38 to 59, and the download (440 to 457) and delete (460 to 477) areas do not
    // overlap.
    if (listCheckToggleRect(item).contains(pos) || centred(item, 38, 22, 18).contains(pos))
        return HitCheck;
    if (listDownloadRect(item).contains(pos))
        return HitDownload;
    if (listDeleteHitRect(item).contains(pos))
        return HitDelete;
    return HitNone;
}

bool listNameTipHit(const QRect &item, const QPoint &pos)
{
    return centred(item, 10, 20, 18).contains(pos) || centred(item, 40, 364, 20).contains(pos);
}

bool inBlankArea(const QRect &item, const QPoint &pos)
{
    // Measured from the item's left edge, so x 751 and beyond counts as blank.
    return pos.x() - item.left() > listRowWidth;
}

QRect gridFrameRect(const QRect &item)
{
    return item.adjusted(5, 5, -5, -5);
}
QRect gridIconRect(const QRect &item)
{
    return QRect(item.left() + 30, item.top() + 15, 60, 60);
}
QRect gridNameRect(const QRect &item)
{
    return QRect(item.left() + 10, item.top() + 85, 100, 30);
}

Hit gridHit(const QRect &item, const QPoint &pos)
{
    // Any point inside the cell toggles the check; grid style has no button hits.
    return item.contains(pos) ? HitCheck : HitNone;
}

bool gridNameTipHit(const QRect &item, const QPoint &pos)
{
    return gridIconRect(item).contains(pos) || gridNameRect(item).contains(pos);
}

QRect editorRect(const QRect &item, int listStyle, int textWidth)
{
    // Style 1 is the grid editor, drawn over the name area. Any other value gives the list editor;
    // for example, text width 100 makes it 130 wide, and the width is capped at 414.
    if (listStyle == 1)
        return QRect(
            QPoint(item.left(), item.top() + 85), QPoint(item.left() + 119, item.top() + 114));
    return centred(item, 65, std::min(textWidth + 30, 414), 20);
}

} // namespace FileItemGeometry

QString editableName(const Diskfileinformation &entry)
{
    // Folders, files without a type, names not ending in the type and names made only of the type
    // are edited whole, so the editor never opens on empty text.
    if (entry.isDirectory == 1 || entry.fileType.isEmpty()
        || !entry.fileName.endsWith(entry.fileType) || entry.fileName == entry.fileType)
        return entry.fileName;
    // Example: with type ".txt", "notes.txt" is edited as "notes".
    return entry.fileName.left(entry.fileName.size() - entry.fileType.size());
}

QString editedFileName(const Diskfileinformation &entry, const QString &text)
{
    if (entry.isDirectory == 1)
        return text;
    // The type is appended back unchanged, so the user cannot change it through the editor.
    return text + entry.fileType;
}

} // namespace ListingLogic

// Reads the global code on each comparison, so changing m_SortFileImagType changes the order of
// the next sort.
bool filelistsort(const Diskfileinformation &a, const Diskfileinformation &b)
{
    return ListingLogic::lessBySortCode(a, b, m_SortFileImagType);
}
