#include "uiresources.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmapCache>
#include <QtGlobal>

// Q_INIT_RESOURCE declares the bundle's registration function, which lives
// in the global namespace, so these calls must be made outside any namespace.
static void registerBundles()
{
    Q_INIT_RESOURCE(login);
    Q_INIT_RESOURCE(audio);
    Q_INIT_RESOURCE(other);
    Q_INIT_RESOURCE(web);
}

void initUiResources()
{
    static const bool registered = (registerBundles(), true);
    Q_UNUSED(registered);
}

QPixmap uiPixmap(const QString &path, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    qreal sourceRatio = 1.0;
    const QString file = devicePixelRatio > 1.0 ? qt_findAtNxFile(path, devicePixelRatio, &sourceRatio) : path;
    const QString key = QStringLiteral("vz-ui:%1@%2").arg(file).arg(sourceRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    if (!pixmap.load(file))
        return QPixmap();
    pixmap.setDevicePixelRatio(sourceRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
