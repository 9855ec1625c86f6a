// The listing arithmetic without a window: page slices, page order, the
// comparator, the pager's buttons, the breadcrumb and the file entry's areas.
#include "rules/listinglogic.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QtTest>

using namespace ListingLogic;
namespace G = ListingLogic::FileItemGeometry;

namespace {

// The uuid is "u-" plus the name, so walkToCrumb can expect u-a for folder a; size and time stay
// strings, as the sort tests feed them.
Diskfileinformation entry(
    const QString &name, bool dir, const QString &size = QString(), const QString &time = QString())
{
    Diskfileinformation e;
    e.fileName = name;
    e.uuid = QStringLiteral("u-") + name;
    e.isDirectory = dir ? 1 : 0;
    e.fileSize = size;
    e.lastUpdateTime = time;
    return e;
}

// The pinned folder is marked by specialType 1 and the uuid "pinned"; the look-alike in
// pinnedFolderOnFirstPageOnly shares its name without specialType, so a name match alone should
// not pin an entry.
Diskfileinformation pinnedFolder()
{
    Diskfileinformation e = entry(QStringLiteral("我的资源"), true);
    e.uuid = QStringLiteral("pinned");
    e.specialType = 1;
    return e;
}

QStringList names(const QList<Diskfileinformation> &list)
{
    QStringList out;
    for (const Diskfileinformation &e : list)
        out << e.fileName;
    return out;
}

// Every crumb test uses this 14-pixel font, and widths are compared through the same QFontMetrics,
// so the family actually picked does not change the results.
QFont crumbFont()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    return font;
}

} // namespace

class TestListingLogic : public QObject
{
    Q_OBJECT

private slots:
    void slice_data();
    void slice();
    void slicesCoverEveryEntryOnce_data();
    void slicesCoverEveryEntryOnce();
    void pinnedFolderOnFirstPageOnly_data();
    void pinnedFolderOnFirstPageOnly();
    void sizeSortKeepsFolderOrder_data();
    void sizeSortKeepsFolderOrder();
    void resortKeepsPinnedFirst();
    void comparator_data();
    void comparator();
    void timeTextSeconds();
    void pager_data();
    void pager();
    void crumbCollapse();
    void crumbReexpandsWhenShortened();
    void crumbRootAndSearch();
    void walkToCrumb_data();
    void walkToCrumb();
    void listHits_data();
    void listHits();
    void gridHits_data();
    void gridHits();
    void tipAreasAndEditor();
    void editableNames_data();
    void editableNames();
};

void TestListingLogic::slice_data()
{
    QTest::addColumn<int>("dirCount");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("folderBegin");
    QTest::addColumn<int>("folderEnd");
    QTest::addColumn<bool>("fetchFiles");
    QTest::addColumn<int>("fileStart");
    QTest::addColumn<int>("fileLimit");

    // Pages hold 70 entries, folders first: folder indexes [folderBegin, folderEnd) come first and
    // files fill the rest, e.g. 100 folders on page 2 give folders 70..99 and files 0..39, and
    // page 3 starts files at (3 − 1) × 70 − 100 = 40.
    QTest::newRow("0 folders p1") << 0 << 1 << 0 << 0 << true << 0 << 70;
    QTest::newRow("0 folders p2") << 0 << 2 << 0 << 0 << true << 70 << 70;
    QTest::newRow("0 folders p3") << 0 << 3 << 0 << 0 << true << 140 << 70;
    // When folders fill the whole page, as 100 or 70 folders do on page 1, no files are fetched.
    QTest::newRow("100 folders p1") << 100 << 1 << 0 << 70 << false << 0 << 0;
    QTest::newRow("100 folders p2") << 100 << 2 << 70 << 100 << true << 0 << 40;
    QTest::newRow("100 folders p3, after the folders") << 100 << 3 << 0 << 0 << true << 40 << 70;
    QTest::newRow("70 folders p1") << 70 << 1 << 0 << 70 << false << 0 << 0;
    QTest::newRow("70 folders p2") << 70 << 2 << 0 << 0 << true << 0 << 70;
    QTest::newRow("70 folders p3") << 70 << 3 << 0 << 0 << true << 70 << 70;
    QTest::newRow("140 folders p2") << 140 << 2 << 70 << 140 << false << 0 << 0;
    QTest::newRow("140 folders p3, after the folders") << 140 << 3 << 0 << 0 << true << 0 << 70;
    QTest::newRow("140 folders p4") << 140 << 4 << 0 << 0 << true << 70 << 70;
    QTest::newRow("30 folders p1") << 30 << 1 << 0 << 30 << true << 0 << 40;
    QTest::newRow("30 folders p2") << 30 << 2 << 0 << 0 << true << 40 << 70;
    // 141 folders on page 3 give one folder, 140, plus 69 files; page 4 starts files at 3 × 70 −
    // 141 = 69.
    QTest::newRow("141 folders p3") << 141 << 3 << 140 << 141 << true << 0 << 69;
    QTest::newRow("141 folders p4") << 141 << 4 << 0 << 0 << true << 69 << 70;
    // Page 0 gives the same slice as page 1.
    QTest::newRow("page 0 is page 1") << 30 << 0 << 0 << 30 << true << 0 << 40;
}

