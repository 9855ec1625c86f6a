// Logging the command-line client in through the process-wide session, with
// a reason people can act on when it fails: the server refused the account,
// answered with an error, or could not be reached (and why).
#pragma once

#include <QString>

struct LoginReport
{
    // ServerError: the server answered, but with an error status or a
    // reply that could not be read; the account was not judged.
    enum Outcome { Ok, Refused, Unreachable, ServerError };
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
