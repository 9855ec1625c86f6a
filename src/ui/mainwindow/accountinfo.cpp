// The user's name and picture in the title bar.
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "api/vizozazsession.h"
#include "api/formencoding.h"

#include <QLabel>

void vizOzazForm::refreshUserInformation()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    const QString name = vizozazsession::getInstance()->accountName();
    ui->UserNameLB->setFont(font);
    ui->UserNameLB->setText(ElideText(font, ui->UserNameLB->width() + 6, name));
    ui->UserNameLB->setToolTip(name);
    ui->UserNameLB->setAccessibleName(name.isEmpty() ? QStringLiteral("用户名") : name);
    // The picture is the name's first character on a round badge.
    ui->UserLogoLB->setText(name.left(1).toUpper());
}
