// The floating ball: created with the window, fed with the transfers'
// progress and shown as the settings say.
#include "session/sessioncontrol.h"

#include "floating/floatwidget.h"
#include "settings/settingsvalues.h"
#include "transfers/transferpage.h"

#include <QMainWindow>

void SessionControl::initfloatwidget()
{
    if (floatWidget)
        return;
    // A window of its own (no parent), so that it stays when the main
    // window is hidden or minimised.
    floatWidget = new FloatWidget();
    connect(window, &QObject::destroyed, floatWidget, [ball = floatWidget] { delete ball; });
    connect(floatWidget, &FloatWidget::showVizOzazMainWidget, this, &SessionControl::OnshowMainWidget);
    connect(floatWidget, &FloatWidget::startAllTask, transfers, &TransferPage::OnstartAllTask);
    connect(floatWidget, &FloatWidget::stopAllTask, transfers, &TransferPage::OnstopAllTask);
    connect(floatWidget, &FloatWidget::checkLiskTask, this, &SessionControl::OncheckListWidget);
    connect(floatWidget, &FloatWidget::showSetWidget, this, &SessionControl::settingAction);
    connect(floatWidget, &FloatWidget::setExitVizOzaz, this, &SessionControl::OnsetExitVizOzaz);
    connect(transfers, &TransferPage::delfloatwidgetoneloadfile, floatWidget,
        &FloatWidget::OnDelOneLoadFile);
    connect(transfers, &TransferPage::updateFloatWidgetData, floatWidget,
        &FloatWidget::OnUpdateFloatWidgetData);
}

void SessionControl::showFloatwidget()
{
    if (!floatWidget)
        return;
    if (Settings::flagSet(SettingsKeys::showFloatingBall) && isLocked != 1)
        floatWidget->show();
    else
        floatWidget->hide();
}
