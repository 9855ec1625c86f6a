// The rules of the tray, the lock and the window's close button, as plain
// functions of the window's state (no widget needed to test them).
#pragma once

namespace TrayLockPolicy {

// The value of QSystemTrayIcon::Trigger (a single click), kept here so that
// the rules need no widget header.
constexpr int kTrayTrigger = 3;

// What a request to bring the window up does: a click on the tray icon,
// "打开网盘", the floating ball's "打开主面板" / "查看传输列表" / double
// click, or a second start of the program.
enum class Open {
    Nothing, // the lock dialog is already up
    Show, // show and activate the window
    AskPassword, // locked: the password first
};

// `windowShown`: the window or the lock dialog is on screen (not hidden,
// not minimised).
Open openAction(bool locked, bool windowShown);

// A tray icon activation (a QSystemTrayIcon::ActivationReason): only a
// single click opens; other reasons (double click, context menu, middle
// click) do nothing here.
Open trayActivation(int reason, bool locked, bool windowShown);

// The window's close button or a close request from the desktop.
enum class Close {
    Hide, // into the tray
    Minimise, // no tray to come back from: stay in the task bar
    Proceed, // exit: let the window close
};
Close closeAction(bool hideOnClose, bool trayAvailable);

// Where a locked window waits for its password: hidden (the tray brings it
// back), or minimised when there is no tray, so the task bar can.
enum class LockedWindow { Hidden, Minimised };
LockedWindow lockedWindowState(bool trayAvailable);

} // namespace TrayLockPolicy
