// The main window's listings against the drive server: folder pages and
// what they ask the server for, the pinned folder, the breadcrumb in each
// mode, search, and the hints shown for an empty or a failed listing.
#include "mainwindowfixture.h"

#include "delegates/pageselecttabbar.h"
#include "rules/listinglogic.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

// Checks the main window's listings against a shared server whose root holds more than one page,
// and adds fresh folders through seedFolder. Folder pages hold 70 entries. Folders come first, and
// files are fetched in a separate request whose start and limit cover only the file part of the
// page. open discards the requests made while a window opens, so fileRequestRanges sees only the
// requests a test caused. Further tests cover the collapsed breadcrumb, crumb clicks in folder,
// category and search modes, the hints for an empty listing, and the hint for a failed listing.
// init resets the sort code to 1 and clears faults and the request log, but the seeded entries
// stay on the server.
class TestMainWindowListing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void folderPages_data();
    void folderPages();
    void pinnedFolderOnlyFirstOnPageOne_data();
    void pinnedFolderOnlyFirstOnPageOne();
    void longPathCollapses();
    void crumbClicksInFolderMode();
    void crumbClicksInCategoryMode();
    void crumbClicksInSearchMode();
    void searchOfSpacesOnlyListsTheRoot();
    void searchFromTheTransferPage();
    void emptyHints_data();
    void emptyHints();
    void failedListingIsNotAnEmptyFolder_data();
    void failedListingIsNotAnEmptyFolder();
    void hiddenFormatCharactersAreMarked();

private:
    // Declared helpers: seedFolder builds a new folder under the root, open opens a window and
    // clears the request log, and fileRequestRanges reads back the file listings sent for one
    // folder.
    QString seedFolder(int folders, int files);
    vizOzazForm *open();
    QStringList fileRequestRanges(const QString &dirUuid) const;

    std::unique_ptr<MainWindowFixture> fx;
    // Counts seedFolder calls so every seeded folder gets a new name, since earlier ones stay on
    // the server.
    int seeded = 0;
};

