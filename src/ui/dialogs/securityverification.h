// The password check before recycle bin entries are deleted for good: the
// dialog is accepted only after the server confirmed the login password.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

namespace Ui {
class SecurityVerification;
}

class vizOzazServerApitool;

class SecurityVerification : public QDialog
{
    Q_OBJECT
public:
    // What checkPassword() is told the password is.
    static const QString passwordKind;

    // Runs instead of the modal loop of exec(), for tests: it gets the dialog
    // (to type and press its button) and returns the result. An empty
    // function restores the modal dialog.
    using ExecHook = std::function<int(SecurityVerification *dialog)>;
    static void setExecHook(ExecHook hook);

    // `api`: the server client that checks the password; the session when null.
    explicit SecurityVerification(QWidget *parent = nullptr, vizOzazServerApitool *api = nullptr);
    ~SecurityVerification() override;

    QString errorText() const;

public slots:
    int exec() override;

private slots:
    void on_confirmButton_clicked();
    void on_closeButton_clicked();
    void on_passwordLineEdit_textChanged(const QString &text);
    void on_passwordLineEdit_returnPressed();

private:
    Ui::SecurityVerification *ui;
    vizOzazServerApitool *m_api;
};
