#include "clilogin.h"

#include "api/syncrequest.h"
#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "app/syssetkeys.h"
#include "app/utils.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <QUrl>

QString chooseUserName(const QString &fromOption)
{
    if (!fromOption.trimmed().isEmpty())
        return fromOption.simplified();
    const QString fromEnv = qEnvironmentVariable("VIZOZAZ_USER").simplified();
    if (!fromEnv.isEmpty())
        return fromEnv;
    QSettings sysset(getSettingsInfoPath(), QSettings::IniFormat);
    return sysset.value(SysSetKeys::userName).toString().trimmed();
}

QString networkErrorText(int error)
{
    switch (QNetworkReply::NetworkError(error)) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("timeout");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the server closed the connection");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS handshake failed (is the server's certificate trusted?)");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("the network is down");
    default:
        return QStringLiteral("network error %1").arg(error);
    }
}

LoginReport logInSession(const QString &user, const QString &password)
{
    LoginReport report;
    if (vizozazsession::getInstance()->login(user, password, 0)) {
        report.outcome = LoginReport::Ok;
        return report;
    }

    // The login says only yes or no. Ask the server for anything at all: an
    // HTTP answer means it is there and refused the account.
    QNetworkAccessManager manager;
    QNetworkRequest probe = standardNetworkRequest();
    probe.setUrl(QUrl(Deployment::serverAddress() + QLatin1Char('/')));
    const SyncReply reply = syncGet(&manager, probe);
    if (reply.ok || reply.httpStatus > 0) {
        report.outcome = LoginReport::Refused;
        return report;
    }
    report.outcome = LoginReport::Unreachable;
    report.detail = networkErrorText(reply.error);
    return report;
}
