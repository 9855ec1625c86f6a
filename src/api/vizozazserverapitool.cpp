// Conventions shared by every operation, and the login and logout requests.
#include "vizozazserverapitool.h"

#include "apilog.h"
#include "app/deployment.h"
#include "formencoding.h"
#include "syncrequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QUrl>

namespace {
const QString kLoginPath = QStringLiteral("/public/login/doLogin.action");
const QString kLogoutPath = QStringLiteral("/velto/home/doLogout.action");
} // namespace

vizOzazServerApitool::vizOzazServerApitool(QObject *parent)
    : QObject(parent)
{ }

vizOzazServerApitool::~vizOzazServerApitool()
{
    // The manager owns its replies. A call still waiting further down the
    // stack holds its reply, so deletion is deferred in that case only.
    if (m_reply) {
        m_reply->deleteLater();
        if (m_manager)
            m_manager->deleteLater();
    } else {
        delete m_manager;
    }
}

QNetworkRequest vizOzazServerApitool::getNetworkRequest()
{
    m_request = standardNetworkRequest();
    return m_request;
}

QNetworkAccessManager *vizOzazServerApitool::getWorkManager()
{
    if (!m_manager)
        m_manager = new QNetworkAccessManager();
    return m_manager;
}

void vizOzazServerApitool::clearWorkManager()
{
    // Nothing to log out of when no request was ever sent.
    if (m_manager)
        userLogout();
    if (m_reply)
        m_reply->deleteLater();
    if (m_manager)
        m_manager->deleteLater();
    m_reply = nullptr;
    m_manager = nullptr;
    m_cookies.clear();
}

void vizOzazServerApitool::clearCookies()
{
    m_cookies.clear();
}

QList<QNetworkCookie> vizOzazServerApitool::getcookies() const
{
    return m_cookies;
}

void vizOzazServerApitool::setcookies(const QList<QNetworkCookie> &cookies)
{
    m_cookies = cookies;
}

void vizOzazServerApitool::setDiskserver(const QString &address)
{
    m_diskserver = address;
}

QString vizOzazServerApitool::diskserver() const
{
    return m_diskserver;
}

QString vizOzazServerApitool::serverBase()
{
    return Deployment::serverAddress() + QStringLiteral("/vizozaz");
}

bool vizOzazServerApitool::callJson(HttpMethod method, const QString &path, const QString &params,
    QJsonObject &reply, QByteArray *rawBody, bool withCookies)
{
    QNetworkAccessManager *manager = getWorkManager();
    // An object that never logged in (a worker carrying copied cookies)
    // prepares the standard request on its first call.
    if (m_request.rawHeaderList().isEmpty())
        getNetworkRequest();

    QString url = serverBase() + path;
    if (method == HttpMethod::Get && !params.isEmpty())
        url += QLatin1Char('?') + params;
    m_request.setUrl(QUrl(url));
    if (withCookies && !m_cookies.isEmpty())
        m_request.setHeader(QNetworkRequest::CookieHeader, QVariant::fromValue(m_cookies));
    else
        m_request.setHeader(QNetworkRequest::CookieHeader, QVariant());
    // Read at every call so a changed limit applies to the next request.
    m_request.setTransferTimeout(Deployment::transferTimeoutMs());

    QNetworkReply *sent = method == HttpMethod::Get ? manager->get(m_request)
                                                    : manager->post(m_request, params.toUtf8());
    // A call that re-enters through a timer while this one waits replaces
    // m_reply; each call still waits on its own reply.
    m_reply = sent;
    const SyncReply result = waitForReply(sent);
    if (m_reply == sent)
        m_reply = nullptr;

    if (rawBody)
        *rawBody = result.body;
    m_lastNetworkError = int(result.error);
    if (!result.ok) {
        // Qt's error codes below 200 are the network's (connection, timeout,
        // TLS, proxy); from 200 on the server answered with an error status.
        m_lastFailure = result.error >= QNetworkReply::ContentAccessDenied ? CallFailure::Server
                                                                           : CallFailure::Network;
        return false;
    }
    if (!parseJsonObject(result.body, reply)) {
        qCDebug(lcApi) << "unreadable reply from" << path;
        m_lastFailure = CallFailure::Server;
        return false;
    }
    m_lastFailure = CallFailure::None;
    return true;
}

bool vizOzazServerApitool::UserLogin(const QString &name, const QString &password, int type)
{
    getWorkManager();
    getNetworkRequest();

    const QString body = type == 0 ? QStringLiteral("cractName=%1&cractPwd=%2")
                                         .arg(URLEncoderWithUrl(name), URLEncoderWithUrl(password))
                                   : QStringLiteral("cractOuterUuid=%1").arg(name);

    QJsonObject reply;
    if (!callJson(HttpMethod::Post, kLoginPath, body, reply, nullptr, false))
        return false;
    if (!reply.value(QLatin1String("success")).toBool()) {
        qCDebug(lcApi) << "login refused";
        m_lastFailure = CallFailure::Refused;
        return false;
    }

    applyLoginAccounts(reply.value(QLatin1String("data")).toArray());
    m_password = password;
    m_loginType = type;
    if (type != 0)
        m_outerId = name;

    // The manager may have been dropped by a slot that ran during the wait.
    const QUrl loginUrl(serverBase() + kLoginPath);
    m_cookies
        = m_manager ? m_manager->cookieJar()->cookiesForUrl(loginUrl) : QList<QNetworkCookie>();
    return true;
}

void vizOzazServerApitool::applyLoginAccounts(const QJsonArray &accounts)
{
    // Each account object overwrites the previous; the last one counts.
    for (const QJsonValue &value : accounts) {
        const QJsonObject account = value.toObject();
        m_accountCode = account.value(QLatin1String("cractCode")).toString();
        m_accountName = account.value(QLatin1String("cractName")).toString();
        m_accountUuid = account.value(QLatin1String("uuid")).toString();
        m_mobile = account.value(QLatin1String("cractMobile")).toString();
        m_nature = account.value(QLatin1String("cractNature")).toString();
    }
}

bool vizOzazServerApitool::userLogout()
{
    QJsonObject reply;
    if (!callJson(HttpMethod::Get, kLogoutPath, QString(), reply))
        return false;
    return reply.value(QLatin1String("success")).toBool();
}
