// One running client per user. The first start claims a per-user lock and
// listens on a private local socket; a later start hands its launch argument
// to the running one and ends. The running one emits activationRequested(),
// to which the login dialog and the main window connect to raise themselves.
//
// Wire format of a hand-over: a 4-byte big-endian length, then that many
// bytes of UTF-8 (at most maxMessageBytes); the receiver answers one byte
// '1' once it has taken the message.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxMessageBytes = 65535;

    // `name` is the base of the lock and socket files in the user's private
    // runtime directory; tests pass their own.
    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // "vizozaz-<user id>".
    static QString defaultName();

    // Claims the lock and starts listening. False when another instance
    // holds the lock (then call sendToRunning()).
    bool claim();
    bool isPrimary() const { return m_server != nullptr; }

    // Hands `argument` (the launch argument, possibly empty) to the running
    // instance. True once it acknowledged it within `timeoutMs`.
    bool sendToRunning(const QString &argument, int timeoutMs = 3000);

    QString socketPath() const;

signals:
    // Another start asked to be shown; `argument` is its launch argument.
    void activationRequested(const QString &argument);

private:
    void readMessage(QLocalSocket *socket);

    QString m_directory;
    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr; // child, only in the primary instance
};
