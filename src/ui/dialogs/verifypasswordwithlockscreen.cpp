/*
 * Shows the lock-screen password dialog. The OK button's enabled state and style follow whether
 * the field has text. checkPasswordAction() uses needsServerCheck() to decide between asking the
 * server with the account name and comparing with the password the session keeps, and accepts on a
 * match. The close button and closing the window only hide it.
 */
#include "dialogs/verifypasswordwithlockscreen.h"

#include "api/vizozazsession.h"
#include "ui_verifypasswordwithlockscreen.h"
#include "dialogs/windowdragger.h"
#include "services/uipixmap.h"

#include <QCloseEvent>
#include <QGraphicsDropShadowEffect>

namespace {
const QString kOkEnabledStyle = QStringLiteral(
    "QPushButton{border:none;border-radius:3px;background-color:rgb(22,119,255);"
    "font-family:\"Microsoft Yahei\";font-size:14px;color:white;}"
    "QPushButton:hover,QPushButton:focus{background-color:rgb(64,145,255);}");
const QString kOkDisabledStyle = QStringLiteral(
    "QPushButton{border:1px solid rgb(217,217,217);border-radius:3px;background-color:rgb(245,245,245);"
    "font-family:\"Microsoft Yahei\";font-size:14px;color:#9E9E9E;}");
} // namespace

VerifyPasswordWithLockScreen::VerifyPasswordWithLockScreen(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::VerifyPasswordWithLockScreen)
{
    ui->setupUi(this);
    WindowDragger::install(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(QStringLiteral("网盘"));
    setWindowIcon(QIcon(QStringLiteral(":/image/disk/logo.png")));
    ui->logoLabel->setPixmap(uiPixmap(QStringLiteral(":/image/disk/logo.png")));

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(205, 207, 208));
    shadow->setBlurRadius(8);
    ui->lockWidget->setGraphicsEffect(shadow);

    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::hide);
    connect(ui->minButton, &QPushButton::clicked, this, &QWidget::showMinimized);
    // Applies the disabled look for the field, which starts empty.
    on_passwordLineEdit_textChanged(QString());
}

VerifyPasswordWithLockScreen::~VerifyPasswordWithLockScreen()
{
    delete ui;
}

bool VerifyPasswordWithLockScreen::needsServerCheck(int loginType, const QString &keptPassword)
{
    // Only login type 0 with a kept password is checked locally; any other type, or nothing kept,
    // goes to the server. For example, type 0 with a kept password compares locally, type 0 with
    // none asks the server, and type 1 always asks the server.
    return loginType != 0 || keptPassword.isEmpty();
}

vizOzazServerApitool *VerifyPasswordWithLockScreen::session() const
{
    // When m_session is set it is used instead of the singleton.
    return m_session ? m_session : vizozazsession::getInstance();
}

void VerifyPasswordWithLockScreen::checkPasswordAction()
{
    const QString typed = ui->passwordLineEdit->text();
    if (typed.isEmpty()) {
        ui->errorLabel->setText(QStringLiteral("请输入密码!"));
        return;
    }
    vizOzazServerApitool *s = session();
    bool right = false;
    if (needsServerCheck(s->loginType(), s->password()))
        right = s->checkPassword(s->accountName(), typed);
    else
        right = typed == s->password();
    if (right) {
        accept();
        return;
    }
    ui->errorLabel->setText(QStringLiteral("密码错误！"));
}

void VerifyPasswordWithLockScreen::clearPasswordAction()
{
    ui->passwordLineEdit->clear();
    ui->errorLabel->clear();
}

QString VerifyPasswordWithLockScreen::errorText() const
{
    return ui->errorLabel->text();
}

void VerifyPasswordWithLockScreen::on_oKButton_clicked()
{
    ui->errorLabel->clear();
    checkPasswordAction();
}

void VerifyPasswordWithLockScreen::on_passwordLineEdit_returnPressed()
{
    checkPasswordAction();
}

void VerifyPasswordWithLockScreen::on_passwordLineEdit_textChanged(const QString &text)
{
    ui->oKButton->setEnabled(!text.isEmpty());
    // Whole style sheets are swapped because the two states differ in border, background and text
    // colour.
    ui->oKButton->setStyleSheet(text.isEmpty() ? kOkDisabledStyle : kOkEnabledStyle);
}

void VerifyPasswordWithLockScreen::closeEvent(QCloseEvent *event)
{
    // Closing the lock never unlocks: the dialog only goes out of sight.
    event->ignore();
    hide();
}
