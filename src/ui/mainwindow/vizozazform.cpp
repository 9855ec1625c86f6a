// Construction of the main window and the wiring of its widgets.
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "delegates/vizozaznavigationbaritem.h"
#include "dialogs/promptbox.h"
#include "filepage/filepage.h"
#include "mainwindow/windowshadow.h"
#include "session/sessioncontrol.h"
#include "transfers/transferpage.h"
#include "services/uipixmap.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

namespace {

// Thin scroll bars shared by the window's lists.
const char kScrollBarStyle[] = "QScrollBar:vertical{width:6px;background:transparent;margin:0;}"
                               "QScrollBar::handle:vertical{background:rgb(206,212,219);"
                               "border-radius:3px;min-height:30px;}"
                               "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{"
                               "height:0;}"
                               "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{"
                               "background:transparent;}";

// The window's own look; the application style sheet adds the common parts.
const char kWindowStyle[] = R"(
QWidget#centralwidget { background: white; border-radius: 4px; }
QWidget#titleBar { background: rgb(248, 250, 252); border-bottom: 1px solid rgb(235, 238, 242);
    border-top-left-radius: 4px; border-top-right-radius: 4px; }
QLabel#titleLabel { font-size: 18px; font-weight: bold; color: rgb(26, 39, 52); }
QPushButton#filebtn, QPushButton#tranferbtn { border: none; background: transparent;
    font-size: 15px; color: rgb(78, 96, 116); border-bottom: 3px solid transparent; }
QPushButton#filebtn:hover, QPushButton#tranferbtn:hover { color: rgb(22, 119, 255); }
QPushButton#filebtn[Selected="true"], QPushButton#tranferbtn[Selected="true"] {
    color: rgb(22, 119, 255); border-bottom: 3px solid rgb(22, 119, 255); }
QLineEdit#searchLineEdit { border: 1px solid rgb(217, 217, 217); border-radius: 16px;
    padding: 0 10px; background: white; color: rgb(26, 39, 52); }
QLineEdit#searchLineEdit:focus { border-color: rgb(22, 119, 255); }
QPushButton#searchPushButton { border: none; border-radius: 16px; background: rgb(22, 119, 255);
    color: white; font-size: 12px; }
QPushButton#searchPushButton:hover { background: rgb(64, 145, 255); }
QLabel#UserLogoLB { border-radius: 16px; background: rgb(22, 119, 255); color: white;
    font-size: 15px; qproperty-alignment: AlignCenter; }
QLabel#UserNameLB { color: rgb(26, 39, 52); }
QPushButton#SystemSetting, QPushButton#SystemMini, QPushButton#SystemMaxi, QPushButton#SystemClose {
    border: none; background: transparent; border-radius: 4px; color: rgb(78, 96, 116);
    font-size: 16px; }
QPushButton#SystemSetting:hover, QPushButton#SystemMini:hover, QPushButton#SystemMaxi:hover {
    background: rgb(230, 236, 242); }
QPushButton#SystemClose:hover { background: rgb(232, 17, 35); color: white; }
QWidget#leftPanel { background: rgb(248, 250, 252); border-right: 1px solid rgb(235, 238, 242);
    border-bottom-left-radius: 4px; }
QListWidget#DiskNavigateBar { background: transparent; outline: none; }
QPushButton#recyclebinpushbtn { border: 1px solid rgb(217, 217, 217); border-radius: 4px;
    background: white; color: rgb(78, 96, 116); }
QPushButton#recyclebinpushbtn:hover, QPushButton#recyclebinpushbtn[Selected="true"] {
    border-color: rgb(22, 119, 255); color: rgb(22, 119, 255); background: rgb(230, 246, 255); }
QProgressBar#spaceProgressBar { border: none; border-radius: 3px; background: rgb(230, 234, 240); }
QProgressBar#spaceProgressBar::chunk { border-radius: 3px; background: rgb(22, 119, 255); }
QLabel#spaceLabel, QLabel#loadFileLabel, QLabel#recycleMsgLabel { color: rgb(78, 96, 116); }
QWidget#fileToolBar QPushButton { border: 1px solid rgb(217, 217, 217); border-radius: 4px;
    background: white; color: rgb(51, 51, 51); padding: 0 14px; }
