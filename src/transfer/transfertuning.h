// Process-wide settings of the transfer engine that every worker reads when
// it starts a task: how many blocks of one file are in flight at once, and
// the rate budgets shared by all transfers of each direction (the backup's
// uploads included). The desktop program fills them from the account's
// settings table (applyStoredSettings) at login and whenever they are
// applied; the command-line client from its options.
#pragma once

#include <QString>

class RateBudget;

namespace TransferTuning {

constexpr int minBlocksInFlight = 1;
constexpr int maxBlocksInFlight = 8;
constexpr int defaultBlocksInFlight = 4;

// Settings-table keys: blocks in flight per file ("1" .. "8"), and the
// limits in KiB/s ("0" or empty: no limit).
inline const QString blocksKey = QStringLiteral("blocksinflight");
inline const QString uploadLimitKey = QStringLiteral("uploadlimit");
inline const QString downloadLimitKey = QStringLiteral("downloadlimit");

int blocksInFlight();
void setBlocksInFlight(int blocks); // clamped to 1 .. 8

RateBudget &uploadBudget();
RateBudget &downloadBudget();

// Blocks in flight from a stored text: an integer within 1 .. 8, otherwise
// the default.
int blocksFromSetting(const QString &text);
// A limit in KiB/s from a stored text: a non-negative integer, otherwise 0.
qint64 limitKibFromSetting(const QString &text);

// A rate given on a command line: a non-negative number of KiB/s, or of
// KiB/s or MiB/s with a "K" or "M" suffix ("512", "512K", "1.5M"). False on
// anything else. The result is in bytes per second.
bool parseRate(const QString &text, qint64 *bytesPerSecond);

// Reads the three settings of the logged-in account and applies them.
void applyStoredSettings();

} // namespace TransferTuning
