// Construction of the main window and the wiring of its widgets.
#include "vizozazform.h"
#include "ui_vizozazform.h"

#include "api/vizozazsession.h"
#include "delegates/pathlistwidgetitem.h"
#include "dialogs/promptbox.h"
#include "mainwindow/windowshadow.h"
#include "store/userdbsession.h"
#include "session/sessioncontrol.h"
#include "transfers/transferpage.h"
#include "uiresources.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWidgetAction>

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
    ui->setupUi(this);
    ui->centralwidget->setStyleSheet(QString::fromUtf8(kWindowStyle));
    ui->logoLabel->setPixmap(uiPixmap(QStringLiteral(":/image/disk/logo.png")));
    ui->SystemMini->setText(QStringLiteral("—"));
    ui->SystemClose->setText(QStringLiteral("✕"));
    ui->SystemMaxi->setIcon(QIcon(QStringLiteral(":/image/menu/systemmax.png")));
    ui->SystemSetting->setIcon(QIcon(QStringLiteral(":/image/disk/shezhi000.png")));
    ui->searchPushButton->setText(QStringLiteral("搜索"));
    ui->gonggeselectAllButton->setText(QStringLiteral(" 全选"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("网盘"));
    setWindowIcon(QIcon(QStringLiteral(":/image/disk/logo.png")));
    // A transparent margin around the central widget for its shadow, where
    // the desktop composites windows.
    WindowShadow::install(this);
    setMouseTracking(true);
    ui->centralwidget->setMouseTracking(true);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - rect().center());
    }

    // 2. Process-wide services and the objects other concerns own.
    session = vizozazsession::getInstance();
    userDb = UserDbSession::getInstance();
    // -- transfers: the page creates the finish sound object and the message alert --
    transfers = ui->transferpage;
    transfers->setUp(ui);
    // -- file operations: create the preview window here --
    initFileOperations();
    // -- tray, lock, exit: the session object creates the tray icon and the floating ball --
    sessionObject = new SessionControl(this, transfers);
    sessionObject->initSystemTray();
    sessionObject->initfloatwidget();
    connect(sessionObject, &SessionControl::fileListCleared, this, [this] {
        ui->fileview->clear();
        currentFileList.clear();
        selectedFileList.clear();
    });
    connect(sessionObject, &SessionControl::accountChanged, this, &vizOzazForm::refreshData);
    connect(sessionObject, &SessionControl::transferListWanted, ui->tranferbtn,
        &QPushButton::click);

    // 3. Wiring.
    initparameter();

    // 4. Fonts, user (the shadow is painted by WindowShadow).
    applyFonts();
    refreshUserInformation();

    // 5. The root folder.
    currentDir = Diskfileinformation();
    loadFileList(currentDir);
    changeRecycleButtons();

    // 6. List or grid, as the user left it.
    QString storedStyle;
    listStyle = userDb->GetSettingsTable(QStringLiteral("liststyle"), storedStyle)
        ? storedStyle.toInt()
        : 0;
    if (listStyle != 1)
        listStyle = 0;
    setListStyleAction();

    // 7. Stored settings, space, search field, background work.
    // -- tray, lock, exit, settings: apply the stored settings here --
    sessionObject->setDefaultSettingsInfomation();
    sessionObject->showFloatwidget();
    refreshSpaceCapacityInfo();
    clearSearchLineEditText();
    // -- backup: start the backup synchroniser here --
    sessionObject->initBackupSynchronTool();
    // -- transfers: start the transfer-list check here --
    transfers->getloadfilefromdbtomodel();
}

vizOzazForm::~vizOzazForm()
{
    delete ui;
}

