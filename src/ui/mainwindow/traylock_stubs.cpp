// Placeholders of the tray, lock and exit handling until they are built;
// this file is replaced by traylock.cpp.
#include "vizozazform.h"

void vizOzazForm::onhideformwidget()
{
}

void vizOzazForm::popupUserMenu(const QPoint &globalPos)
{
    Q_UNUSED(globalPos)
}
