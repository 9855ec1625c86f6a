#include "blockposter.h"

#include "apilog.h"
#include "app/deployment.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace {

struct Task
{
    bool tls = false;
    std::string host; // a name or an address, IPv6 without brackets
    int port = 0;
    std::string target; // path and query
    httplib::Headers headers;
    std::string body;
    size_t maxReplyBytes = 0;
    BlockPoster::Done done;
};

// The error Qt reports for an HTTP error status.
QNetworkReply::NetworkError errorOfStatus(int status)
{
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status >= 500 ? QNetworkReply::UnknownServerError
                             : QNetworkReply::UnknownContentError;
    }
}

QNetworkReply::NetworkError errorOf(httplib::Error error)
{
    switch (error) {
    case httplib::Error::Connection:
        return QNetworkReply::ConnectionRefusedError;
    case httplib::Error::ConnectionTimeout:
        return QNetworkReply::TimeoutError;
    case httplib::Error::Read:
    case httplib::Error::Write:
        // Reset, closed early, or silent past the stall timeout.
        return QNetworkReply::RemoteHostClosedError;
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLLoadingCerts:
    case httplib::Error::SSLServerVerification:
        return QNetworkReply::SslHandshakeFailedError;
    case httplib::Error::Canceled:
        return QNetworkReply::OperationCanceledError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

// The Host header as Qt writes it: the ASCII form of the name, an IPv6
// address in brackets, and the port when the URL names one.
std::string hostHeaderOf(const QUrl &url)
{
    QString host = url.host(QUrl::FullyEncoded);
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    if (url.port() != -1)
        host += QLatin1Char(':') + QString::number(url.port());
    return host.toStdString();
}

// The system's trust store and the deployment's CA file, if it has one.
X509_STORE *trustStoreWith(const QString &caFile)
{
    X509_STORE *store = X509_STORE_new();
    if (!store)
        return nullptr;
    X509_STORE_set_default_paths(store);
    if (X509_STORE_load_file(store, QFile::encodeName(caFile).constData()) != 1)
        qCWarning(lcApi) << "no certificate could be read from the CA file" << caFile;
    return store;
}

// A connection to one server with the transport settings of every request.
std::unique_ptr<httplib::ClientImpl> clientFor(bool tls, const std::string &host, int port)
{
    std::unique_ptr<httplib::ClientImpl> client;
    if (tls) {
        auto secure = std::make_unique<httplib::SSLClient>(host, port);
        secure->enable_server_certificate_verification(true);
        const QString caFile = Deployment::caCertificateFile();
        if (!caFile.isEmpty()) {
            if (X509_STORE *store = trustStoreWith(caFile))
                secure->set_ca_cert_store(store); // the client's from now on
        }
        if (SSL_CTX *context = secure->ssl_context())
            SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        client = std::move(secure);
    } else {
        client = std::make_unique<httplib::ClientImpl>(host, port);
    }
    const int timeoutMs = Deployment::transferTimeoutMs();
    const time_t seconds = timeoutMs / 1000;
    const time_t micros = (timeoutMs % 1000) * 1000;
    client->set_connection_timeout(seconds, micros);
    client->set_read_timeout(seconds, micros);
    client->set_write_timeout(seconds, micros);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    // Qt leaves the body as it came when the request names its own
    // Accept-Encoding, as every request to the server does.
    client->set_decompress(false);
    client->set_follow_location(false);
    return client;
}

} // namespace

// One connection and the thread that drives it; one request at a time.
class BlockPoster::Lane
{
public:
    explicit Lane(BlockPoster *owner)
        : m_owner(owner)
    {
        m_thread = std::thread([this] { loop(); });
    }

    ~Lane()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_quit = true;
        m_wake.notify_all();
        // stop() ends a request whose socket is open; one that is just
        // about to connect is caught by the next round.
        while (m_sending) {
            if (m_client)
                m_client->stop();
            m_wake.wait_for(lock, std::chrono::milliseconds(20));
        }
        lock.unlock();
        m_thread.join();
    }

    bool busy = false; // the owner's view: sent and not yet answered

    void start(Task task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = std::move(task);
        m_wake.notify_all();
    }

private:
    void loop()
    {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || m_task; });
                if (m_quit)
                    break;
                task = std::move(*m_task);
                m_task.reset();
                m_sending = true;
            }
            const Answer answer = send(task);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sending = false;
                m_wake.notify_all();
            }
            BlockPoster *owner = m_owner;
            QMetaObject::invokeMethod(
                owner,
                [owner, lane = this, answer, done = std::move(task.done)] {
                    owner->answered(lane, answer, done);
                },
                Qt::QueuedConnection);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_client.reset();
    }

    httplib::ClientImpl *connectionFor(const Task &task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_quit)
            return nullptr;
        const std::string server
            = (task.tls ? "https://" : "http://") + task.host + ' ' + std::to_string(task.port);
        if (!m_client || m_server != server) {
            m_client = clientFor(task.tls, task.host, task.port);
            m_server = server;
        }
        return m_client->is_valid() ? m_client.get() : nullptr;
    }

    Answer send(Task &task)
    {
        Answer answer;
        httplib::ClientImpl *client = connectionFor(task);
        if (!client) {
            answer.error = m_quit ? QNetworkReply::OperationCanceledError
                                  : QNetworkReply::ProtocolUnknownError;
            return answer;
        }
        httplib::Request request;
        request.method = "POST";
        request.path = task.target;
        request.headers = std::move(task.headers);
        request.body = std::move(task.body);

        // Never more than the cap in memory, whatever the server sends.
        const size_t maxBytes = task.maxReplyBytes;
        std::string received;
        bool tooLong = false;
        request.response_handler = [&](const httplib::Response &response) {
            const std::string length = response.get_header_value("Content-Length");
            if (!length.empty() && std::strtoull(length.c_str(), nullptr, 10) > maxBytes) {
                tooLong = true;
                return false;
            }
            return true;
        };
        request.content_receiver = [&](const char *data, size_t size, uint64_t, uint64_t) {
            if (received.size() + size > maxBytes) {
                tooLong = true;
                return false;
            }
            received.append(data, size);
            return true;
        };

        // A connection lost before any answer, quicker than a stall, is
        // tried once more on a new one, as Qt does: a kept-alive connection
        // the server has just closed fails that way.
        httplib::Response response;
        httplib::Error error = httplib::Error::Success;
        bool sent = false;
        const std::chrono::milliseconds stall(Deployment::transferTimeoutMs());
        for (int attempt = 0; attempt < 2 && !m_quit; ++attempt) {
            received.clear();
            tooLong = false;
            response = httplib::Response();
            error = httplib::Error::Success;
            const auto started = std::chrono::steady_clock::now();
            sent = client->send(request, response, error);
            const bool lost = !sent && response.status <= 0
                && (error == httplib::Error::Read || error == httplib::Error::Write);
            if (!lost || std::chrono::steady_clock::now() - started >= stall)
                break;
        }
        request.body = std::string(); // the block is not kept
        answer.httpStatus = response.status > 0 ? response.status : 0;
        if (tooLong) {
            qCWarning(lcApi) << "reply from" << task.target.c_str() << "is longer than" << maxBytes
                             << "bytes; aborted";
            answer.tooLong = true;
            answer.error = QNetworkReply::UnknownServerError;
        } else if (!sent) {
            answer.error = errorOf(error);
        } else if (response.status >= 400) {
            answer.error = errorOfStatus(response.status);
        }
        if (answer.error == QNetworkReply::NoError)
            answer.body = QByteArray(received.data(), int(received.size()));
        else
            qCDebug(lcApi) << "request failed:" << task.target.c_str()
                           << httplib::to_string(error).c_str() << answer.httpStatus;
        return answer;
    }

    BlockPoster *const m_owner;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Task> m_task;
    std::atomic_bool m_quit {false};
    bool m_sending = false;
    std::unique_ptr<httplib::ClientImpl> m_client;
    std::string m_server; // what m_client connects to
    std::thread m_thread; // last: it starts once the rest is in place
};

