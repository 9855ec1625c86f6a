// The "上传" button's menu: files or a whole folder.
#include "shots.h"

#include "dialogs/custommenu.h"
#include "mainwindow/vizozazform.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

// Without a logged-in session there is nothing to draw, so no shot is made.
VZ_SHOT(upload_menu, "upload-menu")
{
    if (!context.login())
        return nullptr;
    auto *window = new vizOzazForm;
    window->resize(1200, 760);
    window->show();
    auto *list = window->findChild<QListWidget *>(QStringLiteral("fileview"));
    // Waits up to 10 s for the file list to fill, so the shot shows real entries behind the menu.
    context.waitUntil([&] { return list && list->count() > 0; }, 10000);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("uploadbtn"));
    if (!button) {
        delete window;
        return nullptr;
    }
    button->click();
    custommenu *menu = nullptr;
    context.waitUntil(
        [&] {
            menu = window->findChild<custommenu *>(QStringLiteral("uploadMenu"));
            return menu && menu->isVisible();
        },
        3000);
    // The predicate never holds, so this call returns only at its 300 ms limit, which gives the
    // opened menu time to paint.
    context.waitUntil([] { return false; }, 300);

    // The menu is a window of its own: draw it where it opened.
    QPixmap shot = window->grab();
    if (menu) {
        QPainter painter(&shot);
        // The menu's pos() is in screen coordinates, so mapping it into the window puts its image
        // where it appeared.
        painter.drawPixmap(window->mapFromGlobal(menu->pos()), menu->grab());
        menu->hide();
    }
    delete window;
    auto *label = new QLabel;
    label->setPixmap(shot);
    label->resize(shot.size());
    return label;
}
