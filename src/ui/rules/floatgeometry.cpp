/*
 * Computes positions for the floating ball and its popup from plain rectangles. Each edge test is
 * measured against the screen's right edge, taken as x plus width.
 */
#include "rules/floatgeometry.h"

#include <algorithm>

namespace FloatGeometry {

namespace {
int screenRight(const QRect &screen)
{
    return screen.x() + screen.width(); // one past the last column
}
} // namespace

QPoint initialPosition(const QRect &screen)
{
    return QPoint(screenRight(screen) - 400, screen.y() + 36);
}

QPoint dragPosition(const QPoint &globalCursor, const QPoint &pressOffset, const QSize &ball,
    const QRect &screen)
{
    QPoint p = globalCursor - pressOffset;
    // Only the right side is clamped. For example, with screen x 0 and width 1920 and a ball 60
    // wide, a wanted x of 1900 becomes 1860; the left, top and bottom are not limited.
    p.setX(std::min(p.x(), screenRight(screen) - ball.width()));
    return p;
}

bool cursorNearBall(const QPoint &cursor, const QSize &ball)
{
    // For a ball 60 by 80, this accepts x from -79 to the right and y from 1 to 79, in ball
    // coordinates.
    return cursor.x() >= ball.width() - 139 && cursor.y() >= ball.height() - 79
        && cursor.y() <= ball.height() - 1;
}

bool atRightEdge(const QRect &ball, const QRect &screen)
{
    // This allows 2 pixels of slack below the edge, while pastRightEdge needs the ball to actually
    // cross it.
    return ball.x() + ball.width() > screenRight(screen) - 2;
}

bool pastRightEdge(const QRect &ball, const QRect &screen)
{
    return ball.x() + ball.width() > screenRight(screen);
}

QRect tuckedGeometry(const QRect &ball, const QRect &screen)
{
    QRect r = ball;
    // For a right edge of 1920 the left becomes 1878, whatever the ball's width.
    r.moveLeft(screenRight(screen) - tuckedVisibleWidth);
    return r;
}

QRect shownGeometry(const QRect &ball, const QRect &screen)
{
    QRect r = ball;
    r.moveLeft(screenRight(screen) - ball.width());
    return r;
}

QPoint popupPosition(const QRect &ball, const QSize &popup)
{
    return QPoint(ball.x() + ball.width() - popup.width(), ball.y() + ball.height() + popupGap);
}

} // namespace FloatGeometry
