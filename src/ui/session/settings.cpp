// Settings: the defaults at start-up and the settings dialog with its
// effects.
#include "session/sessioncontrol.h"

#include "settings/settingsvalues.h"
#include "settings/vizozazsystemsetting.h"
#include "store/userdbsession.h"
#include "transfers/transferpage.h"

#include <QDialog>

#include "backup/vizozazbackupsynchrontool.h"

namespace {
// The function-local static exists from first use. While it is empty, settingAction falls back to
// the dialog's own exec().
SessionControl::SettingsRunner &settingsRunner()
{
    static SessionControl::SettingsRunner runner;
    return runner;
}

} // namespace

void SessionControl::setSettingsRunner(const SettingsRunner &runner)
{
    // The new runner applies to every later settingAction call; an empty runner restores the modal
    // exec().
    settingsRunner() = runner;
}

void SessionControl::setDefaultSettingsInfomation()
{
    // applyDefaults fills keys that are still empty and reports whether the desktop-lock flag is
    // on. The screen saver starts only in that case.
    if (Settings::applyDefaults(UserDbSession::getInstance())) {
        screenSaverEnabled = true;
        initScreenSaver();
        emit checkscreensaverstart();
    }
}

void SessionControl::settingAction()
{
    // Only one dialog exists at a time: a second call brings the open one to the front instead of
    // creating another.
    if (settingsDialog) {
        settingsDialog->raise();
        settingsDialog->activateWindow();
        return;
    }
    auto *dialog = new VizOzazSystemSetting();
    settingsDialog = dialog;
    connect(dialog, &VizOzazSystemSetting::applyButtonClickAction, this,
        &SessionControl::applyButtonClickActionSlot);
    // A runner, when set, supplies the result in place of the modal loop.
    const int result = settingsRunner() ? settingsRunner()(dialog) : dialog->exec();
    // Deletion is deferred to the event loop. Clearing the pointer makes the next call create a
    // fresh dialog.
    dialog->deleteLater();
    settingsDialog = nullptr;
    if (result != QDialog::Accepted || isLocked == 1)
        return; // closed by the lock: nothing to restart
    if (backupTool)
        backupTool->startAction();
    startBackupAction();
    emit showFormSignalAction(0);
}

void SessionControl::applyButtonClickActionSlot()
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

void SessionControl::ChangeThreadCount()
{
    transfers->ChangeThreadCount();
}
