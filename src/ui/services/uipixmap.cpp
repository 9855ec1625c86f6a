/*
 * Loads a pixmap, preferring the high-density variant for ratios above 1, and caches each one by
 * file and ratio so repeated calls reuse it.
 */
#include "services/uipixmap.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmapCache>

QPixmap uiPixmap(const QString &path, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 0)
        devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    qreal sourceRatio = 1.0;
    const QString file
        = devicePixelRatio > 1.0 ? qt_findAtNxFile(path, devicePixelRatio, &sourceRatio) : path;
    // The key holds the source ratio, so the plain and @2x files are cached apart.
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
