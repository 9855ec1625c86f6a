// The space display and the user's name in the title bar.
#include "spacedisplay.h"
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "api/filepresentation.h"
#include "api/vizozazsession.h"
#include "api/formencoding.h"

#include <QLabel>
#include <QProgressBar>

#include <cmath>
#include <limits>

quint64 byteCountValue(const QVariant &value)
{
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const quint64 exact = text.toULongLong(&ok);
    if (ok)
        return exact;
    // A number the server sent as a JSON double ("1.073741824E10", "12.0").
    const double number = text.toDouble(&ok);
    if (!ok || !(number > 0) || !std::isfinite(number))
        return 0;
    if (number >= 18446744073709551615.0)
        return std::numeric_limits<quint64>::max();
    return quint64(std::llround(number));
}

SpaceDisplay spaceDisplay(const QVariantMap &capacity)
{
    const quint64 used = byteCountValue(capacity.value(QStringLiteral("raiUsedCy")));
    const quint64 initial = byteCountValue(capacity.value(QStringLiteral("raiInitCy")));
    const quint64 approved = byteCountValue(capacity.value(QStringLiteral("raiApprovedCy")));
    const quint64 total = initial > std::numeric_limits<quint64>::max() - approved
        ? std::numeric_limits<quint64>::max()
        : initial + approved;

    SpaceDisplay display;
    display.text = QStringLiteral("%1/%2").arg(getShowSizeWithFileSize(QString::number(used)),
        getShowSizeWithFileSize(QString::number(total)));
    if (total > 0) {
        const long double share = (long double)used * 100.0L / (long double)total;
        display.percent = int(qBound<long double>(0.0L, share, 100.0L));
    }
    return display;
}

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