void TestListingLogic::slice()
{
    QFETCH(int, dirCount);
    QFETCH(int, page);
    QFETCH(int, folderBegin);
    QFETCH(int, folderEnd);
    QFETCH(bool, fetchFiles);
    QFETCH(int, fileStart);
    QFETCH(int, fileLimit);
    const FolderPageSlice s = folderPageSlice(dirCount, page);
    QCOMPARE(s.folderCount(), folderEnd - folderBegin);
    // Folder bounds are only compared when the slice has folders, and file bounds only when files
    // are fetched, so an empty range may carry any begin and end.
    if (s.folderCount() > 0) {
        QCOMPARE(s.folderBegin, folderBegin);
        QCOMPARE(s.folderEnd, folderEnd);
    }
    QCOMPARE(s.fetchFiles, fetchFiles);
    if (fetchFiles) {
        QCOMPARE(s.fileStart, fileStart);
        QCOMPARE(s.fileLimit, fileLimit);
    }
}

// Walking every page of a listing shows every folder and then every file
// exactly once, in order, and never more than a page's worth at a time.
void TestListingLogic::slicesCoverEveryEntryOnce_data()
{
    QTest::addColumn<int>("dirCount");
    QTest::addColumn<int>("fileCount");
    for (int dirs : {0, 1, 69, 70, 71, 100, 139, 140, 141, 250}) {
        for (int files : {0, 5, 150}) {
            QTest::addRow("%d folders %d files", dirs, files) << dirs << files;
        }
    }
}

void TestListingLogic::slicesCoverEveryEntryOnce()
{
    QFETCH(int, dirCount);
    QFETCH(int, fileCount);
    QList<int> folders;
    QList<int> files;
    // The page count comes from folders and files together; the file range on each page is cut at
    // fileCount, since fileLimit may reach past the last file.
    const int pages = pageCount(dirCount + fileCount);
    for (int page = 1; page <= pages; ++page) {
        const FolderPageSlice s = folderPageSlice(dirCount, page);
        int shown = 0;
        for (int i = s.folderBegin; i < s.folderEnd; ++i, ++shown)
            folders << i;
        if (s.fetchFiles) {
            QVERIFY(s.fileStart >= 0);
            for (int i = s.fileStart; i < std::min(s.fileStart + s.fileLimit, fileCount);
                 ++i, ++shown)
                files << i;
        }
        // No page exceeds PAGE_SIZE and every page before the last is full, so neither a gap nor
        // an overlap between pages can go unnoticed.
        QVERIFY2(shown <= PAGE_SIZE, qPrintable(QStringLiteral("page %1").arg(page)));
        if (page < pages)
            QCOMPARE(shown, PAGE_SIZE);
    }
    QList<int> allFolders;
    for (int i = 0; i < dirCount; ++i)
        allFolders << i;
    QList<int> allFiles;
    for (int i = 0; i < fileCount; ++i)
        allFiles << i;
    // The collected indexes must equal 0..n − 1 in order: each folder and each file once, in
    // sequence across pages.
    QCOMPARE(folders, allFolders);
    QCOMPARE(files, allFiles);
}

