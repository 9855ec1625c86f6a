// The main window's frame: opening against the drive server, the page
// switch, list and grid, selection, the space display, the frameless
// window's edges and the keyboard commands.
#include "mainwindowfixture.h"

#include "delegates/pageselecttabbar.h"
#include "rules/listinglogic.h"
#include "rules/spacedisplay.h"
#include "store/userdbsession.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>

// Drives the main window against a drive server that a shared fixture starts once and seeds with
// one folder and one five-byte file in the root. Each test opens its own window with openWindow
// and inspects it through MainWindowProbe, which reaches named child widgets and the listing
// state. The server's request log shows whether an action went back to the server. init clears
// only faults and that log, not the seeded entries, so folders that keyboard creates are still on
// the server when columnClicksChangeTheSortOrder runs after it in declaration order, and that test
// expects them. Two data-driven tests check the space-display rule and the window-edge hit test
// row by row.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void opensOnTheRootFolder();
    void pageSwitch();
    void listAndGridAreStoredAndRestored();
    void selectAllTogglesEveryEntry();
    void clickOnAnEntrySelectsOnlyIt();
    void spaceDisplay_data();
    void spaceDisplay();
    void spaceLabelAfterEmptyCapacityReply();
    void windowEdges_data();
    void windowEdges();
    void resizeNeverShrinksBelowTheMinimum();
    void keyboard();
    void columnClicksChangeTheSortOrder();
    void everyControlHasAName();
    void refreshDataResetsTheView();

private:
    // Created in initTestCase and reset in cleanupTestCase, so every test in the class shares one
    // server and whatever earlier tests left on it.
    std::unique_ptr<MainWindowFixture> fx;
};

// Runs once before any test. If isReady is false, the whole class fails with the fixture's own
// error text instead of each test failing on its own.
void TestMainWindow::initTestCase()
{
    fx = std::make_unique<MainWindowFixture>();
    QVERIFY2(fx->isReady(), qPrintable(fx->errorString()));
    // An empty parent uuid places the entry in the root, which is the folder a newly opened window
    // lists.
    fx->server().createFolder(QString(), QStringLiteral("资料"));
    fx->server().putFile(QString(), QStringLiteral("报告.txt"), QByteArray("hello"));
}

void TestMainWindow::cleanupTestCase()
{
    fx.reset();
}

// Runs before each test. Clearing faults keeps a fault that one test injected from breaking the
// next test, and clearing the log lets each test count only its own requests.
void TestMainWindow::init()
{
    fx->server().clearFaults();
    fx->server().clearRequests();
}

// The root lists three entries: the pinned folder first, then the seeded folder and file. The
// count label includes the pinned folder, so it reads 3.
void TestMainWindow::opensOnTheRootFolder()
{
    vizOzazForm *w = fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    const QStringList names = probe.entryNames();
    QCOMPARE(names,
        (QStringList {QStringLiteral("我的资源"), QStringLiteral("资料"), QStringLiteral("报告.txt")}));
    QCOMPARE(probe.crumbTexts(), QStringList {QStringLiteral("我的网盘")});
    QCOMPARE(probe.child<QLabel>("loadFileLabel")->text(), QStringLiteral("共 3 项"));
    QCOMPARE(probe.child<QStackedWidget>("stackedWidget")->currentWidget(), probe.child("filepage"));
    QCOMPARE(probe.child<QListWidget>("DiskNavigateBar")->count(), 5);
    QCOMPARE(probe.child<QListWidget>("DiskNavigateBar")->currentRow(), 0);
    QCOMPARE(probe.child<QLabel>("UserNameLB")->text(), QStringLiteral("alice"));
    QCOMPARE(w->windowTitle(), QStringLiteral("网盘"));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    // Every entry carries its record and a text for assistive technology.
    QListWidgetItem *item = probe.fileview()->item(1);
    // The record sits in UserRole. Finding the seeded folder at row 1 also confirms that the
    // pinned folder holds row 0.
    QCOMPARE(item->data(Qt::UserRole).value<Diskfileinformation>().fileName, QStringLiteral("资料"));
    QCOMPARE(item->data(Qt::AccessibleTextRole).toString(), QStringLiteral("资料"));
    // The recycle tools stay hidden outside the recycle bin.
    QVERIFY(!probe.child("recoverButton")->isVisibleTo(w));
    QVERIFY(probe.child("delbtn")->isVisibleTo(w));
}

