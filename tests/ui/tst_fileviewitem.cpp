// The file list's delegate: hit areas at their borders in list and grid
// style, the signals of each press, hover state and tool tips, the inline
// editor, and a rendering of both styles.
#include "delegates/vizozazfileviewitem.h"

#include "app/records.h"
#include "uiresources.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QToolTip>
#include <QtTest>

namespace {

Diskfileinformation fileEntry(const QString &base, const QString &type)
{
    Diskfileinformation e;
    e.baseName = base;
    e.fileType = type;
    e.fileName = base + type;
    e.uuid = QStringLiteral("u-") + e.fileName;
    e.fileSize = QStringLiteral("1536");
    e.showSize = QStringLiteral("1.50KB");
    e.lastUpdateTime = QStringLiteral("2024-05-01 10:20:30");
    e.smallIcon = QStringLiteral(":/image/iconmin/doc.png");
    e.largeIcon = QStringLiteral(":/image/iconmax/doc.png");
    return e;
}

Diskfileinformation folderEntry(const QString &name)
{
    Diskfileinformation e;
    e.fileName = name;
    e.baseName = name;
    e.isDirectory = 1;
    e.uuid = QStringLiteral("u-") + name;
    e.lastUpdateTime = QStringLiteral("2024-04-01 09:00:00");
    e.smallIcon = QStringLiteral(":/image/iconmin/file.png");
    e.largeIcon = QStringLiteral(":/image/iconmax/file.png");
    return e;
}

QStandardItem *itemFor(const Diskfileinformation &e)
{
    auto *item = new QStandardItem(e.fileName);
    item->setData(QVariant::fromValue(e), Qt::UserRole);
    return item;
}

Diskfileinformation rec(const QModelIndex &index)
{
    return index.data(Qt::UserRole).value<Diskfileinformation>();
}

// What the main window does on setDefaultDataAction(): uncheck every entry.
void uncheckAll(QAbstractItemModel *model)
{
    // Each record is written back through setData, so every row emits dataChanged just as a real
    // uncheck would; reading, changing and rewriting is needed because the record is stored by
    // value in the variant.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        Diskfileinformation e = rec(index);
        e.checked = false;
        model->setData(index, QVariant::fromValue(e), Qt::UserRole);
    }
}

} // namespace

// Every test gets a fresh three-row model and delegate from init(), and cleanup() deletes them, so
// no test sees check, hover or style state left by another.
class TestFileViewItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sizeHints();
    void listPress_data();
    void listPress();
    void gridPress_data();
    void gridPress();
    void ctrlClickInGridView();
    void hoverAndToolTips_data();
    void hoverAndToolTips();
    void inlineEditor_data();
    void inlineEditor();
    void escapeKeepsTheName();
    void typingSurvivesTheWindowsWriteBack();
    void editorGeometry();
    void render();
    void hoverInAListView();

private:
    // Built after a test has prepared its rows, so the counts cover only the signals of the press
    // under test.
    struct Spies
    {
        explicit Spies(vizOzazFileViewItem *d)
            : checked(d, &vizOzazFileViewItem::checkedChange)
            , reset(d, &vizOzazFileViewItem::setDefaultDataAction)
            , download(d, &vizOzazFileViewItem::downloadButtonActionSignal)
            , remove(d, &vizOzazFileViewItem::deleteButtonActionSignal)
            , click(d, &vizOzazFileViewItem::mouseButtonClickItem)
        { }
        // Each spy counts one delegate signal; listPress maps them to the letters c, r, d, x and k
        // of its "emitted" column.
        QSignalSpy checked, reset, download, remove, click;
    };

    // Sends a synthetic press straight to the delegate's editorEvent with only option.rect filled
    // in, so hit testing runs against that rectangle without any view.
    void press(Qt::MouseButton button, const QPoint &pos, const QRect &rect, int row,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Same as press() but with a button-less move, the path that updates hover state.
    void move(const QPoint &pos, const QRect &rect, int row);

    // Owned by the test and replaced in every init(); the delegate writes its changes into this
    // model through setData.
    QStandardItemModel *model = nullptr;
    // Checks the model's consistency on every change and reports any breach as a QtTest failure.
    QAbstractItemModelTester *tester = nullptr;
    // Kept apart from any view; tests that attach it to a QListWidget detach it again before the
    // view is destroyed, and cleanup() deletes it.
    vizOzazFileViewItem *delegate = nullptr;
};

