// The file page's set-up and its part in the window's page switch: the
// search field's clear button, the breadcrumb, the sort arrow, presses and
// hovers on the page's buttons, and the space display of the left panel.
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include "api/vizozazsession.h"
#include "app/coalescedcall.h"
#include "delegates/pathlistwidgetitem.h"
#include "delegates/restyle.h"
#include "dialogs/promptbox.h"
#include "rules/spacedisplay.h"
#include "store/userdbsession.h"
#include "services/uipixmap.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidgetAction>

namespace {

// Normal and hover pictures of the tool-bar buttons.
struct HoverPictures
{
    const char *objectName;
    const char *normal;
    const char *hover;
};

const HoverPictures kHoverPictures[] = {
    {"uploadbtn", ":/image/disk/upload000.png", ":/image/disk/upload111.png"},
    {"downloadbtn", ":/image/disk/xiazai000.png", ":/image/disk/xiazai111.png"},
    {"delbtn", ":/image/disk/delete000.png", ":/image/disk/delete111.png"},
    {"newDirectorybtn", ":/image/disk/newdir000.png", ":/image/disk/newdir111.png"},
    {"recoverButton", ":/image/disk/huanyuan000.png", ":/image/disk/huanyuan111.png"},
    {"emptyButton", ":/image/disk/qingkong000.png", ":/image/disk/qingkong111.png"},
    {"backButton", ":/image/disk/back000.png", ":/image/disk/back001.png"},
    {"refreshButton", ":/image/disk/refresh000.png", ":/image/disk/refresh001.png"},
};

const HoverPictures *hoverPicturesOf(const QObject *object)
{
    for (const HoverPictures &pictures : kHoverPictures) {
        if (object->objectName() == QLatin1String(pictures.objectName))
            return &pictures;
    }
    return nullptr;
}

} // namespace

// Does nothing beyond the base class. The page is unusable until setUp() runs, because ui stays
// null and every other member reads the form through it.
FilePage::FilePage(QWidget *parent)
    : QWidget(parent)
{ }

void FilePage::setUp(Ui::vizOzazForm *form)
{
    // The form belongs to the window. The page only keeps the pointer and never deletes it.
    ui = form;
    session = vizozazsession::getInstance();

    // Buttons and labels whose presses and hovers the page handles.
    const QList<QWidget *> watched {ui->backButton, ui->refreshButton, ui->uploadbtn,
        ui->downloadbtn, ui->delbtn, ui->newDirectorybtn, ui->selectAllButton,
        ui->gonggeselectAllButton, ui->recoverButton, ui->emptyButton, ui->listStyleButton,
        ui->fileName_label, ui->fileTime_label, ui->fileSize_label, ui->recyclebinpushbtn};
    // Routes every press, enter and leave of these widgets through eventFilter(), which turns a
    // left press into a click and swaps hover pictures.
    for (QWidget *widget : watched)
        widget->installEventFilter(this);
    // The column header labels get mouse move events even with no button held.
    for (QLabel *label : {ui->fileName_label, ui->fileTime_label, ui->fileSize_label})
        label->setMouseTracking(true);
    // Sets the resting pictures before any hover happens. The three labels are passed too, but
    // setButtonHover() returns early for anything that is not a button, so they are untouched.
    for (QWidget *widget : watched)
        setButtonHover(widget, false);

    connectWidgets();
    initSearchField();
    initListDelegates();
    initFileOperations();
    initMenu();
    initBreadcrumb();
    initPager();
    initSortArrow();
    initShortcuts();
    initFileTransfers();
}

