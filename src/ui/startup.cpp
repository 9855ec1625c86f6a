#include "startup.h"

#include <QApplication>

int vizozazMain(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return 0;
}