void TestFileViewItem::initTestCase()
{
    // QSignalSpy can only store arguments of registered types, so QEvent* is registered before any
    // spy is built.
    initUiResources();
    qRegisterMetaType<QEvent *>("QEvent*");
}

void TestFileViewItem::init()
{
    // Row 0 is the file report.docx, row 1 the folder a.b and row 2 the file photo.png; the tests
    // address rows by these numbers.
    model = new QStandardItemModel;
    model->appendRow(itemFor(fileEntry(QStringLiteral("report"), QStringLiteral(".docx"))));
    model->appendRow(itemFor(folderEntry(QStringLiteral("a.b"))));
    model->appendRow(itemFor(fileEntry(QStringLiteral("photo"), QStringLiteral(".png"))));
    tester = new QAbstractItemModelTester(
        model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    delegate = new vizOzazFileViewItem;
    // Does what the main window does with setDefaultDataAction: a reset unchecks every row.
    // listPress relies on this to see whether row 0 lost its check.
    connect(
        delegate, &vizOzazFileViewItem::setDefaultDataAction, model, [this] { uncheckAll(model); });
}

void TestFileViewItem::cleanup()
{
    // The tester is deleted before the model it watches.
    delete delegate;
    delete tester;
    delete model;
}

void TestFileViewItem::press(Qt::MouseButton button, const QPoint &pos, const QRect &rect, int row,
    Qt::KeyboardModifiers modifiers)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    // The same point serves as local and global position, since hit testing only reads the local
    // one.
    QMouseEvent event(QEvent::MouseButtonPress, pos, pos, button, button, modifiers);
    delegate->editorEvent(&event, model, option, model->index(row, 0));
}

