/*
 * Reads and writes the user's preferences as text values in the settings table of the
 * UserDbSession singleton. The free functions read single keys, interpret flags, seed defaults at
 * start-up and push the stored thread count and tuning into the transfer code. SettingsValues
 * gathers everything the dialog edits: stored() loads it, store() writes it, and operator== lets
 * the dialog tell whether its widgets differ from what is stored.
 */
#include "settings/settingsvalues.h"

#include "store/userdbsession.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/transfertuning.h"

namespace Settings {

QString read(const QString &key)
{
    // If the lookup fills nothing, the value stays empty, so a missing key reads as "".
    QString value;
    UserDbSession::getInstance()->GetSettingsTable(key, value);
    return value;
}

bool flag(const QString &text)
{
    // Trimming makes " 1 " count as on. "abc" parses to 0, so it is off, while "-1" is on.
    return text.trimmed().toInt() != 0;
}

bool applyDefaults(UserDbSession *db)
{
    static const struct
    {
        // The entries refer to the key constants, which have static storage, so the table holds no
        // copies of them.
        const QString &key;
        const char *value;
    } defaults[] = {
        {SettingsKeys::uploadCount, "3"},
        {SettingsKeys::downloadCount, "3"},
        {SettingsKeys::useDefaultDownloadPath, "0"},
        {SettingsKeys::lockMinutes, "10"},
        {SettingsKeys::sound, "1"},
        {SettingsKeys::soundName, ":/new/yinxiao1.wav"},
    };
    for (const auto &d : defaults) {
        QString value;
        db->GetSettingsTable(d.key, value);
        // Only empty keys are written, so choices the user already made survive every start-up. A
        // stored "0" is not empty and is kept.
        if (value.isEmpty())
            db->InsertSettingsTable(d.key, QString::fromLatin1(d.value));
    }
    QString desktopLock;
    db->GetSettingsTable(SettingsKeys::lockWithDesktop, desktopLock);
    // The desktop-lock flag is returned whether or not any default was just written.
    return flag(desktopLock);
}

// Any other index, negatives included, maps to the same file that applyDefaults stores as the
// default sound name.
QString soundFile(int index)
{
    switch (index) {
    case 1:
        return QStringLiteral(":/new/yinxiao2.wav");
    case 2:
        return QStringLiteral(":/new/yinxiao3.wav");
    default:
        return QStringLiteral(":/new/yinxiao1.wav");
    }
}

int applyThreadCount(loadfilethreadpool *pool)
{
    if (!pool)
        return 0;
    bool ok = false;
    const int count = read(SettingsKeys::downloadCount).trimmed().toInt(&ok);
    // Example: with "5" stored and the pool at 3, the pool is set to 5 and 5 is returned. With
    // "0", "x", or "3" stored while the pool is at 3, the pool is left as it is and 0 is returned.
    if (!ok || count < 1 || count == pool->GetThreadCount())
        return 0;
    pool->SetSetingThreadcount(count);
    return count;
}

void applyTransferTuning()
{
    TransferTuning::applyStoredSettings();
}

} // namespace Settings

SettingsValues SettingsValues::stored()
{
    namespace K = SettingsKeys;
    SettingsValues v;
    v.downloadCount = Settings::read(K::downloadCount);
    v.downloadPath = Settings::read(K::defaultDownloadPath);
    v.useDownloadPath = Settings::flagSet(K::useDefaultDownloadPath);
    v.lockWithMouse = Settings::flagSet(K::lockWithMouse);
    v.lockMinutes = Settings::read(K::lockMinutes);
    v.lockWithDesktop = Settings::flagSet(K::lockWithDesktop);
    v.sound = Settings::flagSet(K::sound);
    const int index = Settings::read(K::soundIndex).toInt();
    // An out-of-range or unparsable index such as "7" becomes "0", so it always names one of the
    // three radio buttons.
    v.soundIndex = QString::number(index >= 0 && index <= 2 ? index : 0);
    v.showFloatingBall = Settings::flagSet(K::showFloatingBall);
    // The stored texts pass through the TransferTuning conversions and back to text. Values
    // therefore come out in the same numeric form that currentValues builds from the widgets, and
    // the two sides compare equal.
    v.blocksInFlight = QString::number(
        TransferTuning::blocksFromSetting(Settings::read(TransferTuning::blocksKey)));
    v.uploadLimitKib = QString::number(
        TransferTuning::limitKibFromSetting(Settings::read(TransferTuning::uploadLimitKey)));
    v.downloadLimitKib = QString::number(
        TransferTuning::limitKibFromSetting(Settings::read(TransferTuning::downloadLimitKey)));
    return v;
}

void SettingsValues::store() const
{
    namespace K = SettingsKeys;
    UserDbSession *db = UserDbSession::getInstance();
    const auto flagText = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    db->InsertSettingsTable(K::downloadCount, downloadCount);
    db->InsertSettingsTable(K::defaultDownloadPath, downloadPath);
    db->InsertSettingsTable(K::useDefaultDownloadPath, flagText(useDownloadPath));
    db->InsertSettingsTable(K::lockWithMouse, flagText(lockWithMouse));
    db->InsertSettingsTable(K::lockMinutes, lockMinutes);
    db->InsertSettingsTable(K::lockWithDesktop, flagText(lockWithDesktop));
    db->InsertSettingsTable(K::sound, flagText(sound));
    db->InsertSettingsTable(K::showFloatingBall, flagText(showFloatingBall));
    // The sound file is derived from the index on every store, so "soundname" and "soundnameindex"
    // cannot drift apart.
    db->InsertSettingsTable(K::soundName, Settings::soundFile(soundIndex.toInt()));
    db->InsertSettingsTable(K::soundIndex, soundIndex);
    db->InsertSettingsTable(TransferTuning::blocksKey, blocksInFlight);
    db->InsertSettingsTable(TransferTuning::uploadLimitKey, uploadLimitKib);
    db->InsertSettingsTable(TransferTuning::downloadLimitKey, downloadLimitKib);
}

bool SettingsValues::operator==(const SettingsValues &o) const
{
    // Every field takes part in the comparison, and the dialog's Apply button depends on it. A new
    // field must therefore be added here as well as in stored(), store() and currentValues().
    return downloadCount == o.downloadCount && downloadPath == o.downloadPath
        && useDownloadPath == o.useDownloadPath && lockWithMouse == o.lockWithMouse
        && lockMinutes == o.lockMinutes && lockWithDesktop == o.lockWithDesktop
        && sound == o.sound && soundIndex == o.soundIndex
        && showFloatingBall == o.showFloatingBall && blocksInFlight == o.blocksInFlight
        && uploadLimitKib == o.uploadLimitKib && downloadLimitKib == o.downloadLimitKib;
}
