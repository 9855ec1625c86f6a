/*
 * Drives the floating ball, a fixed 110×30 frameless tool window. It passes transfer updates to
 * its FloatLoadWidget popup through its own signals, and turns menu picks into command signals.
 * Two one-second timers handle hiding: leaving the ball starts ballHideTimer, whose slot asks the
 * popup to close and tucks the ball at the right edge, while the popup's leavewid starts
 * popupHideTimer. Entering the ball slides it back out and shows the popup. FloatGeometry does the
 * placement math; when the compositor places windows, dragging is handed to the system and no
 * starting position is set.
 */
#include "floating/floatwidget.h"

#include "dialogs/custommenu.h"
#include "rules/floatgeometry.h"
#include "floating/floatloadwidget.h"
#include "store/userdbsession.h"
#include "ui_floatwidget.h"
#include "services/uipixmap.h"
#include "dialogs/windowdragger.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>

namespace {
// Delay shared by both hide timers.
constexpr int kHideDelayMs = 1000;

// A null icon leaves that field at its default; the text is decoded as UTF-8 because the titles
// are Chinese.
MenuItemInformation menuItem(const char *text, const char *icon, const char *hoverIcon)
{
    MenuItemInformation item;
    item.text = QString::fromUtf8(text);
    if (icon)
        item.icon = QString::fromLatin1(icon);
    if (hoverIcon)
        item.hoverIcon = QString::fromLatin1(hoverIcon);
    return item;
}
} // namespace

FloatWidget::FloatWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::FloatWidget)
    , ballHideTimer(new QTimer(this))
    , popupHideTimer(new QTimer(this))
    , m_popup(nullptr)
    , m_menu(nullptr)
    , m_userDb(UserDbSession::getInstance())
{
    ui->setupUi(this);
    setFixedSize(110, 30);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    setFont(font);
    ui->logoLabel->setPixmap(uiPixmap(QStringLiteral(":/image/disk/floatlogo00.png")));

    connect(ballHideTimer, &QTimer::timeout, this, &FloatWidget::OnBallHideSlot);
    connect(popupHideTimer, &QTimer::timeout, this, &FloatWidget::OnFloatFileWidgetHideSlot);

    // The popup starts hidden and is shown only from enterEvent.
    m_popup = new FloatLoadWidget(this);
    m_popup->hide();
    // The ball's own signals are relayed to the popup, so outside code only needs to talk to
    // FloatWidget.
    connect(this, &FloatWidget::updateFloatWidgetData, m_popup,
        &FloatLoadWidget::OnUpdateFloatWidgetData);
    connect(this, &FloatWidget::parseFouce, m_popup, &FloatLoadWidget::OnParseFouce);
    connect(this, &FloatWidget::deloneloadfile, m_popup, &FloatLoadWidget::OnDelOneLoadFile);
    connect(m_popup, &FloatLoadWidget::leavewid, this, &FloatWidget::OnParseLeaveParentWid);

    m_menu = new custommenu(this);
    // The title comes back in menuItemClickAction, so these strings must match the ones there
    // exactly.
    m_menu->setItemsWithList({
        menuItem("打开主面板", ":/image/disk/loadfileitem_open_n.png",
            ":/image/disk/loadfileitem_open_m.png"),
        menuItem("全部开始", ":/image/disk/loadfileitem_start_n.png",
            ":/image/disk/loadfileitem_start_m.png"),
        menuItem("全部暂停", ":/image/disk/loadfileitem_stop_n.png",
            ":/image/disk/loadfileitem_stop_m.png"),
        menuItem("查看传输列表", ":/image/disk/chuanshu000.png", ":/image/disk/chuanshu001.png"),
        menuItem("设置", ":/image/disk/shezhi000.png", ":/image/disk/shezhi001.png"),
        menuItem("退出", nullptr, nullptr),
    });
    connect(m_menu, &custommenu::menuItemClickedSignals, this, &FloatWidget::menuItemClickAction);

    // Under Wayland the compositor places the ball; elsewhere it starts at
    // its usual corner.
    if (!WindowDragger::compositorPlacesWindows())
        move(FloatGeometry::initialPosition(screenGeometry()));
}

FloatWidget::~FloatWidget()
{
    delete ui;
}

QRect FloatWidget::screenGeometry() const
{
    if (!m_screen.isEmpty())
        return m_screen;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen a 1280×800 area is assumed.
    return screen ? screen->geometry() : QRect(0, 0, 1280, 800);
}

void FloatWidget::OnUpdateFloatWidgetData(const FloatLoadFileInformation &info)
{
    emit updateFloatWidgetData(info);
}

void FloatWidget::OnDelOneLoadFile(const QString &key)
{
    emit deloneloadfile(key);
}