QWidget#fileToolBar QPushButton:hover { border-color: rgb(102, 168, 253); color: rgb(22, 119, 255);
    background: rgb(230, 246, 255); }
QPushButton#uploadbtn { background: rgb(22, 119, 255); color: white; border-color: rgb(22, 119, 255); }
QPushButton#uploadbtn:hover { background: rgb(64, 145, 255); color: white; }
QPushButton#backButton, QPushButton#refreshButton, QPushButton#listStyleButton,
QPushButton#selectAllButton, QPushButton#gonggeselectAllButton {
    border: none; background: transparent; color: rgb(78, 96, 116); }
QListWidget#pathListWidget { background: transparent; outline: none; }
QWidget#fileviewtoolbar, QWidget#gonggefileviewtoolbar { background: rgb(248, 250, 252);
    border-radius: 4px; }
QLabel#fileName_label, QLabel#fileTime_label, QLabel#fileSize_label { color: rgb(78, 96, 116); }
QListWidget#fileview { background: white; outline: none; }
QWidget#transferpage QLabel { color: rgb(26, 39, 52); font-size: 14px; }
QWidget#transferpage QPushButton { border: 1px solid rgb(217, 217, 217); border-radius: 4px;
    background: white; color: rgb(51, 51, 51); padding: 0 14px; }
QWidget#transferpage QPushButton:hover { border-color: rgb(102, 168, 253); color: rgb(22, 119, 255); }
QToolButton#downloadEmptyButton, QToolButton#uploadEmptyButton, QToolButton#finishedEmptyButton {
    border: none; background: transparent; color: rgb(78, 96, 116); }
)";

} // namespace

vizOzazForm::vizOzazForm(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::vizOzazForm)
{
    // 1. Form, frameless translucent window, centred.
    FilePage::installUploadButtonAccessible();
    // setupUi has to come first, since every later step reaches its widgets through ui.
    ui->setupUi(this);
    // Set on the central widget so that the rules reach its children by object name.
    ui->centralwidget->setStyleSheet(QString::fromUtf8(kWindowStyle));
    ui->logoLabel->setPixmap(uiPixmap(QStringLiteral(":/image/disk/logo.png")));
    ui->SystemMini->setText(QStringLiteral("—"));
    ui->SystemClose->setText(QStringLiteral("✕"));
    ui->SystemMaxi->setIcon(QIcon(QStringLiteral(":/image/menu/systemmax.png")));
    ui->SystemSetting->setIcon(QIcon(QStringLiteral(":/image/disk/shezhi000.png")));
    ui->searchPushButton->setText(QStringLiteral("搜索"));
    ui->gonggeselectAllButton->setText(QStringLiteral(" 全选"));
    // Frameless, so the title bar's own buttons stand in for the system ones.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("网盘"));
    setWindowIcon(QIcon(QStringLiteral(":/image/disk/logo.png")));
    // A transparent margin around the central widget for its shadow, where
    // the desktop composites windows.
    WindowShadow::install(this);
    setMouseTracking(true);
    ui->centralwidget->setMouseTracking(true);
    // Centres on the primary screen's available area; with no screen the position is left as is.
    // E.g. an area of 1920x1040 with centre (959,519) and a 1000x700 window with centre (499,349)
    // moves the window to (460,170).
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }

    // 2. The pages take their widgets; the session object creates the tray
    // icon, the lock dialog and the floating ball.
    files = ui->filepage;
    transfers = ui->transferpage;
    transfers->setUp(ui);
    // Parented to the window, so Qt deletes it along with the window.
    session = new SessionControl(this, transfers);
    session->initSystemTray();
    session->initfloatwidget();

    // 3. Wiring.
    initparameter();

    // 4. Fonts, user (the shadow is painted by WindowShadow).
    applyFonts();
    refreshUserInformation();

    // 5. The root folder, in list or grid view as the user left it.
    files->loadStart();

    // 6. Stored settings, space, search field, background work.
    session->setDefaultSettingsInfomation();
    session->showFloatwidget();
    files->refreshSpaceCapacityInfo();
    files->clearSearchLineEditText();
    session->initBackupSynchronTool();
    // Stored transfer rows are loaded last, after initparameter has set up the transfer thread
    // pool.
    transfers->getloadfilefromdbtomodel();
}

