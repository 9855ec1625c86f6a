#include "syncrequest.h"

#include "app/deployment.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

QList<QSslCertificate> extraCaCertificates()
{
    const QString path = Deployment::caCertificateFile();
    if (path.isEmpty())
        return {};
    return QSslCertificate::fromPath(path, QSsl::Pem);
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
    if (!extra.isEmpty())
        tls.setCaCertificates(tls.caCertificates() + extra);
    request.setSslConfiguration(tls);
    request.setTransferTimeout(Deployment::transferTimeoutMs());
}

QNetworkRequest standardNetworkRequest()
{
    QNetworkRequest request;
    request.setRawHeader("User-Agent",
                         "Mozilla/5.0 (X11; Linux x86_64; rv:7.0.1) Gecko/20100101 Firefox/7.0.1");
    request.setRawHeader("Accept", "application/json,text/javascript,text/html,application/"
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
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    result.error = reply->error();
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.ok = result.error == QNetworkReply::NoError;
    if (result.ok)
        result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

SyncReply syncGet(QNetworkAccessManager *manager, const QNetworkRequest &request)
{
    return waitForReply(manager->get(request));
}

SyncReply syncPost(QNetworkAccessManager *manager, const QNetworkRequest &request,
                   const QByteArray &body)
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
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    out = document.object();
    return true;
}
