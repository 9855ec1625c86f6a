// The pager widget: its buttons for a page count, clicks on pages and gaps,
// back and go.
#include "delegates/pageselecttabbar.h"

#include "app/records.h"
#include "uiresources.h"

#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Reads back the page number stored in each row's FileListPage under Qt::UserRole, in row order,
// so a whole layout can be compared in one step. The gap rows show up as 0 in the expected vectors
// below.
QVector<int> shownPages(const pageselecttabbar &bar)
{
    QVector<int> out;
    for (int i = 0; i < bar.pageList()->count(); ++i)
        out << bar.pageList()->item(i)->data(Qt::UserRole).value<FileListPage>().page;
    return out;
}

// Returns the single page whose row is flagged selected. It returns -1 when no row is flagged and
// -2 as soon as a second flagged row appears, so comparing the result against a real page number
// also catches duplicate selection.
int selectedPage(const pageselecttabbar &bar)
{
    int selected = -1;
    for (int i = 0; i < bar.pageList()->count(); ++i) {
        const auto page = bar.pageList()->item(i)->data(Qt::UserRole).value<FileListPage>();
        if (page.selected) {
            if (selected != -1)
                return -2; // more than one
            selected = page.page;
        }
    }
    return selected;
}

// Clicks the centre of the row's rectangle inside the viewport, so the click travels through the
// list's own mouse handling rather than through a slot call. The QVERIFY stops on a row with no
// on-screen area, which a click could not hit.
void clickRow(pageselecttabbar &bar, int row)
{
    QListWidget *list = bar.pageList();
    const QRect rect = list->visualItemRect(list->item(row));
    QVERIFY(!rect.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

} // namespace

class TestPager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fewPagesHaveNoArrows();
    void clickingAPageMovesThere();
    void clickingAGapChangesNothing();
    void backAndGo_data();
    void backAndGo();
    void newCountStartsAtPageOne();
    void render();

private:
    // host is the parent of bar, so deleting host in cleanup also deletes bar.
    QWidget *host = nullptr;
    pageselecttabbar *bar = nullptr;
};

void TestPager::init()
{
    // init runs before every test function, so each test starts from a fresh bar inside a shown
    // and exposed 500x40 window; the row rectangles used by clickRow depend on that exposed
    // layout.
    host = new QWidget;
    host->resize(500, 40);
    bar = new pageselecttabbar(host);
    bar->resize(500, 40);
    host->show();
    QVERIFY(QTest::qWaitForWindowExposed(host));
}

void TestPager::cleanup()
{
    delete host;
    // bar is already gone with its parent, and clearing it leaves no dangling pointer before the
    // next init.
    bar = nullptr;
}

void TestPager::fewPagesHaveNoArrows()
{
    // With 3 pages every page fits in the list, so no gap rows appear and page 1 starts out
    // selected.
    bar->setTotalPageCount(3);
    QCOMPARE(shownPages(*bar), (QVector<int> {1, 2, 3}));
    QCOMPARE(selectedPage(*bar), 1);
    QVERIFY(!bar->backButton()->isVisible());
    QVERIFY(!bar->goButton()->isVisible());
    QVERIFY(!bar->accessibleName().isEmpty());
    // Row 2 holds page 3, and its accessible text is compared to a fixed string.
    QCOMPARE(
        bar->pageList()->item(2)->data(Qt::AccessibleTextRole).toString(), QStringLiteral("第3页"));
}

void TestPager::clickingAPageMovesThere()
{
    QSignalSpy spy(bar, &pageselecttabbar::selectPageNumber);
    // At 20 pages from page 1, the layout is five leading pages, one gap and the last page, seven
    // rows in all.
    bar->setTotalPageCount(20);
    QCOMPARE(shownPages(*bar), (QVector<int> {1, 2, 3, 4, 5, 0, 20}));
    clickRow(*bar, 6); // page 20
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toInt(), 20);
    QCOMPARE(bar->currentPage(), 20);
    // Once the current page is the last one, the layout mirrors the first: page 1, a gap, then
    // pages 16 to 20.
    QCOMPARE(shownPages(*bar), (QVector<int> {1, 0, 16, 17, 18, 19, 20}));
    QCOMPARE(selectedPage(*bar), 20);
    QVERIFY(!bar->goButton()->isEnabled());
    QVERIFY(bar->backButton()->isEnabled());

    // In that mirrored layout row 2 holds page 16. Selecting it gives the middle layout of first
    // page, gap, neighbours 15 to 17, gap and last page.
    clickRow(*bar, 2); // page 16: the middle layout
    QCOMPARE(spy.takeFirst().at(0).toInt(), 16);
    QCOMPARE(shownPages(*bar), (QVector<int> {1, 0, 15, 16, 17, 0, 20}));
}

