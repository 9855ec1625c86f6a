// The user's preferences: key/value texts of the account database's settings
// table, read when needed. This file owns the list of keys, the defaults
// written at start-up and the set of values the settings dialog edits.
#pragma once

#include <QString>

class UserDbSession;
class loadfilethreadpool;

namespace SettingsKeys {
inline const QString downloadCount = QStringLiteral("downloadcount");
inline const QString uploadCount = QStringLiteral("uploadcount"); // read, never used
inline const QString useDefaultDownloadPath = QStringLiteral("usedefaultdownloadpath");
inline const QString defaultDownloadPath = QStringLiteral("defaultdownloadpath");
inline const QString lockWithMouse = QStringLiteral("islockwithmovemous");
inline const QString lockMinutes = QStringLiteral("lockwithmovemoustime");
inline const QString lockWithDesktop = QStringLiteral("islockwithlockpc");
inline const QString sound = QStringLiteral("issound");
inline const QString soundName = QStringLiteral("soundname");
inline const QString soundIndex = QStringLiteral("soundnameindex");
inline const QString showFloatingBall = QStringLiteral("ishidefloatingwindow"); // "1" shows it
} // namespace SettingsKeys

namespace Settings {

// The value stored under `key`, empty when there is none (or no database).
QString read(const QString &key);
// A flag is on when its text parses as a non-zero integer; empty or
// unparsable counts as off.
bool flag(const QString &text);
inline bool flagSet(const QString &key)
{
    return flag(read(key));
}

// Writes the default of every key that has one and is still empty. Returns
// whether the desktop-lock check is wanted ("islockwithlockpc" on).
bool applyDefaults(UserDbSession *db);

// The finish sound files, by radio-button index 0..2.
QString soundFile(int index);

// Passes a changed "downloadcount" to the scheduler at once. Returns the count
// handed over, or 0 when the setting is not a count of at least 1 or equals
// the scheduler's count.
int applyThreadCount(loadfilethreadpool *pool);

// Hands the stored blocks-in-flight count and rate limits to the transfer
// engine; running transfers see a new limit within a second.
void applyTransferTuning();

} // namespace Settings

// Everything the settings dialog edits, as it compares and stores it.
struct SettingsValues
{
    QString downloadCount;
    QString downloadPath;
    bool useDownloadPath = false;
    bool lockWithMouse = false;
    QString lockMinutes;
    bool lockWithDesktop = false;
    bool sound = false;
    QString soundIndex = QStringLiteral("0"); // "0", "1" or "2"
    bool showFloatingBall = false;
    QString blocksInFlight = QStringLiteral("4"); // "1" .. "8"
    QString uploadLimitKib = QStringLiteral("0"); // KiB/s, "0" = none
    QString downloadLimitKib = QStringLiteral("0");

    static SettingsValues stored();
    // Writes every value, and the sound file of the chosen index.
    void store() const;

    bool operator==(const SettingsValues &o) const;
    bool operator!=(const SettingsValues &o) const { return !(*this == o); }
};