// The page buttons mark the active page with a dynamic "Selected" property, not a checked state,
// so the test reads the property.
void TestMainWindow::pageSwitch()
{
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    auto *stack = probe.child<QStackedWidget>("stackedWidget");
    auto *filebtn = probe.child<QPushButton>("filebtn");
    auto *tranferbtn = probe.child<QPushButton>("tranferbtn");
    QCOMPARE(filebtn->property("Selected").toBool(), true);

    QTest::mouseClick(tranferbtn, Qt::LeftButton);
    QCOMPARE(stack->currentWidget(), probe.child("transferpage"));
    QCOMPARE(tranferbtn->property("Selected").toBool(), true);
    QCOMPARE(filebtn->property("Selected").toBool(), false);
    // Leaving the file page hides the space label, the recycle-bin button and the sort arrow
    // together.
    QVERIFY(!probe.child("spaceLabel")->isVisibleTo(w));
    QVERIFY(!probe.child("recyclebinpushbtn")->isVisibleTo(w));
    QVERIFY(!probe.sortArrow()->isVisibleTo(w));

    // A second click on the active button changes nothing.
    fx->server().clearRequests();
    QTest::mouseClick(tranferbtn, Qt::LeftButton);
    // An empty request log shows that clicking the active button again sent no new listing.
    QCOMPARE(fx->server().requests().size(), 0);

    QTest::mouseClick(filebtn, Qt::LeftButton);
    QCOMPARE(stack->currentWidget(), probe.child("filepage"));
    QVERIFY(probe.child("spaceLabel")->isVisibleTo(w));
    QVERIFY(probe.child("uploadbtn")->isVisibleTo(w));
    // Back on the file page, the navigation bar still has five rows and the pinned folder is still
    // first, so switching pages left the listing intact.
    QCOMPARE(probe.child<QListWidget>("DiskNavigateBar")->count(), 5);
    QCOMPARE(probe.entryNames().first(), QStringLiteral("我的资源"));
}

// Per the checks below, list style 0 is the list, with a 750×44 grid, and 1 is the icon grid, with
// a 120×120 grid. The style is stored as text under "liststyle" in the settings table, and the
// next window reads it back. The test ends with "0" stored, so later tests open in list mode.
void TestMainWindow::listAndGridAreStoredAndRestored()
{
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    QCOMPARE(probe.listStyle(), 0);
    QVERIFY(probe.child("fileviewtoolbar")->isVisibleTo(w));
    QVERIFY(!probe.child("gonggefileviewtoolbar")->isVisibleTo(w));

    // The window acts on the press, exactly once.
    QTest::mousePress(probe.child("listStyleButton"), Qt::LeftButton);
    // The release must not toggle the style a second time, so after press and release the style is
    // still 1.
    QTest::mouseRelease(probe.child("listStyleButton"), Qt::LeftButton);
    QCOMPARE(probe.listStyle(), 1);
    QCOMPARE(probe.fileview()->viewMode(), QListView::IconMode);
    QCOMPARE(probe.fileview()->gridSize(), QSize(120, 120));
    QVERIFY(!probe.child("fileviewtoolbar")->isVisibleTo(w));
    QVERIFY(probe.child("gonggefileviewtoolbar")->isVisibleTo(w));
    QString stored;
    QVERIFY(UserDbSession::getInstance()->GetSettingsTable(QStringLiteral("liststyle"), stored));
    QCOMPARE(stored, QStringLiteral("1"));

    w = fx->openWindow();
    MainWindowProbe reopened(w);
    QCOMPARE(reopened.listStyle(), 1);
    QCOMPARE(reopened.fileview()->viewMode(), QListView::IconMode);

    // The keyboard reaches the same action through the button's click.
    reopened.child<QPushButton>("listStyleButton")->click();
    QCOMPARE(reopened.listStyle(), 0);
    QCOMPARE(reopened.fileview()->gridSize(), QSize(750, 44));
    QVERIFY(UserDbSession::getInstance()->GetSettingsTable(QStringLiteral("liststyle"), stored));
    QCOMPARE(stored, QStringLiteral("0"));
}

