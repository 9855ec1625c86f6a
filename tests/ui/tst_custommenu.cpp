// The pop-up list menu: its height follows its rows, and a row chosen by
// mouse or keyboard is reported once with its text.
#include "dialogs/custommenu.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class TestCustomMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void heightFollowsRows_data();
    void heightFollowsRows();
    void textOnlyStyleKeepsTwoRowsOfList();
    void rowChosenOnce_data();
    void rowChosenOnce();
};

// Builds count entries whose texts cycle through the four strings and whose ids run 0 to count-1;
// with count 2, row 1 holds the second string, which rowChosenOnce expects to be reported.
static QList<MenuItemInformation> items(int count)
{
    const QStringList texts{QStringLiteral("切换账号"), QStringLiteral("退出"),
        QStringLiteral("设置"), QStringLiteral("关于")};
    QList<MenuItemInformation> list;
    for (int i = 0; i < count; ++i) {
        MenuItemInformation info;
        info.text = texts.at(i % texts.size());
        info.id = i;
        list << info;
    }
    return list;
}

void TestCustomMenu::heightFollowsRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    // Expected height is rows * 30 + 2 (1 → 32, 2 → 62, 4 → 122), while the list's own minimum is
    // rows * 30.
    QTest::newRow("one") << 1 << 32;
    QTest::newRow("two") << 2 << 62;
    QTest::newRow("four") << 4 << 122;
}

void TestCustomMenu::heightFollowsRows()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    custommenu menu;
    menu.setItemsWithList(items(rows));
    QCOMPARE(menu.height(), height);
    QCOMPARE(menu.findChild<QListWidget *>(QStringLiteral("listWidget"))->minimumHeight(),
        rows * 30);
    // The height is checked again after popup, so showing the window must not change it.
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(menu.height(), height);
}

void TestCustomMenu::textOnlyStyleKeepsTwoRowsOfList()
{
    custommenu menu;
    menu.setItemsWithList(items(1));
    // In the text-only style a single row still gets a list minimum of 60, the height of two
    // 30-pixel rows, and menuStyle reports the style as 1.
    menu.setMenuStyle(CustomMenuTextOnly);
    QCOMPARE(menu.menuStyle(), 1);
    QCOMPARE(menu.findChild<QListWidget *>(QStringLiteral("listWidget"))->minimumHeight(), 60);
}

void TestCustomMenu::rowChosenOnce_data()
{
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("mouse") << false;
    QTest::newRow("keyboard") << true;
}

void TestCustomMenu::rowChosenOnce()
{
    QFETCH(bool, byKeyboard);
    custommenu menu;
    // A fixed width gives the rows a known geometry, so the centre of row 1's rectangle lands
    // inside that row.
    menu.setFixedWidth(120);
    menu.setItemsWithList(items(2));
    QSignalSpy chosen(&menu, &custommenu::menuItemClickedSignals);
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    auto *list = menu.findChild<QListWidget *>(QStringLiteral("listWidget"));
    if (byKeyboard) {
        list->setCurrentRow(1);
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        const QRect row = list->visualItemRect(list->item(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    }
    // Either way of choosing must emit the signal exactly once, carry row 1's text and leave the
    // menu hidden.
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.first().first().toString(), QStringLiteral("退出"));
    QVERIFY(!menu.isVisible());
}

QTEST_MAIN(TestCustomMenu)
#include "tst_custommenu.moc"
