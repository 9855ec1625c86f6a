// The frameless window: title-bar buttons, presses on the watched title-bar
// buttons and labels, and moving and resizing with the left mouse button.
#include "vizozazform.h"
#include "ui_vizozazform.h"
#include "dialogs/windowdragger.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>

namespace {

// Width of the band inside each edge that resizes the window.
constexpr int kEdgeBand = 2;

} // namespace

// Any left press on a watched object first clears the search text, including presses on the user
// labels and buttons.
bool vizOzazForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        ui->searchLineEdit->clear();
        if (watched == ui->UserLogoLB || watched == ui->UserNameLB) {
            // The user menu is anchored 200 px right of the name label's left edge, 14 px above
            // its bottom edge.
            popupUserMenu(QPoint(ui->UserNameLB->mapToGlobal(QPoint(0, 0)).x() + 200,
                ui->UserNameLB->mapToGlobal(QPoint(0, ui->UserNameLB->height())).y() - 14));
            return true;
        }
        // Buttons act on the press; the click runs the button's clicked slot,
        // the same one the keyboard and assistive technology reach.
        if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            // Consuming the press keeps the button from ever seeing it, so the later release does
            // not produce a second click.
            button->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void vizOzazForm::on_SystemMini_clicked()
{
    showMinimized();
}

void vizOzazForm::on_SystemMaxi_clicked()
{
    if (isMaximized()) {
        showNormal();
        ui->SystemMaxi->setIcon(QIcon(QStringLiteral(":/image/menu/systemmax.png")));
        ui->SystemMaxi->setAccessibleName(QStringLiteral("最大化"));
        ui->SystemMaxi->setToolTip(QStringLiteral("最大化"));
    } else {
        showMaximized();
        ui->SystemMaxi->setIcon(QIcon(QStringLiteral(":/image/menu/systemrestore.png")));
        ui->SystemMaxi->setAccessibleName(QStringLiteral("还原"));
        ui->SystemMaxi->setToolTip(QStringLiteral("还原"));
    }
}

// Resize codes are 0 top, 1 bottom, 2 left, 3 right, 4 top-left, 5 bottom-left, 6 bottom-right, 7
// top-right, and 8 for none or move. Corners are checked before sides. Example: with frame left
// 100, x 100 or 101 is onLeft and x 102 is not. A maximized window always gets 8. The codes index
// handToWindowSystem's table, so both orders must match.
int vizOzazForm::region(const QPoint &globalPos)
{
    const QRect frame = frameGeometry();
    const int left = frame.left();
    const int right = frame.right();
    const int top = frame.top();
    const int bottom = frame.bottom();
    const int x = globalPos.x();
    const int y = globalPos.y();
    const bool onLeft = x >= left && x < left + kEdgeBand;
    const bool onRight = x <= right && x > right - kEdgeBand;
    const bool onTop = y >= top && y < top + kEdgeBand;
    const bool onBottom = y <= bottom && y > bottom - kEdgeBand;
    const bool inX = x >= left && x <= right;
    const bool inY = y >= top && y <= bottom;

    if (isMaximized())
        resizeEdge = 8;
    else if (onTop && onLeft)
        resizeEdge = 4;
    else if (onBottom && onRight)
        resizeEdge = 6;
    else if (onBottom && onLeft)
        resizeEdge = 5;
    else if (onTop && onRight)
        resizeEdge = 7;
    else if (onLeft && inY)
        resizeEdge = 2;
    else if (onRight && inY)
        resizeEdge = 3;
    else if (onTop && inX)
        resizeEdge = 0;
    else if (onBottom && inX)
        resizeEdge = 1;
    else
        resizeEdge = 8;

    switch (resizeEdge) {
    case 4:
    case 6:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case 5:
    case 7:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case 2:
    case 3:
        setCursor(Qt::SizeHorCursor);
        break;
    case 0:
    case 1:
        setCursor(Qt::SizeVerCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
    return resizeEdge;
}

void vizOzazForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        leftButtonDown = true;
        // The offset from the frame's top-left corner is kept so the window moves without jumping
        // to the cursor.
        if (resizeEdge == 8)
            dragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QMainWindow::mousePressEvent(event);
}

void vizOzazForm::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPos();
    // Without a held button only the hover region is updated; the press then uses the region found
    // on the last such move.
    if (!leftButtonDown) {
        region(global);
    } else if (!isMaximized() && handToWindowSystem()) {
        leftButtonDown = false; // the window system moves or resizes it now
    } else if (!isMaximized()) {
        // This manual path runs only when the window system refused the move or resize; a
        // maximized window is neither moved nor resized.
        if (resizeEdge == 8)
            move(global - dragOffset);
        else
            resizeToCursor(global);
    }
    QMainWindow::mouseMoveEvent(event);
}

bool vizOzazForm::handToWindowSystem()
{
    // The entries follow region's codes 0 to 7, for example index 6 is BottomEdge|RightEdge. Any
    // other code returns false and falls back to the manual path.
    static const Qt::Edges edges[] = {Qt::TopEdge, Qt::BottomEdge, Qt::LeftEdge, Qt::RightEdge,
        Qt::TopEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge,
        Qt::TopEdge | Qt::RightEdge};
    if (resizeEdge == 8)
        return WindowDragger::startSystemMove(this);
    return resizeEdge >= 0 && resizeEdge < 8 && WindowDragger::startSystemResize(this, edges[resizeEdge]);
}

void vizOzazForm::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        leftButtonDown = false;
        // Releasing the button returns to move mode and the arrow cursor, so the next press drags
        // unless a later hover finds an edge.
        if (resizeEdge != 8) {
            resizeEdge = 8;
            setCursor(Qt::ArrowCursor);
        }
    }
    QMainWindow::mouseReleaseEvent(event);
}

// This works on geometry(), the area inside the frame, while region tests frameGeometry().
void vizOzazForm::resizeToCursor(const QPoint &globalPos)
{
    QRect area = geometry();
    const QSize minimum = minimumSize();
    const int x = globalPos.x();
    const int y = globalPos.y();
    // Each dragged side follows the cursor unless the window would become
    // smaller than its minimum size; the opposite side stays where it is.
    const auto dragLeft = [&] {
        // Example: with minimum width 400 and right edge 899, x 500 gives width 400 and moves the
        // left edge, while x 501 would give 399 and leaves it unchanged.
        if (area.right() - x + 1 >= minimum.width())
            area.setLeft(x);
    };
    const auto dragRight = [&] {
        if (x - area.left() + 1 >= minimum.width())
            area.setRight(x);
    };
    const auto dragTop = [&] {
        if (area.bottom() - y + 1 >= minimum.height())
            area.setTop(y);
    };
    const auto dragBottom = [&] {
        if (y - area.top() + 1 >= minimum.height())
            area.setBottom(y);
    };
    switch (resizeEdge) {
    case 0:
        dragTop();
        break;
    case 1:
        dragBottom();
        break;
    case 2:
        dragLeft();
        break;
    case 3:
        dragRight();
        break;
    case 4:
        dragTop();
        dragLeft();
        break;
    case 5:
        dragBottom();
        dragLeft();
        break;
    case 6:
        dragBottom();
        dragRight();
        break;
    case 7:
        dragTop();
        dragRight();
        break;
    default:
        // Code 8 or anything outside 0 to 7 returns before setGeometry, so the window does not
        // change.
        return;
    }
    setGeometry(area);
}