void FloatWidget::menuItemClickAction(QString title)
{
    // A title that matches none of the six emits nothing.
    if (title == QStringLiteral("打开主面板"))
        emit showVizOzazMainWidget();
    else if (title == QStringLiteral("全部开始"))
        emit startAllTask();
    else if (title == QStringLiteral("全部暂停"))
        emit stopAllTask();
    else if (title == QStringLiteral("查看传输列表"))
        emit checkLiskTask();
    else if (title == QStringLiteral("设置"))
        emit showSetWidget();
    else if (title == QStringLiteral("退出"))
        emit setExitVizOzaz();
}

void FloatWidget::slideTo(const QRect &target)
{
    // A duration of 0 or less places the ball at once; otherwise the animation deletes itself when
    // it stops.
    if (m_animationMs <= 0) {
        setGeometry(target);
        return;
    }
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(m_animationMs);
    animation->setEasingCurve(QEasingCurve::Linear);
    animation->setStartValue(geometry());
    animation->setEndValue(target);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void FloatWidget::OnBallHideSlot()
{
    // The popup is asked to close on each tick while the ball is not hovered; OnParseFouce still
    // keeps it open while the popup itself is hovered.
    if (!isHovered)
        emit parseFouce();
    // While the cursor is on its way to or over the popup, look again later.
    if (FloatGeometry::cursorNearBall(QCursor::pos() - pos(), size()))
        return;
    // The timer stops only once the cursor is away from the ball and the popup; a tuck follows
    // only at the right edge.
    ballHideTimer->stop();
    const QRect screen = screenGeometry();
    if (FloatGeometry::atRightEdge(geometry(), screen))
        slideTo(FloatGeometry::tuckedGeometry(geometry(), screen));
}

void FloatWidget::OnFloatFileWidgetHideSlot()
{
    popupHideTimer->stop();
    if (!isHovered)
        emit parseFouce();
}

void FloatWidget::OnParseLeaveParentWid()
{
    // Each leave restarts the one-second countdown.
    popupHideTimer->start(kHideDelayMs);
}

void FloatWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        isDragging = true;
        // pressPos is inside the ball, so the drag keeps the grab point under the cursor.
        pressPos = event->pos();
    }
    QWidget::mousePressEvent(event);
}

void FloatWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (isDragging && (event->buttons() & Qt::LeftButton)) {
        // Under Wayland the first move hands the drag to the system, and isDragging is cleared so
        // it is handed over once.
        if (WindowDragger::compositorPlacesWindows()) {
            // The compositor moves it (a client cannot place itself there).
            isDragging = false;
            WindowDragger::startSystemMove(this);
        } else {
            // dragPosition gets the screen too, so the ball's new position can be clamped to it.
            move(FloatGeometry::dragPosition(event->globalPos(), pressPos, size(), screenGeometry()));
        }
    }
    QWidget::mouseMoveEvent(event);
}

void FloatWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        isDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void FloatWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit showVizOzazMainWidget();
    QWidget::mouseDoubleClickEvent(event);
}

void FloatWidget::keyPressEvent(QKeyEvent *event)
{
    // The keyboard's double click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit showVizOzazMainWidget();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FloatWidget::enterEvent(QEvent *event)
{
    isHovered = true;
    const QRect screen = screenGeometry();
    // A tucked ball slides back out.
    if (FloatGeometry::pastRightEdge(geometry(), screen))
        slideTo(FloatGeometry::shownGeometry(geometry(), screen));
    if (m_menu->isVisible())
        m_menu->hide();
    // IsShowWidget returns false when no transfer is listed, so the popup stays hidden. The popup
    // is placed against the ball's shown geometry, because the slide out may not have finished
    // yet.
    if (!m_popup->isVisible() && m_popup->IsShowWidget()) {
        const QRect ball(FloatGeometry::pastRightEdge(geometry(), screen)
                ? FloatGeometry::shownGeometry(geometry(), screen)
                : geometry());
        m_popup->move(FloatGeometry::popupPosition(ball, m_popup->size()));
        m_popup->show();
    }
    QWidget::enterEvent(event);
}

void FloatWidget::leaveEvent(QEvent *event)
{
    isHovered = false;
    // Starts the countdown that may close the popup and tuck the ball.
    ballHideTimer->start(kHideDelayMs);
    QWidget::leaveEvent(event);
}

void FloatWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The popup closes so that it and the menu never show together.
    if (m_popup->isVisible())
        m_popup->hide();
    // The menu is placed with the same rule as the popup, using sizeHint because the menu is not
    // shown yet.
    m_menu->popup(FloatGeometry::popupPosition(geometry(), m_menu->sizeHint()));
    event->accept();
}
