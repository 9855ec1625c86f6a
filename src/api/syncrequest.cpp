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

struct ReplyBodyLimit::State
{
    qint64 maxBytes = 0;
    bool exceeded = false;
    QByteArray body;
    QPointer<QNetworkReply> reply;

    void cutOff()
    {
        exceeded = true;
        body.clear();
        body.squeeze();
        qCWarning(lcApi) << "reply from" << reply->url().path() << "is longer than" << maxBytes
                         << "bytes; aborted";
        reply->abort();
    }
};

ReplyBodyLimit::ReplyBodyLimit()
    : m_state(std::make_shared<State>())
{ }

ReplyBodyLimit::ReplyBodyLimit(QNetworkReply *reply, qint64 maxBytes)
    : m_state(std::make_shared<State>())
{
    m_state->maxBytes = qMax<qint64>(0, maxBytes);
    m_state->reply = reply;
    if (!reply)
        return;
    // A small window is all Qt keeps unread; the rest waits in the socket.
    // Qt's network thread only hears of the window once the request has
    // been handed to it, which happens in a call the reply has queued for
    // itself: a window set now is lost there, so it is set again in a call
    // queued behind that one, before the first byte is read.
    const qint64 window = qBound<qint64>(64 * 1024, m_state->maxBytes + 1, 1024 * 1024);
    reply->setReadBufferSize(window);
    const std::shared_ptr<State> state = m_state;
    QMetaObject::invokeMethod(
        reply,
        [state, window] {
            if (state->reply && !state->reply->isFinished())
                state->reply->setReadBufferSize(window);
        },
        Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state] {
        if (state->exceeded || !state->reply)
            return;
        bool known = false;
        const qint64 announced
            = state->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > state->maxBytes)
            state->cutOff();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [state] {
        if (state->exceeded || !state->reply)
            return;
        const qint64 available = state->reply->bytesAvailable();
        if (state->body.size() + available > state->maxBytes) {
            state->cutOff();
            return;
        }
        state->body += state->reply->read(available);
    });
}

bool ReplyBodyLimit::exceeded() const
{
    return m_state->exceeded;
}

QNetworkReply::NetworkError ReplyBodyLimit::error() const
{
    if (m_state->exceeded)
        return QNetworkReply::UnknownServerError;
    return m_state->reply ? m_state->reply->error() : QNetworkReply::OperationCanceledError;
}

QByteArray ReplyBodyLimit::takeBody()
{
    State &state = *m_state;
    if (!state.exceeded && state.reply) {
        const qint64 available = state.reply->bytesAvailable();
        if (state.body.size() + available > state.maxBytes)
            state.cutOff();
        else
            state.body += state.reply->read(available);
    }
    if (state.exceeded)
        return QByteArray();
    QByteArray out;
    out.swap(state.body);
    return out;
}

SyncReply waitForReply(QNetworkReply *reply, qint64 maxBytes)
{
    SyncReply result;
    if (!reply)
        return result;
    QPointer<QNetworkReply> guard(reply);
    ReplyBodyLimit limit(reply, maxBytes);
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
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body = limit.takeBody();
    result.tooLong = limit.exceeded();
    result.error = limit.error();
    result.ok = result.error == QNetworkReply::NoError;
    if (result.ok)
        result.body = body;
    else
        qCDebug(lcApi) << "request failed:" << reply->url().path() << result.error
                       << result.httpStatus;
    reply->deleteLater();
    return result;
}

SyncReply syncGet(
    QNetworkAccessManager *manager, const QNetworkRequest &request, qint64 maxBytes)
{
    return waitForReply(manager->get(request), maxBytes);
}

SyncReply syncPost(QNetworkAccessManager *manager, const QNetworkRequest &request,
    const QByteArray &body, qint64 maxBytes)
{
    return waitForReply(manager->post(request, body), maxBytes);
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