void TestMainWindow::selectAllTogglesEveryEntry()
{
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    auto *label = probe.child<QLabel>("loadFileLabel");
    QVERIFY(!probe.allSelected());
    // Called directly, which bypasses the check box widget.
    w->filePage()->selectAllButtonClickAction();
    QVERIFY(probe.allSelected());
    QCOMPARE(probe.selectedFileList().size(), 3);
    QCOMPARE(label->text(), QStringLiteral("已选中 3 项"));
    for (const Diskfileinformation &entry : probe.currentFileList())
        QVERIFY(entry.checked);

    // Unchecking one entry unticks the box.
    QListWidgetItem *item = probe.fileview()->item(0);
    // The checked flag lives inside the record stored in UserRole. The test changes the record,
    // writes it back, and then notifies the page with the row's model index.
    Diskfileinformation record = item->data(Qt::UserRole).value<Diskfileinformation>();
    record.checked = false;
    item->setData(Qt::UserRole, QVariant::fromValue(record));
    w->filePage()->itemCheckedChangeSlot(probe.fileview()->model()->index(0, 0));
    QVERIFY(!probe.allSelected());
    QCOMPARE(label->text(), QStringLiteral("已选中 2 项"));

    // With two of three entries checked, select-all checks every entry instead of clearing. The
    // second call clears every entry, and the label falls back to the total count.
    w->filePage()->selectAllButtonClickAction();
    QVERIFY(probe.allSelected());
    w->filePage()->selectAllButtonClickAction();
    QVERIFY(!probe.allSelected());
    QCOMPARE(probe.selectedFileList().size(), 0);
    QCOMPARE(label->text(), QStringLiteral("共 3 项"));
}

// The window must be shown and exposed, or visualItemRect and the viewport click have no real
// geometry to work with.
void TestMainWindow::clickOnAnEntrySelectsOnlyIt()
{
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    w->resize(1100, 720);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->filePage()->selectAllButtonClickAction();
    QListWidget *view = probe.fileview();
    // Row 2 is the seeded file, because the pinned folder and the seeded folder come first.
    const QRect row = view->visualItemRect(view->item(2));
    // The name, away from the check box and the buttons.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 200, row.center().y()));
    // Select-all had checked three entries. A plain click on one row replaces that whole selection
    // with just that row.
    QCOMPARE(probe.selectedFileList().size(), 1);
    QCOMPARE(probe.selectedFileList().first().fileName, QStringLiteral("报告.txt"));
    QCOMPARE(probe.child<QLabel>("loadFileLabel")->text(), QStringLiteral("已选中 1 项"));
    w->hide();
}

