#include "syncrequest.h"

#include "apilog.h"
#include "app/deployment.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

Q_LOGGING_CATEGORY(lcApi, "vizozaz.api")

namespace {

QList<QSslCertificate> extraCaCertificates()
{
    const QString path = Deployment::caCertificateFile();
    if (path.isEmpty())
        return {};
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        qCWarning(lcApi) << "no PEM certificate could be read from the CA file" << path;
    return certificates;
}

} // namespace

void applyTransportSettings(QNetworkRequest &request)
{
    // Only matters for an https server: peers are verified against the
    // system's trust store (plus the deployment's own CA, if any).
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    const QList<QSslCertificate> extra = extraCaCertificates();
    if (!extra.isEmpty()) {
        // Setting the CA list switches off the on-demand loading of the
        // system store, so the system's roots must be listed explicitly or
        // every publicly trusted server would stop verifying.
        tls.setCaCertificates(
            tls.caCertificates() + QSslConfiguration::systemCaCertificates() + extra);
    }
    request.setSslConfiguration(tls);
    request.setTransferTimeout(Deployment::transferTimeoutMs());
}

QNetworkRequest standardNetworkRequest()
{
    QNetworkRequest request;
    request.setRawHeader(
        "User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1");
    request.setRawHeader("Accept",
        "application/json,text/javascript,text/html,application/"
        "xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setRawHeader("Accept-Language", "zh-cn,zh;q=0.5");
    request.setRawHeader("Accept-Encoding", "deflate");
    request.setRawHeader("Accept-Charset", "utf-8;q=0.7,*;q=0.7");
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    applyTransportSettings(request);
    return request;
}

SyncReply waitForReply(QNetworkReply *reply)
{
    SyncReply result;
    if (!reply)
        return result;
    QPointer<QNetworkReply> guard(reply);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply destroyed under the wait (its manager deleted by a slot that
        // ran meanwhile) never finishes; leave the loop rather than hang.
        QObject::connect(reply, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!guard) {
        result.error = QNetworkReply::OperationCanceledError;
        return result;
    }
    result.error = reply->error();
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.ok = result.error == QNetworkReply::NoError;
    if (result.ok)
        result.body = reply->readAll();
    else
        qCDebug(lcApi) << "request failed:" << reply->url().path() << result.error
                       << result.httpStatus;
    reply->deleteLater();
    return result;
}

SyncReply syncGet(QNetworkAccessManager *manager, const QNetworkRequest &request)
{
    return waitForReply(manager->get(request));
}

SyncReply syncPost(
    QNetworkAccessManager *manager, const QNetworkRequest &request, const QByteArray &body)
{
    return waitForReply(manager->post(request, body));
}

bool parseJsonObject(const QByteArray &body, QJsonObject &out, bool trim)
{
    QByteArray bytes = body;
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if ((trim ? bytes.trimmed() : bytes).isEmpty())
        return false;
    // Through text and back: a stray invalid UTF-8 sequence becomes U+FFFD
    // instead of failing the whole reply.
    bytes = QString::fromUtf8(bytes).toUtf8();
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    out = document.object();
    return true;
}
