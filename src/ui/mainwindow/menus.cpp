// The user and settings menus of the title bar, and the close button: the
// commands run in the session object (settings, change of account, exit).
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "dialogs/custommenu.h"
#include "dialogs/webviewlauncher.h"
#include "rules/traylockpolicy.h"
#include "session/sessioncontrol.h"

#include <QCloseEvent>

namespace {

// Empty icon paths are used for text-only entries, such as all entries of the user menu.
MenuItemInformation menuEntry(const QString &text, const QString &icon = QString(),
    const QString &hoverIcon = QString())
{
    MenuItemInformation item;
    item.text = text;
    item.icon = icon;
    item.hoverIcon = hoverIcon;
    return item;
}

} // namespace

void vizOzazForm::popupUserMenu(const QPoint &globalPos)
{
    // The menu is built and connected once and then reused, so each pick calls menuItemClickAction
    // exactly once.
    if (!userMenu) {
        userMenu = new custommenu(this);
        userMenu->setMenuStyle(CustomMenuTextOnly);
        userMenu->setItemsWithList(
            {menuEntry(QStringLiteral("切换账号")), menuEntry(QStringLiteral("退出"))});
        connect(userMenu, &custommenu::menuItemClickedSignals, this,
            &vizOzazForm::menuItemClickAction);
    }
    userMenu->popup(globalPos);
}

void vizOzazForm::menuItemClickAction(QString title)
{
    // The dispatch matches on the displayed text, so these literals must equal those in
    // popupUserMenu; any other title is ignored.
    if (title == QStringLiteral("切换账号"))
        session->changeAccount();
    else if (title == QStringLiteral("退出"))
        session->exitApplicationAction();
}

void vizOzazForm::on_SystemSetting_clicked()
{
    if (!settingsMenu) {
        settingsMenu = new custommenu(this);
        settingsMenu->setItemsWithList({
            menuEntry(QStringLiteral("设置"), QStringLiteral(":/image/disk/shezhi000.png"),
                QStringLiteral(":/image/disk/shezhi001.png")),
            menuEntry(QStringLiteral("关于")),
            menuEntry(QStringLiteral("切换账号")),
            menuEntry(QStringLiteral("退出")),
        });
        connect(settingsMenu, &custommenu::menuItemClickedSignals, this,
            &vizOzazForm::settingMenuItemClick);
    }
    const QPoint below = ui->SystemSetting->mapToGlobal(QPoint(0, ui->SystemSetting->height()));
    // The menu is right-aligned with the button. Example: button at x 1000 with width 30 and a
    // menu hint of 120 gives x 910, with the top at the button's bottom.
    settingsMenu->popup(QPoint(below.x() + ui->SystemSetting->width()
            - settingsMenu->sizeHint().width(),
        below.y()));
}

void vizOzazForm::settingMenuItemClick(QString title)
{
    if (title == QStringLiteral("设置")) {
        session->settingAction();
    } else if (title == QStringLiteral("关于")) {
        // The about helper is created on first use as a child of the window and reused after that.
        if (!versionHelper)
            versionHelper = new WebViewLauncher(this);
        versionHelper->showVersionDetails();
    } else if (title == QStringLiteral("切换账号")) {
        session->changeAccount();
    } else if (title == QStringLiteral("退出")) {
        session->exitApplicationAction();
    }
}

void vizOzazForm::on_SystemClose_clicked()
{
    close(); // closeEvent decides: into the tray, or minimised without one
}

void vizOzazForm::closeEvent(QCloseEvent *event)
{
    switch (TrayLockPolicy::closeAction(session->hidesOnClose(), SessionControl::trayAvailable())) {
    case TrayLockPolicy::Close::Hide:
        // Ignoring the event keeps the window alive; only Proceed lets the base class close it.
        event->ignore();
        hide();
        return;
    case TrayLockPolicy::Close::Minimise:
        event->ignore();
        showMinimized();
        return;
    case TrayLockPolicy::Close::Proceed:
        QMainWindow::closeEvent(event);
        return;
    }
}

void vizOzazForm::changeEvent(QEvent *event)
{
    // The base class handles the change first; the session is told only about window-state changes
    // such as minimising or maximising.
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        session->windowStateChanged();
}