// The total is raiInitCy plus raiApprovedCy. For example, 8 GiB + 2 GiB = 10 GiB, and with 1 GiB
// used that gives "1.00GB/10.00GB" and 10%. Values may arrive as strings or as doubles. A zero
// total gives 0% instead of a division by zero, while the used amount is still printed. Missing
// keys, non-numeric text and a negative total all read as 0. Used above total caps the percentage
// at 100.
void TestMainWindow::spaceDisplay_data()
{
    QTest::addColumn<QVariantMap>("capacity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("percent");
    // Computed in 64 bits so that 8 * gib does not overflow an int.
    const qint64 gib = 1024LL * 1024 * 1024;
    QTest::newRow("10 GiB total is exact")
        << QVariantMap {{QStringLiteral("raiUsedCy"), QString::number(gib)},
               {QStringLiteral("raiInitCy"), QString::number(8 * gib)},
               {QStringLiteral("raiApprovedCy"), QString::number(2 * gib)}}
        << "1.00GB/10.00GB" << 10;
    QTest::newRow("numbers as JSON doubles")
        << QVariantMap {{QStringLiteral("raiUsedCy"), double(5 * gib)},
               {QStringLiteral("raiInitCy"), double(10 * gib)},
               {QStringLiteral("raiApprovedCy"), 0.0}}
        << "5.00GB/10.00GB" << 50;
    QTest::newRow("total 0") << QVariantMap {{QStringLiteral("raiUsedCy"), QStringLiteral("100")},
        {QStringLiteral("raiInitCy"), QStringLiteral("0")},
        {QStringLiteral("raiApprovedCy"), QStringLiteral("0")}}
                             << "100.00B/0.00B" << 0;
    QTest::newRow("missing values") << QVariantMap() << "0.00B/0.00B" << 0;
    QTest::newRow("not numbers") << QVariantMap {{QStringLiteral("raiUsedCy"), QStringLiteral("x")},
        {QStringLiteral("raiInitCy"), QStringLiteral("-5")}}
                                 << "0.00B/0.00B" << 0;
    QTest::newRow("used above total") << QVariantMap {{QStringLiteral("raiUsedCy"), QStringLiteral("300")},
        {QStringLiteral("raiInitCy"), QStringLiteral("100")}}
                                      << "300.00B/100.00B" << 100;
    // 9007199254740993 is 2^53 + 1 bytes, just over 8 PiB, so it prints as 8.00PB with 0% used.
    QTest::newRow("beyond 2^53") << QVariantMap {{QStringLiteral("raiUsedCy"), QStringLiteral("0")},
        {QStringLiteral("raiInitCy"), QStringLiteral("9007199254740993")}}
                                 << "0.00B/8.00PB" << 0;
}

// Runs once per row of spaceDisplay_data against the free function, with no window involved.
void TestMainWindow::spaceDisplay()
{
    QFETCH(QVariantMap, capacity);
    QFETCH(QString, text);
    QFETCH(int, percent);
    const SpaceDisplay display = ::spaceDisplay(capacity);
    QCOMPARE(display.text, text);
    QCOMPARE(display.percent, percent);
}

// After a good first reply, an empty body from the account endpoint resets the label to zeros and
// the progress bar to 0. The recycle message keeps its text.
void TestMainWindow::spaceLabelAfterEmptyCapacityReply()
{
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    // The server grants 10 GiB as its initial capacity and nothing approved on top.
    QCOMPARE(probe.child<QLabel>("spaceLabel")->text(), QStringLiteral("5.00B/10.00GB"));
    // The last two arguments are passed to the fixture as they stand.
    fx->server().addFault(QStringLiteral("/findAccountInfoByAccUuid"),
        DevServerFixture::Fault::EmptyBody, 1, 0);
    w->filePage()->refreshSpaceCapacityInfo();
    QCOMPARE(probe.child<QLabel>("spaceLabel")->text(), QStringLiteral("0.00B/0.00B"));
    QCOMPARE(probe.child<QProgressBar>("spaceProgressBar")->value(), 0);
    QVERIFY(probe.child<QLabel>("recycleMsgLabel")->text().contains(QStringLiteral("30天")));
}

// Per these rows, a non-negative offset counts from the left or top, and -1 is the last pixel on
// the right or bottom. The edge code is 0 top, 1 bottom, 2 left, 3 right, 4 top-left, 5
// bottom-left, 6 bottom-right, 7 top-right, and 8 for no edge. The band is two pixels wide:
// offsets 0 and 1 hit on the left, -1 and -2 on the bottom, while 2 and -3 fall inside the band
// and give the arrow cursor.
void TestMainWindow::windowEdges_data()
{
    QTest::addColumn<QPoint>("offset"); // from the frame's top-left; negative: from the far side
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("cursor");
    QTest::newRow("top-left") << QPoint(0, 1) << 4 << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right") << QPoint(-1, -2) << 6 << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-left") << QPoint(1, -1) << 5 << int(Qt::SizeBDiagCursor);
    QTest::newRow("top-right") << QPoint(-2, 0) << 7 << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << QPoint(1, 300) << 2 << int(Qt::SizeHorCursor);
    QTest::newRow("right") << QPoint(-1, 300) << 3 << int(Qt::SizeHorCursor);
    QTest::newRow("top") << QPoint(500, 0) << 0 << int(Qt::SizeVerCursor);
    QTest::newRow("bottom") << QPoint(500, -2) << 1 << int(Qt::SizeVerCursor);
    QTest::newRow("just inside the left band") << QPoint(2, 300) << 8 << int(Qt::ArrowCursor);
    QTest::newRow("just inside the bottom band") << QPoint(500, -3) << 8 << int(Qt::ArrowCursor);
}

