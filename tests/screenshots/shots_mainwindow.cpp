// The main window: the root in list and grid view, a search and an empty folder.
#include "shots.h"

#include "filepage/filepage.h"
#include "mainwindow/vizozazform.h"

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>

namespace {

QListWidget *fileview(vizOzazForm *window)
{
    return window->findChild<QListWidget *>(QStringLiteral("fileview"));
}

// A logged-in window on the root, in list or grid view; null when the
// login fails.
vizOzazForm *openWindow(ShotContext &context, bool grid)
{
    if (!context.login())
        return nullptr;
    auto *window = new vizOzazForm;
    window->resize(1200, 760);
    window->show();
    context.waitUntil([&] { return fileview(window)->count() > 0; }, 10000);
    // The view is stored per account; switch it with the window's own button.
    if ((fileview(window)->viewMode() == QListView::IconMode) != grid)
        window->findChild<QPushButton *>(QStringLiteral("listStyleButton"))->click();
    return window;
}

} // namespace

VZ_SHOT(main_window_list, "main-window-list")
{
    return openWindow(context, false);
}

VZ_SHOT(main_window_grid, "main-window-grid")
{
    return openWindow(context, true);
}

VZ_SHOT(main_window_search, "main-window-search")
{
    vizOzazForm *window = openWindow(context, false);
    if (!window)
        return nullptr;
    window->findChild<QLineEdit *>(QStringLiteral("searchLineEdit"))->setText(QStringLiteral("资料"));
    window->filePage()->searchFileLoadFileListAction(true);
    return window;
}

VZ_SHOT(main_window_empty, "main-window-empty")
{
    vizOzazForm *window = openWindow(context, false);
    if (!window)
        return nullptr;
    const QList<QListWidgetItem *> found
        = fileview(window)->findItems(QStringLiteral("备份"), Qt::MatchExactly);
    if (!found.isEmpty())
        window->filePage()->openFolder(found.first()->data(Qt::UserRole).value<Diskfileinformation>());
    return window;
}
