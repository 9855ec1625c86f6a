// Tray, lock and exit: the tray icon and its menu, hiding on close, the lock
// with its password dialog, the desktop-lock check, the user menu, exit and
// change of account.
#include "mainwindow/vizozazform.h"

#include "api/vizozazsession.h"
#include "app/syssetkeys.h"
#include "app/utils.h"
#include "desktoplock.h"
#include "dialogs/custommenu.h"
#include "dialogs/verifypasswordwithlockscreen.h"
#include "floating/floatwidget.h"
#include "login/loginform.h"
#include "rules/traylockpolicy.h"
#include "settings/settingsvalues.h"
#include "settings/vizozazsystemsetting.h"
#include "store/userdbsession.h"
#include "transfers/transferpage.h"
#include "ui_vizozazform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMenu>
#include <QSettings>
#include <QTimer>

#include "backup/vizozazbackupsynchrontool.h"

namespace {

// Compile-time check that the policy's trigger constant equals Qt's single-click reason, so a
// change on either side stops the build.
static_assert(QSystemTrayIcon::Trigger == TrayLockPolicy::kTrayTrigger,
    "the tray rules name a single click by its value");

const QString kTrayMenuStyle = QStringLiteral(
    "QMenu{background-color:white;color:black;border:1px solid rgb(205,207,208);"
    "border-radius:0px;}QMenu::item{font-family:Microsoft YaHei;padding:5px 5px;color:black;"
    "background-color:white;height:20px;}QMenu::item:selected{background-color:rgb(230,246,"
    "255);color:black;}");

// Function-local static runners, empty by default so the real dialogs are used; setting one
// affects every window.
vizOzazForm::LockDialogRunner &lockDialogRunner()
{
    static vizOzazForm::LockDialogRunner runner;
    return runner;
}

vizOzazForm::LoginRunner &loginRunner()
{
    static vizOzazForm::LoginRunner runner;
    return runner;
}

int &trayOverride()
{
    // -1 means no override and the platform is asked.
    static int available = -1;
    return available;
}

MenuItemInformation menuEntry(const QString &text)
{
    MenuItemInformation item;
    item.text = text;
    return item;
}

} // namespace

void vizOzazForm::setLockDialogRunner(const LockDialogRunner &runner)
{
    lockDialogRunner() = runner;
}

void vizOzazForm::setLoginRunner(const LoginRunner &runner)
{
    loginRunner() = runner;
}

void vizOzazForm::setTrayAvailableOverride(int available)
{
    trayOverride() = available;
}

bool vizOzazForm::trayAvailable()
{
    // Any non-negative override decides alone: 1 means available, and every other value means no
    // tray.
    if (trayOverride() >= 0)
        return trayOverride() == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// --- tray ------------------------------------------------------------------------

void vizOzazForm::initSystemTray()
{
    // Builds the tray only once; a second call leaves the existing icon, menu and lock dialog as
    // they are.
    if (trayIcon)
        return;
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(QIcon(QStringLiteral(":/image/disk/logo.png")));
    trayIcon->setToolTip(QStringLiteral("网盘"));
    // The menu is set before its actions are added (some trays read it once).
    trayMenu = new QMenu(this);
    trayIcon->setContextMenu(trayMenu);
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(12);
    trayMenu->setFont(font);
    trayMenu->setStyleSheet(kTrayMenuStyle);
    QAction *open = trayMenu->addAction(QStringLiteral("打开网盘"));
    QAction *exit = trayMenu->addAction(QStringLiteral("退出网盘"));
    trayMenu->addSeparator();
    connect(trayIcon, &QSystemTrayIcon::activated, this, &vizOzazForm::iconActivated);
    connect(open, &QAction::triggered, this, [this] { openRequest(); });
    connect(exit, &QAction::triggered, this, &vizOzazForm::exitWithTrayAction);
    trayIcon->show();

    // The lock dialog has no parent, so it is deleted by hand when the window is destroyed; the
    // lambda captures the pointer itself so it does not read a member of the window being
    // destroyed.
    lockDialog = new VerifyPasswordWithLockScreen();
    connect(this, &QObject::destroyed, lockDialog, [dialog = lockDialog] { delete dialog; });
}

void vizOzazForm::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a single click opens; other activation reasons, such as a double click or the context
    // menu, are ignored here.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    openRequest();
}

bool vizOzazForm::openRequest()
{
    // A running lock dialog counts as shown, so a tray click while it is open raises it instead of
    // starting a second one.
    const bool shown = (isVisible() && !isMinimized()) || lockDialogRunning;
    // Unlocked gives Show; locked with the window hidden or minimised gives AskPassword; locked
    // but shown gives Nothing.
    switch (TrayLockPolicy::openAction(isLocked == 1, shown)) {
    case TrayLockPolicy::Open::Show:
        openWithTrayAction();
        return true;
    case TrayLockPolicy::Open::AskPassword:
        return runLockDialog();
    case TrayLockPolicy::Open::Nothing:
        if (lockDialogRunning) {
            lockDialog->raise();
            lockDialog->activateWindow();
        }
        // Reports whether the client is unlocked; OncheckListWidget goes on only when this is
        // true.
        return isLocked != 1;
    }
    return false;
}

