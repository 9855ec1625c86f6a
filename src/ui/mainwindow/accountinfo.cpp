// The space display and the user's name in the title bar.
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "rules/spacedisplay.h"

#include "api/filepresentation.h"
#include "api/vizozazsession.h"
#include "api/formencoding.h"

#include <QLabel>
#include <QProgressBar>

void vizOzazForm::refreshSpaceCapacityInfo()
{
    const SpaceDisplay display = spaceDisplay(session->getSpaceCapacityInfo());
    ui->spaceLabel->setText(display.text);
    ui->spaceLabel->setAccessibleName(QStringLiteral("已用空间 %1").arg(display.text));
    ui->spaceProgressBar->setValue(display.percent);

    const QVariantMap recycle = session->getRecycleTimeInfo();
    const int days = qMax(0, recycle.value(QStringLiteral("confRecycleBinRetentionDays")).toInt());
    ui->recycleMsgLabel->setText(
        QStringLiteral("提示：回收站占用用户空间，文件保存%1天后将被自动清除").arg(days));
}

void vizOzazForm::refreshUserInformation()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    const QString name = session->accountName();
    ui->UserNameLB->setFont(font);
    ui->UserNameLB->setText(ElideText(font, ui->UserNameLB->width() + 6, name));
    ui->UserNameLB->setToolTip(name);
    ui->UserNameLB->setAccessibleName(name.isEmpty() ? QStringLiteral("用户名") : name);
    // The picture is the name's first character on a round badge.
    ui->UserLogoLB->setText(name.left(1).toUpper());
}
