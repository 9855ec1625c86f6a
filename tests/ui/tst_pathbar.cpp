// The breadcrumb delegate on a collapsed path, and the navigation bar's
// delegate, drawn offscreen.
#include "delegates/pathlistwidgetitem.h"
#include "delegates/vizozaznavigationbaritem.h"

#include "app/records.h"
#include "rules/listinglogic.h"
#include "uiresources.h"

#include <QListWidget>
#include <QPainter>
#include <QtTest>

namespace {

// Crumb widths are measured with this 14-pixel font's metrics, so every crumbWidth checked below
// depends on it.
QFont pathFont()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    return font;
}

// Builds a root crumb followed by six named crumbs through ListingLogic::addCrumb. The first flag
// is true only for the root. The collapsing that crumbSizes checks comes from addCrumb, which is
// given the font metrics.
QList<Diskfileinformation> sevenCrumbs()
{
    QList<Diskfileinformation> path;
    const QFontMetrics metrics(pathFont());
    ListingLogic::addCrumb(path, ListingLogic::rootCrumb(), true, false, metrics);
    for (int i = 2; i <= 7; ++i) {
        Diskfileinformation crumb;
        crumb.fileName = QStringLiteral("文件夹%1").arg(i);
        crumb.uuid = QStringLiteral("u%1").arg(i);
        ListingLogic::addCrumb(path, crumb, false, false, metrics);
    }
    return path;
}

// A row's text falls back to fileName when crumbText is empty. The whole crumb is stored under
// Qt::UserRole for the delegate to read.
void fill(QListWidget &bar, const QList<Diskfileinformation> &path)
{
    bar.clear();
    for (const Diskfileinformation &crumb : path) {
        auto *item = new QListWidgetItem(
            crumb.crumbText.isEmpty() ? crumb.fileName : crumb.crumbText, &bar);
        item->setData(Qt::UserRole, QVariant::fromValue(crumb));
    }
}

} // namespace

class TestPathBar : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase runs once before all three tests, so the resources are loaded for each of them.
    void initTestCase() { initUiResources(); }
    void crumbSizes();
    void collapsedPathInAView();
    void navigationBar();
};

void TestPathBar::crumbSizes()
{
    PathListWidgetItem delegate;
    QListWidget bar;
    const QList<Diskfileinformation> path = sevenCrumbs();
    fill(bar, path);
    QStyleOptionViewItem option;
    // Uses a default style option, so only the row's crumb data affects the result.
    auto hint = [&](int row) { return delegate.sizeHint(option, bar.model()->index(row, 0)); };
    // A visible crumb is its crumbWidth plus 25 pixels wide and 20 high; for example, a crumbWidth
    // of 40 gives 65x20.
    QCOMPARE(hint(0), QSize(path.at(0).crumbWidth + 25, 20));
    QCOMPARE(hint(1), QSize(path.at(1).crumbWidth + 25, 20)); // "..."
    QCOMPARE(hint(2), QSize(0, 0)); // hidden
    // The last crumb stays visible at full size.
    QCOMPARE(hint(6), QSize(path.at(6).crumbWidth + 25, 20));
    // An invalid index yields an empty size instead of reading crumb data.
    QCOMPARE(delegate.sizeHint(option, QModelIndex()), QSize(0, 0));
}

void TestPathBar::collapsedPathInAView()
{
    QListWidget bar;
    // Left-to-right flow with no scrollbars or frame keeps every crumb on one row, so the
    // positions of the item rectangles can be compared directly.
    bar.setFlow(QListView::LeftToRight);
    bar.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bar.setFrameShape(QFrame::NoFrame);
    bar.setMouseTracking(true);
    bar.setItemDelegate(new PathListWidgetItem(&bar));
    QList<Diskfileinformation> path = sevenCrumbs();
    Diskfileinformation search = ListingLogic::searchCrumb(QStringLiteral("计划"));
    // Here the second flag is true, adding the search crumb after the seven path crumbs.
    ListingLogic::addCrumb(path, search, false, true, QFontMetrics(pathFont()));
    fill(bar, path);
    bar.resize(700, 24);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Visible crumbs sit side by side; the hidden ones take no room.
    QCOMPARE(bar.visualItemRect(bar.item(3)).width(), 0);
    // Row 4 must sit to the left of row 5 in the laid-out view.
    QVERIFY(bar.visualItemRect(bar.item(4)).left() < bar.visualItemRect(bar.item(5)).left());
    const QString file = QDir::temp().filePath(QStringLiteral("vz-pathbar.png"));
    QVERIFY(bar.grab().save(file));
    qInfo("rendered to %s", qPrintable(file));
}

void TestPathBar::navigationBar()
{
    // The three arrays are parallel and indexed by row. Each icon name becomes a resource path
    // under :/image/disk/.
    const char *const names[] = {"全部文件", "文档", "图片", "视频", "其他"};
    const char *const icons[] = {"files", "wendang000", "tupian000", "shipin000", "qite000"};
    const char *const focus[] = {"files_focus", "wendang111", "tupian111", "shipin111", "qite111"};
    QListWidget nav;
    vizOzazNavigationBarItem delegate;
    for (int i = 0; i < 5; ++i) {
        DiskNavbarItem entry;
        entry.text = QString::fromUtf8(names[i]);
        entry.icon = QStringLiteral(":/image/disk/%1.png").arg(QLatin1String(icons[i]));
        entry.selectedIcon = QStringLiteral(":/image/disk/%1.png").arg(QLatin1String(focus[i]));
        auto *item = new QListWidgetItem(entry.text, &nav);
        item->setData(Qt::UserRole, QVariant::fromValue(entry));
    }
    // Five 44-pixel rows are stacked in a 200-pixel-wide white image and painted directly, without
    // a shown view.
    QImage image(200, 44 * 5, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int row = 0; row < 5; ++row) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, row * 44, 200, 44);
        option.state = QStyle::State_Enabled;
        // Row 0 is selected and row 2 is hovered, so the two states can be told apart by pixel
        // colour below.
        if (row == 0)
            option.state |= QStyle::State_Selected;
        if (row == 2)
            option.state |= QStyle::State_MouseOver;
        // The size hint must match the 44-pixel rect each row is painted into.
        QCOMPARE(delegate.sizeHint(option, nav.model()->index(row, 0)).height(), 44);
        delegate.paint(&painter, option, nav.model()->index(row, 0));
    }
    // The painter must end before the image is saved or sampled.
    painter.end();
    const QString file = QDir::temp().filePath(QStringLiteral("vz-navbar.png"));
    QVERIFY(image.save(file));
    qInfo("rendered to %s", qPrintable(file));
    QCOMPARE(image.pixelColor(195, 2 * 44 + 2), QColor(237, 246, 251)); // hovered row filled
    QCOMPARE(image.pixelColor(195, 2), QColor(Qt::white)); // selected row is not
}

QTEST_MAIN(TestPathBar)
#include "tst_pathbar.moc"
