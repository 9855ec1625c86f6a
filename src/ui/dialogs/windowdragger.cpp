/*
 * An event filter on one window that turns a left-button drag into a window move. A press accepted
 * by the optional test arms the drag and records where the cursor sits relative to the frame's
 * top-left; the first move with the button down asks the window system to move the window, and
 * only if it declines does each move place the window itself, keeping that offset. Releasing the
 * left button disarms it.
 */
#include "windowdragger.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

// Parented to the window, so it is destroyed with it.
WindowDragger::WindowDragger(QWidget *window, StartTest canStart)
    : QObject(window), m_window(window), m_canStart(std::move(canStart))
{
    window->installEventFilter(this);
}

WindowDragger *WindowDragger::install(QWidget *window, StartTest canStart)
{
    return new WindowDragger(window, std::move(canStart));
}

bool WindowDragger::startSystemMove(QWidget *window)
{
    // Works on the top-level window; one without a native window handle gives false.
    QWindow *handle = window ? window->window()->windowHandle() : nullptr;
    return handle && handle->startSystemMove();
}

bool WindowDragger::startSystemResize(QWidget *window, Qt::Edges edges)
{
    QWindow *handle = window ? window->window()->windowHandle() : nullptr;
    // Empty edges give false without asking the window system.
    return handle && edges && handle->startSystemResize(edges);
}

bool WindowDragger::compositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool WindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches; the window still gets every event.
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && (!m_canStart || m_canStart(mouse->pos()))) {
            m_dragging = true;
            m_triedSystemMove = false;
            // Example: cursor at global (500, 300), frame top-left at (400, 250): offset (100,
            // 50); a later move to (520, 310) places the frame at (420, 260).
            m_dragOffset = mouse->globalPos() - m_window->frameGeometry().topLeft();
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragging || !(mouse->buttons() & Qt::LeftButton))
            break;
        // Asked once per press: a refused system move is not retried while the button stays down.
        if (!m_triedSystemMove) {
            m_triedSystemMove = true;
            if (startSystemMove(m_window)) {
                m_dragging = false; // the window system has it now
                break;
            }
        }
        m_window->move(mouse->globalPos() - m_dragOffset);
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_dragging = false;
        break;
    default:
        break;
    }
    return false;
}