void TestListingLogic::pinnedFolderOnFirstPageOnly_data()
{
    QTest::addColumn<int>("sortCode");
    // All codes 0..7 run, including those that order nothing, and each must keep the pinned folder
    // first.
    for (int code = 0; code <= 7; ++code)
        QTest::addRow("code %d", code) << code;
}

void TestListingLogic::pinnedFolderOnFirstPageOnly()
{
    QFETCH(int, sortCode);
    // 100 folders with the pinned one at index 75 (a page-2 position), a
    // look-alike without the special type, and a few files.
    QList<Diskfileinformation> folders;
    for (int i = 0; i < 100; ++i) {
        folders << entry(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')), true, QString(),
            QStringLiteral("2024-01-01 10:%1").arg(i % 60, 2, 10, QLatin1Char('0')));
    }
    folders[75] = pinnedFolder();
    Diskfileinformation lookAlike = entry(QStringLiteral("我的资源"), true);
    lookAlike.uuid = QStringLiteral("look-alike");
    folders[10] = lookAlike;
    const QList<Diskfileinformation> files
        = {entry(QStringLiteral("a.txt"), false, QStringLiteral("5")),
            entry(QStringLiteral("z.txt"), false, QStringLiteral("9"))};

    // Page 1 gets no files because 100 folders fill it; it holds folders 0..69 plus the pinned one
    // pulled in front from index 75, 71 entries in all.
    const QList<Diskfileinformation> page1 = composeFolderPage(folders, {}, 1, sortCode);
    QCOMPARE(page1.first().uuid, QStringLiteral("pinned"));
    int pinnedSeen = 0;
    for (const Diskfileinformation &e : page1)
        pinnedSeen += e.uuid == QLatin1String("pinned") ? 1 : 0;
    QCOMPARE(pinnedSeen, 1);
    QCOMPARE(page1.size(), 71); // the 70 folders of page 1, the pinned one in front

    // Page 2 holds folders 70..99 minus the pinned one, 29 in all, then both files.
    const QList<Diskfileinformation> page2 = composeFolderPage(folders, files, 2, sortCode);
    for (const Diskfileinformation &e : page2)
        QVERIFY(e.uuid != QLatin1String("pinned"));
    QCOMPARE(page2.size(), 29 + 2);
    QCOMPARE(page2.at(29).isDirectory, 0); // files after folders
}

void TestListingLogic::sizeSortKeepsFolderOrder_data()
{
    QTest::addColumn<int>("sortCode");
    QTest::addColumn<QStringList>("expected");
    // Codes 3 and 6 sort only files, by size as numbers (3 < 200 < 1048576000, though "200" comes
    // before "3" as text); folders keep their input order b, a, c, while code 4 sorts them by name
    // too.
    QTest::newRow("largest first")
        << 3
        << QStringList {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"),
               QStringLiteral("big.bin"), QStringLiteral("mid.bin"), QStringLiteral("small.bin")};
    QTest::newRow("smallest first")
        << 6
        << QStringList {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"),
               QStringLiteral("small.bin"), QStringLiteral("mid.bin"), QStringLiteral("big.bin")};
    QTest::newRow("name ascending sorts folders")
        << 4
        << QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
               QStringLiteral("big.bin"), QStringLiteral("mid.bin"), QStringLiteral("small.bin")};
}

void TestListingLogic::sizeSortKeepsFolderOrder()
{
    QFETCH(int, sortCode);
    QFETCH(QStringList, expected);
    const QList<Diskfileinformation> folders = {entry(QStringLiteral("b"), true),
        entry(QStringLiteral("a"), true), entry(QStringLiteral("c"), true)};
    const QList<Diskfileinformation> files
        = {entry(QStringLiteral("mid.bin"), false, QStringLiteral("200")),
            entry(QStringLiteral("small.bin"), false, QStringLiteral("3")),
            entry(QStringLiteral("big.bin"), false, QStringLiteral("1048576000"))};
    QCOMPARE(names(composeFolderPage(folders, files, 1, sortCode)), expected);
    // Re-sorting the mixed list must give the same order as composing the page.
    QCOMPARE(names(resortListedEntries(folders + files, sortCode)), expected);
}

