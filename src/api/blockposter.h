// Posts to the drive server from threads of its own, one kept-alive
// connection each: the transfers' block posts go this way.
//
// Qt's HTTP stack hands an upload body to the socket in 16 KiB pieces, with
// a trip through its network thread's event loop between pieces: a 1 MiB
// block cost 64 socket writes and some 400 cross-thread wake-ups, and the
// block loop ran at a fraction of what the link carries. Here cpp-httplib
// drives each connection and a block leaves in a few large writes.
//
// The requests are the same on the wire: the method, the URL, the headers
// of the QNetworkRequest they are made from (cookies included) and the body.
// They get the same TLS trust (system store plus the deployment's CA file,
// peer and host name verified, TLS 1.2 or later), the same stall timeout,
// and their replies the same size cap as every other request.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNetworkRequest;

class BlockPoster : public QObject
{
    Q_OBJECT
public:
    struct Answer
    {
        // NoError, or how the request failed, in Qt's terms: an HTTP error
        // status, a refused, reset or stalled connection, a TLS failure,
        // or UnknownServerError for a reply longer than allowed.
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        int httpStatus = 0; // 0 when no status line arrived
        bool tooLong = false; // cut off for its length
        QByteArray body; // empty unless the request succeeded
    };
    using Done = std::function<void(const Answer &)>;

    explicit BlockPoster(QObject *parent = nullptr);
    // Ends the requests still open (their callbacks never run) and waits
    // for the connections' threads.
    ~BlockPoster() override;

    // Sends `body` as a POST on a free connection (a new one when all are
    // busy). `done` runs on this object's thread once the answer is in. The
    // body is a std::string, the library's own type, so that a block goes
    // to the socket without another copy.
    void post(const QNetworkRequest &request, std::string body, qint64 maxReplyBytes, Done done);

    // Requests sent and not yet answered.
    int open() const;

private:
    class Lane;
    void answered(Lane *lane, const Answer &answer, const Done &done);

    std::vector<std::unique_ptr<Lane>> m_lanes;
};
