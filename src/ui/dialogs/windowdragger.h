// Moves a frameless window with a left-button drag on its own surface. Where
// the window system offers it (Wayland compositors, X11 window managers),
// the drag is handed to the window system's own move as soon as the mouse
// moves with the button down; elsewhere the window follows the mouse.
#pragma once

#include <QObject>
#include <QPoint>
#include <Qt>

#include <functional>

class QMouseEvent;
class QWidget;

class WindowDragger : public QObject
{
public:
    // Decides whether a left press (position in the window's coordinates)
    // may start a drag; without one every press on the window does.
    using StartTest = std::function<bool(const QPoint &pos)>;

    // Installs a dragger on window; it is owned by and lives with the window.
    static WindowDragger *install(QWidget *window, StartTest canStart = {});

    // The window system's own move or resize of `window`, for a press in
    // progress. False where the platform offers none: then the caller moves
    // or resizes the window itself.
    static bool startSystemMove(QWidget *window);
    static bool startSystemResize(QWidget *window, Qt::Edges edges);
    // True where windows cannot place themselves (Wayland): positions read
    // or set by the program mean nothing there.
    static bool compositorPlacesWindows();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowDragger(QWidget *window, StartTest canStart);

    QWidget *m_window;
    StartTest m_canStart;
    bool m_dragging = false;
    bool m_triedSystemMove = false;
    QPoint m_dragOffset;
};
