// Placeholders of the transfer commands until they are built; this file is
// replaced by transfers.cpp.
#include "vizozazform.h"

void vizOzazForm::initLoadFileThreadPool()
{
}

void vizOzazForm::loadtransferViewNavigateBar()
{
}

void vizOzazForm::downloadButtonActionSlot()
{
}
