/*
 * Makes the tray and lock decisions without touching any widget. Opening shows an unlocked window,
 * asks for the password when locked and hidden, and otherwise does nothing. Closing proceeds
 * unless hide-on-close is set.
 */
#include "mainwindow/traylockpolicy.h"

namespace TrayLockPolicy {

Open openAction(bool locked, bool windowShown)
{
    if (!locked)
        return Open::Show;
    return windowShown ? Open::Nothing : Open::AskPassword;
}

Open trayActivation(QSystemTrayIcon::ActivationReason reason, bool locked, bool windowShown)
{
    if (reason != QSystemTrayIcon::Trigger)
        return Open::Nothing;
    return openAction(locked, windowShown);
}

Close closeAction(bool hideOnClose, bool trayAvailable)
{
    if (!hideOnClose)
        return Close::Proceed;
    return trayAvailable ? Close::Hide : Close::Minimise;
}

LockedWindow lockedWindowState(bool trayAvailable)
{
    return trayAvailable ? LockedWindow::Hidden : LockedWindow::Minimised;
}

} // namespace TrayLockPolicy