void FilePage::connectWidgets()
{
    // These slots are reached both by keyboard or accessible clicks and by the click() that
    // eventFilter() issues on a left press.
    connect(ui->backButton, &QPushButton::clicked, this, &FilePage::on_backButton_clicked);
    connect(ui->refreshButton, &QPushButton::clicked, this, &FilePage::on_refreshButton_clicked);
    connect(
        ui->listStyleButton, &QPushButton::clicked, this, &FilePage::on_listStyleButton_clicked);
    connect(
        ui->selectAllButton, &QPushButton::clicked, this, &FilePage::on_selectAllButton_clicked);
    connect(ui->gonggeselectAllButton, &QPushButton::clicked, this,
        &FilePage::on_gonggeselectAllButton_clicked);
    connect(ui->searchLineEdit, &QLineEdit::returnPressed, this,
        &FilePage::on_searchLineEdit_returnPressed);
    connect(ui->searchPushButton, &QPushButton::clicked, this,
        &FilePage::on_searchPushButton_clicked);
    connect(ui->searchLineEdit, &QLineEdit::textChanged, this,
        &FilePage::on_searchLineEdit_textChanged);
    connect(ui->fileview, &QListWidget::doubleClicked, this, &FilePage::on_fileview_doubleClicked);
    connect(ui->fileview, &QListWidget::customContextMenuRequested, this,
        &FilePage::on_fileview_customContextMenuRequested);
    connect(ui->recyclebinpushbtn, &QPushButton::clicked, this,
        &FilePage::on_recyclebinpushbtn_clicked);
    connect(ui->delbtn, &QPushButton::clicked, this, &FilePage::on_delbtn_clicked);
    connect(
        ui->newDirectorybtn, &QPushButton::clicked, this, &FilePage::on_newDirectorybtn_clicked);
    connect(ui->recoverButton, &QPushButton::clicked, this, &FilePage::on_recoverButton_clicked);
    connect(ui->emptyButton, &QPushButton::clicked, this, &FilePage::on_emptyButton_clicked);
    connect(ui->uploadbtn, &QPushButton::clicked, this, &FilePage::on_uploadbtn_clicked);
    connect(ui->downloadbtn, &QPushButton::clicked, this, &FilePage::on_downloadbtn_clicked);
}

void FilePage::initSearchField()
{
    // Our own clear button instead of Qt's.
    ui->searchLineEdit->setClearButtonEnabled(false);
    // Parented to the line edit and put in its trailing position through a QWidgetAction, so it
    // sits inside the field in place of Qt's built-in clear button.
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
    // Keeps the arrow pointer over the button rather than the text cursor of the field around it.
    clearSearchButton->setCursor(Qt::ArrowCursor);
    auto *clearAction = new QWidgetAction(ui->searchLineEdit);
    clearAction->setDefaultWidget(clearSearchButton);
    ui->searchLineEdit->addAction(clearAction, QLineEdit::TrailingPosition);
    // Starts hidden.
    clearSearchButton->hide();
    connect(clearSearchButton, &QPushButton::clicked, this, &FilePage::cleanSearchEditButtonClick);
}

void FilePage::initBreadcrumb()
{
    // Lays the crumbs out as one horizontal row with no scroll bars.
    ui->pathListWidget->setFlow(QListView::LeftToRight);
    ui->pathListWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->pathListWidget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->pathListWidget->setItemDelegate(new PathListWidgetItem(this));
    ui->pathListWidget->setMouseTracking(true);
    connect(ui->pathListWidget, &QListWidget::itemClicked, this,
        &FilePage::backFilePathListItemClicked);
    // The root crumb is an otherwise empty record carrying only a name. The flag true tells
    // addFilePath() that it is the root.
    Diskfileinformation root;
    root.fileName = QStringLiteral("我的网盘");
    addFilePath(root, true);
}

void FilePage::initSortArrow()
{
    // Shown once the window has its geometry. A child of the column header:
    // it moves and hides with it.
    sortArrowLabel = new QLabel(ui->fileviewtoolbar);
    sortArrowLabel->setObjectName(QStringLiteral("sortArrowLabel"));
    sortArrowLabel->setFixedSize(18, 18);
    sortArrowLabel->setScaledContents(true);
    sortArrowLabel->setPixmap(uiPixmap(QStringLiteral(":/image/disk/jiangxu000.png")));
    // Lets presses pass through the arrow to the header label beneath it, so a click on the arrow
    // still sorts.
    sortArrowLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    sortArrowLabel->hide();
    initDelayTimer = new QTimer(this);
    initDelayTimer->setSingleShot(true);
    connect(initDelayTimer, &QTimer::timeout, this, &FilePage::OnInitdelay);
    // Fires once, one second after set-up, and then OnInitdelay() shows the arrow and applies the
    // sort type.
    initDelayTimer->start(1000);
}

