/*
 * Decides, from flags alone, what opening the window, a tray click and the close button do, and
 * where a locked window waits. trayActivation keeps only single clicks and then leaves the choice
 * to openAction.
 */
#include "rules/traylockpolicy.h"

namespace TrayLockPolicy {

Open openAction(bool locked, bool windowShown)
{
    if (!locked)
        return Open::Show;
    // Locked and already on screen means the lock dialog is up, so a new request opens nothing
    // more.
    return windowShown ? Open::Nothing : Open::AskPassword;
}

Open trayActivation(int reason, bool locked, bool windowShown)
{
    if (reason != kTrayTrigger)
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
