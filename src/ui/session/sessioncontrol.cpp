// Tray, lock and exit: the tray icon and its menu, hiding on close, the lock
// with its password dialog, the desktop-lock check, exit and change of
// account.
#include "session/sessioncontrol.h"

#include "api/vizozazsession.h"
#include "app/syssetkeys.h"
#include "app/utils.h"
#include "services/desktoplock.h"
#include "dialogs/promptbox.h"
#include "dialogs/verifypasswordwithlockscreen.h"
#include "floating/floatwidget.h"
#include "login/loginform.h"
#include "rules/traylockpolicy.h"
#include "settings/settingsvalues.h"
#include "settings/vizozazsystemsetting.h"
#include "store/userdbsession.h"
#include "transfers/transferpage.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QTimer>

#include "backup/vizozazbackupsynchrontool.h"

namespace {

// Fails the build if the policy's constant stops matching Qt's enum, so trayActivation compares
// like with like.
static_assert(QSystemTrayIcon::Trigger == TrayLockPolicy::kTrayTrigger,
    "the tray rules name a single click by its value");

const QString kTrayMenuStyle = QStringLiteral(
    "QMenu{background-color:white;color:black;border:1px solid rgb(205,207,208);"
    "border-radius:0px;}QMenu::item{font-family:Microsoft YaHei;padding:5px 5px;color:black;"
    "background-color:white;height:20px;}QMenu::item:selected{background-color:rgb(230,246,"
    "255);color:black;}");

// Function-local statics shared by all instances; an empty function means the real modal dialog
// runs.
SessionControl::LockDialogRunner &lockDialogRunner()
{
    static SessionControl::LockDialogRunner runner;
    return runner;
}

SessionControl::LoginRunner &loginRunner()
{
    static SessionControl::LoginRunner runner;
    return runner;
}

// Stays -1 until a test sets it, and trayAvailable then asks the desktop.
int &trayOverride()
{
    static int available = -1;
    return available;
}

} // namespace

SessionControl::SessionControl(QMainWindow *window, TransferPage *transfers)
    : QObject(window)
    , window(window)
    , transfers(transfers)
{ }

bool SessionControl::mayStopTransfers()
{
    // Idle transfers need no question; otherwise only an answer of 2 from the prompt lets the
    // caller go on.
    return !transfers->isBusy()
        || promptbox::ask(window, QStringLiteral("您还有传输任务未完成，确定要退出吗？"), 0,
               QString(), QStringLiteral("退出"), QStringLiteral("取消"))
        == 2;
}

void SessionControl::setLockDialogRunner(const LockDialogRunner &runner)
{
    lockDialogRunner() = runner;
}

void SessionControl::setLoginRunner(const LoginRunner &runner)
{
    loginRunner() = runner;
}

void SessionControl::setTrayAvailableOverride(int available)
{
    trayOverride() = available;
}

bool SessionControl::trayAvailable()
{
    if (trayOverride() >= 0)
        return trayOverride() == 1;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// --- tray ------------------------------------------------------------------------

void SessionControl::initSystemTray()
{
    // Runs once; a second call keeps the existing icon, menu and lock dialog.
    if (trayIcon)
        return;
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(QIcon(QStringLiteral(":/image/disk/logo.png")));
    trayIcon->setToolTip(QStringLiteral("网盘"));
    // The menu is set before its actions are added (some trays read it once).
    trayMenu = new QMenu(window);
    trayIcon->setContextMenu(trayMenu);
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(12);
    trayMenu->setFont(font);
    trayMenu->setStyleSheet(kTrayMenuStyle);
    QAction *open = trayMenu->addAction(QStringLiteral("打开网盘"));
    QAction *exit = trayMenu->addAction(QStringLiteral("退出网盘"));
    trayMenu->addSeparator();
    connect(trayIcon, &QSystemTrayIcon::activated, this, &SessionControl::iconActivated);
    connect(open, &QAction::triggered, this, [this] { openRequest(); });
    connect(exit, &QAction::triggered, this, &SessionControl::exitWithTrayAction);
    trayIcon->show();

    // The lock dialog is made here, so until initSystemTray has run, runLockDialog has no dialog
    // and only reports whether the client is unlocked.
    lockDialog = new VerifyPasswordWithLockScreen();
    // The dialog has no parent, so it is deleted when the window is destroyed; the lambda captures
    // the dialog pointer rather than this.
    connect(window, &QObject::destroyed, lockDialog, [dialog = lockDialog] { delete dialog; });
}

void SessionControl::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only a single click opens the window; other activations are left to the tray.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    openRequest();
}

