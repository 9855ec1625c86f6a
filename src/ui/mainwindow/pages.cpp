// The switch between the file page and the transfer page, and the full
// reset after a change of account.
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "delegates/restyle.h"
#include "filepage/filepage.h"
#include "transfers/transferpage.h"

// Clears the search text first, then switches the stack and marks the tab buttons; any index other
// than the file page's is handled as the transfer page.
void vizOzazForm::chargepage(int index)
{
    files->clearSearchLineEditText();
    ui->stackedWidget->setCurrentIndex(index);
    const bool filePage = index == filePageIndex();
    ui->filebtn->setProperty("Selected", filePage);
    ui->tranferbtn->setProperty("Selected", !filePage);
    if (filePage) {
        files->enterPage();
    } else {
        files->leavePage();
        transfers->loadtransferViewNavigateBar();
    }
    // The style sheet selects on the Selected property, so each button is restyled after the
    // property changes for its look to follow it.
    restyle(ui->filebtn);
    restyle(ui->tranferbtn);
    // Remembered so that buttonClick ignores a second press on the tab already shown.
    lastPageButton = filePage ? static_cast<QObject *>(ui->filebtn)
                              : static_cast<QObject *>(ui->tranferbtn);
    files->showRoot();
}

void vizOzazForm::buttonClick()
{
    QObject *button = sender();
    // A call made outside a signal has no sender and does nothing.
    if (!button || button == lastPageButton)
        return;
    if (button == ui->tranferbtn) {
        files->showPanel(false);
        chargepage(transferPageIndex());
    } else if (button == ui->filebtn) {
        files->showPanel(true);
        chargepage(filePageIndex());
    }
}

void vizOzazForm::refreshData()
{
    // Goes back to the file page directly rather than through chargepage, so enterPage and
    // showRoot are not run; reloadRoot loads the root instead.
    files->resetView();
    ui->filebtn->setProperty("Selected", true);
    ui->tranferbtn->setProperty("Selected", false);
    restyle(ui->filebtn);
    restyle(ui->tranferbtn);
    lastPageButton = ui->filebtn;
    ui->stackedWidget->setCurrentIndex(filePageIndex());
    files->reloadRoot();
    refreshUserInformation();
    files->refreshSpaceCapacityInfo();
}