void vizOzazForm::initparameter()
{
    // Buttons and labels whose presses and hovers the window handles.
    const QList<QWidget *> watched {ui->SystemMini, ui->SystemMaxi, ui->SystemClose,
        ui->UserLogoLB, ui->UserNameLB, ui->backButton, ui->refreshButton, ui->uploadbtn,
        ui->downloadbtn, ui->delbtn, ui->newDirectorybtn, ui->selectAllButton,
        ui->gonggeselectAllButton, ui->recoverButton, ui->emptyButton, ui->listStyleButton,
        ui->fileName_label, ui->fileTime_label, ui->fileSize_label, ui->recyclebinpushbtn};
    for (QWidget *widget : watched)
        widget->installEventFilter(this);
    for (QLabel *label : {ui->fileName_label, ui->fileTime_label, ui->fileSize_label})
        label->setMouseTracking(true);
    for (QWidget *widget : watched)
        setButtonHover(widget, false);

    connect(ui->filebtn, &QPushButton::clicked, this, &vizOzazForm::buttonClick);
    connect(ui->tranferbtn, &QPushButton::clicked, this, &vizOzazForm::buttonClick);
    // -- settings: SystemSetting clicked opens the settings menu (on_SystemSetting_clicked) --

    // Search field: our own clear button instead of Qt's.
    ui->searchLineEdit->setClearButtonEnabled(false);
    clearSearchButton = new QPushButton(ui->searchLineEdit);
    clearSearchButton->setObjectName(QStringLiteral("clearSearchButton"));
    clearSearchButton->setAccessibleName(QStringLiteral("清除搜索"));
    clearSearchButton->setToolTip(QStringLiteral("清除搜索"));
    clearSearchButton->setIcon(QIcon(QStringLiteral(":/image/disk/clean_b.png")));
    clearSearchButton->setIconSize(QSize(15, 15));
    clearSearchButton->setFixedSize(15, 15);
    clearSearchButton->setFlat(true);
    clearSearchButton->setStyleSheet(
        QStringLiteral("QPushButton{border:none;background:transparent;}"));
    clearSearchButton->setCursor(Qt::ArrowCursor);
    auto *clearAction = new QWidgetAction(ui->searchLineEdit);
    clearAction->setDefaultWidget(clearSearchButton);
    ui->searchLineEdit->addAction(clearAction, QLineEdit::TrailingPosition);
    clearSearchButton->hide();
    connect(clearSearchButton, &QPushButton::clicked, this,
        &vizOzazForm::cleanSearchEditButtonClick);

    initListDelegates();

    // -- file operations: the menus --
    initMenu();
    const QString scrollStyle = QString::fromLatin1(kScrollBarStyle);
    for (QAbstractScrollArea *list : {static_cast<QAbstractScrollArea *>(ui->fileview),
             static_cast<QAbstractScrollArea *>(ui->DiskNavigateBar),
             static_cast<QAbstractScrollArea *>(ui->downloadingListView),
             static_cast<QAbstractScrollArea *>(ui->uploadingListView),
             static_cast<QAbstractScrollArea *>(ui->finishedListView)})
        list->verticalScrollBar()->setStyleSheet(scrollStyle);

    // Breadcrumb bar.
    ui->pathListWidget->setFlow(QListView::LeftToRight);
    ui->pathListWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->pathListWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->pathListWidget->setItemDelegate(new PathListWidgetItem(this));
    ui->pathListWidget->setMouseTracking(true);
    connect(ui->pathListWidget, &QListWidget::itemClicked, this,
        &vizOzazForm::backFilePathListItemClicked);
    Diskfileinformation root;
    root.fileName = QStringLiteral("我的网盘");
    addFilePath(root, true);

    initPager();

    // Sort arrow, shown once the window has its geometry.
    // A child of the column header: it moves and hides with it.
    sortArrowLabel = new QLabel(ui->fileviewtoolbar);
    sortArrowLabel->setObjectName(QStringLiteral("sortArrowLabel"));
    sortArrowLabel->setFixedSize(18, 18);
    sortArrowLabel->setScaledContents(true);
    sortArrowLabel->setPixmap(uiPixmap(QStringLiteral(":/image/disk/jiangxu000.png")));
    sortArrowLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    sortArrowLabel->hide();
    initDelayTimer = new QTimer(this);
    initDelayTimer->setSingleShot(true);
    connect(initDelayTimer, &QTimer::timeout, this, &vizOzazForm::OnInitdelay);
    initDelayTimer->start(1000);

    initShortcuts();

    // -- transfers: the transfer machinery, and the file list's side of it --
    transfers->initLoadFileThreadPool();
    connect(transfers, &TransferPage::downloadStarted, this, &vizOzazForm::startAnimation);
    connect(transfers, &TransferPage::uploadFinished, this, &vizOzazForm::onUploadFinished);
    initFileTransfers();
    chargepage(filePageIndex());
}

void vizOzazForm::OnInitdelay()
{
    initDelayTimer->stop();
    sortArrowLabel->show();
    SetSortType();
}

void vizOzazForm::applyFonts()
{
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    setFont(font);
    QFont small(font);
    small.setPixelSize(12);
    for (QWidget *widget : {static_cast<QWidget *>(ui->spaceLabel),
             static_cast<QWidget *>(ui->recycleMsgLabel), static_cast<QWidget *>(ui->loadFileLabel),
             static_cast<QWidget *>(ui->fileName_label), static_cast<QWidget *>(ui->fileTime_label),
             static_cast<QWidget *>(ui->fileSize_label)})
        widget->setFont(small);
}

int vizOzazForm::filePageIndex() const
{
    return ui->stackedWidget->indexOf(ui->filepage);
}

int vizOzazForm::transferPageIndex() const
{
    return ui->stackedWidget->indexOf(ui->transferpage);
}

SessionControl *vizOzazForm::sessionControl() const
{
    return sessionObject;
}

TransferPage *vizOzazForm::transferPage() const
{
    return transfers;
}

int vizOzazForm::showPromptBoxWith(const QString &text, int kind, const QString &button1,
    const QString &button2, const QString &button3)
{
    return promptbox::ask(this, text, kind, button1, button2, button3);
}

void vizOzazForm::restyle(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
