/*
 * Runs the login dialog from start to accept. The constructor builds the frameless window and
 * routes Return in either field and the login button to loginbtnclick; a timer reaches the same
 * method through timeOutSlot. loadUserlistWithStopTimer reads the remember and auto-login flags
 * from the INI file, fills the fields from the user store and may start that timer. loginbtnclick
 * checks the input with loginInputProblem and calls the session's login. On success it stops the
 * timer, has recordLogin write the INI flags and the user store, and accepts; every failure goes
 * through failLogin, which re-enables the button.
 */
#include "loginform.h"

#include "ui_loginform.h"
#include "dialogs/windowdragger.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "app/records.h"
#include "app/syssetkeys.h"
#include "app/utils.h"
#include "store/userdbsession.h"

#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>

namespace {
// The button shows kLoggingInText from the start of loginbtnclick until failLogin or a successful
// login puts this caption back.
const QString kLoginText = QStringLiteral("登录");
const QString kLoggingInText = QStringLiteral("登录中...");

// A missing key converts to an empty string, so callers compare with "1" and treat anything else,
// absence included, as off.
QString iniValue(const QSettings &ini, const QString &key)
{
    return ini.value(key).toString().trimmed();
}

// The Normal image shows at rest; the Active image is used while the user interacts with the
// button, for example by hovering over it.
QIcon iconWithHover(const QString &normal, const QString &hover)
{
    QIcon icon;
    icon.addFile(normal, QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(hover, QSize(), QIcon::Active, QIcon::Off);
    return icon;
}

// Each call makes a new effect parented to the widget, so on_showPushButton_clicked can call this
// on every toggle without piling up effects.
void setShadow(QWidget *widget, const QPointF &offset)
{
    auto *shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setOffset(offset);
    shadow->setColor(QColor(241, 244, 240));
    shadow->setBlurRadius(5);
    widget->setGraphicsEffect(shadow); // replaces and deletes the previous one
}
} // namespace

// The first failing check decides the message: an empty name and an empty password together report
// only the name. The text is checked as typed, without trimming.
QString loginInputProblem(const QString &name, const QString &password, bool networkOnline)
{
    if (name.isEmpty())
        return QStringLiteral("请输入用户名!");
    if (password.isEmpty())
        return QStringLiteral("请输入密码!");
    if (!networkOnline)
        return QStringLiteral("请确认当前网络状态是否正常!");
    return QString();
}

loginform::loginform(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::loginform)
    , autoLoginTimer(new QTimer(this))
{
    ui->setupUi(this);
    WindowDragger::install(this);
    setWindowTitle(QStringLiteral("网盘"));
    setWindowIcon(QIcon(QStringLiteral(":/image/disk/logo.png")));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // closedHeight (460) matches the bottom panel hidden below; on_showPushButton_clicked switches
    // to openHeight (520) when the panel is shown.
    resize(510, closedHeight);

    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    for (QWidget *widget : {static_cast<QWidget *>(ui->lineEdit_un),
             static_cast<QWidget *>(ui->lineEdit_pass), static_cast<QWidget *>(ui->pushButton_login),
             static_cast<QWidget *>(ui->checkBox_AutoLogin),
             static_cast<QWidget *>(ui->checkBox_RembPassWord)})
        widget->setFont(font);
    // setFont keeps its own copy, so shrinking this QFont to 12 px leaves the five 14 px widgets
    // above unchanged.
    font.setPixelSize(12);
    ui->msglabel->setFont(font);
    ui->insecureLabel->setFont(font);
    // A plain http address off this machine: the password (at login and
    // with every keep-alive) crosses the network readable by anyone on the
    // way. Said, not refused.
    ui->insecureLabel->setVisible(Deployment::isUnencryptedRemote(Deployment::serverAddress()));

    setShadow(ui->pushButton_login, QPointF(0, 5));
    ui->lookpushButton->setIcon(iconWithHover(QStringLiteral(":/image/login/guangbi000.png"),
        QStringLiteral(":/image/login/guangbi001.png")));
    ui->bottomWidget->hide();
    // This must follow the hide above, because the icon is chosen from bottomWidget's hidden
    // state; here it picks the plain down arrow.
    setShowButtonIcon(false);
    ui->lineEdit_un->setFocus();

    // Return goes through click(), which does nothing on a disabled button, so Return is ignored
    // while loginbtnclick has the button disabled.
    connect(ui->lineEdit_un, &QLineEdit::returnPressed, ui->pushButton_login, &QPushButton::click);
    connect(ui->lineEdit_pass, &QLineEdit::returnPressed, ui->pushButton_login, &QPushButton::click);
    connect(ui->pushButton_login, &QPushButton::clicked, this, &loginform::loginbtnclick);
    connect(ui->checkBox_AutoLogin, &QCheckBox::clicked, this, &loginform::checkautologinckbox);
    connect(ui->checkBox_RembPassWord, &QCheckBox::clicked, this, &loginform::checkrembpasswordckbox);
    autoLoginTimer->setInterval(autoLoginDelayMs);
    connect(autoLoginTimer, &QTimer::timeout, this, &loginform::timeOutSlot);

    // This filter handles two things: a left press on SystemClose closes the dialog, and enter and
    // leave events on showPushButton swap its icon.
    ui->SystemClose->installEventFilter(this);
    ui->showPushButton->installEventFilter(this);
}

loginform::~loginform()
{
    delete ui;
}

// If rememberMe is not "1", this returns without touching the fields or the timer. Otherwise the
// remember box is ticked even when the store finds no user, and with autoLogin "1" the timer can
// still start. In that case the timed login stops at the empty-name message.
void loginform::loadUserlistWithStopTimer(bool stopTimer)
{
    const QSettings ini(getSettingsInfoPath(), QSettings::IniFormat);
    const QString remember = iniValue(ini, SysSetKeys::rememberMe);
    const QString autoLogin = iniValue(ini, SysSetKeys::autoLogin);
    if (remember != QLatin1String("1"))
        return;

    const QString name = iniValue(ini, SysSetKeys::userName);
    UserDbSession *db = UserDbSession::getInstance();
    // The store's current account is set from the INI name and code before the lookup reads from
    // it.
    db->setDbUserinformation(name, iniValue(ini, SysSetKeys::userCode));
    const QMap<QString, diskuserinformation> users = db->finduserinformation(name, true);

    ui->checkBox_RembPassWord->setChecked(true);
    if (!users.isEmpty()) {
        // QMap keeps its entries sorted by key, so first() is the entry with the smallest key when
        // several match.
        const diskuserinformation &user = users.first();
        ui->lineEdit_un->setText(user.name);
        ui->lineEdit_pass->setText(user.password);
        if (autoLogin == QLatin1String("1"))
            ui->checkBox_AutoLogin->setChecked(true);
    }
    // With stopTimer true, any automatic login already pending is cancelled, even though both
    // flags are "1".
    if (!stopTimer && autoLogin == QLatin1String("1"))
        autoLoginTimer->start(autoLoginDelayMs);
    else
        autoLoginTimer->stop();
}

void loginform::loginUser()
{
    // Only the name is checked here; an empty password is still caught by loginbtnclick. Because
    // this goes through click(), a disabled button makes the call a no-op.
    if (ui->checkBox_AutoLogin->isChecked() && !ui->lineEdit_un->text().isEmpty())
        ui->pushButton_login->click();
}

// This undoes the disabling that loginbtnclick does on entry. Every early return must pass through
// here, or the button stays disabled with the logging-in caption.
void loginform::failLogin(const QString &message)
{
    ui->pushButton_login->setEnabled(true);
    ui->pushButton_login->setText(kLoginText);
    ui->msglabel->setText(message);
}

void loginform::loginbtnclick()
{
    ui->pushButton_login->setEnabled(false);
    ui->pushButton_login->setText(kLoggingInText);
    ui->msglabel->clear();

    vizozazsession *session = vizozazsession::getInstance();
    const QString name = ui->lineEdit_un->text();
    const QString password = ui->lineEdit_pass->text();
    const QString problem = loginInputProblem(name, password, session->isNetWorkOnline());
    // Focus goes to the first empty field, in the same order as the checks. A network failure
    // leaves focus where it was.
    if (!problem.isEmpty()) {
        if (name.isEmpty())
            ui->lineEdit_un->setFocus();
        else if (password.isEmpty())
            ui->lineEdit_pass->setFocus();
        failLogin(problem);
        return;
    }

    // simplified() trims the name and collapses inner whitespace, for example "  a   b " becomes
    // "a b". The password is sent exactly as typed.
    if (!session->login(name.simplified(), password, 0)) {
        failLogin(QStringLiteral("请确认用户名和密码是否正确，并检查当前网络状态!"));
        return;
    }
    // Logged in: a pending automatic login must not log in a second time.
    autoLoginTimer->stop();
    // recordLogin reads the check boxes and the name field, so it runs before accept() ends exec()
    // with Accepted.
    recordLogin();
    ui->pushButton_login->setEnabled(true);
    ui->pushButton_login->setText(kLoginText);
    accept();
}

void loginform::recordLogin()
{
    vizozazsession *session = vizozazsession::getInstance();
    const bool remember = ui->checkBox_RembPassWord->isChecked();
    // Auto-login is stored only together with remember. Example: remember unticked and auto-login
    // ticked store both flags as "0".
    const bool autoLogin = remember && ui->checkBox_AutoLogin->isChecked();

    UserDbSession *db = UserDbSession::getInstance();
    db->setDbUserinformation(ui->lineEdit_un->text().trimmed(), session->accountCode());
    {
        QSettings ini(getSettingsInfoPath(), QSettings::IniFormat);
        ini.setValue(SysSetKeys::userName, session->accountName());
        ini.setValue(SysSetKeys::userCode, session->accountCode());
        ini.setValue(SysSetKeys::rememberMe, remember ? QStringLiteral("1") : QStringLiteral("0"));
        ini.setValue(SysSetKeys::autoLogin, autoLogin ? QStringLiteral("1") : QStringLiteral("0"));
        ini.setValue(SysSetKeys::isLogin, QStringLiteral("1"));
    }

    diskuserinformation user;
    user.id = session->accountUuid();
    user.code = session->accountCode();
    user.name = session->accountName();
    user.password = session->password(); // the store hands it to the keychain, never to SQL
    user.phone = session->mobile();
    // A value that is not a number gives 0 from toInt.
    user.sex = session->nature().toInt();
    user.autologin = autoLogin ? 1 : 0;
    user.isremember = remember ? 1 : 0;
    db->InsertUsers(user);
}

// This is connected to clicked, which setChecked does not emit, so the programmatic ticks in
// loadUserlistWithStopTimer do not trigger it. Ticking auto-login forces remember on.
void loginform::checkautologinckbox()
{
    if (ui->checkBox_AutoLogin->isChecked())
        ui->checkBox_RembPassWord->setChecked(true);
}

// This keeps the same rule from the other side: unticking remember clears auto-login.
void loginform::checkrembpasswordckbox()
{
    if (!ui->checkBox_RembPassWord->isChecked())
        ui->checkBox_AutoLogin->setChecked(false);
}

void loginform::timeOutSlot()
{
    // Stopping first means a failed automatic login is not retried every second.
    autoLoginTimer->stop();
    loginbtnclick();
}

void loginform::setShowButtonIcon(bool hovered)
{
    // Up arrows are shown when the panel is open, down arrows when it is closed; the hovered
    // variants come from eventFilter's enter and leave handling.
    const bool open = !ui->bottomWidget->isHidden();
    QString path;
    if (open)
        path = hovered ? QStringLiteral(":/image/login/shang1.png")
                       : QStringLiteral(":/image/login/shang0.png");
    else
        path = hovered ? QStringLiteral(":/image/login/xiajiantou1.png")
                       : QStringLiteral(":/image/login/xiajiantou0.png");
    ui->showPushButton->setIcon(QIcon(path));
    ui->showPushButton->setIconSize(QSize(12, 12));
}

// This toggles between 460 px with no shadow offset and 520 px with a 10 px downward shadow, then
// resets the arrow to its non-hovered image.
void loginform::on_showPushButton_clicked()
{
    if (ui->bottomWidget->isHidden()) {
        resize(510, openHeight);
        ui->bottomWidget->show();
        setShadow(ui->mainWidget, QPointF(0, 10));
    } else {
        resize(510, closedHeight);
        ui->bottomWidget->hide();
        setShadow(ui->mainWidget, QPointF(0, 0));
    }
    setShowButtonIcon(false);
}

void loginform::on_lookpushButton_clicked()
{
    // The echo mode, icon, tooltip and accessible name all follow this flag, so isPasswordShown
    // matches what the field displays.
    passwordShown = !passwordShown;
    if (passwordShown) {
        ui->lineEdit_pass->setEchoMode(QLineEdit::Normal);
        ui->lookpushButton->setIcon(iconWithHover(QStringLiteral(":/image/login/dakai000.png"),
            QStringLiteral(":/image/login/dakai001.png")));
        ui->lookpushButton->setToolTip(QStringLiteral("隐藏密码"));
        ui->lookpushButton->setAccessibleName(QStringLiteral("隐藏密码"));
    } else {
        ui->lineEdit_pass->setEchoMode(QLineEdit::Password);
        ui->lookpushButton->setIcon(iconWithHover(QStringLiteral(":/image/login/guangbi000.png"),
            QStringLiteral(":/image/login/guangbi001.png")));
        ui->lookpushButton->setToolTip(QStringLiteral("显示密码"));
        ui->lookpushButton->setAccessibleName(QStringLiteral("显示密码"));
    }
}

bool loginform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->SystemClose && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        close();
        return true;
    }
    // Enter and leave are not consumed, so the button still gets its own hover and click handling.
    if (watched == ui->showPushButton) {
        if (event->type() == QEvent::Enter)
            setShowButtonIcon(true);
        else if (event->type() == QEvent::Leave)
            setShowButtonIcon(false);
    }
    return QDialog::eventFilter(watched, event);
}
