// The login dialog, the prompt box kinds, the user menu and the version page.
#include "shots.h"

#include "dialogs/custommenu.h"
#include "dialogs/promptbox.h"
#include "versiondetails.h"
#include "login/loginform.h"

#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineView>

namespace {
// Builds the box without showing it; the runner shows and grabs it. kind and the three button
// texts are passed through to setInformation unchanged.
promptbox *box(const QString &text, int kind, const QString &other, const QString &ok,
    const QString &cancel)
{
    auto *dialog = new promptbox;
    dialog->setInformation(text, kind, other, ok, cancel);
    return dialog;
}
} // namespace

VZ_SHOT(login_empty, "login")
{
    // Returned unshown; the runner calls show() because the widget is not visible.
    return new loginform;
}

VZ_SHOT(login_error, "login-error")
{
    auto *dialog = new loginform;
    // Shown before the fields are filled and the button clicked, so whatever the click changes
    // lands on the visible dialog.
    dialog->show();
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_un"))->setText(context.user);
    // The account name is real but the password is not the context's, so the login attempt uses
    // wrong credentials.
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_pass"))->setText(QStringLiteral("wrong"));
    dialog->findChild<QPushButton *>(QStringLiteral("pushButton_login"))->click();
    return dialog;
}

VZ_SHOT(login_options, "login-options")
{
    auto *dialog = new loginform;
    // Fields are filled before the dialog is shown, so they appear filled when it opens.
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_un"))->setText(context.user);
    dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit_pass"))->setText(context.password);
    dialog->show();
    // The slot is called directly instead of through a button click.
    dialog->on_showPushButton_clicked();
    return dialog;
}

VZ_SHOT(promptbox_question, "promptbox-question")
{
    return box(QStringLiteral("您还有传输任务未完成，确定要退出吗？"), 0, QString(),
        QStringLiteral("退出"), QStringLiteral("取消"));
}

VZ_SHOT(promptbox_information, "promptbox-information")
{
    return box(QStringLiteral("请选择要下载的文件！"), 1, QString(), QStringLiteral("确定"),
        QString());
}

VZ_SHOT(promptbox_success, "promptbox-success")
{
    return box(QStringLiteral("操作成功！"), 2, QString(), QStringLiteral("确定"), QString());
}

VZ_SHOT(promptbox_error, "promptbox-error")
{
    return box(QStringLiteral("文件已存在，是否覆盖？"), 3, QStringLiteral("全部覆盖"),
        QStringLiteral("覆盖"), QStringLiteral("跳过"));
}

VZ_SHOT(custommenu_user, "custommenu")
{
    auto *menu = new custommenu;
    menu->setFixedWidth(120);
    MenuItemInformation change;
    change.text = QStringLiteral("切换账号");
    MenuItemInformation quit;
    quit.text = QStringLiteral("退出");
    menu->setItemsWithList({change, quit});
    // popup() already shows the menu at (40, 40), so the runner skips its own show().
    menu->popup(QPoint(40, 40));
    return menu;
}

VZ_SHOT(versiondetails, "versiondetails")
{
    auto *dialog = new VersionDetails;
    bool loaded = false;
    // Any loadFinished sets the flag, whether or not the page loaded; the wait lasts up to 15 s
    // and the connection is dropped before the local flag goes out of scope.
    const auto connection = QObject::connect(
        dialog->webView(), &QWebEngineView::loadFinished, [&loaded] { loaded = true; });
    dialog->show();
    context.waitUntil([&loaded] { return loaded; }, 15000);
    QObject::disconnect(connection);
    return dialog;
}