void vizOzazForm::activateFromSecondStart()
{
    if (openRequest())
        raise();
}

void vizOzazForm::openWithTrayAction()
{
    // A visible window keeps its maximised or normal state; a hidden one is reopened in the state
    // it had when it was hidden.
    if (isVisible()) {
        if (isMaximized())
            showMaximized();
        else
            showNormal();
    } else if (windowState() & Qt::WindowMaximized) {
        showMaximized();
    } else {
        showNormal();
    }
    activateWindow();
}

void vizOzazForm::exitWithTrayAction()
{
    exitApplicationAction();
}

void vizOzazForm::OnshowMainWidget()
{
    openRequest();
}

void vizOzazForm::OncheckListWidget()
{
    if (!openRequest())
        return;
    // The tab is set before the click; the click does nothing when the transfer page is already
    // the last page shown, but the tab still changes.
    transfers->setTab(1);
    ui->tranferbtn->click();
}

void vizOzazForm::OnsetExitVizOzaz()
{
    exitApplicationAction();
}

void vizOzazForm::on_SystemClose_clicked()
{
    close(); // closeEvent decides: into the tray, or minimised without one
}

void vizOzazForm::closeEvent(QCloseEvent *event)
{
    // With hideOnClose false, as set by exit and by a failed change of account, the close goes
    // through; otherwise the window hides to the tray, or minimises when there is none.
    switch (TrayLockPolicy::closeAction(hideOnClose, trayAvailable())) {
    case TrayLockPolicy::Close::Hide:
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
    QMainWindow::changeEvent(event);
    // Without a tray a locked window waits minimised: bringing it back from
    // the task bar asks for the password first.
    if (event->type() == QEvent::WindowStateChange && isLocked == 1 && !lockDialogRunning
        && isVisible() && !isMinimized()) {
        showMinimized();
        // The dialog starts on the next turn of the event loop, after this state change has
        // finished, and the condition is checked again because it may have changed by then.
        QTimer::singleShot(0, this, [this] {
            if (isLocked == 1 && !lockDialogRunning)
                runLockDialog();
        });
    }
}

// --- lock --------------------------------------------------------------------------

void vizOzazForm::onhideformwidget()
{
    execVerifyPasswordAction(0);
}

void vizOzazForm::execVerifyPasswordAction(int type)
{
    Q_UNUSED(type) // every caller locks automatically
    if (isLocked == 1)
        return; // already locked
    // Locks only when at least one of the two lock options is on.
    if (!Settings::flagSet(SettingsKeys::lockWithMouse)
        && !Settings::flagSet(SettingsKeys::lockWithDesktop))
        return;
    // No idle lock while locked; unlocking arms it again.
    emit showFormSignalAction(1);
    lockClient();
}

void vizOzazForm::closeOtherDialogs()
{
    if (settingsDialog)
        settingsDialog->done(QDialog::Rejected);
    // The version, properties and message dialogs: closed, answered "no".
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(top);
        if (dialog && dialog != lockDialog && dialog->isVisible())
            dialog->reject();
    }
}

void vizOzazForm::lockClient()
{
    if (floatWidget)
        floatWidget->hide();
    closeOtherDialogs();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // The preview window and any other window of ours but the lock.
        if (top != this && top != lockDialog && top != floatWidget && top->isVisible()
            && top->isWindow() && !(top->windowFlags() & Qt::Popup)
            && top->windowType() != Qt::ToolTip)
            top->hide();
    }
    // With a tray the window hides; without one it is minimised, and only if it is visible, so
    // that it stays in the task bar.
    if (TrayLockPolicy::lockedWindowState(trayAvailable()) == TrayLockPolicy::LockedWindow::Hidden)
        hide();
    else if (isVisible())
        showMinimized();
    // Set after the other windows are hidden and before the dialog runs, so openRequest and
    // changeEvent see the client as locked while it waits.
    isLocked = 1;
    transfers->setClientLocked(true);
    runLockDialog();
}