void TestListingLogic::resortKeepsPinnedFirst()
{
    const QList<Diskfileinformation> view = {entry(QStringLiteral("a"), true), pinnedFolder(),
        entry(QStringLiteral("x.txt"), false), entry(QStringLiteral("b"), true)};
    // Code 1 is name descending: b before a, the pinned folder ahead of both and the file after
    // every folder.
    QCOMPARE(names(resortListedEntries(view, 1)),
        (QStringList {QStringLiteral("我的资源"), QStringLiteral("b"), QStringLiteral("a"),
            QStringLiteral("x.txt")}));
}

void TestListingLogic::comparator_data()
{
    QTest::addColumn<int>("sortCode");
    QTest::addColumn<Diskfileinformation>("a");
    QTest::addColumn<Diskfileinformation>("b");
    QTest::addColumn<bool>("aFirst");
    QTest::addColumn<bool>("bFirst");

    // As numbers 10 > 9.5 although "10" < "9.5" as text, so code 3 puts alpha first; beta has the
    // later time, so code 2 puts beta first.
    const Diskfileinformation alpha = entry(QStringLiteral("alpha"), false, QStringLiteral("10"),
        QStringLiteral("2024-03-01 08:00:00"));
    const Diskfileinformation beta = entry(QStringLiteral("beta"), false, QStringLiteral("9.5"),
        QStringLiteral("2024-03-02 07:59:00"));
    // gamma's date is later than alpha's, but its time text is too short to read (timeTextSeconds
    // gives 0 for such text), so it counts as oldest.
    const Diskfileinformation shortTime = entry(
        QStringLiteral("gamma"), false, QStringLiteral("1"), QStringLiteral("2024-03-02 07:5"));
    const Diskfileinformation folder = entry(QStringLiteral("dir"), true);

    QTest::newRow("1 name descending") << 1 << alpha << beta << false << true;
    QTest::newRow("4 name ascending") << 4 << alpha << beta << true << false;
    QTest::newRow("2 newest first") << 2 << alpha << beta << false << true;
    QTest::newRow("5 oldest first") << 5 << alpha << beta << true << false;
    QTest::newRow("3 largest first") << 3 << alpha << beta << true << false;
    QTest::newRow("6 smallest first") << 6 << alpha << beta << false << true;
    QTest::newRow("5 short time is oldest") << 5 << shortTime << alpha << true << false;
    QTest::newRow("2 short time is oldest") << 2 << shortTime << alpha << false << true;
    // Under code 6 a folder, having no size, comes before any file.
    QTest::newRow("6 folder has no size") << 6 << folder << alpha << true << false;
    // An entry is never less than an equal one, and codes 0 and 7 order nothing either way.
    QTest::newRow("same name") << 4 << alpha << alpha << false << false;
    QTest::newRow("0 no order") << 0 << alpha << beta << false << false;
    QTest::newRow("7 no order") << 7 << beta << alpha << false << false;
}

void TestListingLogic::comparator()
{
    QFETCH(int, sortCode);
    QFETCH(Diskfileinformation, a);
    QFETCH(Diskfileinformation, b);
    QFETCH(bool, aFirst);
    QFETCH(bool, bFirst);
    QCOMPARE(lessBySortCode(a, b, sortCode), aFirst);
    QCOMPARE(lessBySortCode(b, a, sortCode), bFirst);

    // filelistsort takes its code from the global m_SortFileImagType, so the code is swapped in
    // and the old value put back; timeTextSeconds relies on it being 1 again.
    const int saved = m_SortFileImagType;
    m_SortFileImagType = sortCode;
    QCOMPARE(filelistsort(a, b), aFirst);
    m_SortFileImagType = saved;
}

void TestListingLogic::timeTextSeconds()
{
    // The global starts at 1, and comparator() must have restored it.
    QCOMPARE(m_SortFileImagType, 1);
    const qint64 withSeconds = listTimeSeconds(QStringLiteral("2024-05-01 10:20:59"));
    QVERIFY(withSeconds > 0);
    // Seconds are dropped: "10:20:59" and "10:20" give the same value, and one minute later adds
    // 60.
    QCOMPARE(listTimeSeconds(QStringLiteral("2024-05-01 10:20")), withSeconds);
    QCOMPARE(listTimeSeconds(QStringLiteral("2024-05-01 10:21")), withSeconds + 60);
    // A one-digit minute, a month 13 and an empty string all give 0, the value that makes an entry
    // oldest in the comparator.
    QCOMPARE(listTimeSeconds(QStringLiteral("2024-05-01 10:2")), qint64(0));
    QCOMPARE(listTimeSeconds(QStringLiteral("2024-13-01 10:20")), qint64(0));
    QCOMPARE(listTimeSeconds(QString()), qint64(0));
}