vizOzazForm::~vizOzazForm()
{
    // Only the generated form is deleted here; the widgets and child objects go with the window's
    // parent chain.
    delete ui;
}

void vizOzazForm::initparameter()
{
    // Title-bar buttons and labels whose presses the window handles.
    for (QWidget *widget : {static_cast<QWidget *>(ui->SystemMini),
             static_cast<QWidget *>(ui->SystemMaxi), static_cast<QWidget *>(ui->SystemClose),
             static_cast<QWidget *>(ui->UserLogoLB), static_cast<QWidget *>(ui->UserNameLB)})
        widget->installEventFilter(this);
    // Both tab buttons share one slot, which tells them apart with sender().
    connect(ui->filebtn, &QPushButton::clicked, this, &vizOzazForm::buttonClick);
    connect(ui->tranferbtn, &QPushButton::clicked, this, &vizOzazForm::buttonClick);

    // The navigation bar, which each page fills with its own entries.
    ui->DiskNavigateBar->setItemDelegate(new vizOzazNavigationBarItem(this));
    ui->DiskNavigateBar->setMouseTracking(true);
    files->setUp(ui);
    // Only the vertical bars are styled, each on its own bar widget, so the style does not reach
    // other widgets.
    const QString scrollStyle = QString::fromLatin1(kScrollBarStyle);
    for (QAbstractScrollArea *list : {static_cast<QAbstractScrollArea *>(ui->fileview),
             static_cast<QAbstractScrollArea *>(ui->DiskNavigateBar),
             static_cast<QAbstractScrollArea *>(ui->downloadingListView),
             static_cast<QAbstractScrollArea *>(ui->uploadingListView),
             static_cast<QAbstractScrollArea *>(ui->finishedListView)})
        list->verticalScrollBar()->setStyleSheet(scrollStyle);
    // The pool is made before the download and upload signals are connected.
    transfers->initLoadFileThreadPool();

    // Between the pages: downloads and uploads asked for on the file page,
    // their fly-in and the uploaded entries; a search from the transfer page.
    connect(files, &FilePage::downloadRequested, transfers, &TransferPage::downloadFileAction);
    connect(files, &FilePage::uploadRequested, transfers, &TransferPage::uploadLocalFiles);
    connect(transfers, &TransferPage::downloadStarted, files, &FilePage::startAnimation);
    connect(transfers, &TransferPage::uploadFinished, files, &FilePage::onUploadFinished);
    connect(transfers, &TransferPage::folderMade, files, &FilePage::onFolderMade);
    // Goes through chargepage, so the search text is cleared and the root is shown as well.
    connect(files, &FilePage::pageWanted, this, [this] { chargepage(filePageIndex()); });
    // The session's requests.
    connect(session, &SessionControl::fileListCleared, files, &FilePage::clearEntries);
    connect(session, &SessionControl::accountChanged, this, &vizOzazForm::refreshData);
    // Clicking the real button goes through buttonClick, so the panel, the page and the selected
    // tab change just as for a user's click.
    connect(session, &SessionControl::transferListWanted, ui->tranferbtn, &QPushButton::click);

    // Sets the initial page state, lastPageButton included, so the first press on the file tab is
    // ignored.
    chargepage(filePageIndex());
}

void vizOzazForm::applyFonts()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    // setFont passes down to children that have no font of their own; the file page then applies
    // its own fonts.
    setFont(font);
    files->applyFonts();
}

int vizOzazForm::filePageIndex() const
{
    // indexOf gives -1 if the page is not in the stack; it is looked up on each call, so a
    // reordered stack still gives the right index.
    return ui->stackedWidget->indexOf(ui->filepage);
}

int vizOzazForm::transferPageIndex() const
{
    return ui->stackedWidget->indexOf(ui->transferpage);
}

FilePage *vizOzazForm::filePage() const
{
    return files;
}

SessionControl *vizOzazForm::sessionControl() const
{
    return session;
}

TransferPage *vizOzazForm::transferPage() const
{
    return transfers;
}

int vizOzazForm::showPromptBoxWith(const QString &text, int kind, const QString &button1,
    const QString &button2, const QString &button3)
{
    // Returns whatever promptbox::ask returns; the callers here compare it with 2.
    return promptbox::ask(this, text, kind, button1, button2, button3);
}