void TestMainWindowListing::initTestCase()
{
    fx = std::make_unique<MainWindowFixture>();
    QVERIFY2(fx->isReady(), qPrintable(fx->errorString()));
    // The root holds more than a page: the pinned "我的资源", 75 folders, 3 files.
    for (int i = 0; i < 75; ++i)
        fx->server().createFolder(QString(), QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')));
    fx->server().putFile(QString(), QStringLiteral("b.txt"), QByteArray("bb"));
    fx->server().putFile(QString(), QStringLiteral("a.txt"), QByteArray("a"));
    fx->server().putFile(QString(), QStringLiteral("c.txt"), QByteArray("ccc"));
}

void TestMainWindowListing::cleanupTestCase()
{
    fx.reset();
}

void TestMainWindowListing::init()
{
    // Code 1 gives folders, then files, each by name descending, which folderPages checks.
    m_SortFileImagType = 1;
    fx->server().clearFaults();
    fx->server().clearRequests();
}

vizOzazForm *TestMainWindowListing::open()
{
    vizOzazForm *w = fx->openWindow();
    // Clears the requests made while the window opened, so its first listing is not counted.
    fx->server().clearRequests();
    return w;
}

// A new folder under the root with `folders` sub-folders d000... and
// `files` files f000.txt...; returns its uuid.
QString TestMainWindowListing::seedFolder(int folders, int files)
{
    // The names are zero-padded to three digits, so string order matches number order (d009 comes
    // before d010). The expected name lists and the descending-order check depend on that.
    const QString uuid
        = fx->server().createFolder(QString(), QStringLiteral("seed%1").arg(++seeded));
    for (int i = 0; i < folders; ++i)
        fx->server().createFolder(uuid, QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')));
    for (int i = 0; i < files; ++i)
        fx->server().putFile(uuid, QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0')),
            QByteArray::number(i));
    return uuid;
}

// "start/limit" of every file listing of the folder that crossed the wire.
QStringList TestMainWindowListing::fileRequestRanges(const QString &dirUuid) const
{
    QStringList ranges;
    // Requests for other folders, including the root listing, are skipped. The count probe is
    // included and shows up as "0/3".
    for (const QJsonValue &value : fx->server().requests(QStringLiteral("/showRcFileInfoByDirUuid"))) {
        const QJsonObject fields = value.toObject().value(QLatin1String("fields")).toObject();
        if (fields.value(QLatin1String("dirUuid")).toString() != dirUuid)
            continue;
        ranges << QStringLiteral("%1/%2").arg(fields.value(QLatin1String("start")).toString(),
            fields.value(QLatin1String("limit")).toString());
    }
    return ranges;
}

// Half-open range from `from` to `to`, zero-padded like seedFolder. For example, names(f, txt, 0,
// 3) gives f000.txt, f001.txt, f002.txt.
static QStringList names(const QString &prefix, const QString &suffix, int from, int to)
{
    QStringList list;
    for (int i = from; i < to; ++i)
        list << prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')) + suffix;
    return list;
}

// The page count is the total entries over 70, rounded up: 200 entries give 3 pages and 75 give 2.
// File requests begin after the folders. With 100 folders and 100 files, page 1 is d000 to d069
// and asks for no files. Page 2 is d070 to d099 plus 40 files, so it asks for "0/40". Page 3 asks
// for "40/70", even though only 60 files remain.
void TestMainWindowListing::folderPages_data()
{
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("expected"); // entries of the page, any order
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("requests"); // file listings of the page, after the count

    const QString d = QStringLiteral("d");
    const QString f = QStringLiteral("f");
    const QString txt = QStringLiteral(".txt");
    QTest::newRow("0/150 page 1") << 0 << 150 << 1 << names(f, txt, 0, 70) << 3
                                  << QStringList {QStringLiteral("0/70")};
    QTest::newRow("0/150 page 2") << 0 << 150 << 2 << names(f, txt, 70, 140) << 3
                                  << QStringList {QStringLiteral("70/70")};
    QTest::newRow("0/150 page 3") << 0 << 150 << 3 << names(f, txt, 140, 150) << 3
                                  << QStringList {QStringLiteral("140/70")};
    QTest::newRow("100/100 page 1") << 100 << 100 << 1 << names(d, QString(), 0, 70) << 3
                                    << QStringList();
    QTest::newRow("100/100 page 2") << 100 << 100 << 2
                                    << names(d, QString(), 70, 100) + names(f, txt, 0, 40) << 3
                                    << QStringList {QStringLiteral("0/40")};
    QTest::newRow("100/100 page 3") << 100 << 100 << 3 << names(f, txt, 40, 100) << 3
                                    << QStringList {QStringLiteral("40/70")};
    QTest::newRow("70/5 page 1") << 70 << 5 << 1 << names(d, QString(), 0, 70) << 2
                                 << QStringList();
    QTest::newRow("70/5 page 2") << 70 << 5 << 2 << names(f, txt, 0, 5) << 2
                                 << QStringList {QStringLiteral("0/70")};
    // 140 folders fill pages 1 and 2 exactly, so page 3 starts the files at offset 0.
    QTest::newRow("140/10 after the folder pages")
        << 140 << 10 << 3 << names(f, txt, 0, 10) << 3 << QStringList {QStringLiteral("0/70")};
}

void TestMainWindowListing::folderPages()
{
    QFETCH(int, folders);
    QFETCH(int, files);
    QFETCH(int, page);
    QFETCH(QStringList, expected);
    QFETCH(int, pages);
    QFETCH(QStringList, requests);

    const QString uuid = seedFolder(folders, files);
    vizOzazForm *w = open();
    QVERIFY(w);
    MainWindowProbe probe(w);
    // The folder record is built by the probe, not taken from a list row.
    w->filePage()->openFolder(MainWindowProbe::folder(uuid, QStringLiteral("seed")));
    QCOMPARE(probe.totalPages(), pages);
    QCOMPARE(probe.listTotalCount(), folders + files);
    // The pager is shown only when there is more than one page.
    QCOMPARE(probe.pager()->isVisibleTo(w), pages > 1);
    QCOMPARE(probe.pager()->totalPageCount(), pages);

    fx->server().clearRequests();
    // Pages after the first are requested through the pager's signal. Page 1 goes through a
    // refresh, which also repeats the count probe.
    if (page > 1)
        emit probe.pager()->selectPageNumber(page);
    else
        w->filePage()->refreshCurrentPageFileListAction(1);
    QStringList shown = probe.entryNames();
    // Sorted because the expected lists ignore order. The order itself is checked below.
    shown.sort();
    QCOMPARE(shown, expected);
    // Page 1 counts again with a 3-entry probe; other pages keep the count.
    QStringList expectedRequests = requests;
    if (page == 1)
        expectedRequests.prepend(QStringLiteral("0/3"));
    QCOMPARE(fileRequestRanges(uuid), expectedRequests);
    QCOMPARE(probe.totalPages(), pages);
    // Folders first, then files, each part in the sort order (name, descending).
    const QList<Diskfileinformation> entries = probe.currentFileList();
    for (int i = 1; i < entries.size(); ++i) {
        const Diskfileinformation &a = entries.at(i - 1);
        const Diskfileinformation &b = entries.at(i);
        // true >= false, so folders always come before files.
        QVERIFY(a.isDirectory >= b.isDirectory);
        if (a.isDirectory == b.isDirectory)
            QVERIFY2(b.fileName < a.fileName, qPrintable(a.fileName + QLatin1Char(' ') + b.fileName));
    }
}

void TestMainWindowListing::pinnedFolderOnlyFirstOnPageOne_data()
{
    QTest::addColumn<int>("sortCode");
    // One row for each sort code from 1 to 6.
    for (int code = 1; code <= 6; ++code)
        QTest::newRow(qPrintable(QStringLiteral("code %1").arg(code))) << code;
}

// The root has 79 entries, so page 2 exists, and the pinned folder must appear only at the top of
// page 1 under every sort code.
void TestMainWindowListing::pinnedFolderOnlyFirstOnPageOne()
{
    QFETCH(int, sortCode);
    m_SortFileImagType = sortCode;
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    const QString pinned = QStringLiteral("我的资源");
    QCOMPARE(probe.entryNames().first(), pinned);
    QCOMPARE(probe.entryNames().count(pinned), 1);
    // Re-sorting the page in view keeps it first.
    w->filePage()->SortFileList();
    QCOMPARE(probe.entryNames().first(), pinned);
    emit probe.pager()->selectPageNumber(2);
    QCOMPARE(probe.currentPage(), 2);
    QVERIFY(!probe.entryNames().isEmpty());
    QVERIFY(!probe.entryNames().contains(pinned));
    // Under a size order the folders keep the server's order.
    if (sortCode == 3 || sortCode == 6) {
        QStringList folders;
        for (const Diskfileinformation &entry : probe.currentFileList()) {
            if (entry.isDirectory)
                folders << entry.fileName;
        }
        // Sorting a copy and comparing checks that the folders appear in ascending name order,
        // which the test takes as the server's order.
        QStringList serverOrder = folders;
        serverOrder.sort();
        QCOMPARE(folders, serverOrder);
    }
}

// Each level is created under the previous one and then opened, so the path is built by real
// navigation. Six levels plus the root give seven crumbs. Per the checks, six crumbs still
// collapse, while five are all shown.
void TestMainWindowListing::longPathCollapses()
{
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    QString parent;
    for (int depth = 1; depth <= 6; ++depth) {
        const QString name = QStringLiteral("c%1").arg(depth);
        // The first call has an empty parent and creates c1 in the root.
        parent = fx->server().createFolder(parent, name);
        w->filePage()->openFolder(MainWindowProbe::folder(parent, name));
    }
    // Seven crumbs: the root, "..." in place of crumb 2, crumb 3 hidden, crumbs 4-7.
    QCOMPARE(probe.crumbTexts(),
        (QStringList {QStringLiteral("我的网盘"), QStringLiteral("..."), QStringLiteral("c3"),
            QStringLiteral("c4"), QStringLiteral("c5"), QStringLiteral("c6")}));
    // Going back one crumb expands the path again.
    w->filePage()->filePathBackButtonClickAction();
    // Six crumbs remain. c1 is still shown as "...", so collapsing still applies.
    QCOMPARE(probe.crumbTexts(),
        (QStringList {QStringLiteral("我的网盘"), QStringLiteral("..."), QStringLiteral("c2"),
            QStringLiteral("c3"), QStringLiteral("c4"), QStringLiteral("c5")}));
    QCOMPARE(probe.currentDir().fileName, QStringLiteral("c5"));
    w->filePage()->filePathBackButtonClickAction();
    // At five crumbs every folder name is shown.
    QCOMPARE(probe.crumbTexts(),
        (QStringList {QStringLiteral("我的网盘"), QStringLiteral("c1"), QStringLiteral("c2"),
            QStringLiteral("c3"), QStringLiteral("c4")}));
}

// Clicking a crumb in folder mode lists that folder and drops the crumbs after it.
void TestMainWindowListing::crumbClicksInFolderMode()
{
    const QString a = fx->server().createFolder(QString(), QStringLiteral("甲"));
    const QString b = fx->server().createFolder(a, QStringLiteral("乙"));
    const QString c = fx->server().createFolder(b, QStringLiteral("丙"));
    fx->server().putFile(a, QStringLiteral("in-a.txt"), QByteArray("a"));
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    w->filePage()->openFolder(MainWindowProbe::folder(a, QStringLiteral("甲")));
    w->filePage()->openFolder(MainWindowProbe::folder(b, QStringLiteral("乙")));
    w->filePage()->openFolder(MainWindowProbe::folder(c, QStringLiteral("丙")));
    QCOMPARE(probe.crumbTexts().size(), 4);

    QListWidget *path = probe.child<QListWidget>("pathListWidget");
    QCOMPARE(path->count(), 4);
    // Crumb 0 is the root, so crumb 1 is the first folder.
    w->filePage()->backFilePathListItemClicked(path->item(1));
    QCOMPARE(probe.currentDir().uuid, a);
    // Only the direct contents of that folder are listed: the sub-folder and the file.
    QCOMPARE(probe.entryNames(), (QStringList {QStringLiteral("乙"), QStringLiteral("in-a.txt")}));
    QCOMPARE(probe.crumbTexts(), (QStringList {QStringLiteral("我的网盘"), QStringLiteral("甲")}));

    w->filePage()->backFilePathListItemClicked(path->item(0));
    QCOMPARE(probe.currentDir().uuid, QString());
    QCOMPARE(probe.entryNames().first(), QStringLiteral("我的资源"));
    QCOMPARE(probe.crumbTexts(), QStringList {QStringLiteral("我的网盘")});
    // A null item is ignored and does not crash.
    w->filePage()->backFilePathListItemClicked(nullptr); // nothing happens
}

// Per currentType, navigation row 2 is the picture category. The category view hides upload and
// lists only the image file.
void TestMainWindowListing::crumbClicksInCategoryMode()
{
    fx->server().putFile(QString(), QStringLiteral("照片.png"), QByteArray("png"));
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    QListWidget *nav = probe.child<QListWidget>("DiskNavigateBar");
    w->filePage()->ShowFileFilterList(nav->item(2));
    QCOMPARE(probe.currentType(), QStringLiteral("picture"));
    QVERIFY(probe.isCategoryView());
    QCOMPARE(probe.entryNames(), QStringList {QStringLiteral("照片.png")});
    QVERIFY(!probe.child("uploadbtn")->isVisibleTo(w));
    QCOMPARE(probe.crumbTexts(), (QStringList {QStringLiteral("我的网盘"), QStringLiteral("图片")}));
    QCOMPARE(fx->server().requests(QStringLiteral("/showFilesByCategory")).size(), 1);

    // The category crumb lists the category again; the root crumb returns to all files.
    QListWidget *path = probe.child<QListWidget>("pathListWidget");
    // Clicking the category crumb sends the category request again. Clicking the root crumb clears
    // the category and brings the navigation bar back to row 0.
    w->filePage()->backFilePathListItemClicked(path->item(1));
    QCOMPARE(fx->server().requests(QStringLiteral("/showFilesByCategory")).size(), 2);
    QCOMPARE(probe.currentType(), QStringLiteral("picture"));
    w->filePage()->backFilePathListItemClicked(path->item(0));
    QCOMPARE(probe.currentType(), QString());
    QCOMPARE(nav->currentRow(), 0);
    QCOMPARE(probe.entryNames().first(), QStringLiteral("我的资源"));
    QCOMPARE(probe.crumbTexts(), QStringList {QStringLiteral("我的网盘")});
}

// Per these checks, the keyword loses all whitespace, including the inner space, so " 年度 报告 "
// becomes "年度报告". The cleaned keyword is written back into the field.
void TestMainWindowListing::crumbClicksInSearchMode()
{
    fx->server().putFile(QString(), QStringLiteral("年度报告.txt"), QByteArray("r"));
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    auto *search = probe.child<QLineEdit>("searchLineEdit");
    search->setText(QStringLiteral(" 年度 报告 "));
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(probe.isSearchMode());
    QCOMPARE(probe.searchKeyword(), QStringLiteral("年度报告"));
    QCOMPARE(search->text(), QStringLiteral("年度报告"));
    QCOMPARE(probe.entryNames(), QStringList {QStringLiteral("年度报告.txt")});
    QCOMPARE(probe.crumbTexts(),
        (QStringList {QStringLiteral("我的网盘"), QStringLiteral("“年度报告”的搜索结果")}));
    const auto searches = [this] {
        return fx->server().requests(QStringLiteral("/searchFileAndDirByNameOrType")).size();
    };
    QCOMPARE(searches(), 1);
    QVERIFY(probe.child("clearSearchButton")->isVisibleTo(w));

    QListWidget *path = probe.child<QListWidget>("pathListWidget");
    // The search crumb runs the same search again and stays in search mode.
    w->filePage()->backFilePathListItemClicked(path->item(1));
    QCOMPARE(searches(), 2);
    QVERIFY(probe.isSearchMode());
    QCOMPARE(probe.crumbTexts().size(), 2);

    // The root crumb ends the search and empties the field.
    w->filePage()->backFilePathListItemClicked(path->item(0));
    QVERIFY(!probe.isSearchMode());
    QCOMPARE(search->text(), QString());
    QCOMPARE(probe.crumbTexts(), QStringList {QStringLiteral("我的网盘")});
    QCOMPARE(probe.entryNames().first(), QStringLiteral("我的资源"));
}

// A keyword made only of spaces and a tab sends no search. Starting from a sub-folder, the window
// goes back to the root listing instead.
void TestMainWindowListing::searchOfSpacesOnlyListsTheRoot()
{
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    const QString sub = fx->server().createFolder(QString(), QStringLiteral("子目录"));
    w->filePage()->openFolder(MainWindowProbe::folder(sub, QStringLiteral("子目录")));
    fx->server().clearRequests();
    auto *search = probe.child<QLineEdit>("searchLineEdit");
    search->setText(QStringLiteral("   \t "));
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(!probe.isSearchMode());
    QCOMPARE(fx->server().requests(QStringLiteral("/searchFileAndDirByNameOrType")).size(), 0);
    QCOMPARE(probe.currentDir().uuid, QString());
    QCOMPARE(probe.entryNames().first(), QStringLiteral("我的资源"));
    QCOMPARE(probe.crumbTexts(), QStringList {QStringLiteral("我的网盘")});
}

// Searching from the transfer page switches to the file page, marks the file button selected and
// resets the navigation bar to row 0.
void TestMainWindowListing::searchFromTheTransferPage()
{
    fx->server().putFile(QString(), QStringLiteral("传输中搜.txt"), QByteArray("t"));
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    QTest::mouseClick(probe.child("tranferbtn"), Qt::LeftButton);
    auto *stack = probe.child<QStackedWidget>("stackedWidget");
    QCOMPARE(stack->currentWidget(), probe.child("transferpage"));
    auto *search = probe.child<QLineEdit>("searchLineEdit");
    search->setText(QStringLiteral("传输中搜"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(stack->currentWidget(), probe.child("filepage"));
    QCOMPARE(probe.child<QPushButton>("filebtn")->property("Selected").toBool(), true);
    QVERIFY(probe.child("spaceLabel")->isVisibleTo(w));
    QVERIFY(probe.isSearchMode());
    QCOMPARE(search->text(), QStringLiteral("传输中搜"));
    QCOMPARE(probe.entryNames(), QStringList {QStringLiteral("传输中搜.txt")});
    QCOMPARE(probe.child<QListWidget>("DiskNavigateBar")->currentRow(), 0);
    // The file button is now the active one: a click on it changes nothing.
    fx->server().clearRequests();
    QTest::mouseClick(probe.child("filebtn"), Qt::LeftButton);
    // An empty log confirms that clicking the file button again lists nothing.
    QCOMPARE(fx->server().requests().size(), 0);
}

// Each empty view has its own hint text.
void TestMainWindowListing::emptyHints_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("hint");
    QTest::newRow("empty folder") << "folder" << "该目录下没有文件";
    QTest::newRow("search without results") << "search" << "没有搜索到相关文件";
    QTest::newRow("empty recycle bin") << "recycle" << "回收站暂时没有文件";
}

// Each row creates another empty folder in the root. The recycle row needs an empty bin, and
// failedListingIsNotAnEmptyFolder, the only test here that fills it, runs later.
void TestMainWindowListing::emptyHints()
{
    QFETCH(QString, view);
    QFETCH(QString, hint);
    const QString empty = fx->server().createFolder(QString(), QStringLiteral("空的"));
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    if (view == QLatin1String("folder")) {
        w->filePage()->openFolder(MainWindowProbe::folder(empty, QStringLiteral("空的")));
    } else if (view == QLatin1String("search")) {
        probe.child<QLineEdit>("searchLineEdit")->setText(QStringLiteral("没有这个名字"));
        w->filePage()->searchFileLoadFileListAction(true);
    } else {
        probe.showRecycleBin();
    }
    QCOMPARE(probe.entryNames(), QStringList());
    QVERIFY(probe.emptyHint() && probe.emptyHint()->isVisibleTo(w));
    QCOMPARE(probe.emptyHintText(), hint);
    QVERIFY(!probe.retryButton()->isVisibleTo(w));
    // The hint takes the place of the list, its toolbar, the bottom page area and the sort arrow.
    // The retry button stays hidden because nothing failed.
    QVERIFY(!probe.fileview()->isVisibleTo(w));
    QVERIFY(!probe.child("fileviewtoolbar")->isVisibleTo(w));
    QVERIFY(!probe.child("bottomPageWidget")->isVisibleTo(w));
    QVERIFY(!probe.sortArrow()->isVisibleTo(w));
    // An empty list counts as all selected, and select-all changes nothing.
    QVERIFY(probe.allSelected());
    w->filePage()->selectAllButtonClickAction();
    QVERIFY(probe.allSelected());
    QCOMPARE(probe.selectedFileList().size(), 0);
    if (view == QLatin1String("recycle"))
        QVERIFY(!probe.child("emptyButton")->isVisibleTo(w));
}

// Each row names a view and the endpoint that gets the fault. The folder view reads both the
// folder endpoint and the file endpoint. The recycle bin is listed through the search endpoint.
void TestMainWindowListing::failedListingIsNotAnEmptyFolder_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<int>("fault");
    const int http500 = int(DevServerFixture::Fault::Http500);
    const int garbage = int(DevServerFixture::Fault::GarbageJson);
    const int reset = int(DevServerFixture::Fault::Reset);
    QTest::newRow("folder, folders 500") << "folder" << "/loadCmmTreeAccountDir" << http500;
    QTest::newRow("folder, files garbage") << "folder" << "/showRcFileInfoByDirUuid" << garbage;
    QTest::newRow("folder, files reset") << "folder" << "/showRcFileInfoByDirUuid" << reset;
    QTest::newRow("category 500") << "category" << "/showFilesByCategory" << http500;
    QTest::newRow("search garbage") << "search" << "/searchFileAndDirByNameOrType" << garbage;
    QTest::newRow("recycle bin reset") << "recycle" << "/searchFileAndDirByNameOrType" << reset;
}

// 150 files give the seeded folder 3 pages, so keeping the page count after a failure is a real
// check.
void TestMainWindowListing::failedListingIsNotAnEmptyFolder()
{
    QFETCH(QString, view);
    QFETCH(QString, endpoint);
    QFETCH(int, fault);
    const QString uuid = seedFolder(0, 150);
    // The check that the first listing is not empty depends on this file for the category row.
    fx->server().putFile(QString(), QStringLiteral("分类.docx"), QByteArray("d"));
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    QListWidget *nav = probe.child<QListWidget>("DiskNavigateBar");

    const auto list = [&] {
        if (view == QLatin1String("folder")) {
            w->filePage()->openFolder(MainWindowProbe::folder(uuid, QStringLiteral("seed")));
        } else if (view == QLatin1String("category")) {
            w->filePage()->ShowFileFilterList(nav->item(1));
        } else if (view == QLatin1String("search")) {
            probe.child<QLineEdit>("searchLineEdit")->setText(QStringLiteral("f0"));
            w->filePage()->searchFileLoadFileListAction(true);
        } else {
            probe.showRecycleBin();
        }
    };
    // Putting a file and then moving it to the bin gives the recycle listing one entry.
    if (view == QLatin1String("recycle"))
        fx->server().moveToRecycleBin(fx->server().putFile(QString(), QStringLiteral("旧.txt"), "o"));
    list();
    QVERIFY(!probe.entryNames().isEmpty());
    const int pages = probe.totalPages();

    // The fault is installed only after the first listing has succeeded, so only the refresh
    // fails.
    fx->server().addFault(endpoint, DevServerFixture::Fault(fault), 1, 0);
    w->filePage()->refreshCurrentPageFileListAction(1);
    // A failed listing is kept apart from an empty one: it has its own hint, shows a retry button
    // and keeps the known page count.
    QVERIFY(probe.listingFailed());
    QCOMPARE(probe.emptyHintText(), QStringLiteral("加载失败，请检查网络后刷新"));
    QVERIFY(probe.retryButton()->isVisibleTo(w));
    QCOMPARE(probe.totalPages(), pages);

    // Once the server answers again the retry button lists the page.
    fx->server().clearFaults();
    // Once faults are cleared, the retry button lists the page again and the hint gives way to the
    // list.
    QTest::mouseClick(probe.retryButton(), Qt::LeftButton);
    QVERIFY(!probe.listingFailed());
    QVERIFY(!probe.entryNames().isEmpty());
    QVERIFY(!probe.emptyHint()->isVisibleTo(w));
    QVERIFY(probe.fileview()->isVisibleTo(w));
}

void TestMainWindowListing::hiddenFormatCharactersAreMarked()
{
    // "invoice" U+202E "fdp.exe" would read as "invoiceexe.pdf"; the list
    // shows a mark in its place, and the record keeps the server's name for
    // every operation on it.
    const QString uuid = seedFolder(0, 0);
    const QString file = QString::fromUtf8("invoice\u202Efdp.exe");
    const QString folder = QString::fromUtf8("\u200B资料\u2066");
    // A non-empty uuid means the server accepted the name unchanged.
    QVERIFY(!fx->server().putFile(uuid, file, "x").isEmpty());
    const QString folderUuid = fx->server().createFolder(uuid, folder);
    QVERIFY(!folderUuid.isEmpty());
    vizOzazForm *w = open();
    MainWindowProbe probe(w);
    w->filePage()->openFolder(MainWindowProbe::folder(uuid, QStringLiteral("seed")));

    const QString mark(QChar::ReplacementCharacter);
    QStringList shown = probe.entryNames();
    shown.sort();
    QStringList expected {QStringLiteral("invoice") + mark + QStringLiteral("fdp.exe"),
        mark + QString::fromUtf8("资料") + mark};
    expected.sort();
    QCOMPARE(shown, expected);
    for (int row = 0; row < probe.fileview()->count(); ++row) {
        const QListWidgetItem *item = probe.fileview()->item(row);
        // The tool tip and the accessible text match the marked text, not the server's name.
        QCOMPARE(item->toolTip(), item->text());
        QCOMPARE(item->data(Qt::AccessibleTextRole).toString(), item->text());
    }
    QStringList kept;
    for (const Diskfileinformation &entry : probe.currentFileList())
        kept << entry.fileName;
    kept.sort();
    QStringList server {file, folder};
    server.sort();
    // The records keep the exact names from the server, so later operations use the real names.
    QCOMPARE(kept, server);

    // Its crumb shows the same mark, in its text, tool tip and accessible text.
    w->filePage()->openFolder(MainWindowProbe::folder(folderUuid, folder));
    const auto *crumbs = w->findChild<QListWidget *>(QStringLiteral("pathListWidget"));
    QVERIFY(crumbs && crumbs->count() > 0);
    // The last crumb is the folder just opened.
    const QListWidgetItem *crumb = crumbs->item(crumbs->count() - 1);
    const QString shownFolder = mark + QString::fromUtf8("资料") + mark;
    QCOMPARE(crumb->text(), shownFolder);
    QCOMPARE(crumb->toolTip(), shownFolder);
    QCOMPARE(crumb->data(Qt::AccessibleTextRole).toString(), shownFolder);
}

QTEST_MAIN(TestMainWindowListing)
#include "tst_mainwindow_listing.moc"
