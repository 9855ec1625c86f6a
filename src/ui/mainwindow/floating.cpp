// The floating ball: created with the window, fed with the transfers'
// progress and shown as the settings say.
#include "mainwindow/vizozazform.h"

#include "floating/floatwidget.h"
#include "settings/settingsvalues.h"
#include "transfers/transferpage.h"

void vizOzazForm::initfloatwidget()
{
    if (floatWidget)
        return;
    // A window of its own (no parent), so that it stays when the main
    // window is hidden or minimised.
    floatWidget = new FloatWidget();
    connect(this, &QObject::destroyed, floatWidget, [ball = floatWidget] { delete ball; });
    connect(floatWidget, &FloatWidget::showVizOzazMainWidget, this, &vizOzazForm::OnshowMainWidget);
    connect(floatWidget, &FloatWidget::startAllTask, transfers, &TransferPage::OnstartAllTask);
    connect(floatWidget, &FloatWidget::stopAllTask, transfers, &TransferPage::OnstopAllTask);
    connect(floatWidget, &FloatWidget::checkLiskTask, this, &vizOzazForm::OncheckListWidget);
    connect(floatWidget, &FloatWidget::showSetWidget, this, &vizOzazForm::settingAction);
    connect(floatWidget, &FloatWidget::setExitVizOzaz, this, &vizOzazForm::OnsetExitVizOzaz);
    connect(transfers, &TransferPage::delfloatwidgetoneloadfile, floatWidget,
        &FloatWidget::OnDelOneLoadFile);
    connect(transfers, &TransferPage::updateFloatWidgetData, floatWidget,
        &FloatWidget::OnUpdateFloatWidgetData);
}

void vizOzazForm::showFloatwidget()
{
    if (!floatWidget)
        return;
    if (Settings::flagSet(SettingsKeys::showFloatingBall) && isLocked != 1)
        floatWidget->show();
    else
        floatWidget->hide();
}
