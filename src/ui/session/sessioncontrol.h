// The client's session around the main window: the tray icon and its menu,
// the lock (idle time-out, desktop lock, the password dialog), exit and
// change of account, the hourly backup, the floating ball, and the settings
// dialog with its effects. The window owns it and hands it the transfer
// page, which it stores, reloads and pauses; what the window itself must do
// (empty its file list, show the new account's drive, open the transfer
// list) it asks for by signal.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

class DesktopLockMonitor;
class FloatWidget;
class QMainWindow;
class QMenu;
class QTimer;
class TransferPage;
class VerifyPasswordWithLockScreen;
class VizOzazSystemSetting;
class vizOzazBackupSynchronTool;

class SessionControl : public QObject
{
    Q_OBJECT
    // Test access to the session's state (tests/ui/mainwindowfixture.h).
    friend class MainWindowProbe;

public:
    SessionControl(QMainWindow *window, TransferPage *transfers);

    // Seams for tests: each answers instead of running a dialog modally
    // (an empty function restores the dialog). Results are QDialog codes.
    using LockDialogRunner = std::function<int(VerifyPasswordWithLockScreen *dialog)>;
    using SettingsRunner = std::function<int(VizOzazSystemSetting *dialog)>;
    using LoginRunner = std::function<bool()>; // true: logged in
    static void setLockDialogRunner(const LockDialogRunner &runner);
    static void setSettingsRunner(const SettingsRunner &runner);
    static void setLoginRunner(const LoginRunner &runner);
    // Whether the desktop shows a tray: 1 or 0 decides for tests, -1 asks
    // the desktop.
    static void setTrayAvailableOverride(int available);
    static bool trayAvailable();

    void initSystemTray();
    void initfloatwidget();
    void initBackupSynchronTool();
    void initScreenSaver();
    void setDefaultSettingsInfomation();
    // The automatic lock path: locks when a lock setting is on.
    void execVerifyPasswordAction(int type);
    void exitApplicationAction();
    void changeAccount();
    void ChangeThreadCount();
    bool isClientLockedNow() const { return isLocked == 1; }
    // Whether the window's close button hides it (false once exiting).
    bool hidesOnClose() const { return hideOnClose; }
    // The window was minimised, restored or maximised.
    void windowStateChanged();

public slots:
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void openWithTrayAction();
    void exitWithTrayAction();
    void OnshowMainWidget();
    void OncheckListWidget();
    void OnsetExitVizOzaz();
    void settingAction();
    void applyButtonClickActionSlot();
    void showFloatwidget();
    void startBackupAction();
    void backupTimeOutSlot();
    void backupFinishAction();
    void oncheckscreensaveractive();
    // "打开网盘", the floating ball's commands and a second start of the
    // program: the window comes up, through the password while locked.
    // Returns whether the window is shown afterwards.
    bool openRequest();
    void activateFromSecondStart();
    // Idle time-out of the application object: hide the window and lock.
    void onhideformwidget();

signals:
    void checkscreensaverstart();
    // Re-arm the idle-lock timer from the settings (application object).
    void showFormSignalAction(int type);
    // Stop the idle-lock timer (application object).
    void stopLockActionSignal();
    // Exit and change of account: the file list lets its entries go.
    void fileListCleared();
    // A change of account logged in: the window shows the new drive's root.
    void accountChanged();
    // "查看传输列表": the transfer page, opened on the uploads.
    void transferListWanted();

private:
    // Hides everything and waits for the password.
    void lockClient();
    // Runs the lock dialog; true when the right password was typed.
    bool runLockDialog();
    void closeOtherDialogs();
    // Asks before running transfers are stopped; true: go on.
    bool mayStopTransfers();

    QMainWindow *window; // the owner
    TransferPage *transfers; // the window's transfer page
    QSystemTrayIcon *trayIcon = nullptr; // child
    QMenu *trayMenu = nullptr; // child of the window
    bool hideOnClose = true;
    int isLocked = 0; // 1 while locked (dialog up or dismissed)
    bool lockDialogRunning = false;
    VerifyPasswordWithLockScreen *lockDialog = nullptr; // top-level, deleted with the window
    DesktopLockMonitor *screenSaverChecker = nullptr; // child
    bool screenSaverEnabled = false;
    QPointer<VizOzazSystemSetting> settingsDialog; // while "设置" runs
    FloatWidget *floatWidget = nullptr; // top-level, deleted with the window
    vizOzazBackupSynchronTool *backupTool = nullptr; // child
    QTimer *backupTimer = nullptr; // child
    int backupFinishedCount = 0; // runs whose end re-armed the hourly timer
};
