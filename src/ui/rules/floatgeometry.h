// Where the floating ball and its popup go: placement, dragging, and tucking
// the ball away at the right screen edge. Pure functions of rectangles.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace FloatGeometry {

constexpr int tuckedVisibleWidth = 42; // what stays on screen of a tucked ball
constexpr int popupGap = 3; // between the ball and the popup or menu

// The ball's first place: 400 pixels left of the screen's right edge, 36 down.
QPoint initialPosition(const QRect &screen);

// The ball's place while dragging: under the cursor at the press offset, but
// never with its right edge past the screen's right edge.
QPoint dragPosition(const QPoint &globalCursor, const QPoint &pressOffset, const QSize &ball,
    const QRect &screen);

// The cursor (relative to the ball's top-left) is in the area below and to the
// left of the ball where the popup opens: wait before tucking the ball away.
bool cursorNearBall(const QPoint &cursor, const QSize &ball);

// The ball sits at the right edge (within 2 pixels), so it may be tucked.
bool atRightEdge(const QRect &ball, const QRect &screen);
// The ball sticks out past the right edge (tucked).
bool pastRightEdge(const QRect &ball, const QRect &screen);

// Tucked: moved right so that only its left 42 pixels stay on screen.
QRect tuckedGeometry(const QRect &ball, const QRect &screen);
// Fully visible again, flush with the right edge.
QRect shownGeometry(const QRect &ball, const QRect &screen);

// A popup or menu right-aligned under the ball.
QPoint popupPosition(const QRect &ball, const QSize &popup);

} // namespace FloatGeometry