bool SessionControl::openRequest()
{
    // A running lock dialog counts as shown, so a second request while it is up only raises it
    // instead of starting another.
    const bool shown = (window->isVisible() && !window->isMinimized()) || lockDialogRunning;
    switch (TrayLockPolicy::openAction(isLocked == 1, shown)) {
    case TrayLockPolicy::Open::Show:
        openWithTrayAction();
        return true;
    case TrayLockPolicy::Open::AskPassword:
        return runLockDialog();
    case TrayLockPolicy::Open::Nothing:
        // Nothing covers both an unlocked window that is already shown and a lock dialog that is
        // already up; the return is true only in the unlocked case.
        if (lockDialogRunning) {
            lockDialog->raise();
            lockDialog->activateWindow();
        }
        return isLocked != 1;
    }
    // Unreachable for the enum's three values; it keeps every path returning.
    return false;
}

void SessionControl::activateFromSecondStart()
{
    // The window is raised only when it ended up shown, not when the password was refused or the
    // dialog was already running.
    if (openRequest())
        window->raise();
}

void SessionControl::openWithTrayAction()
{
    // Keeps a maximised window maximised: while visible its current state decides, and while
    // hidden the maximised flag it kept decides.
    if (window->isVisible()) {
        if (window->isMaximized())
            window->showMaximized();
        else
            window->showNormal();
    } else if (window->windowState() & Qt::WindowMaximized) {
        window->showMaximized();
    } else {
        window->showNormal();
    }
    window->activateWindow();
}

void SessionControl::exitWithTrayAction()
{
    exitApplicationAction();
}

void SessionControl::OnshowMainWidget()
{
    openRequest();
}

void SessionControl::OncheckListWidget()
{
    // A refused password leaves the transfer tab unchanged and sends no signal.
    if (!openRequest())
        return;
    transfers->setTab(1);
    emit transferListWanted();
}

void SessionControl::OnsetExitVizOzaz()
{
    exitApplicationAction();
}

void SessionControl::windowStateChanged()
{
    // Without a tray a locked window waits minimised: bringing it back from
    // the task bar asks for the password first.
    if (isLocked == 1 && !lockDialogRunning && window->isVisible() && !window->isMinimized()) {
        window->showMinimized();
        // Deferred to the next pass of the event loop so the state change finishes first; the
        // condition is checked again in case the dialog started meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (isLocked == 1 && !lockDialogRunning)
                runLockDialog();
        });
    }
}

// --- lock --------------------------------------------------------------------------

void SessionControl::onhideformwidget()
{
    execVerifyPasswordAction(0);
}

void SessionControl::execVerifyPasswordAction(int type)
{
    Q_UNUSED(type) // every caller locks automatically
    if (isLocked == 1)
        return; // already locked
    if (!Settings::flagSet(SettingsKeys::lockWithMouse)
        && !Settings::flagSet(SettingsKeys::lockWithDesktop))
        return;
    // No idle lock while locked; unlocking arms it again.
    emit showFormSignalAction(1);
    lockClient();
}

void SessionControl::closeOtherDialogs()
{
    // The settings dialog is ended as Rejected before the general sweep below.
    if (settingsDialog)
        settingsDialog->done(QDialog::Rejected);
    // The version, properties and message dialogs: closed, answered "no".
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(top);
        // The lock dialog is spared so it can open after the sweep.
        if (dialog && dialog != lockDialog && dialog->isVisible())
            dialog->reject();
    }
}

void SessionControl::lockClient()
{
    if (floatWidget)
        floatWidget->hide();
    closeOtherDialogs();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // The preview window and any other window of ours but the lock.
        if (top != window && top != lockDialog && top != floatWidget && top->isVisible()
            && top->isWindow() && !(top->windowFlags() & Qt::Popup)
            && top->windowType() != Qt::ToolTip)
            top->hide();
    }
    // With a tray the window hides; without one it is minimised only if visible, so a hidden
    // window stays hidden.
    if (TrayLockPolicy::lockedWindowState(trayAvailable()) == TrayLockPolicy::LockedWindow::Hidden)
        window->hide();
    else if (window->isVisible())
        window->showMinimized();
    // Set before the dialog runs so that windowStateChanged and openRequest see the locked state
    // while it waits.
    isLocked = 1;
    transfers->setClientLocked(true);
    runLockDialog();
}