BlockPoster::BlockPoster(QObject *parent)
    : QObject(parent)
{ }

BlockPoster::~BlockPoster()
{
    // Each lane stops its request and joins its thread; answers already
    // queued for this object are dropped with it.
    m_lanes.clear();
}

int BlockPoster::open() const
{
    int count = 0;
    for (const auto &lane : m_lanes)
        count += lane->busy ? 1 : 0;
    return count;
}

void BlockPoster::post(
    const QNetworkRequest &request, std::string body, qint64 maxReplyBytes, Done done)
{
    Lane *free = nullptr;
    for (const auto &lane : m_lanes) {
        if (!lane->busy) {
            free = lane.get();
            break;
        }
    }
    if (!free) {
        m_lanes.push_back(std::make_unique<Lane>(this));
        free = m_lanes.back().get();
    }

    Task task;
    const QUrl url = request.url();
    task.tls = url.scheme() == QLatin1String("https");
    task.host = url.host(QUrl::FullyEncoded).toStdString();
    task.port = url.port(task.tls ? 443 : 80);
    task.target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment)
                      .toStdString();
    if (task.target.empty() || task.target[0] != '/')
        task.target.insert(0, 1, '/');
    // The raw list holds the cooked headers too (Content-Type, Cookie).
    for (const QByteArray &name : request.rawHeaderList())
        task.headers.emplace(name.toStdString(), request.rawHeader(name).toStdString());
    if (!request.hasRawHeader("Host"))
        task.headers.emplace("Host", hostHeaderOf(url));
    task.body = std::move(body);
    task.maxReplyBytes = size_t(qMax<qint64>(0, maxReplyBytes));
    task.done = std::move(done);
    free->busy = true;
    free->start(std::move(task));
}

void BlockPoster::answered(Lane *lane, const Answer &answer, const Done &done)
{
    lane->busy = false;
    if (done)
        done(answer);
}