void TestPager::clickingAGapChangesNothing()
{
    QSignalSpy spy(bar, &pageselecttabbar::selectPageNumber);
    bar->setTotalPageCount(20);
    bar->setCurrentPage(10);
    // The spy is still empty here, so setting the page from code does not emit selectPageNumber.
    QCOMPARE(spy.count(), 0);
    const QVector<int> before = shownPages(*bar);
    QCOMPARE(before, (QVector<int> {1, 0, 9, 10, 11, 0, 20}));
    // Rows 1 and 5 are the two gaps of the middle layout. Clicking them must not emit, move the
    // page or rebuild the rows.
    clickRow(*bar, 1);
    clickRow(*bar, 5);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(bar->currentPage(), 10);
    QCOMPARE(shownPages(*bar), before);
}

void TestPager::backAndGo_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("useGo");
    QTest::addColumn<int>("expected"); // 0: no signal
    // The first and last rows are the edge cases: back from page 1 and go from page 9, the last of
    // 9, each expect no signal.
    QTest::newRow("back from 1") << 1 << false << 0;
    QTest::newRow("back from 2") << 2 << false << 1;
    QTest::newRow("go from 7") << 7 << true << 8;
    QTest::newRow("go from 9") << 9 << true << 0;
}

void TestPager::backAndGo()
{
    QFETCH(int, start);
    QFETCH(bool, useGo);
    QFETCH(int, expected);
    // Nine pages are enough for the back and go buttons to be shown, unlike the 3 pages in
    // fewPagesHaveNoArrows.
    bar->setTotalPageCount(9);
    bar->setCurrentPage(start);
    QVERIFY(bar->backButton()->isVisible());
    QCOMPARE(bar->backButton()->isEnabled(), start > 1);
    QCOMPARE(bar->goButton()->isEnabled(), start < 9);
    QSignalSpy spy(bar, &pageselecttabbar::selectPageNumber);
    QPushButton *button = useGo ? bar->goButton() : bar->backButton();
    button->click(); // a disabled button ignores it, like the user's click
    QMetaObject::invokeMethod(bar, useGo ? "goClicked" : "backClicked"); // and the slot itself
    if (expected == 0) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(bar->currentPage(), start);
    } else {
        // The direct slot call may emit again after the button click has already moved the page,
        // so only the first emission is checked.
        QVERIFY(spy.count() >= 1);
        QCOMPARE(spy.first().at(0).toInt(), expected);
        QCOMPARE(selectedPage(*bar), bar->currentPage());
    }
}

void TestPager::newCountStartsAtPageOne()
{
    bar->setTotalPageCount(20);
    bar->setCurrentPage(12);
    // Lowering the count to 10 while page 12 is current resets the current page to 1.
    bar->setTotalPageCount(10);
    QCOMPARE(bar->currentPage(), 1);
    QCOMPARE(selectedPage(*bar), 1);
    // A count of zero leaves the list with no rows at all.
    bar->setTotalPageCount(0);
    QCOMPARE(bar->pageList()->count(), 0);
}

// Every button fits: the list is as wide as its buttons, none is clipped.
void TestPager::render()
{
    initUiResources();
    bar->setTotalPageCount(20);
    bar->setCurrentPage(10);
    QListWidget *list = bar->pageList();
    // QTRY_VERIFY polls until the layout settles. The last of the seven rows must then end inside
    // the viewport.
    QTRY_VERIFY(list->visualItemRect(list->item(6)).right() < list->viewport()->width());
    // Matching tops for the first and last rows show that the rows did not wrap onto a second
    // line.
    QCOMPARE(list->visualItemRect(list->item(0)).top(), list->visualItemRect(list->item(6)).top());
    const QString path = QDir::temp().filePath(QStringLiteral("vz-pager.png"));
    QVERIFY(host->grab().save(path));
    qInfo("rendered to %s", qPrintable(path));
}

QTEST_MAIN(TestPager)
#include "tst_pager.moc"
