// One running client per user. The first start claims a per-user lock and
// listens on a private local socket; a later start hands its launch argument
// to the running one and ends. The running one emits activationRequested(),
// to which the login dialog and the main window connect to raise themselves.
//
// Wire format of a hand-over: a 4-byte big-endian length, then that many
// bytes of UTF-8 (at most maxMessageBytes); the receiver answers one byte
// '1' once it has taken the message.
//
// The lock and socket live in a folder of this user alone (see
// LocalUser::runtimeFolder()). Both ends of a hand-over check that the other
// end is the same user; a lock or socket file of someone else is never used:
// the client then runs as the only instance and says so once.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxMessageBytes = 65535;

    // `name` is the base of the lock and socket files in the user's private
    // runtime folder; tests pass their own.
    explicit SingleInstance(const QString &name = defaultName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // "vizozaz-<user id>".
    static QString defaultName();

    // Claims the lock and starts listening. False when another instance
    // holds the lock (then call sendToRunning()). True without listening
    // when there is no private folder or its lock is not this user's: this
    // client then runs on its own (problem() says why).
    bool claim();
    bool isPrimary() const { return m_server != nullptr; }

    // Hands `argument` (the launch argument, possibly empty) to the running
    // instance. True once it acknowledged it within `timeoutMs`.
    // False at once when the socket, or the process behind it, is not this
    // user's.
    bool sendToRunning(const QString &argument, int timeoutMs = 3000);

    // Empty when there is no private folder.
    QString socketPath() const;
    QString lockPath() const;
    // Why this client does not take part in hand-overs; empty when it does.
    QString problem() const { return m_problem; }

    // Tests: the user id the ownership and peer checks take for this user's
    // own (by default the effective user id).
    static void setUserIdForTesting(uid_t uid);
    static void resetUserIdForTesting();

signals:
    // Another start asked to be shown; `argument` is its launch argument.
    void activationRequested(const QString &argument);

private:
    void readMessage(QLocalSocket *socket);
    void acceptConnections();
    // Records why there is no hand-over and says so on standard error once.
    void giveUp(const QString &problem);

    QString m_directory;
    QString m_name;
    QString m_problem;
    bool m_told = false; // the problem was reported
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr; // child, only in the primary instance
};