void TestFileViewItem::move(const QPoint &pos, const QRect &rect, int row)
{
    QStyleOptionViewItem option;
    option.rect = rect;
    QMouseEvent event(QEvent::MouseMove, pos, pos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    delegate->editorEvent(&event, model, option, model->index(row, 0));
}

void TestFileViewItem::sizeHints()
{
    QStyleOptionViewItem option;
    // The list style uses a fixed 750×44 item and the grid style a 120×120 cell. Setting the style
    // back to 0 restores list mode, and lastPosition is (0, 0) before any press.
    QCOMPARE(delegate->sizeHint(option, model->index(0, 0)), QSize(750, 44));
    delegate->setListStyle(FileListStyleGrid);
    QCOMPARE(delegate->sizeHint(option, model->index(0, 0)), QSize(120, 120));
    delegate->setListStyle(0);
    QCOMPARE(delegate->currentListStyle(), 0);
    QCOMPARE(delegate->lastPosition(), QPoint(0, 0));
}

void TestFileViewItem::listPress_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("recycled");
    // Only the count of each letter is compared, not their order; "rdck" means one reset, one
    // download, one check and one click.
    QTest::addColumn<QString>("emitted"); // c checked, r reset, d download, x delete, k click
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("hover");
    QTest::addColumn<int>("blank");

    // Each pair of rows sits on either side of a hit border. The check area starts at x 3 and y
    // 53, which is 9 pixels into the row. The icon ends at x 59. The download button spans x 440
    // to 457 and ends at y 74, so y 75 is outside it. The delete button spans x 460 to 477.
    const int left = Qt::LeftButton;
    // Row 1 of a 900-pixel-wide list: rect (0, 44, 900, 44).
    QTest::newRow("check area left border")
        << left << QPoint(3, 66) << false << "c" << true << 0 << 0;
    QTest::newRow("left of the check area")
        << left << QPoint(2, 66) << false << "k" << false << 0 << 0;
    QTest::newRow("check area top border")
        << left << QPoint(20, 53) << false << "c" << true << 0 << 0;
    QTest::newRow("above the check area")
        << left << QPoint(20, 52) << false << "k" << false << 0 << 0;
    QTest::newRow("icon right border") << left << QPoint(59, 74) << false << "c" << true << 0 << 0;
    QTest::newRow("right of the icon") << left << QPoint(60, 66) << false << "k" << false << 0 << 0;
    // A download press also resets the other checks and checks this row, and it still reports a
    // click; hover 1 marks the download button as hot.
    QTest::newRow("download left border")
        << left << QPoint(440, 57) << false << "rdck" << true << 1 << 0;
    QTest::newRow("download right border")
        << left << QPoint(457, 74) << false << "rdck" << true << 1 << 0;
    QTest::newRow("below download") << left << QPoint(450, 75) << false << "k" << false << 0 << 0;
    QTest::newRow("between the buttons")
        << left << QPoint(459, 66) << false << "k" << false << 0 << 0;
    // A delete press, unlike download, emits no click; hover 2 marks the delete button.
    QTest::newRow("delete left border")
        << left << QPoint(460, 66) << false << "rxc" << true << 2 << 0;
    QTest::newRow("delete right border")
        << left << QPoint(477, 66) << false << "rxc" << true << 2 << 0;
    QTest::newRow("right of delete") << left << QPoint(478, 66) << false << "k" << false << 0 << 0;
    // A recycled entry has no buttons, so a press where they would be falls through to a plain
    // click.
    QTest::newRow("recycled: no download")
        << left << QPoint(445, 66) << true << "k" << false << 0 << 0;
    QTest::newRow("recycled: no delete")
        << left << QPoint(465, 66) << true << "k" << false << 0 << 0;
    QTest::newRow("recycled: check") << left << QPoint(10, 66) << true << "c" << true << 0 << 0;
    const int right = Qt::RightButton;
    // A right press never checks. It sets inBlankArea from x alone: 750, the item width, is still
    // inside and 751 is blank.
    QTest::newRow("right press at 750")
        << right << QPoint(750, 66) << false << "k" << false << 0 << 0;
    QTest::newRow("right press at 751")
        << right << QPoint(751, 66) << false << "k" << false << 0 << 1;
    QTest::newRow("right press on the check")
        << right << QPoint(10, 66) << false << "k" << false << 0 << 0;
}

void TestFileViewItem::listPress()
{
    QFETCH(int, button);
    QFETCH(QPoint, pos);
    QFETCH(bool, recycled);
    QFETCH(QString, emitted);
    QFETCH(bool, checked);
    QFETCH(int, hover);
    QFETCH(int, blank);

    // Another entry is checked; only presses on the buttons clear it.
    Diskfileinformation other = rec(model->index(0, 0));
    other.checked = true;
    model->setData(model->index(0, 0), QVariant::fromValue(other), Qt::UserRole);
    Diskfileinformation e = rec(model->index(2, 0));
    e.isRecycled = recycled ? 1 : 0;
    // Starts inBlankArea at the opposite of the expected value, e.g. blank 1 presets 0, so a right
    // press that left it untouched would fail.
    e.inBlankArea = 1 - blank; // the press must set it either way
    model->setData(model->index(2, 0), QVariant::fromValue(e), Qt::UserRole);

    Spies spies(delegate);
    // Row 2 is pressed with row 1's rectangle; the delegate takes geometry only from option.rect.
    press(Qt::MouseButton(button), pos, QRect(0, 44, 900, 44), 2);

    QCOMPARE(spies.checked.count(), emitted.count(QLatin1Char('c')));
    QCOMPARE(spies.reset.count(), emitted.count(QLatin1Char('r')));
    QCOMPARE(spies.download.count(), emitted.count(QLatin1Char('d')));
    QCOMPARE(spies.remove.count(), emitted.count(QLatin1Char('x')));
    QCOMPARE(spies.click.count(), emitted.count(QLatin1Char('k')));
    if (!spies.checked.isEmpty())
        QCOMPARE(spies.checked.first().at(0).value<QModelIndex>(), model->index(2, 0));

    const Diskfileinformation after = rec(model->index(2, 0));
    QCOMPARE(after.checked, checked);
    QCOMPARE(int(after.downloadHover), hover);
    if (button == Qt::RightButton)
        QCOMPARE(after.inBlankArea, blank);
    // Row 0 loses its check only when a reset was emitted, through the uncheckAll connection made
    // in init().
    QCOMPARE(rec(model->index(0, 0)).checked, !emitted.contains(QLatin1Char('r')));
    // The animation origin after a button press uses a fixed x of 180. After a check-area press it
    // follows the pointer: a press at (3, 66) gives animX 183 and animY 216. In both cases y is
    // pos.y() + 150.
    if (hover != 0) {
        QCOMPARE(after.animX, 180);
        QCOMPARE(after.animY, pos.y() + 150);
    } else if (checked) {
        QCOMPARE(after.animX, pos.x() + 180);
        QCOMPARE(after.animY, pos.y() + 150);
    }
    // Every press, of either button, is recorded as the last position.
    QCOMPARE(delegate->lastPosition(), pos);
}

