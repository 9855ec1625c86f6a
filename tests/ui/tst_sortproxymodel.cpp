// The transfer lists' sorting proxy: finished transfers by finishing time,
// everything else by the base class.
#include "delegates/sortproxymodel.h"

#include "app/records.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Makes the protected lessThan public, so pairs can call it directly with source-model indexes.
class ExposedProxy : public SortProxyModel
{
public:
    using SortProxyModel::lessThan;
};

// Each item carries its name as display text, the record under recordRole (which the sort reads),
// and in Qt::UserRole 3 for load types 3, 4 and 9 and 1 otherwise, which the filter test matches
// on.
QStandardItem *row(const QString &name, qint8 loadtype, const QString &filetime)
{
    Diskloadingfileinformation record;
    record.filename = name;
    record.loadtype = loadtype;
    record.filetime = filetime;
    auto *item = new QStandardItem(name);
    item->setData(QVariant::fromValue(record), SortProxyModel::recordRole);
    item->setData(loadtype == 3 || loadtype == 4 || loadtype == 9 ? 3 : 1, Qt::UserRole);
    return item;
}

} // namespace

class TestSortProxyModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pairs_data();
    void pairs();
    void finishedRowsMostRecentFirst();
    void filterStaysTheBaseClass();

private:
    QStandardItemModel *source = nullptr;
    ExposedProxy *proxy = nullptr;
    QAbstractItemModelTester *sourceTester = nullptr;
    QAbstractItemModelTester *proxyTester = nullptr;
};

// Runs before each test function, so every test starts with empty models; the testers check each
// model's invariants through every change and report failures through QtTest.
void TestSortProxyModel::init()
{
    source = new QStandardItemModel(this);
    proxy = new ExposedProxy;
    proxy->setParent(this);
    proxy->setSourceModel(source);
    sourceTester = new QAbstractItemModelTester(
        source, QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    proxyTester = new QAbstractItemModelTester(
        proxy, QAbstractItemModelTester::FailureReportingMode::QtTest, this);
}

// Testers go first so they never watch a deleted model; the proxy goes before its source.
void TestSortProxyModel::cleanup()
{
    delete proxyTester;
    delete sourceTester;
    delete proxy;
    delete source;
}

void TestSortProxyModel::pairs_data()
{
    QTest::addColumn<QString>("leftName");
    QTest::addColumn<int>("leftType");
    QTest::addColumn<QString>("leftTime");
    QTest::addColumn<QString>("rightName");
    QTest::addColumn<int>("rightType");
    QTest::addColumn<QString>("rightTime");
    QTest::addColumn<bool>("less");
    QTest::addColumn<bool>("greater");

    // Both types are finished rows, and the one with the later time sorts first: 1700000300
    // against 1700000200 makes lessThan(left, right) true.
    QTest::newRow("instant later than download") << "z" << 9 << "1700000300"
                                                 << "a" << 4 << "1700000200" << true << false;
    QTest::newRow("upload earlier than instant") << "a" << 3 << "1700000100"
                                                 << "z" << 9 << "1700000300" << false << true;
    QTest::newRow("same time") << "a" << 4 << "1700000100"
                               << "b" << 4 << "1700000100" << false << false;
    // Both times exceed 4294967296, so a 32-bit conversion would lose them; 9000000000 is later,
    // so left sorts first.
    QTest::newRow("past 2^32") << "a" << 4 << "9000000000"
                               << "b" << 4 << "4294967297" << true << false;
    // The empty time counts as oldest, so the row with time 5 sorts before it.
    QTest::newRow("unreadable time is oldest") << "a" << 4 << ""
                                               << "b" << 3 << "5" << false << true;
    // When only one row is finished, the names decide: "a" comes before "b", so the right row is
    // less.
    QTest::newRow("finished and waiting by name") << "b" << 4 << "1700000300"
                                                  << "a" << 7 << "" << false << true;
    // Neither row is finished, so the times are ignored and "a" sorts before "b" although 30 is
    // later than 10.
    QTest::newRow("running pair by name") << "a" << 1 << "30"
                                          << "b" << 2 << "10" << true << false;
}

void TestSortProxyModel::pairs()
{
    QFETCH(QString, leftName);
    QFETCH(int, leftType);
    QFETCH(QString, leftTime);
    QFETCH(QString, rightName);
    QFETCH(int, rightType);
    QFETCH(QString, rightTime);
    QFETCH(bool, less);
    QFETCH(bool, greater);
    source->appendRow(row(leftName, qint8(leftType), leftTime));
    source->appendRow(row(rightName, qint8(rightType), rightTime));
    // Source indexes, which is what the proxy itself passes to lessThan when it sorts.
    const QModelIndex l = source->index(0, 0);
    const QModelIndex r = source->index(1, 0);
    QCOMPARE(proxy->lessThan(l, r), less);
    QCOMPARE(proxy->lessThan(r, l), greater);
    // An invalid index on either side never counts as less.
    QVERIFY(!proxy->lessThan(QModelIndex(), r));
    QVERIFY(!proxy->lessThan(l, QModelIndex()));
}

void TestSortProxyModel::finishedRowsMostRecentFirst()
{
    source->appendRow(row(QStringLiteral("old.txt"), 3, QStringLiteral("1700000100")));
    source->appendRow(row(QStringLiteral("new.txt"), 9, QStringLiteral("1700000900")));
    source->appendRow(row(QStringLiteral("mid.bin"), 4, QStringLiteral("1700000500")));
    // An ascending sort gives the most recent finishing time first.
    proxy->sort(0, Qt::AscendingOrder);
    QCOMPARE(proxy->index(0, 0).data().toString(), QStringLiteral("new.txt"));
    QCOMPARE(proxy->index(1, 0).data().toString(), QStringLiteral("mid.bin"));
    QCOMPARE(proxy->index(2, 0).data().toString(), QStringLiteral("old.txt"));

    // A row finishing later moves to the top while the proxy stays sorted.
    proxy->setDynamicSortFilter(true);
    // With dynamicSortFilter on, the inserted row goes to the top without another call to sort.
    source->appendRow(row(QStringLiteral("newest.doc"), 4, QStringLiteral("1700001000")));
    QCOMPARE(proxy->index(0, 0).data().toString(), QStringLiteral("newest.doc"));
}

void TestSortProxyModel::filterStaysTheBaseClass()
{
    source->appendRow(row(QStringLiteral("done.txt"), 3, QStringLiteral("1")));
    source->appendRow(row(QStringLiteral("running.txt"), 1, QString()));
    // Filtering matches UserRole against the fixed string "3", so only rows of types 3, 4 and 9
    // remain.
    proxy->setFilterRole(Qt::UserRole);
    proxy->setFilterFixedString(QStringLiteral("3"));
    QCOMPARE(proxy->rowCount(), 1);
    QCOMPARE(proxy->index(0, 0).data().toString(), QStringLiteral("done.txt"));
}

QTEST_MAIN(TestSortProxyModel)
#include "tst_sortproxymodel.moc"
