// The finish sound. Whether and what to play comes from the account's
// settings ("issound" = "1" turns it on, "soundname" is the file, the first
// built-in sound when empty); playing goes through SoundPlayer so that tests
// see which file was asked for, and so that a machine without sound output
// simply stays silent. A new sound starts only when the last one finished.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class SoundPlayer
{
public:
    virtual ~SoundPlayer();
    // Whether the last sound is over (true before any was played).
    virtual bool isFinished() const = 0;
    virtual void play(const QString &file) = 0;
};

// Plays through QSound when the system has an audio output; without one it
// does nothing (QSound would wait for a sound server forever).
class QSoundPlayer : public SoundPlayer
{
public:
    QSoundPlayer();
    ~QSoundPlayer() override;
    bool isFinished() const override;
    void play(const QString &file) override;
    static bool hasOutput();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class FinishSound : public QObject
{
    Q_OBJECT
public:
    static inline const QString defaultSound = QStringLiteral(":/new/yinxiao1.wav");

    explicit FinishSound(QObject *parent = nullptr);
    ~FinishSound() override;

    // Replaces how sounds are played (takes ownership).
    void setPlayer(std::unique_ptr<SoundPlayer> player);

    // The file to play for these setting values, or empty for none.
    static QString soundFile(const QString &issound, const QString &soundname);

public slots:
    // Reads the settings and plays the finish sound when they say so.
    void finishPromptToneAction();

private:
    std::unique_ptr<SoundPlayer> m_player;
};