bool vizOzazForm::runLockDialog()
{
    // lockDialog is only created in initSystemTray; without it the result just reports the current
    // lock state.
    if (!lockDialog)
        return isLocked != 1;
    // Guards against re-entry: exec runs its own event loop, so a tray click or changeEvent can
    // arrive while the dialog is open.
    if (lockDialogRunning)
        return false;
    lockDialogRunning = true;
    lockDialog->clearPasswordAction();
    const int result = lockDialogRunner() ? lockDialogRunner()(lockDialog) : lockDialog->exec();
    // Cleared before the result is acted on, so that the calls below may open the dialog again.
    lockDialogRunning = false;
    if (result != QDialog::Accepted) {
        // Dismissed: stays locked. Without a tray the window waits in the
        // task bar, minimised, instead of vanishing for good.
        if (!trayAvailable())
            showMinimized();
        return false;
    }
    isLocked = 0;
    transfers->setClientLocked(false);
    showFloatwidget();
    openWithTrayAction();
    // Signal 0 is sent again only for the mouse-lock option; it pairs with the 1 sent in
    // execVerifyPasswordAction.
    if (Settings::flagSet(SettingsKeys::lockWithMouse))
        emit showFormSignalAction(0);
    return true;
}

void vizOzazForm::initScreenSaver()
{
    // Created once; the checkscreensaverstart signal, not this call, starts the monitor.
    if (screenSaverChecker)
        return;
    screenSaverChecker = new DesktopLockMonitor(this);
    connect(screenSaverChecker, &DesktopLockMonitor::locked, this,
        &vizOzazForm::oncheckscreensaveractive);
    connect(this, &vizOzazForm::checkscreensaverstart, screenSaverChecker,
        &DesktopLockMonitor::start);
}

void vizOzazForm::oncheckscreensaveractive()
{
    // The flag is checked again when the monitor fires, because the option may have been turned
    // off after the monitor started.
    if (Settings::flagSet(SettingsKeys::lockWithDesktop))
        execVerifyPasswordAction(0);
}

// --- user menu, exit, change of account --------------------------------------------------

void vizOzazForm::popupUserMenu(const QPoint &globalPos)
{
    // Built and connected once; later calls only pop it up at the given global position.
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
    // Compared with the same literals the menu was built from; other titles do nothing.
    if (title == QStringLiteral("切换账号"))
        changeAccount();
    else if (title == QStringLiteral("退出"))
        exitApplicationAction();
}

void vizOzazForm::exitApplicationAction()
{
    // Asks only while transfers are busy, and only an answer of 2 from the prompt lets the exit go
    // on.
    if (transfers->isBusy()
        && showPromptBoxWith(QStringLiteral("您还有传输任务未完成，确定要退出吗？"), 0, QString(),
               QStringLiteral("退出"), QStringLiteral("取消"))
            != 2)
        return;
    session->clearWorkManager();
    ui->fileview->clear();
    currentFileList.clear();
    selectedFileList.clear();
    // Stops the workers and writes the rows: running ones come back paused.
    transfers->storeTransferRows();
    if (backupTimer)
        backupTimer->stop();
    // Cleared before close so that closeEvent lets the close go through instead of hiding the
    // window.
    hideOnClose = false;
    if (floatWidget)
        floatWidget->hide();
    if (trayIcon)
        trayIcon->hide();
    hide();
    close();
    // Written after close returns, and marks in the ini file that no one is logged in.
    QSettings ini(getSettingsInfoPath(), QSettings::IniFormat);
    ini.setValue(SysSetKeys::isLogin, QStringLiteral("0"));
}

void vizOzazForm::changeAccount()
{
    if (transfers->isBusy()
        && showPromptBoxWith(QStringLiteral("您还有传输任务未完成，确定要退出吗？"), 0, QString(),
               QStringLiteral("退出"), QStringLiteral("取消"))
            != 2)
        return;
    // The old account's transfers are written to its own database before it
    // is closed, so that they are there (paused) at its next login.
    transfers->storeTransferRows();
    if (floatWidget)
        floatWidget->hide();
    transfers->hideBadge();
    if (backupTimer)
        backupTimer->stop();
    if (backupTool) {
        backupTool->deleteLater(); // stops a run in progress and waits for it
        backupTool = nullptr;
    }
    ui->fileview->clear();
    currentFileList.clear();
    selectedFileList.clear();
    hide();
    session->clearWorkManager();
    // Closed before the login; setDefaultSettingsInfomation reads through userDb again once a
    // login succeeds.
    userDb->closeDatabase();
    emit stopLockActionSignal();

    bool loggedIn = false;
    // A set login runner replaces the modal login form, and its bool is taken as the login result.
    if (loginRunner()) {
        loggedIn = loginRunner()();
    } else {
        loginform dialog;
        dialog.loadUserlistWithStopTimer(true);
        loggedIn = dialog.exec() == QDialog::Accepted;
    }
    if (!loggedIn) {
        // With a tray the client waits there; without one nothing could
        // bring the window back, so the program ends.
        if (!trayAvailable()) {
            // Cleared so that closeEvent lets this close go through.
            hideOnClose = false;
            close();
        }
        return;
    }
    // After a successful login, the new account's defaults, backup tool, views, stored transfers
    // and floating ball are loaded, and refreshData puts the window back on the file page.
    setDefaultSettingsInfomation();
    initBackupSynchronTool();
    refreshData();
    transfers->reloadTransferRows();
    showFloatwidget();
    openWithTrayAction();
}