void TestFileViewItem::gridPress_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("wasChecked");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("othersKept");

    // Cell 2 of a grid: rect (260, 0, 120, 120).
    QTest::newRow("plain, top left corner") << QPoint(260, 0) << 0 << false << true << false;
    QTest::newRow("plain, bottom right corner") << QPoint(379, 119) << 0 << false << true << false;
    QTest::newRow("plain on a checked cell keeps it")
        << QPoint(300, 60) << 0 << true << true << false;
    QTest::newRow("ctrl adds") << QPoint(300, 60) << int(Qt::ControlModifier) << false << true
                               << true;
    QTest::newRow("ctrl removes") << QPoint(300, 60) << int(Qt::ControlModifier) << true << false
                                  << true;
}

void TestFileViewItem::gridPress()
{
    QFETCH(QPoint, pos);
    QFETCH(int, modifiers);
    QFETCH(bool, wasChecked);
    QFETCH(bool, checked);
    QFETCH(bool, othersKept);
    delegate->setListStyle(FileListStyleGrid);
    // Row 0 is always checked beforehand, and row 2 only when wasChecked is set.
    for (int row : {0, 2}) {
        Diskfileinformation e = rec(model->index(row, 0));
        e.checked = row == 0 || wasChecked;
        model->setData(model->index(row, 0), QVariant::fromValue(e), Qt::UserRole);
    }
    Spies spies(delegate);
    press(Qt::LeftButton, pos, QRect(260, 0, 120, 120), 2, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(rec(model->index(2, 0)).checked, checked);
    QCOMPARE(rec(model->index(0, 0)).checked, othersKept);
    // In grid style each left press emits exactly one checkedChange and no click, whatever the
    // modifier.
    QCOMPARE(spies.checked.count(), 1);
    QCOMPARE(spies.click.count(), 0);
    // Only a plain press asks the window to uncheck the other rows.
    QCOMPARE(spies.reset.count(), othersKept ? 0 : 1);

    // A right press is the window's (context menu), and marks a cell far right.
    press(Qt::RightButton, QPoint(300, 60), QRect(260, 0, 120, 120), 2);
    // The right press at x 300 is the only click so far, and it is left of the blank boundary.
    QCOMPARE(spies.click.count(), 1);
    QCOMPARE(rec(model->index(2, 0)).inBlankArea, 0);
    // The same row pressed at x 800, inside a cell placed at 740, is marked as blank area.
    press(Qt::RightButton, QPoint(800, 60), QRect(740, 0, 120, 120), 2);
    QCOMPARE(rec(model->index(2, 0)).inBlankArea, 1);
}

// Through a real view: Ctrl-clicks add cells, a plain click checks one alone.
void TestFileViewItem::ctrlClickInGridView()
{
    // A static icon-mode view with a 120-pixel grid lays the three cells out in one row, as the
    // main window's grid does.
    QListWidget view;
    view.setViewMode(QListView::IconMode);
    view.setGridSize(QSize(120, 120));
    view.setMovement(QListView::Static);
    view.setResizeMode(QListView::Adjust);
    view.setItemDelegate(delegate);
    delegate->setListStyle(FileListStyleGrid);
    // The window's reset is rewired to the view's own model, because the rows under test live in
    // the QListWidget, not in the test model.
    connect(delegate, &vizOzazFileViewItem::setDefaultDataAction, &view,
        [&view] { uncheckAll(view.model()); });
    for (int row = 0; row < model->rowCount(); ++row) {
        // Each widget item gets a copy of the record, so the delegate's writes land in the view's
        // items.
        auto *item = new QListWidgetItem(model->index(row, 0).data().toString(), &view);
        item->setData(Qt::UserRole, model->index(row, 0).data(Qt::UserRole));
    }
    view.resize(500, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto checkedRows = [&view] {
        QList<int> rows;
        for (int row = 0; row < view.count(); ++row) {
            if (view.item(row)->data(Qt::UserRole).value<Diskfileinformation>().checked)
                rows << row;
        }
        return rows;
    };
    // Clicks the centre of a cell, away from any border.
    auto click = [&view](int row, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(
            view.viewport(), Qt::LeftButton, mods, view.visualItemRect(view.item(row)).center());
    };
    // A plain click on row 0 checks it alone; Ctrl on rows 2 and then 1 adds each; a final plain
    // click on row 1 resets the rest and leaves only row 1 checked.
    click(0, Qt::NoModifier);
    QCOMPARE(checkedRows(), QList<int> {0});
    click(2, Qt::ControlModifier);
    QCOMPARE(checkedRows(), (QList<int> {0, 2}));
    click(1, Qt::ControlModifier);
    QCOMPARE(checkedRows(), (QList<int> {0, 1, 2}));
    click(1, Qt::NoModifier);
    QCOMPARE(checkedRows(), QList<int> {1});
    // Detaches the delegate, which cleanup() deletes, before the view goes out of scope.
    view.setItemDelegate(nullptr);
}

void TestFileViewItem::hoverAndToolTips_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("recycled");
    QTest::addColumn<int>("hover");
    QTest::addColumn<int>("blank");
    QTest::addColumn<QString>("tip");
    // Row 0: rect (0, 0, 900, 44).
    QTest::newRow("name") << QPoint(200, 22) << false << 0 << 0 << "photo.png";
    QTest::newRow("name right end") << QPoint(403, 22) << false << 0 << 0 << "photo.png";
    QTest::newRow("past the name") << QPoint(420, 22) << false << 0 << 0 << "";
    QTest::newRow("download") << QPoint(440, 22) << false << 1 << 0 << "下载";
    QTest::newRow("delete") << QPoint(477, 22) << false << 2 << 0 << "删除";
    QTest::newRow("recycled download") << QPoint(440, 22) << true << 0 << 0 << "";
    QTest::newRow("blank area") << QPoint(760, 22) << false << 0 << 1 << "";
}

void TestFileViewItem::hoverAndToolTips()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, recycled);
    QFETCH(int, hover);
    QFETCH(int, blank);
    QFETCH(QString, tip);
    Diskfileinformation e = rec(model->index(2, 0));
    e.isRecycled = recycled ? 1 : 0;
    // Hover starts at 2, so each case expecting 0 or 1 shows that the move rewrote it.
    e.downloadHover = 2;
    model->setData(model->index(2, 0), QVariant::fromValue(e), Qt::UserRole);
    QListWidget surface; // the tool tip needs a widget
    surface.resize(900, 200);
    surface.show();
    QVERIFY(QTest::qWaitForWindowExposed(&surface));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 900, 44);
    option.widget = &surface;
    // The global position is mapped through the viewport so the tool tip is placed at a real
    // screen point.
    QMouseEvent event(QEvent::MouseMove, pos, surface.viewport()->mapToGlobal(pos), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    delegate->editorEvent(&event, model, option, model->index(2, 0));
    const Diskfileinformation after = rec(model->index(2, 0));
    QCOMPARE(int(after.downloadHover), hover);
    QCOMPARE(after.inBlankArea, blank);
    // The same move again changes nothing and writes nothing.
    QSignalSpy written(model, &QAbstractItemModel::dataChanged);
    // A second identical move must be a no-op: the delegate writes only when hover or blank state
    // changes.
    delegate->editorEvent(&event, model, option, model->index(2, 0));
    QCOMPARE(written.count(), 0);
    // For cases without a tip, a hidden tool tip and a visible empty one both pass.
    if (tip.isEmpty())
        QVERIFY(!QToolTip::isVisible() || QToolTip::text().isEmpty());
    else
        QTRY_COMPARE(QToolTip::text(), tip);
    // Hidden so the next data row starts without a visible tip.
    QToolTip::hideText();
}

