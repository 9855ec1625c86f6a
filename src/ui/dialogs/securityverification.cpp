/*
 * Runs the password check dialog. The confirm button is enabled only while the field has text.
 * Confirming, or pressing Return, sends passwordKind and the typed text to the server client's
 * checkPassword(). Success accepts the dialog; failure shows an error and selects the text for
 * retyping. A shared hook can replace exec() for tests.
 */
#include "securityverification.h"

#include "ui_securityverification.h"
#include "windowdragger.h"

#include "api/vizozazsession.h"

const QString SecurityVerification::passwordKind = QStringLiteral("密码");

namespace {
SecurityVerification::ExecHook &execHook()
{
    static SecurityVerification::ExecHook hook;
    return hook;
}
} // namespace

void SecurityVerification::setExecHook(ExecHook hook)
{
    execHook() = std::move(hook);
}

SecurityVerification::SecurityVerification(QWidget *parent, vizOzazServerApitool *api)
    : QDialog(parent)
    , ui(new Ui::SecurityVerification)
    , m_api(api ? api : vizozazsession::getInstance())
{
    ui->setupUi(this);
    WindowDragger::install(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    ui->confirmButton->setEnabled(false);
    ui->passwordLineEdit->setFocus();
}

SecurityVerification::~SecurityVerification()
{
    delete ui;
}

QString SecurityVerification::errorText() const
{
    return ui->errorLabel->text();
}

int SecurityVerification::exec()
{
    if (execHook()) {
        // The result reads Rejected until the hook returns its own code.
        setResult(Rejected);
        const int result = execHook()(this);
        setResult(result);
        return result;
    }
    return QDialog::exec();
}

void SecurityVerification::on_passwordLineEdit_textChanged(const QString &text)
{
    ui->confirmButton->setEnabled(!text.isEmpty());
}

void SecurityVerification::on_passwordLineEdit_returnPressed()
{
    on_confirmButton_clicked();
}

void SecurityVerification::on_confirmButton_clicked()
{
    const QString password = ui->passwordLineEdit->text();
    // Return reaches this even when the field is empty and the button is disabled.
    if (password.isEmpty()) {
        ui->errorLabel->setText(QStringLiteral("请输入密码!"));
        return;
    }
    ui->errorLabel->clear();
    if (m_api->checkPassword(passwordKind, password)) {
        accept();
        return;
    }
    ui->errorLabel->setText(QStringLiteral("密码错误！"));
    ui->passwordLineEdit->selectAll();
    ui->passwordLineEdit->setFocus();
}

void SecurityVerification::on_closeButton_clicked()
{
    reject();
}
