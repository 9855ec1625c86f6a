// Decoding of the launch argument "vizOzaz://<percent-encoded text>" into the
// account, password and login type of a direct login.
#pragma once

#include <QString>
#include <optional>

struct LaunchLogin
{
    QString account; // account name, or the outer user id when loginType != 0
    QString password; // may be empty for an outer-id login
    int loginType = 0; // 0 name and password, anything else outer id
};

extern const QString launchUrlPrefix; // "vizOzaz://"

// The launch text of a command-line argument: percent-decoded ('+' kept),
// every "vizOzaz://" removed, trimmed.
QString launchTextFromArgument(const QString &argument);

// The login a launch text asks for. Fields are separated by single spaces
// (empty fields kept). No login when the text or the account field is empty,
// or when the text holds only an account with no password field: such a
// launch falls back to the login dialog.
std::optional<LaunchLogin> parseLaunchText(const QString &text);
