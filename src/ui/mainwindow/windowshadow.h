#pragma once

#include <QColor>
#include <QObject>

class QWidget;

// The soft shadow around the frameless main window.
//
// A graphics effect on the central widget would re-render the whole window
// into an off-screen picture for every repaint inside it (a progress bar, a
// hover) — 70 to 170 ms a time with a full list. The shadow is painted
// instead into the window's transparent margin, which child repaints never
// touch. Without a compositing manager a transparent margin shows black, so
// there the window keeps no margin and no shadow.
class WindowShadow : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMargin = 8;

    // Sets up `window` (translucency, margins) and paints its shadow when
    // the desktop can show one. Returns whether it does.
    static bool install(QWidget *window, QColor colour = QColor(205, 207, 208));

    // Whether windows with transparent parts show them as such here.
    static bool translucencyAvailable();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowShadow(QWidget *window, QColor colour);

    QColor m_colour;
};