void TestFileViewItem::inlineEditor_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // A file shows only its base name and keeps its type when stored: "plan" becomes "plan.docx".
    // A folder shows and stores its whole name, dot included.
    QTest::newRow("file keeps its type") << 0 << "report"
                                         << "plan"
                                         << "plan.docx";
    QTest::newRow("folder with a dot keeps its name") << 1 << "a.b"
                                                      << "a.b"
                                                      << "a.b";
}

void TestFileViewItem::inlineEditor()
{
    QFETCH(int, row);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QListWidget view;
    view.setItemDelegate(delegate);
    for (int r = 0; r < model->rowCount(); ++r) {
        auto *item = new QListWidgetItem(model->index(r, 0).data().toString(), &view);
        item->setData(Qt::UserRole, model->index(r, 0).data(Qt::UserRole));
        // editItem() opens an editor only on items flagged editable.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    view.resize(800, 300);
    view.show();
    view.activateWindow();
    // The window must be active for the editor to take focus.
    QVERIFY(QTest::qWaitForWindowActive(&view));

    QSignalSpy finished(delegate, &vizOzazFileViewItem::filenameCharge);
    QSignalSpy changed(delegate, &vizOzazFileViewItem::signalFileNameEditTextChanged);
    view.editItem(view.item(row));
    // The delegate's editor is looked up as a QLineEdit child of the viewport.
    auto *editor = view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QVERIFY(!editor->accessibleName().isEmpty());
    QCOMPARE(editor->text(), shown);
    QTRY_VERIFY(editor->hasFocus());

    changed.clear(); // filling the editor reported its first text
    // Clearing the editor produces an empty text, which the delegate does not report.
    editor->clear(); // an empty text is not reported
    QCOMPARE(changed.count(), 0);
    editor->setText(typed);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(finished.count(), 0);
    // Return commits the edit. filenameCharge carries the text as typed, while the record and the
    // item text receive the stored name with the type appended.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toString(), typed);
    QCOMPARE(view.item(row)->data(Qt::UserRole).value<Diskfileinformation>().fileName, stored);
    QCOMPARE(view.item(row)->text(), stored);
    QTRY_VERIFY(!view.viewport()->findChild<QLineEdit *>());
    // Closing the editor must not emit filenameCharge a second time.
    QCOMPARE(finished.count(), 1);
    view.setItemDelegate(nullptr);
}

// Esc ends the edit without storing the typed text; the window is handed the
// unchanged full name, which it treats as "nothing changed".
void TestFileViewItem::escapeKeepsTheName()
{
    QListWidget view;
    view.setItemDelegate(delegate);
    auto *item = new QListWidgetItem(QStringLiteral("report.docx"), &view);
    item->setData(Qt::UserRole, model->index(0, 0).data(Qt::UserRole));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QSignalSpy finished(delegate, &vizOzazFileViewItem::filenameCharge);
    view.editItem(item);
    auto *editor = view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    // Text typed before Esc is discarded; the signal below carries the original full name.
    editor->setText(QStringLiteral("typed"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toString(), QStringLiteral("report.docx"));
    QCOMPARE(item->data(Qt::UserRole).value<Diskfileinformation>().fileName,
        QStringLiteral("report.docx"));
    QTRY_VERIFY(!view.viewport()->findChild<QLineEdit *>());
    QCOMPARE(finished.count(), 1);
    view.setItemDelegate(nullptr);
}

// The window writes each typed text of a new folder back into the row; the
// open editor must keep what was typed instead of refilling and selecting it,
// which made every key stroke replace the one before.
void TestFileViewItem::typingSurvivesTheWindowsWriteBack()
{
    QListWidget view;
    view.setItemDelegate(delegate);
    auto *item = new QListWidgetItem(QStringLiteral("新建文件夹"), &view);
    item->setData(Qt::UserRole, QVariant::fromValue(folderEntry(QStringLiteral("新建文件夹"))));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    // Mimics the window, which writes each reported text into the row's record while the editor is
    // still open.
    connect(delegate, &vizOzazFileViewItem::signalFileNameEditTextChanged, &view,
        [item](const QString &text) {
            Diskfileinformation record = item->data(Qt::UserRole).value<Diskfileinformation>();
            record.fileName = text;
            item->setData(Qt::UserRole, QVariant::fromValue(record));
        });
    view.editItem(item);
    auto *editor = view.viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTRY_VERIFY(editor->hasFocus());
    // The editor opens with the whole name selected, so the first keystroke replaces it.
    QCOMPARE(editor->selectedText(), QStringLiteral("新建文件夹"));
    // Every keystroke triggers the write-back above; the editor text must still build up to
    // "plans" rather than keeping only the last letter.
    QTest::keyClicks(editor, QStringLiteral("plans"));
    QCOMPARE(editor->text(), QStringLiteral("plans"));
    QCOMPARE(item->data(Qt::UserRole).value<Diskfileinformation>().fileName, QStringLiteral("plans"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!view.viewport()->findChild<QLineEdit *>());
    view.setItemDelegate(nullptr);
}

void TestFileViewItem::editorGeometry()
{
    QLineEdit editor;
    // A fixed font family is set, so the text-dependent width has a known upper bound.
    editor.setFont(QFont(QStringLiteral("Microsoft Yahei")));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 44, 750, 44);
    // In list style the editor sits 65 pixels in from the left and 12 pixels below the row top,
    // e.g. y 56 for a row at 44, with height 20. Its width follows the text, hence only a maximum
    // of 414.
    delegate->updateEditorGeometry(&editor, option, model->index(0, 0));
    QCOMPARE(editor.geometry().left(), 65);
    QCOMPARE(editor.geometry().top(), 44 + 12);
    QCOMPARE(editor.geometry().height(), 20);
    QVERIFY(editor.geometry().width() <= 414);
    delegate->setListStyle(FileListStyleGrid);
    option.rect = QRect(120, 120, 120, 120);
    delegate->updateEditorGeometry(&editor, option, model->index(0, 0));
    // In grid style the editor spans the full cell width and sits 85 pixels below the cell top, 30
    // pixels high: y 205 for a cell at 120.
    QCOMPARE(editor.geometry(), QRect(120, 205, 120, 30));
}

// Paints both styles into one picture (hovered, checked, plain, a folder) for
// a look, and checks that the highlight colours land where they should.
void TestFileViewItem::render()
{
    // Three 44-pixel list rows, a gap, then grid cells from y 180, on a light background that
    // stays visible wherever nothing is painted.
    QImage image(900, 44 * 4 + 130, QImage::Format_ARGB32);
    image.fill(QColor(240, 242, 245));
    QPainter painter(&image);
    Diskfileinformation checkedEntry = rec(model->index(0, 0));
    checkedEntry.checked = true;
    model->setData(model->index(0, 0), QVariant::fromValue(checkedEntry), Qt::UserRole);
    Diskfileinformation hovered = rec(model->index(2, 0));
    hovered.downloadHover = 1;
    // Row 2 gets a hot download button, so the hovered row also shows that button.
    model->setData(model->index(2, 0), QVariant::fromValue(hovered), Qt::UserRole);

    // Paints straight into the image with the style passed, so no view or window is needed.
    auto paintRow = [&](int row, const QRect &rect, bool hover) {
        QStyleOptionViewItem option;
        option.rect = rect;
        option.state
            = QStyle::State_Enabled | (hover ? QStyle::State_MouseOver : QStyle::State_None);
        delegate->paint(&painter, option, model->index(row, 0));
    };
    paintRow(0, QRect(0, 0, 900, 44), false);
    paintRow(1, QRect(0, 44, 900, 44), false);
    paintRow(2, QRect(0, 88, 900, 44), true);
    delegate->setListStyle(FileListStyleGrid);
    paintRow(0, QRect(0, 180, 120, 120), false);
    paintRow(1, QRect(130, 180, 120, 120), false);
    paintRow(2, QRect(260, 180, 120, 120), true);
    painter.end();
    // The picture is saved to the temporary directory for inspection; the checks below do not
    // depend on it.
    const QString path = QDir::temp().filePath(QStringLiteral("vz-fileviewitem.png"));
    QVERIFY(image.save(path));
    qInfo("rendered to %s", qPrintable(path));

    // Checked and hovered list rows share one highlight colour and plain rows are white. Past x
    // 750 the background is untouched, because a row is painted only to its hint width.
    QCOMPARE(image.pixelColor(300, 5), QColor(230, 246, 255)); // checked row
    QCOMPARE(image.pixelColor(300, 49), QColor(Qt::white)); // plain row
    QCOMPARE(image.pixelColor(300, 93), QColor(230, 246, 255)); // hovered row
    QCOMPARE(image.pixelColor(800, 5), QColor(240, 242, 245)); // beyond 750
    // Checked grid cells use a lighter tint than checked list rows.
    QCOMPARE(image.pixelColor(20, 200), QColor(246, 250, 255)); // checked cell
    QCOMPARE(image.pixelColor(150, 200), QColor(Qt::white)); // plain cell
    // At (448, 110) the hovered row shows the download button instead of the highlight; the same x
    // on unhovered row 0 is plain highlight.
    QVERIFY(image.pixelColor(448, 88 + 22) != QColor(230, 246, 255)); // download button drawn
    QCOMPARE(image.pixelColor(448, 22), QColor(230, 246, 255)); // but not on an unhovered row
}

// The view set up as the main window sets up its file list: hovering a row
// over its buttons highlights it and shows the hot download button.
void TestFileViewItem::hoverInAListView()
{
    QListWidget view;
    view.setViewMode(QListView::ListMode);
    // The 750×44 grid matches the delegate's list size hint, so rows sit back to back from y 0.
    view.setGridSize(QSize(750, 44));
    view.setSpacing(0);
    // Mouse tracking makes moves without a pressed button reach the delegate, which is how hover
    // is detected.
    view.setMouseTracking(true);
    view.setFrameShape(QFrame::NoFrame);
    view.setItemDelegate(delegate);
    for (int row = 0; row < model->rowCount(); ++row) {
        auto *item = new QListWidgetItem(model->index(row, 0).data().toString(), &view);
        item->setData(Qt::UserRole, model->index(row, 0).data(Qt::UserRole));
    }
    view.resize(900, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QRect row2 = view.visualItemRect(view.item(2));
    // Moves over the download button of row 2; x 445 lies inside its 440 to 457 span.
    QTest::mouseMove(view.viewport(), QPoint(445, row2.center().y()));
    // Hover is applied as the view delivers the move, so it is polled.
    QTRY_COMPARE(
        int(view.item(2)->data(Qt::UserRole).value<Diskfileinformation>().downloadHover), 1);
    const QImage shot = view.grab().toImage();
    const QString path = QDir::temp().filePath(QStringLiteral("vz-fileview-hover.png"));
    QVERIFY(shot.save(path));
    qInfo("rendered to %s", qPrintable(path));
    // Sampled 15 pixels below each row centre: the hovered row is highlighted and row 1 stays
    // white.
    QCOMPARE(shot.pixelColor(300, row2.center().y() + 15), QColor(230, 246, 255));
    QCOMPARE(shot.pixelColor(300, view.visualItemRect(view.item(1)).center().y() + 15),
        QColor(Qt::white));
    view.setItemDelegate(nullptr);
}

QTEST_MAIN(TestFileViewItem)
#include "tst_fileviewitem.moc"
