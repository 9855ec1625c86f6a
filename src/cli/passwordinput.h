// Where the account password comes from: the environment variable
// VIZOZAZ_PASSWORD, else standard input — a prompt with echo switched off
// when it is a terminal, the first line otherwise. Never the command line.
#pragma once

#include <QString>

// False with `error` set when no password could be read.
bool readPassword(const QString &user, QString *password, QString *error);
