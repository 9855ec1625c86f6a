// Settings: the defaults at start-up, the settings menu of the title bar and
// the settings dialog with its effects.
#include "mainwindow/vizozazform.h"

#include "dialogs/custommenu.h"
#include "dialogs/webviewlauncher.h"
#include "settings/settingsvalues.h"
#include "settings/vizozazsystemsetting.h"
#include "store/userdbsession.h"
#include "transfers/transferpage.h"
#include "ui_vizozazform.h"

#include <QPushButton>

#include "backup/vizozazbackupsynchrontool.h"

namespace {
// One function-local runner shared by every window; while it is empty, settingAction falls back to
// exec.
vizOzazForm::SettingsRunner &settingsRunner()
{
    static vizOzazForm::SettingsRunner runner;
    return runner;
}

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

void vizOzazForm::setSettingsRunner(const SettingsRunner &runner)
{
    // Assigning an empty runner brings back the modal exec path.
    settingsRunner() = runner;
}

void vizOzazForm::setDefaultSettingsInfomation()
{
    // Only when applyDefaults returns true is the desktop-lock monitor created and started.
    if (Settings::applyDefaults(userDb)) {
        screenSaverEnabled = true;
        initScreenSaver();
        emit checkscreensaverstart();
    }
}

void vizOzazForm::on_SystemSetting_clicked()
{
    // The menu is built and connected once, on the first click; later clicks reuse it.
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
    // Right-aligns the menu under the button: x is the button's global left plus its width minus
    // the menu's hinted width, e.g. a button at x 900 with width 30 and a 120-wide menu gives x
    // 810.
    settingsMenu->popup(QPoint(below.x() + ui->SystemSetting->width()
            - settingsMenu->sizeHint().width(),
        below.y()));
}

void vizOzazForm::settingMenuItemClick(QString title)
{
    // Titles are compared with the same literals the menu was built from, so renaming an entry
    // means changing both places; an unknown title does nothing.
    if (title == QStringLiteral("设置")) {
        settingAction();
    } else if (title == QStringLiteral("关于")) {
        if (!versionHelper)
            versionHelper = new WebViewLauncher(this);
        versionHelper->showVersionDetails();
    } else if (title == QStringLiteral("切换账号")) {
        changeAccount();
    } else if (title == QStringLiteral("退出")) {
        exitApplicationAction();
    }
}

void vizOzazForm::settingAction()
{
    // Only one settings dialog at a time: a second request just brings the open one forward.
    if (settingsDialog) {
        settingsDialog->raise();
        settingsDialog->activateWindow();
        return;
    }
    auto *dialog = new VizOzazSystemSetting();
    settingsDialog = dialog;
    connect(dialog, &VizOzazSystemSetting::applyButtonClickAction, this,
        &vizOzazForm::applyButtonClickActionSlot);
    // A set runner stands in for exec, and its return is treated as the dialog's result.
    const int result = settingsRunner() ? settingsRunner()(dialog) : dialog->exec();
    dialog->deleteLater();
    // Cleared right after the run so that closeOtherDialogs and the next request no longer see a
    // dialog that is already scheduled for deletion.
    settingsDialog = nullptr;
    if (result != QDialog::Accepted || isLocked == 1)
        return; // closed by the lock: nothing to restart
    // The backup tool may be absent; startBackupAction runs either way.
    if (backupTool)
        backupTool->startAction();
    startBackupAction();
    emit showFormSignalAction(0);
}

void vizOzazForm::applyButtonClickActionSlot()
{
    ChangeThreadCount();
    showFloatwidget();
    // Turning the desktop-lock check on takes effect at once.
    if (Settings::flagSet(SettingsKeys::lockWithDesktop)) {
        screenSaverEnabled = true;
        initScreenSaver();
        emit checkscreensaverstart();
    }
}

void vizOzazForm::ChangeThreadCount()
{
    // Only forwards to the transfer page.
    transfers->ChangeThreadCount();
}