void FilePage::OnInitdelay()
{
    // Stopping a single-shot timer that has already fired has no effect. This keeps the slot
    // harmless if it is also called directly.
    initDelayTimer->stop();
    sortArrowLabel->show();
    SetSortType();
}

void FilePage::applyFonts()
{
    // The size is set in pixels, so these labels do not follow the point-size scaling of the
    // window's own font.
    QFont small(QStringLiteral("Microsoft Yahei"));
    small.setPixelSize(12);
    // Each entry is cast to QWidget* because a braced list in a range-for needs a single element
    // type.
    for (QWidget *widget : {static_cast<QWidget *>(ui->spaceLabel),
             static_cast<QWidget *>(ui->recycleMsgLabel), static_cast<QWidget *>(ui->loadFileLabel),
             static_cast<QWidget *>(ui->fileName_label), static_cast<QWidget *>(ui->fileTime_label),
             static_cast<QWidget *>(ui->fileSize_label)})
        widget->setFont(small);
}

void FilePage::loadStart()
{
    // The root folder.
    currentDir = Diskfileinformation();
    // A default-constructed record stands for the drive's root, so this lists the top folder.
    loadFileList(currentDir);
    changeRecycleButtons();

    // List or grid, as the user left it.
    QString storedStyle;
    // If the setting is missing, listStyle is 0. A stored text that is not a number also becomes 0
    // through toInt().
    listStyle = UserDbSession::getInstance()->GetSettingsTable(
                    QStringLiteral("liststyle"), storedStyle)
        ? storedStyle.toInt()
        : 0;
    // Only 1 (grid) survives. Any other stored value, for example "2" or "-1", falls back to 0
    // (list).
    if (listStyle != 1)
        listStyle = 0;
    setListStyleAction();
}

bool FilePage::isCurrentPage() const
{
    // The page counts as current only while the stacked widget shows this very object.
    return ui->stackedWidget->currentWidget() == this;
}

int FilePage::ask(const QString &text, int kind, const QString &button1, const QString &button2,
    const QString &button3)
{
    // Uses the top-level window as the prompt's parent and returns the prompt's answer unchanged.
    return promptbox::ask(window(), text, kind, button1, button2, button3);
}

// --- presses and hovers ------------------------------------------------------------

bool FilePage::eventFilter(QObject *watched, QEvent *event)
{
    const bool isHeaderLabel = watched == ui->fileName_label || watched == ui->fileTime_label
        || watched == ui->fileSize_label;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Presses with other buttons are not consumed and go on to the widget's normal handling.
        if (mouse->button() != Qt::LeftButton)
            break;
        if (isHeaderLabel) {
            // A header press goes to headerLabelPressed() and is consumed, so the label itself
            // never sees it.
            headerLabelPressed(static_cast<QLabel *>(watched));
            return true;
        }
        // Any left press on a watched button first empties the search field, before that button
        // acts.
        ui->searchLineEdit->clear();
        // Buttons act on the press; the click runs the button's clicked slot,
        // the same one the keyboard and assistive technology reach.
        if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            // Because the press is consumed, the button never registers it itself. So the release
            // does not produce a second clicked signal: each press clicks exactly once.
            button->click();
            return true;
        }
        break;
    }
    // Enter and Leave only change pictures. They are not consumed and fall through to the base
    // class.
    case QEvent::Enter:
        setButtonHover(watched, true);
        break;
    case QEvent::Leave:
        setButtonHover(watched, false);
        break;
    default:
        break;
    }
    // The base implementation returns false, so unhandled events reach the watched widget as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void FilePage::setButtonHover(QObject *object, bool hovered)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (!button)
        return;
    // The picture follows the current view, and the hover state only picks the suffix. For
    // example, listStyle 0 while hovered gives ":/image/disk/gongge111.png", and listStyle 1 at
    // rest gives ":/image/disk/liebiao000.png".
    if (button == ui->listStyleButton) {
        const QString base = listStyle == 0 ? QStringLiteral(":/image/disk/gongge%1.png")
                                            : QStringLiteral(":/image/disk/liebiao%1.png");
        button->setIcon(QIcon(base.arg(hovered ? QStringLiteral("111") : QStringLiteral("000"))));
        return;
    }
    // Buttons with no row in the table, such as the select-all buttons, keep whatever icon they
    // have.
    if (const HoverPictures *pictures = hoverPicturesOf(button)) {
        button->setIcon(QIcon(QString::fromLatin1(hovered ? pictures->hover : pictures->normal)));
        button->setIconSize(QSize(18, 18));
    }
}

