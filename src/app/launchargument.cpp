/*
 * Turns a launch argument into a login: percent-decoded, prefix removed and trimmed, the text
 * splits on single spaces into account, password and an optional numeric login type.
 */
#include "launchargument.h"

#include "utils.h"

#include <QStringList>

const QString launchUrlPrefix = QStringLiteral("vizOzaz://");

QString launchTextFromArgument(const QString &argument)
{
    QString text = urldecode(argument);
    text.remove(launchUrlPrefix, Qt::CaseSensitive);
    return text.trimmed();
}

std::optional<LaunchLogin> parseLaunchText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QStringList fields = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (fields.first().isEmpty() || fields.size() < 2)
        return std::nullopt;

    LaunchLogin login;
    login.account = fields.at(0);
    login.password = fields.at(1);
    if (fields.size() >= 3) {
        bool ok = false;
        const int type = fields.at(2).toInt(&ok, 10);
        // A third field that is not a base-10 integer, such as "x", leaves loginType at 0.
        login.loginType = ok ? type : 0;
    }
    return login;
}