void TestListingLogic::pager_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("current");
    QTest::addColumn<QVector<int>>("pages");
    QTest::addColumn<bool>("arrows");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("go");

    // pages holds up to 7 slots: page numbers, with 0 marking a gap; up to 7 pages all show and
    // the arrows stay hidden.
    QTest::newRow("no pages") << 0 << 1 << QVector<int> {} << false << false << false;
    QTest::newRow("7 pages") << 7 << 7 << QVector<int> {1, 2, 3, 4, 5, 6, 7} << false << false
                             << false;
    QTest::newRow("8 pages, first")
        << 8 << 1 << QVector<int> {1, 2, 3, 4, 5, 0, 8} << true << false << true;
    // Through page 4 of 8 the head 1..5 shows, from page 5 the tail 4..8; in the middle current −
    // 1..current + 1 sits between two gaps, e.g. page 10 of 20 gives 1, 0, 9, 10, 11, 0, 20.
    QTest::newRow("8 pages, cur 4")
        << 8 << 4 << QVector<int> {1, 2, 3, 4, 5, 0, 8} << true << true << true;
    QTest::newRow("8 pages, cur 5")
        << 8 << 5 << QVector<int> {1, 0, 4, 5, 6, 7, 8} << true << true << true;
    QTest::newRow("20 pages, cur 16")
        << 20 << 16 << QVector<int> {1, 0, 15, 16, 17, 0, 20} << true << true << true;
    // From page 17 of 20 the last five pages show; back is disabled only on page 1 and go only on
    // the last page.
    QTest::newRow("20 pages, cur 17")
        << 20 << 17 << QVector<int> {1, 0, 16, 17, 18, 19, 20} << true << true << true;
    QTest::newRow("20 pages, last")
        << 20 << 20 << QVector<int> {1, 0, 16, 17, 18, 19, 20} << true << true << false;
    QTest::newRow("20 pages, middle")
        << 20 << 10 << QVector<int> {1, 0, 9, 10, 11, 0, 20} << true << true << true;
    // A current page past the end is laid out as the last page.
    QTest::newRow("current past the end")
        << 20 << 99 << QVector<int> {1, 0, 16, 17, 18, 19, 20} << true << true << false;
}

void TestListingLogic::pager()
{
    QFETCH(int, total);
    QFETCH(int, current);
    QFETCH(QVector<int>, pages);
    QFETCH(bool, arrows);
    QFETCH(bool, back);
    QFETCH(bool, go);
    const PagerLayout layout = pagerLayout(total, current);
    QCOMPARE(layout.pages, pages);
    QCOMPARE(layout.arrowsVisible, arrows);
    // back and go are only checked when the arrows show.
    if (arrows) {
        QCOMPARE(layout.backEnabled, back);
        QCOMPARE(layout.goEnabled, go);
    }
}

