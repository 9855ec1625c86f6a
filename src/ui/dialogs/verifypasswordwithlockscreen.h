// The lock dialog: the client stays locked until the login password is typed.
// Running transfers go on meanwhile. Closing it only hides it (the client
// stays locked); the window decides what a dismissed dialog leaves behind.
#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class VerifyPasswordWithLockScreen;
}
class vizOzazServerApitool;

class VerifyPasswordWithLockScreen : public QDialog
{
    Q_OBJECT
public:
    explicit VerifyPasswordWithLockScreen(QWidget *parent = nullptr);
    ~VerifyPasswordWithLockScreen() override;

    // A login that kept no password of its own (an outer-id login, or one
    // made without a password) can only be checked by the server.
    static bool needsServerCheck(int loginType, const QString &keptPassword);

    // The session whose login the password must match; the process-wide
    // session unless a test sets another.
    void setSession(vizOzazServerApitool *session) { m_session = session; }

    void checkPasswordAction();
    void clearPasswordAction();
    QString errorText() const;

public slots:
    void on_oKButton_clicked();
    void on_passwordLineEdit_returnPressed();
    void on_passwordLineEdit_textChanged(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    vizOzazServerApitool *session() const;

    Ui::VerifyPasswordWithLockScreen *ui;
    vizOzazServerApitool *m_session = nullptr;
};
