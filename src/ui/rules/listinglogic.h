// The arithmetic of the file list that needs no widget: which folders and
// files fall on a page, the order of a page, the buttons of the pager, the
// breadcrumb's crumbs and the hit areas of a file entry. The main window and
// the delegates call these; tests call them directly.
#pragma once

#include "app/records.h"

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>

class QFontMetrics;

// Process-wide sort order of the file list (codes below); starts at 1. Read
// and written on the user-interface thread only.
extern int m_SortFileImagType;

// Entries per page of every listing.
constexpr int PAGE_SIZE = 70;

namespace ListingLogic {

// Sort codes of m_SortFileImagType.
enum SortCode : int {
    NameDescending = 1,
    TimeNewestFirst = 2,
    SizeLargestFirst = 3,
    NameAscending = 4,
    TimeOldestFirst = 5,
    SizeSmallestFirst = 6,
};

// Name and special type of the folder pinned in front of page 1.
QString pinnedFolderName(); // "我的资源"

// Pages needed for `count` entries, PAGE_SIZE a page (0 entries: 0 pages).
int pageCount(int count);

// Seconds since the epoch of a time text "yyyy-MM-dd hh:mm[...]" read in
// local time (seconds ignored); 0 for a text shorter than 16 characters or
// otherwise unreadable, so such entries sort as the oldest.
qint64 listTimeSeconds(const QString &text);

// True when a goes before b under `sortCode`; false for unknown codes.
bool lessBySortCode(const Diskfileinformation &a, const Diskfileinformation &b, int sortCode);

// Whether folders are reordered under `sortCode` (not by size: folders have
// none and keep the server's order).
bool sortsFolders(int sortCode);

// Stable sort of `entries` under `sortCode`; unknown codes keep the order.
void sortEntries(QList<Diskfileinformation> &entries, int sortCode);

// The folders and files shown on one page of a folder listing: folders first,
// then files, PAGE_SIZE a page.
struct FolderPageSlice
{
    int folderBegin = 0; // index into the folder list, inclusive
    int folderEnd = 0; // exclusive; folderBegin == folderEnd: no folders
    bool fetchFiles = false; // files are listed from the server
    int fileStart = 0; // `start` of the file listing request
    int fileLimit = 0; // `limit` of the file listing request

    int folderCount() const { return folderEnd - folderBegin; }
};
FolderPageSlice folderPageSlice(int dirCount, int page);

// Index of the pinned folder ("我的资源" with specialType 1) or -1.
int findPinnedFolder(const QList<Diskfileinformation> &folders);

// One page of a folder listing in view order: the page's folders (without the
// pinned one, sorted unless the code is by size), the pinned folder in front
// on page 1, then the page's files sorted. `allFolders` is every folder of the
// listed folder as the server returned them; `files` the files of the page.
QList<Diskfileinformation> composeFolderPage(const QList<Diskfileinformation> &allFolders,
    const QList<Diskfileinformation> &files, int page, int sortCode);

// Re-sorts the entries already in view: the pinned folder first when present,
// then the other folders (sorted unless the code is by size), then the files.
QList<Diskfileinformation> resortListedEntries(
    const QList<Diskfileinformation> &entries, int sortCode);

// The pager's buttons for `total` pages with page `current` shown. A page
// number 0 is a gap.
struct PagerLayout
{
    QVector<int> pages;
    bool arrowsVisible = false; // back and go buttons shown
    bool backEnabled = false;
    bool goEnabled = false;
};
PagerLayout pagerLayout(int total, int current);

// The breadcrumb. `metrics` are those of the path bar's font.
// Width of a crumb's text: min(max(text width, 10), 150) + 1.
int crumbTextWidth(const QFontMetrics &metrics, const QString &text);

// Collapses a long path in place: with more than 5 crumbs, crumb 1 shows "..."
// and crumbs 2 .. count-5 are hidden, so the root, "..." and the last four
// crumbs are drawn.
void collapseCrumbs(QList<Diskfileinformation> &crumbs, const QFontMetrics &metrics);

// The root crumb "我的网盘" and the crumb of a search ("“%1”的搜索结果").
Diskfileinformation rootCrumb();
Diskfileinformation searchCrumb(const QString &keyword);

// Adds `crumb` to `pathList` and collapses it, as the path bar does before it
// redraws (an empty fileName only re-expands and re-collapses). The root crumb
// "我的网盘" with `isRoot` starts a new path; in search mode the search crumb is
// added once. `now` stamps the crumb's key.
void addCrumb(QList<Diskfileinformation> &pathList, Diskfileinformation crumb, bool isRoot,
    bool searchMode, const QFontMetrics &metrics,
    const QDateTime &now = QDateTime::currentDateTime());

// Opening a crumb outside search mode: the crumbs kept (up to and including
// the one with `crumbKey`), the absolute path built from their non-root names
// and the target (the last kept crumb; an empty record for the root).
struct CrumbWalk
{
    QList<Diskfileinformation> kept;
    QString absPath;
    Diskfileinformation target;
    bool found = false;
};
CrumbWalk walkToCrumb(const QList<Diskfileinformation> &pathList, const QString &crumbKey);

// Geometry and hit areas of a file entry, relative to the entry's rectangle
// (the item rectangle the view passes to its delegate).
namespace FileItemGeometry {

constexpr int listRowWidth = 750;
constexpr int listRowHeight = 44;
constexpr int gridCellSize = 120;

enum Hit : int {
    HitNone = 0,
    HitCheck, // toggles the check
    HitDownload, // download button (list style)
    HitDelete, // delete button (list style)
};

// Top of an element `n` pixels high centred in `item`.
int centredTop(const QRect &item, int n);

// List style.
QRect listCheckBoxRect(const QRect &item); // the check box picture
QRect listIconRect(const QRect &item);
QRect listCheckToggleRect(const QRect &item); // first check toggle area, around the box
QRect listNameRect(const QRect &item);
QRect listDownloadRect(const QRect &item); // drawn and hit
QRect listDeleteRect(const QRect &item); // drawn
QRect listDeleteHitRect(const QRect &item); // hit area of the delete button
QRect listTimeRect(const QRect &item);
QRect listSizeRect(const QRect &item);
Hit listHit(const QRect &item, const QPoint &pos);
bool listNameTipHit(const QRect &item, const QPoint &pos);
// A pointer further right than the 750-pixel content width.
bool inBlankArea(const QRect &item, const QPoint &pos);

// Grid style; the whole cell toggles the check.
QRect gridFrameRect(const QRect &item);
QRect gridIconRect(const QRect &item);
QRect gridNameRect(const QRect &item);
Hit gridHit(const QRect &item, const QPoint &pos);
bool gridNameTipHit(const QRect &item, const QPoint &pos);

// Inline name editor: grid style (L, T + 85)-(L + 119, T + 114); list style
// from L + 65, min(textWidth + 30, 414) wide, 20 high, centred.
QRect editorRect(const QRect &item, int listStyle, int textWidth);

} // namespace FileItemGeometry

// The part of an entry's name the inline editor shows: a file's name without
// its type, so the type is kept; a folder's whole name.
QString editableName(const Diskfileinformation &entry);
// The name stored after an edit: the edited text followed by the type.
QString editedFileName(const Diskfileinformation &entry, const QString &text);

} // namespace ListingLogic

// Comparator of the file list under m_SortFileImagType (true: a goes first).
bool filelistsort(const Diskfileinformation &a, const Diskfileinformation &b);