void TestListingLogic::crumbCollapse()
{
    const QFontMetrics metrics(crumbFont());
    QList<Diskfileinformation> path;
    addCrumb(path, rootCrumb(), true, false, metrics);
    // The root crumb starts the path with its root flag set, and the six folders c2..c7 follow,
    // giving 7 crumbs.
    for (int i = 2; i <= 7; ++i)
        addCrumb(path, entry(QStringLiteral("c%1").arg(i), true), false, false, metrics);
    QCOMPARE(path.size(), 7);
    QVERIFY(path.at(0).isRootCrumb);
    QVERIFY(path.at(0).crumbVisible);
    QCOMPARE(path.at(0).crumbText, QString());
    // The collapsed layout keeps the root, shows crumb 1 as "..." whose width is its text advance
    // plus 5, hides crumb 2, and shows crumbs 3..6 with empty crumbText and the width
    // crumbTextWidth gives for their names.
    QCOMPARE(path.at(1).crumbText, QStringLiteral("..."));
    QVERIFY(path.at(1).crumbVisible);
    QCOMPARE(path.at(1).crumbWidth, metrics.horizontalAdvance(QStringLiteral("...")) + 5);
    QVERIFY(!path.at(2).crumbVisible);
    for (int i = 3; i < 7; ++i) {
        QVERIFY(path.at(i).crumbVisible);
        QCOMPARE(path.at(i).crumbText, QString());
        QCOMPARE(path.at(i).crumbWidth, crumbTextWidth(metrics, path.at(i).fileName));
    }
    // Every crumb has its own key.
    QSet<QString> keys;
    for (const Diskfileinformation &c : path)
        keys.insert(c.crumbKey);
    QCOMPARE(keys.size(), 7);
    // Width limits: at least 10 + 1, at most 150 + 1.
    QCOMPARE(crumbTextWidth(metrics, QString()), 11);
    QCOMPARE(crumbTextWidth(metrics, QString(200, QLatin1Char('W'))), 151);
}

void TestListingLogic::crumbReexpandsWhenShortened()
{
    const QFontMetrics metrics(crumbFont());
    QList<Diskfileinformation> path;
    addCrumb(path, rootCrumb(), true, false, metrics);
    for (int i = 2; i <= 7; ++i)
        addCrumb(path, entry(QStringLiteral("c%1").arg(i), true), false, false, metrics);
    // Walking to crumb 3 keeps root, c2, c3 and c4; adding an empty entry outside search mode adds
    // no crumb but lays the path out again, and four crumbs fit without collapsing.
    const CrumbWalk walk = ListingLogic::walkToCrumb(path, path.at(3).crumbKey);
    path = walk.kept;
    addCrumb(path, Diskfileinformation(), false, false, metrics);
    QCOMPARE(path.size(), 4);
    for (const Diskfileinformation &c : path) {
        QVERIFY(c.crumbVisible);
        QCOMPARE(c.crumbText, QString());
    }
    // c2, shown as "..." before, gets back its own name width.
    QCOMPARE(path.at(1).fileName, QStringLiteral("c2"));
    QCOMPARE(path.at(1).crumbWidth, crumbTextWidth(metrics, QStringLiteral("c2")));
}

void TestListingLogic::crumbRootAndSearch()
{
    const QFontMetrics metrics(crumbFont());
    QList<Diskfileinformation> path;
    addCrumb(path, rootCrumb(), true, false, metrics);
    addCrumb(path, entry(QStringLiteral("docs"), true), false, false, metrics);
    // A search replaces nothing but adds its crumb once.
    addCrumb(path, searchCrumb(QStringLiteral("plan")), false, true, metrics);
    addCrumb(path, searchCrumb(QStringLiteral("plan")), false, true, metrics);
    // The search crumb's name is built from the query "plan".
    QCOMPARE(names(path),
        (QStringList {QStringLiteral("我的网盘"), QStringLiteral("docs"),
            QStringLiteral("“plan”的搜索结果")}));
    QVERIFY(path.last().isSearchResult);
    // Leaving search mode drops the search crumb.
    addCrumb(path, Diskfileinformation(), false, false, metrics);
    QCOMPARE(path.size(), 2);
    // The root crumb starts a new path.
    addCrumb(path, rootCrumb(), true, false, metrics);
    QCOMPARE(path.size(), 1);
    QVERIFY(path.first().isRootCrumb);
    // A crumb is as high as the font's line height.
    QCOMPARE(path.first().crumbHeight, metrics.height());
}

void TestListingLogic::walkToCrumb_data()
{
    QTest::addColumn<int>("clicked");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("absPath");
    QTest::addColumn<QString>("targetUuid");
    // Clicking crumb i keeps crumbs 0..i; absPath joins the kept folder names after a leading
    // slash, and the target is the clicked crumb's entry, with an empty uuid for the root.
    QTest::newRow("root") << 0 << 1 << QString() << QString();
    QTest::newRow("first folder") << 1 << 2 << QStringLiteral("/a") << QStringLiteral("u-a");
    QTest::newRow("deepest") << 3 << 4 << QStringLiteral("/a/b/c") << QStringLiteral("u-c");
}

