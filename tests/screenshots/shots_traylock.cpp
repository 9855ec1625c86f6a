// The settings dialog's five pages, the lock dialog and the floating ball
// with its transfer popup.
#include "shots.h"

#include "dialogs/verifypasswordwithlockscreen.h"
#include "floating/floatloadwidget.h"
#include "floating/floatwidget.h"
#include "settings/settingsvalues.h"
#include "settings/vizozazsystemsetting.h"
#include "store/userdbsession.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {

// page is the section index given to showSection; the shots below use 0 to 4.
QWidget *settingsPage(ShotContext &context, int page)
{
    if (!context.login())
        return nullptr;
    // Defaults are written to the user database before the dialog is built.
    Settings::applyDefaults(UserDbSession::getInstance()); // as the window does at start-up
    auto *dialog = new VizOzazSystemSetting;
    // Only the backup page gets two folders created under the home directory and added, so its
    // list is not empty.
    if (page == 3) {
        for (const char *name : {"文档", "照片/2026"}) {
            const QString folder = QDir::homePath() + QLatin1Char('/') + QString::fromUtf8(name);
            QDir().mkpath(folder);
            dialog->addBackupFolder(folder);
        }
    }
    dialog->showSection(page);
    return dialog;
}

// Builds one floating-ball entry; loadtype and progress are narrowed to qint8, so 45 stays 45 but
// values above 127 would not survive.
FloatLoadFileInformation transfer(const char *key, const char *name, const char *icon,
    int loadtype, int progress)
{
    FloatLoadFileInformation info;
    info.fileuuid = QString::fromLatin1(key);
    info.filename = QString::fromUtf8(name);
    info.filetypeimage = QString::fromLatin1(icon);
    info.loadtype = qint8(loadtype);
    info.progress = qint8(progress);
    return info;
}

} // namespace

VZ_SHOT(settings_transfer, "settings-transfer")
{
    return settingsPage(context, 0);
}

VZ_SHOT(settings_security, "settings-security")
{
    return settingsPage(context, 1);
}

VZ_SHOT(settings_reminder, "settings-reminder")
{
    return settingsPage(context, 2);
}

VZ_SHOT(settings_backup, "settings-backup")
{
    return settingsPage(context, 3);
}

VZ_SHOT(settings_floating, "settings-floating")
{
    return settingsPage(context, 4);
}

VZ_SHOT(lock_dialog, "lock-dialog")
{
    auto *dialog = new VerifyPasswordWithLockScreen;
    dialog->show();
    dialog->findChild<QLineEdit *>(QStringLiteral("passwordLineEdit"))->setText(QStringLiteral("wrong"));
    dialog->checkPasswordAction(); // not logged in: shows the error line
    return dialog;
}

VZ_SHOT(floating_ball, "floating-ball")
{
    if (!context.login())
        return nullptr;
    // The ball lives on the stack and is destroyed when the function returns; only the composed
    // label is handed back.
    FloatWidget ball;
    ball.move(600, 40);
    ball.OnUpdateFloatWidgetData(
        transfer("u1", "工作计划.txt", ":/image/iconmin/txt.png", 1, 45));
    ball.OnUpdateFloatWidgetData(
        transfer("u2", "会议纪要.docx", ":/image/iconmin/doc.png", 5, 80));
    ball.OnUpdateFloatWidgetData(
        transfer("d1", "发布会.mp4", ":/image/iconmin/avi.png", 2, 30));
    ball.show();
    FloatLoadWidget *popup = ball.popup();
    popup->IsShowWidget();
    popup->show();
    // Processes events for 300 ms so the ball and popup finish painting before they are grabbed.
    context.waitUntil([] { return false; }, 300);

    // The ball with its popup right-aligned under it, on a desktop-like grey.
    const QPixmap ballShot = ball.grab();
    const QPixmap popupShot = popup->grab();
    // A 300 by 200 popup under a 60 by 60 ball gives a 340 by 300 canvas: 20 px margins at the
    // sides and room above, between and below.
    QPixmap canvas(popupShot.width() + 40, ballShot.height() + popupShot.height() + 40);
    canvas.fill(QColor(236, 239, 243));
    QPainter painter(&canvas);
    // Both pictures are right-aligned 20 px from the edge: with a 340 px canvas, the popup starts
    // at x 20 and a 60 px ball at x 260; the popup sits 3 px below the ball.
    const int right = canvas.width() - 20;
    painter.drawPixmap(right - ballShot.width(), 17, ballShot);
    painter.drawPixmap(right - popupShot.width(), 17 + ballShot.height() + 3, popupShot);
    painter.end();
    auto *label = new QLabel;
    label->setPixmap(canvas);
    label->resize(canvas.size());
    return label;
}
