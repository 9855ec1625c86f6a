/*
 * Keeps one client running per user. claim() takes a lock file in the user's runtime folder and,
 * while holding it, listens on a local socket. A later start whose claim fails calls
 * sendToRunning(), which sends its argument as a length-prefixed frame, checks that the peer has
 * this user's uid and waits for a one-byte acknowledgement. On the listening side, each connection
 * from the same uid yields exactly one frame and one activationRequested() emission. When there is
 * no private folder or the files belong to someone else, giveUp() records why and warns once.
 */
#include "singleinstance.h"

#include "app/localuser.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QtEndian>

#include <unistd.h>

namespace {

// A test override for selfUid(). It is shared by every SingleInstance in the process until
// resetUserIdForTesting() clears it.
bool g_testUidSet = false;
uid_t g_testUid = 0;

uid_t selfUid()
{
    return g_testUidSet ? g_testUid : ::geteuid();
}

bool peerIsSelf(const QLocalSocket &socket)
{
    uid_t peer = 0;
    // False when the peer's uid cannot be read, so a peer of unknown uid is treated like a foreign
    // one.
    return LocalUser::peerUid(socket.socketDescriptor(), &peer) && peer == selfUid();
}

QByteArray frame(const QString &message)
{
    // Cut to maxMessageBytes so a frame built here never trips the receiver's length check. For
    // example, "ab" becomes the bytes 00 00 00 02 'a' 'b'.
    const QByteArray bytes = message.toUtf8().left(SingleInstance::maxMessageBytes);
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(bytes.size()), out.data());
    return out + bytes;
}

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
    // Never a folder other users can write to: one of them could take the
    // socket's name first and receive the launch argument (which may carry
    // a password).
    QString problem;
    // An empty folder disables claim() and sendToRunning(); the reason is kept so either of them
    // can report it through giveUp().
    m_directory = LocalUser::runtimeFolder(&problem);
    if (m_directory.isEmpty())
        m_problem = problem;
}

SingleInstance::~SingleInstance()
{
    // Stops listening while the object is still whole; the lock is released when m_lock's
    // QLockFile is destroyed.
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultName()
{
    return QStringLiteral("vizozaz-%1").arg(::getuid());
}

void SingleInstance::setUserIdForTesting(uid_t uid)
{
    g_testUid = uid;
    g_testUidSet = true;
}

void SingleInstance::resetUserIdForTesting()
{
    g_testUidSet = false;
}

QString SingleInstance::socketPath() const
{
    return m_directory.isEmpty() ? QString()
                                 : QDir(m_directory).filePath(m_name + QStringLiteral(".socket"));
}

QString SingleInstance::lockPath() const
{
    return m_directory.isEmpty() ? QString()
                                 : QDir(m_directory).filePath(m_name + QStringLiteral(".lock"));
}

void SingleInstance::giveUp(const QString &problem)
{
    // m_problem always takes the latest reason, but the warning is printed only once per object.
    m_problem = problem;
    if (m_told)
        return;
    m_told = true;
    qWarning("single instance: %s; running as the only instance", qPrintable(problem));
}

bool SingleInstance::claim()
{
    // Repeat calls return at once. m_server is set before listen() is tried, so this also holds
    // after a failed listen.
    if (m_server)
        return true;
    if (m_directory.isEmpty()) {
        giveUp(m_problem);
        return true;
    }
    // A lock file owned by another uid is never opened or taken over.
    if (LocalUser::isForeign(lockPath(), selfUid())) {
        giveUp(QStringLiteral("the lock %1 is not this user's").arg(lockPath()));
        return true;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (!m_lock->tryLock(0)) {
        // The unused QLockFile is dropped, so isPrimary() stays false and a later claim() starts
        // fresh.
        m_lock.reset();
        return false;
    }
    // Holding the lock, any socket file left is from an instance that died.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // Limits access to the socket file to its owning user, on top of the private folder.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qWarning("single instance: cannot listen on %s: %s", qPrintable(socketPath()),
            qPrintable(m_server->errorString()));
        // Still the only instance: go on without taking hand-overs.
        return true;
    }
    // Connected only when listen() succeeded, so a failed listen takes no hand-overs.
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    // One newConnection signal can stand for several queued clients, so all of them are drained.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSelf(*socket)) {
            qWarning("single instance: refused a hand-over from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A frame may arrive in pieces; every readyRead retries until the whole frame has arrived.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    // The "vz_done" property marks a socket whose one frame has been taken; anything it sends
    // afterwards is ignored.
    if (socket->property("vz_done").toBool() || socket->bytesAvailable() < 4)
        return;
    char header[4];
    // peek() leaves the header in the buffer until the whole frame is there. Header 00 00 00 05
    // with 7 bytes available waits for 9 bytes.
    socket->peek(header, 4);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length > quint32(maxMessageBytes)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + length))
        return;
    socket->read(4);
    const QString argument = QString::fromUtf8(socket->read(length));
    socket->setProperty("vz_done", true);
    // The single '1' that sendToRunning() waits for.
    socket->write("1", 1);
    socket->flush();
    emit activationRequested(argument);
}

bool SingleInstance::sendToRunning(const QString &argument, int timeoutMs)
{
    if (m_directory.isEmpty()) {
        giveUp(m_problem);
        return false;
    }
    // One deadline covers the retries, the write and the wait for the answer.
    const QDeadlineTimer deadline(timeoutMs);
    // The running instance may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        // Checked again on every attempt, since the socket file may appear during the wait.
        if (LocalUser::isForeign(socketPath(), selfUid(), true)) {
            giveUp(QStringLiteral("the socket %1 is not this user's").arg(socketPath()));
            return false;
        }
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // At least 1 ms, so an expired deadline never passes 0 or -1, which Qt's wait functions
        // take as "no wait" or "no limit".
        if (!socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // Pauses 50 ms between connection attempts instead of spinning until the deadline.
            QThread::msleep(50);
            continue;
        }
        // The file's owner says little once it is connected to: the
        // process listening must be this user's too.
        if (!peerIsSelf(socket)) {
            socket.abort();
            giveUp(QStringLiteral("the process behind %1 is not this user's").arg(socketPath()));
            return false;
        }
        socket.write(frame(argument));
        if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
        while (socket.bytesAvailable() < 1) {
            if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                return false;
        }
        // True only when the answer byte is '1'.
        return socket.read(1) == "1";
    }
    return false;
}