void TestListingLogic::walkToCrumb()
{
    QFETCH(int, clicked);
    QFETCH(int, kept);
    QFETCH(QString, absPath);
    QFETCH(QString, targetUuid);
    const QFontMetrics metrics(crumbFont());
    QList<Diskfileinformation> path;
    addCrumb(path, rootCrumb(), true, false, metrics);
    for (const char *name : {"a", "b", "c"})
        addCrumb(path, entry(QString::fromLatin1(name), true), false, false, metrics);
    const CrumbWalk walk = ListingLogic::walkToCrumb(path, path.at(clicked).crumbKey);
    QVERIFY(walk.found);
    QCOMPARE(walk.kept.size(), kept);
    QCOMPARE(walk.absPath, absPath);
    QCOMPARE(walk.target.uuid, targetUuid);
    // A key no crumb has gives found false.
    QVERIFY(!ListingLogic::walkToCrumb(path, QStringLiteral("nope")).found);
}

void TestListingLogic::listHits_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("hit");
    // The second row of a list 900 pixels wide: L = 0, T = 44, H = 44.
    // Centred for 25: y 53..77; for 18: y 57..74.
    QTest::newRow("check left border") << QPoint(3, 60) << int(G::HitCheck);
    QTest::newRow("left of check") << QPoint(2, 60) << int(G::HitNone);
    QTest::newRow("check right border") << QPoint(27, 60) << int(G::HitCheck);
    QTest::newRow("check top border") << QPoint(10, 53) << int(G::HitCheck);
    QTest::newRow("above check") << QPoint(10, 52) << int(G::HitNone);
    QTest::newRow("check bottom border") << QPoint(10, 77) << int(G::HitCheck);
    QTest::newRow("below check") << QPoint(10, 78) << int(G::HitNone);
    QTest::newRow("between check and icon") << QPoint(30, 60) << int(G::HitNone);
    // The icon, x 38..59 and y 57..74, counts as part of the check area.
    QTest::newRow("icon left border") << QPoint(38, 57) << int(G::HitCheck);
    QTest::newRow("icon right border") << QPoint(59, 74) << int(G::HitCheck);
    QTest::newRow("right of icon") << QPoint(60, 60) << int(G::HitNone);
    QTest::newRow("above icon") << QPoint(45, 56) << int(G::HitNone);
    QTest::newRow("name") << QPoint(200, 60) << int(G::HitNone);
    // Download spans x 440..457 and delete x 460..477, both over y 57..74 like the icon; x 458 and
    // 459 between them hit nothing.
    QTest::newRow("download left border") << QPoint(440, 57) << int(G::HitDownload);
    QTest::newRow("left of download") << QPoint(439, 60) << int(G::HitNone);
    QTest::newRow("download right border") << QPoint(457, 74) << int(G::HitDownload);
    QTest::newRow("above download") << QPoint(445, 56) << int(G::HitNone);
    QTest::newRow("below download") << QPoint(445, 75) << int(G::HitNone);
    QTest::newRow("gap") << QPoint(458, 60) << int(G::HitNone);
    QTest::newRow("gap 2") << QPoint(459, 60) << int(G::HitNone);
    QTest::newRow("delete left border") << QPoint(460, 60) << int(G::HitDelete);
    QTest::newRow("delete right border") << QPoint(477, 60) << int(G::HitDelete);
    QTest::newRow("right of delete") << QPoint(478, 60) << int(G::HitNone);
    QTest::newRow("blank area") << QPoint(800, 60) << int(G::HitNone);
}

void TestListingLogic::listHits()
{
    QFETCH(QPoint, pos);
    QFETCH(int, hit);
    const QRect row(0, 44, 900, 44);
    QCOMPARE(int(G::listHit(row, pos)), hit);
    // The same areas a row further down.
    QCOMPARE(int(G::listHit(row.translated(0, 44), pos + QPoint(0, 44))), hit);
    // The blank area begins after x 750: 750 lies outside it and 751 inside.
    QVERIFY(!G::inBlankArea(row, QPoint(750, 60)));
    QVERIFY(G::inBlankArea(row, QPoint(751, 60)));
}