bool SessionControl::runLockDialog()
{
    // With no dialog there is nothing to run, and the result just says whether the client is
    // unlocked.
    if (!lockDialog)
        return isLocked != 1;
    // Guards against reentry: exec spins an event loop, and another lock or open request may
    // arrive during it.
    if (lockDialogRunning)
        return false;
    lockDialogRunning = true;
    lockDialog->clearPasswordAction();
    // When a test runner is set it answers instead of exec; either one returns a QDialog code.
    const int result = lockDialogRunner() ? lockDialogRunner()(lockDialog) : lockDialog->exec();
    lockDialogRunning = false;
    if (result != QDialog::Accepted) {
        // Dismissed: stays locked. Without a tray the window waits in the
        // task bar, minimised, instead of vanishing for good.
        if (!trayAvailable())
            window->showMinimized();
        return false;
    }
    // The order matters: showFloatwidget checks isLocked, so the flag must be cleared before the
    // floating ball is shown.
    isLocked = 0;
    transfers->setClientLocked(false);
    showFloatwidget();
    openWithTrayAction();
    // The idle-lock timer is re-armed only when the mouse lock setting is on.
    if (Settings::flagSet(SettingsKeys::lockWithMouse))
        emit showFormSignalAction(0);
    return true;
}

void SessionControl::initScreenSaver()
{
    // Only one monitor is made; polling starts on checkscreensaverstart, not here.
    if (screenSaverChecker)
        return;
    screenSaverChecker = new DesktopLockMonitor(this);
    connect(screenSaverChecker, &DesktopLockMonitor::locked, this,
        &SessionControl::oncheckscreensaveractive);
    connect(this, &SessionControl::checkscreensaverstart, screenSaverChecker,
        &DesktopLockMonitor::start);
}

void SessionControl::oncheckscreensaveractive()
{
    // The desktop lock locks the client only when its setting is on; execVerifyPasswordAction also
    // ignores a lock that is already in place.
    if (Settings::flagSet(SettingsKeys::lockWithDesktop))
        execVerifyPasswordAction(0);
}

// --- exit, change of account --------------------------------------------------

void SessionControl::exitApplicationAction()
{
    // A refused prompt leaves everything running.
    if (!mayStopTransfers())
        return;
    vizozazsession::getInstance()->clearWorkManager();
    emit fileListCleared();
    // Stops the workers and writes the rows: running ones come back paused.
    transfers->storeTransferRows();
    if (backupTimer)
        backupTimer->stop();
    // Cleared before close so that hidesOnClose reports false and the window really closes instead
    // of hiding.
    hideOnClose = false;
    if (floatWidget)
        floatWidget->hide();
    if (trayIcon)
        trayIcon->hide();
    window->hide();
    window->close();
    // The settings file is written last, only after the prompt was accepted and the window closed.
    QSettings ini(getSettingsInfoPath(), QSettings::IniFormat);
    ini.setValue(SysSetKeys::isLogin, QStringLiteral("0"));
}

void SessionControl::changeAccount()
{
    if (!mayStopTransfers())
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
        // Cleared so that startBackupAction and backupTimeOutSlot find no tool while the other
        // account logs in.
        backupTool = nullptr;
    }
    emit fileListCleared();
    window->hide();
    vizozazsession::getInstance()->clearWorkManager();
    // Closed only after the rows were stored and the work manager cleared, since storing writes to
    // this database.
    UserDbSession::getInstance()->closeDatabase();
    // The idle-lock timer stops so no lock fires while the login dialog is up.
    emit stopLockActionSignal();

    bool loggedIn = false;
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
            hideOnClose = false;
            window->close();
        }
        return;
    }
    setDefaultSettingsInfomation();
    // Makes a fresh backup tool for the new account, the old one having been released above.
    initBackupSynchronTool();
    emit accountChanged();
    // The new account's transfer rows are loaded before the floating ball and window come back.
    transfers->reloadTransferRows();
    showFloatwidget();
    openWithTrayAction();
}
