// Logging the command-line client in through the process-wide session, with
// a reason people can act on when it fails: the server refused the account,
// or it could not be reached (and why).
#pragma once

#include <QString>

struct LoginReport
{
    enum Outcome { Ok, Refused, Unreachable };
    Outcome outcome = Unreachable;
    QString detail; // for Unreachable: what the network said
};

// The account to use: the --user value, else VIZOZAZ_USER, else the account
// the desktop client logged in with last. Empty when none is known.
QString chooseUserName(const QString &fromOption);

// Logs in with vizozazsession (which also opens the account's store).
LoginReport logInSession(const QString &user, const QString &password);

// A short text for a network error code ("connection refused", "timeout").
QString networkErrorText(int error);