void TestListingLogic::gridHits_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("hit");
    QTest::newRow("left of cell") << QPoint(119, 50) << int(G::HitNone);
    QTest::newRow("left border") << QPoint(120, 50) << int(G::HitCheck);
    // The whole cell is the check area, left and top edges inclusive and right and bottom
    // exclusive: (239, 119) is inside, x 240 and y 120 are outside.
    QTest::newRow("bottom right corner") << QPoint(239, 119) << int(G::HitCheck);
    QTest::newRow("right of cell") << QPoint(240, 0) << int(G::HitNone);
    QTest::newRow("below cell") << QPoint(150, 120) << int(G::HitNone);
}

void TestListingLogic::gridHits()
{
    QFETCH(QPoint, pos);
    QFETCH(int, hit);
    QCOMPARE(int(G::gridHit(QRect(120, 0, 120, 120), pos)), hit);
}

void TestListingLogic::tipAreasAndEditor()
{
    const QRect row(0, 0, 750, 44);
    // For a row at y 0 the name tip area ends at x 403; x 40 hits already at y 12, x 10 only from
    // y 13, and x 35 misses at y 20.
    QVERIFY(G::listNameTipHit(row, QPoint(40, 12)));
    QVERIFY(G::listNameTipHit(row, QPoint(403, 31)));
    QVERIFY(!G::listNameTipHit(row, QPoint(404, 20)));
    QVERIFY(!G::listNameTipHit(row, QPoint(35, 20)));
    QVERIFY(G::listNameTipHit(row, QPoint(10, 13)));
    QVERIFY(!G::listNameTipHit(row, QPoint(10, 12)));

    const QRect cell(120, 120, 120, 120);
    // In the cell at (120, 120) the tip area covers (150, 135) to (209, 194) and reaches (229,
    // 234) further down, but misses x 210 at y 150, x 230 at y 234 and the corner point (125,
    // 125).
    QVERIFY(G::gridNameTipHit(cell, QPoint(150, 135)));
    QVERIFY(G::gridNameTipHit(cell, QPoint(209, 194)));
    QVERIFY(!G::gridNameTipHit(cell, QPoint(210, 150)));
    QVERIFY(G::gridNameTipHit(cell, QPoint(229, 234)));
    QVERIFY(!G::gridNameTipHit(cell, QPoint(230, 234)));
    QVERIFY(!G::gridNameTipHit(cell, QPoint(125, 125)));

    // In grid mode (1) the editor spans the cell width, 30 high, at y 120 + 85 = 205; in list mode
    // (0) it sits at x 65, y 12, 20 high, with the wanted width kept between 80 and 414: 50
    // becomes 80 and 1000 becomes 414.
    QCOMPARE(G::editorRect(cell, 1, 50), QRect(120, 205, 120, 30));
    QCOMPARE(G::editorRect(row, 0, 50), QRect(65, 12, 80, 20));
    QCOMPARE(G::editorRect(row, 0, 1000), QRect(65, 12, 414, 20));
}

void TestListingLogic::editableNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<bool>("dir");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // The editor shows the name without fileType, and the stored name is the typed text plus that
    // type; only the last type (".gz") is split off, and a folder keeps its dotted name as it is.
    QTest::newRow("file keeps its type") << "report.docx"
                                         << ".docx" << false << "report"
                                         << "plan"
                                         << "plan.docx";
    QTest::newRow("last type only") << "a.tar.gz"
                                    << ".gz" << false << "a.tar"
                                    << "b.tar"
                                    << "b.tar.gz";
    QTest::newRow("file without type") << "README"
                                       << "" << false << "README"
                                       << "NOTES"
                                       << "NOTES";
    QTest::newRow("folder with a dot") << "a.b"
                                       << "" << true << "a.b"
                                       << "a.b"
                                       << "a.b";
}

void TestListingLogic::editableNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, fileType);
    QFETCH(bool, dir);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Diskfileinformation e = entry(fileName, dir);
    e.fileType = fileType;
    // editableName gives the text the editor shows, and editedFileName the name stored for the
    // typed text.
    QCOMPARE(editableName(e), shown);
    QCOMPARE(editedFileName(e, typed), stored);
}

QTEST_MAIN(TestListingLogic)
#include "tst_listinglogic.moc"
