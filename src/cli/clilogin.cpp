/*
 * Chooses the account name and logs the process-wide vizozazsession in. A failed login becomes a
 * LoginReport, sorted by the session's last call failure, and network error codes are mapped to
 * short texts.
 */
#include "clilogin.h"

#include "api/vizozazsession.h"
#include "app/syssetkeys.h"
#include "app/utils.h"

#include <QNetworkReply>
#include <QSettings>

// Tried in order: the option, then VIZOZAZ_USER, then the settings file. The first two are
// simplified (inner runs of spaces collapse to one), while the stored name is only trimmed.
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
    // Any code not listed falls to the default, for example "network error 99".
    switch (QNetworkReply::NetworkError(error)) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
    // A cancelled request is reported with the same text as a timeout.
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
    vizozazsession *session = vizozazsession::getInstance();
    if (session->login(user, password, 0)) {
        report.outcome = LoginReport::Ok;
        return report;
    }
    // Only a readable "no" from the server judges the account.
    switch (session->lastCallFailure()) {
    case vizOzazServerApitool::CallFailure::Refused:
        report.outcome = LoginReport::Refused;
        break;
    case vizOzazServerApitool::CallFailure::Server:
        report.outcome = LoginReport::ServerError;
        break;
    case vizOzazServerApitool::CallFailure::Network:
    // A failed login with no failure class recorded is also counted as unreachable, with the
    // network error as detail.
    case vizOzazServerApitool::CallFailure::None:
        report.outcome = LoginReport::Unreachable;
        report.detail = networkErrorText(session->lastNetworkError());
        break;
    }
    return report;
}