// --- the window's page switch --------------------------------------------------------

void FilePage::showSortArrow()
{
    // The arrow is null before initSortArrow(). It shows only in list view (listStyle 0) and only
    // while the time column's label would be visible in the window.
    if (sortArrowLabel)
        sortArrowLabel->setVisible(ui->fileTime_label->isVisibleTo(window()) && listStyle == 0);
}

void FilePage::enterPage()
{
    loadFileViewNavigateBar();
    showSortArrow();
}

void FilePage::leavePage()
{
    if (sortArrowLabel)
        sortArrowLabel->hide();
}

void FilePage::showPanel(bool shown)
{
    // Showing the panel also brings back the new-folder button, but only for the all-files type
    // (an empty key). The upload button comes back only when navigation row 0 is selected. Hiding
    // the panel leaves both buttons alone and just resets the row to 0.
    if (shown) {
        if (currentType().isEmpty())
            ui->newDirectorybtn->show();
        if (currentNavRow == 0)
            ui->uploadbtn->show();
    } else {
        currentNavRow = 0;
    }
    ui->spaceLabel->setVisible(shown);
    ui->spaceProgressBar->setVisible(shown);
    ui->recyclebinpushbtn->setVisible(shown);
}

void FilePage::showRoot()
{
    // Clears the category and folder, then asks for page 1 of the listing.
    currentNavItem = DiskNavbarItem();
    currentDir = Diskfileinformation();
    refreshCurrentPageFileListAction(1);
}

void FilePage::resetView()
{
    isRecycleView = false;
    isSearchMode = false;
    ui->newDirectorybtn->show();
    ui->uploadbtn->show();
    changeRecycleButtons();
    ui->searchLineEdit->clear();
    Diskfileinformation root;
    root.fileName = QStringLiteral("我的网盘");
    addFilePath(root, true);
}

void FilePage::reloadRoot()
{
    // Resets every piece of listing state (navigation row, category filter, folder, page 1) before
    // loading, so the new listing does not inherit the previous account's view.
    ui->spaceLabel->show();
    ui->spaceProgressBar->show();
    ui->recyclebinpushbtn->show();
    loadFileViewNavigateBar();
    // Selects the first navigation entry once the bar has been loaded.
    ui->DiskNavigateBar->setCurrentRow(0);
    currentNavItem = DiskNavbarItem();
    currentNavRow = 0;
    filterType.clear();
    currentDir = Diskfileinformation();
    currentPage = 1;
    loadFileList(currentDir);
}

void FilePage::clearEntries()
{
    // The view items, their records and the checked records are emptied together, so the lists
    // stay consistent with fileview.
    ui->fileview->clear();
    currentFileList.clear();
    selectedFileList.clear();
}

// --- the space display -----------------------------------------------------------------

void FilePage::requestSpaceRefresh()
{
    // Created on the first request only. Later requests reuse the same object with the interval
    // spaceRefreshIntervalMs.
    if (!spaceRefresh)
        spaceRefresh = new CoalescedCall(
            spaceRefreshIntervalMs, [this] { refreshSpaceCapacityInfo(); }, this);
    spaceRefresh->request();
}

void FilePage::refreshSpaceCapacityInfo()
{
    // spaceDisplay() turns the session's capacity data into the label text and a percentage for
    // the bar.
    const SpaceDisplay display = spaceDisplay(session->getSpaceCapacityInfo());
    ui->spaceLabel->setText(display.text);
    ui->spaceLabel->setAccessibleName(QStringLiteral("已用空间 %1").arg(display.text));
    ui->spaceProgressBar->setValue(display.percent);

    const QVariantMap recycle = session->getRecycleTimeInfo();
    // A missing or non-numeric retention value reads as 0, and a negative one is raised to 0. So
    // the hint never shows a negative day count.
    const int days = qMax(0, recycle.value(QStringLiteral("confRecycleBinRetentionDays")).toInt());
    ui->recycleMsgLabel->setText(
        QStringLiteral("提示：回收站占用用户空间，文件保存%1天后将被自动清除").arg(days));
}
