// Moves a frameless window with a left-button drag on its own surface.
#pragma once

#include <QObject>
#include <QPoint>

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowDragger(QWidget *window, StartTest canStart);

    QWidget *m_window;
    StartTest m_canStart;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