void TestMainWindow::windowEdges()
{
    QFETCH(QPoint, offset);
    QFETCH(int, edge);
    QFETCH(int, cursor);
    vizOzazForm *w = fx->openWindow();
    // A fixed geometry keeps offsets 300 and 500 in the middle of a side, away from the corners.
    w->setGeometry(100, 100, 1100, 720);
    const QRect frame = w->frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. For a frame whose left is 100 and width
    // 1100, right() is 1199, and offset -1 lands on 1199.
    const QPoint at(offset.x() >= 0 ? frame.left() + offset.x() : frame.right() + 1 + offset.x(),
        offset.y() >= 0 ? frame.top() + offset.y() : frame.bottom() + 1 + offset.y());
    // A move with no buttons pressed, sent synchronously, so the hit test has already run when the
    // comparisons below are made.
    QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(at), at, Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QCOMPARE(MainWindowProbe(w).resizeEdge(), edge);
    QCOMPARE(int(w->cursor().shape()), cursor);
}

// Events go straight to the window in the order a real drag produces them: hover, press, moves,
// release.
void TestMainWindow::resizeNeverShrinksBelowTheMinimum()
{
    vizOzazForm *w = fx->openWindow();
    w->setGeometry(100, 100, 1100, 720);
    const auto send = [w](QEvent::Type type, const QPoint &global, Qt::MouseButton button,
                          Qt::MouseButtons buttons) {
        QMouseEvent event(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &event);
    };
    const QRect start = w->frameGeometry();
    // Grab the right edge and drag it far to the left, then to the right.
    const QPoint edge(start.right(), start.top() + 300);
    // The hover comes first so the window has picked the right edge before the press arrives.
    send(QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    // This drag would give a width of 200. The width stays 1100, so the window does not apply it.
    send(QEvent::MouseMove, edge - QPoint(900, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w->width(), 1100);
    // The width is measured from the press point, not from the last move: 1100 + 60 = 1160. The
    // left side stays where it was.
    send(QEvent::MouseMove, edge + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(w->width(), 1160);
    QCOMPARE(w->geometry().left(), start.left());
    send(QEvent::MouseButtonRelease, edge + QPoint(60, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);

    // A press elsewhere moves the window.
    const QPoint inside = start.topLeft() + QPoint(300, 30);
    send(QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
    // At (300, 30) no edge band applies, so the press starts a move instead of a resize.
    send(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, inside + QPoint(40, 25), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, inside + QPoint(40, 25), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(w->frameGeometry().topLeft(), start.topLeft() + QPoint(40, 25));
    // Moving the window keeps the width from the earlier resize.
    QCOMPARE(w->width(), 1160);
}

// Builds a folder, a sub-folder and a file inside it under the root. They stay on the server for
// the tests that run after this one.
void TestMainWindow::keyboard()
{
    const QString parent = fx->server().createFolder(QString(), QStringLiteral("键盘"));
    const QString child = fx->server().createFolder(parent, QStringLiteral("下一层"));
    fx->server().putFile(child, QStringLiteral("底.txt"), QByteArray("x"));
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    w->show();
    w->activateWindow();
    // Fails here if the window never becomes active, instead of sending keys to an inactive
    // window.
    QVERIFY(QTest::qWaitForWindowActive(w));
    QListWidget *view = probe.fileview();
    view->setFocus();

    // Enter opens the folder in focus.
    const int row = probe.entryNames().indexOf(QStringLiteral("键盘"));
    QVERIFY(row >= 0);
    view->setCurrentRow(row);
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(probe.currentDir().uuid, parent);
    // Row 0 of the parent folder is its only sub-folder. Return and Enter both open the folder in
    // focus.
    view->setCurrentRow(0);
    QTest::keyClick(view, Qt::Key_Enter);
    QCOMPARE(probe.currentDir().uuid, child);
    QCOMPARE(probe.entryNames(), QStringList {QStringLiteral("底.txt")});

    // F5 lists the page again.
    fx->server().clearRequests();
    QTest::keyClick(view, Qt::Key_F5);
    // F5 issues at least one file listing and stays in the current folder.
    QVERIFY(fx->server().requests(QStringLiteral("/showRcFileInfoByDirUuid")).size() > 0);
    QCOMPARE(probe.currentDir().uuid, child);

    // Ctrl+A checks every entry.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(probe.allSelected());
    QCOMPARE(probe.selectedFileList().size(), 1);

    // Backspace goes one crumb back.
    QTest::keyClick(view, Qt::Key_Backspace);
    // Two crumbs: the root and the parent folder.
    QCOMPARE(probe.currentDir().uuid, parent);
    QCOMPARE(probe.crumbTexts().size(), 2);

    // Ctrl+F goes to the search field; there Backspace and Ctrl+A edit the text.
    auto *search = probe.child<QLineEdit>("searchLineEdit");
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(search->hasFocus());
    search->insert(QStringLiteral("底"));
    QTest::keyClicks(search, QStringLiteral("x"));
    // In the search field, Backspace deletes the typed "x" instead of navigating back, which the
    // unchanged folder confirms.
    QTest::keyClick(search, Qt::Key_Backspace);
    QCOMPARE(search->text(), QStringLiteral("底"));
    QCOMPARE(probe.currentDir().uuid, parent);
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(probe.isSearchMode());
    QCOMPARE(probe.entryNames(), QStringList {QStringLiteral("底.txt")});

    // Escape ends the search.
    QTest::keyClick(search, Qt::Key_Escape);
    // Escape clears the field and lists the root, not the parent folder the search started from.
    QVERIFY(!probe.isSearchMode());
    QCOMPARE(search->text(), QString());
    QCOMPARE(probe.entryNames().first(), QStringLiteral("我的资源"));
    w->hide();
}

// m_SortFileImagType holds the sort code and is set before the window opens. Per the checks below,
// the first press on a new column picks its name-ascending, oldest-first or smallest-first order,
// and a second press on the same column reverses it. The arrow moves to sit right after the label
// that was pressed.
void TestMainWindow::columnClicksChangeTheSortOrder()
{
    m_SortFileImagType = 1;
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    w->resize(1100, 720);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto *name = probe.child<QLabel>("fileName_label");
    auto *time = probe.child<QLabel>("fileTime_label");
    auto *size = probe.child<QLabel>("fileSize_label");
    QLabel *arrow = probe.sortArrow();
    QCOMPARE(arrow->parentWidget(), probe.child("fileviewtoolbar"));
    fx->server().clearRequests();

    const auto press = [](QLabel *label) { QTest::mousePress(label, Qt::LeftButton); };
    press(time);
    QCOMPARE(m_SortFileImagType, int(ListingLogic::TimeOldestFirst));
    press(time);
    QCOMPARE(m_SortFileImagType, int(ListingLogic::TimeNewestFirst));
    // The arrow sits between the time label and the next label.
    QVERIFY(arrow->x() > time->x() && arrow->x() < size->x());
    press(size);
    QCOMPARE(m_SortFileImagType, int(ListingLogic::SizeSmallestFirst));
    QVERIFY(arrow->x() > size->x());
    press(name);
    QCOMPARE(m_SortFileImagType, int(ListingLogic::NameAscending));
    QVERIFY(arrow->x() > name->x() && arrow->x() < time->x());
    // The entries in view follow at once, the pinned folder first.
    QCOMPARE(probe.entryNames(),
        (QStringList {QStringLiteral("我的资源"), QStringLiteral("资料"), QStringLiteral("键盘"),
            QStringLiteral("报告.txt")}));
    // No listing request was sent, so the reorder above used the entries already on the page. The
    // folder created by keyboard, which runs earlier, is part of that expected list.
    QCOMPARE(fx->server().requests(QStringLiteral("/showRcFileInfoByDirUuid")).size(), 0);
    press(name);
    QCOMPARE(m_SortFileImagType, int(ListingLogic::NameDescending));

    // Ignored while a name is being edited, and the search text stays.
    probe.child<QLineEdit>("searchLineEdit")->setText(QStringLiteral("键"));
    // While edit mode is 1, a column press changes neither the sort code nor the search text.
    probe.setEditMode(1);
    press(time);
    QCOMPARE(m_SortFileImagType, int(ListingLogic::NameDescending));
    QCOMPARE(probe.child<QLineEdit>("searchLineEdit")->text(), QStringLiteral("键"));
    probe.setEditMode(0);
    w->hide();
}

void TestMainWindow::everyControlHasAName()
{
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    probe.showRecycleBin(); // creates the hint of the empty list as well
    // refreshData leaves the recycle bin, so the file page is the one checked.
    w->refreshData();
    for (const char *area : {"titleBar", "leftPanel", "filepage", "transferpage"}) {
        const QList<QWidget *> controls = probe.child(area)->findChildren<QWidget *>();
        for (QWidget *control : controls) {
            const bool inPager = probe.pager()->isAncestorOf(control);
            // Only focusable buttons, line edits and item views outside the pager are checked.
            if (inPager || control->focusPolicy() == Qt::NoFocus
                || !(qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control)
                    || qobject_cast<QAbstractItemView *>(control)))
                continue;
            const auto *button = qobject_cast<QAbstractButton *>(control);
            // A button with no accessible name may use its visible text. The text is trimmed, so
            // text made only of spaces counts as no name.
            const QString name = control->accessibleName().isEmpty() && button
                ? button->text().trimmed()
                : control->accessibleName();
            // The object name in the failure message identifies the control.
            QVERIFY2(!name.isEmpty(), qPrintable(control->objectName()));
        }
    }
}

// refreshData leaves the recycle view and search mode, brings back the file page, its buttons and
// its navigation, and lists the root with only the root crumb.
void TestMainWindow::refreshDataResetsTheView()
{
    vizOzazForm *w = fx->openWindow();
    MainWindowProbe probe(w);
    probe.showRecycleBin();
    QVERIFY(probe.isRecycleView());
    QVERIFY(!probe.child("downloadbtn")->isVisibleTo(w));
    w->refreshData();
    QVERIFY(!probe.isRecycleView());
    QVERIFY(!probe.isSearchMode());
    QVERIFY(probe.child("downloadbtn")->isVisibleTo(w));
    QVERIFY(probe.child("navigationWidget")->isVisibleTo(w));
    QCOMPARE(probe.child<QStackedWidget>("stackedWidget")->currentWidget(), probe.child("filepage"));
    QCOMPARE(probe.crumbTexts(), QStringList {QStringLiteral("我的网盘")});
    QCOMPARE(probe.entryNames().first(), QStringLiteral("我的资源"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
