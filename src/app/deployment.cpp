/*
 * Keeps the deployment values in one function-local static, filled from the environment on first
 * use, and guards every read and write with one mutex so worker threads can read them. The address
 * getters strip trailing slashes, and the preview address falls back to the drive server's.
 */
#include "deployment.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

namespace {

struct Values
{
    QString server;
    QString previewServer;
    QString caFile;
    QString databaseKey;
    // An unset, unparsable or non-positive environment value leaves this default in place.
    int timeoutMs = 30000;
};

QString fromEnvironment(const char *name, const QString &fallback)
{
    const QByteArray value = qgetenv(name);
    // An empty variable counts as unset and yields the fallback.
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

// Read from any thread (workers build their own requests); guarded by mutex().
Values &values()
{
    // The lambda runs once; the language makes that first initialization thread-safe, and the
    // mutex covers later changes.
    static Values v = [] {
        Values init;
        init.server = fromEnvironment("VIZOZAZ_SERVER", QStringLiteral("http://127.0.0.1:8080"));
        init.previewServer = fromEnvironment("VIZOZAZ_PREVIEW_SERVER", QString());
        init.caFile = fromEnvironment("VIZOZAZ_CA_FILE", QString());
        init.databaseKey = fromEnvironment("VIZOZAZ_DB_KEY", QStringLiteral("qv*5172"));
        bool ok = false;
        const int timeout = qEnvironmentVariableIntValue("VIZOZAZ_TRANSFER_TIMEOUT_MS", &ok);
        if (ok && timeout > 0)
            init.timeoutMs = timeout;
        return init;
    }();
    return v;
}

QMutex &mutex()
{
    static QMutex m;
    return m;
}

QString withoutTrailingSlash(QString address)
{
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace

namespace Deployment {

bool isUnencryptedRemote(const QString &address)
{
    const QUrl url(address.trimmed());
    // Any scheme other than http, https included, returns false.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress ip(host);
    return ip.isNull() || !ip.isLoopback();
}

QString serverAddress()
{
    QMutexLocker lock(&mutex());
    return withoutTrailingSlash(values().server);
}

void setServerAddress(const QString &address)
{
    QMutexLocker lock(&mutex());
    values().server = address;
}

QString previewServerAddress()
{
    QMutexLocker lock(&mutex());
    const QString preview = values().previewServer;
    return withoutTrailingSlash(preview.isEmpty() ? values().server : preview);
}

void setPreviewServerAddress(const QString &address)
{
    QMutexLocker lock(&mutex());
    values().previewServer = address;
}

QString caCertificateFile()
{
    QMutexLocker lock(&mutex());
    return values().caFile;
}

void setCaCertificateFile(const QString &path)
{
    QMutexLocker lock(&mutex());
    values().caFile = path;
}

QString databaseKey()
{
    QMutexLocker lock(&mutex());
    return values().databaseKey;
}

int transferTimeoutMs()
{
    QMutexLocker lock(&mutex());
    return values().timeoutMs;
}

void setTransferTimeoutMs(int milliseconds)
{
    QMutexLocker lock(&mutex());
    // Zero or a negative value restores the 30000 ms default.
    values().timeoutMs = milliseconds > 0 ? milliseconds : 30000;
}

} // namespace Deployment
