// The login dialog: user name and password, remembered account, automatic
// login. It ends with accept() only after the server accepted the account;
// the caller acts on the result of exec().
#pragma once

#include <QDialog>
#include <QString>

class QTimer;

namespace Ui {
class loginform;
}

// The message the dialog shows for input that cannot be sent, or an empty
// text when the login may go to the server. Checks in order: name, password,
// network.
QString loginInputProblem(const QString &name, const QString &password, bool networkOnline);

class loginform : public QDialog
{
    Q_OBJECT
public:
    static constexpr int autoLoginDelayMs = 1000;
    static constexpr int closedHeight = 460;
    static constexpr int openHeight = 520;

    explicit loginform(QWidget *parent = nullptr);
    ~loginform() override;

    // Fills in the remembered account (INI flags + users table) and arms the
    // automatic login when both flags say so, unless `stopTimer`.
    void loadUserlistWithStopTimer(bool stopTimer);
    // Logs in at once when automatic login is ticked and a name is filled in.
    void loginUser();

    QTimer *autoLoginTimerObject() const { return autoLoginTimer; }
    bool isPasswordShown() const { return passwordShown; }

public slots:
    void loginbtnclick();
    void checkautologinckbox();
    void checkrembpasswordckbox();
    void timeOutSlot();
    void on_showPushButton_clicked();
    void on_lookpushButton_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void failLogin(const QString &message);
    void setShowButtonIcon(bool hovered);
    void recordLogin();

    Ui::loginform *ui;
    bool passwordShown = false;
    QTimer *autoLoginTimer; // child; fires the automatic login once
};
