// Keys of the login flags file sysset.ini (INI format, section "login").
// Every value is a string; everything else lives in the account database.
#pragma once

#include <QString>

namespace SysSetKeys {
inline const QString userName = QStringLiteral("login/username"); // last account name
inline const QString userCode = QStringLiteral("login/usercode"); // last account code
inline const QString rememberMe = QStringLiteral("login/remeberme"); // "1" remember the password
inline const QString autoLogin = QStringLiteral("login/autologin"); // "1" log in automatically
inline const QString isLogin = QStringLiteral("login/islogin"); // "1" after login, "0" on exit
} // namespace SysSetKeys
