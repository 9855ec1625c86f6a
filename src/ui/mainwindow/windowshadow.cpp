#include "windowshadow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QX11Info>

bool WindowShadow::translucencyAvailable()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return QX11Info::isCompositingManagerRunning();
    // Wayland always composites; offscreen renders the alpha channel as is.
    return true;
}

bool WindowShadow::install(QWidget *window, QColor colour)
{
    if (!translucencyAvailable()) {
        window->setAttribute(Qt::WA_TranslucentBackground, false);
        window->setContentsMargins(0, 0, 0, 0);
        return false;
    }
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    window->installEventFilter(new WindowShadow(window, colour));
    return true;
}

WindowShadow::WindowShadow(QWidget *window, QColor colour)
    : QObject(window)
    , m_colour(colour)
{ }

bool WindowShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint)
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (window->isMaximized() || window->isFullScreen())
        return false;
    // Repaints of the window's contents (a progress bar, a hover) reach the
    // window too; only those touching the margin need the shadow again.
    const QRect innerRect = window->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if ((static_cast<QPaintEvent *>(event)->region() - QRegion(innerRect)).isEmpty())
        return false;
    QPainter painter(window);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner(innerRect);
    // Rings fading out from the window's edge, like a blur of the given radius.
    for (int i = 1; i <= kMargin; ++i) {
        QColor c = m_colour;
        const double t = 1.0 - double(i - 1) / kMargin;
        c.setAlphaF(0.55 * t * t);
        QPainterPath ring;
        ring.addRoundedRect(inner.adjusted(-i, -i, i, i), i, i);
        ring.addRoundedRect(inner.adjusted(-(i - 1), -(i - 1), i - 1, i - 1), i - 1, i - 1);
        ring.setFillRule(Qt::OddEvenFill);
        painter.fillPath(ring, c);
    }
    return false;
}
