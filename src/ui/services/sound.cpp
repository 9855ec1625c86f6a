/*
 * Plays the finish sound when the account's settings turn it on. FinishSound reads two settings,
 * turns them into a file with soundFile, and hands that file to its SoundPlayer only when the
 * previous sound is over. QSoundPlayer asks once whether any audio output exists and keeps the
 * answer.
 */
#include "services/sound.h"

#include "store/userdbsession.h"

#include <QAudioDeviceInfo>
#include <QSound>

SoundPlayer::~SoundPlayer() = default;

struct QSoundPlayer::Private
{
    std::unique_ptr<QSound> sound;
    // Holds -1 until the first play, then 1 or 0, so the device list is read once per player.
    int hasOutput = -1; // not asked yet
};

QSoundPlayer::QSoundPlayer()
    : d(std::make_unique<Private>())
{ }

QSoundPlayer::~QSoundPlayer() = default;

bool QSoundPlayer::hasOutput()
{
    return !QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty();
}

bool QSoundPlayer::isFinished() const
{
    return !d->sound || d->sound->isFinished();
}

void QSoundPlayer::play(const QString &file)
{
    if (d->hasOutput < 0)
        d->hasOutput = hasOutput() ? 1 : 0;
    if (d->hasOutput == 0)
        return;
    d->sound = std::make_unique<QSound>(file);
    d->sound->play();
}

FinishSound::FinishSound(QObject *parent)
    : QObject(parent)
    , m_player(std::make_unique<QSoundPlayer>())
{ }

FinishSound::~FinishSound() = default;

void FinishSound::setPlayer(std::unique_ptr<SoundPlayer> player)
{
    m_player = std::move(player);
}

QString FinishSound::soundFile(const QString &issound, const QString &soundname)
{
    bool ok = false;
    // Only a value that parses to 1 turns sound on: " 1" does, while "0", "yes" or empty text do
    // not.
    if (issound.trimmed().toInt(&ok) != 1 || !ok)
        return QString();
    return soundname.isEmpty() ? defaultSound : soundname;
}

void FinishSound::finishPromptToneAction()
{
    QString issound;
    QString soundname;
    UserDbSession *db = UserDbSession::getInstance();
    db->GetSettingsTable(QStringLiteral("issound"), issound);
    db->GetSettingsTable(QStringLiteral("soundname"), soundname);
    const QString file = soundFile(issound, soundname);
    // A finish that arrives while a sound is still playing is dropped, not queued, so rapid
    // finishes give one tone.
    if (file.isEmpty() || !m_player || !m_player->isFinished())
        return;
    m_player->play(file);
}
