// Restyles a widget after a dynamic property that its style sheet reads
// ("Selected") changed.
#pragma once

#include <QStyle>
#include <QWidget>

inline void restyle(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}
