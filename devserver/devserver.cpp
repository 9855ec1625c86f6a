#include "devserver.h"

#include "jsonreply.h"
#include "routes.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vzdev {

namespace {

int socketPort(const sockaddr_storage &addr)
{
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(addr).sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(addr).sin6_port);
    return -1;
}

bool socketMatches(int fd, const httplib::Request &req)
{
    sockaddr_storage peer {};
    sockaddr_storage local {};
    socklen_t peerLen = sizeof(peer);
    socklen_t localLen = sizeof(local);
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0)
        return false;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLen) != 0)
        return false;
    return socketPort(peer) == req.remote_port && socketPort(local) == req.local_port;
}

// The accepted socket that carries this request, found by its two ports.
// A pool thread serves one connection at a time, so the last answer is
// remembered per thread and checked first.
int findRequestSocket(const httplib::Request &req)
{
    thread_local int lastFd = -1;
    if (lastFd >= 0 && socketMatches(lastFd, req))
        return lastFd;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (!end || *end != '\0' || fd < 0)
            continue;
        if (socketMatches(static_cast<int>(fd), req)) {
            found = static_cast<int>(fd);
            break;
        }
    }
    closedir(dir);
    lastFd = found;
    return found;
}

// Drops the connection without a reply byte: the peer sees a reset.
void resetConnection(const httplib::Request &req)
{
    const int fd = findRequestSocket(req);
    if (fd < 0)
        return;
    linger lg {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
    shutdown(fd, SHUT_RDWR);
}

// Duplicates of the connections this server accepted: the connected TCP
// sockets whose local port is the server's. Each candidate descriptor is
// duplicated first and checked through the duplicate, so a descriptor that
// is closed and reused meanwhile is never mistaken for a connection: the
// duplicate names one socket for good. While the server's listening or
// accepted sockets hold the port, no other socket can have it as its local
// port. The caller closes the duplicates.
std::vector<int> duplicateAcceptedSockets(int port)
{
    std::vector<int> out;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return out;
    std::vector<int> fds;
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end && *end == '\0' && fd >= 0 && fd != dirfd(dir))
            fds.push_back(static_cast<int>(fd));
    }
    closedir(dir);
    for (const int fd : fds) {
        const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            continue;
        sockaddr_storage local {};
        sockaddr_storage peer {};
        socklen_t localLen = sizeof(local);
        socklen_t peerLen = sizeof(peer);
        int type = 0;
        socklen_t typeLen = sizeof(type);
        if (getsockopt(own, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0 && type == SOCK_STREAM
            && getsockname(own, reinterpret_cast<sockaddr *>(&local), &localLen) == 0
            && socketPort(local) == port
            && getpeername(own, reinterpret_cast<sockaddr *>(&peer), &peerLen) == 0)
            out.push_back(own);
        else
            close(own);
    }
    return out;
}

QJsonObject headersJson(const httplib::Headers &headers)
{
    QJsonObject out;
    for (const auto &h : headers) {
        // The library adds the connection's addresses as pseudo headers.
        if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR"
            || h.first == "LOCAL_PORT")
            continue;
        const QString key = QString::fromStdString(h.first);
        const QString value = QString::fromStdString(h.second);
        if (out.contains(key))
            out.insert(key, out.value(key).toString() + QStringLiteral(", ") + value);
        else
            out.insert(key, value);
    }
    return out;
}

QJsonObject fieldsJson(const Form &form)
{
    QJsonObject out;
    for (const auto &kv : form.fields())
        out.insert(kv.first, kv.second);
    return out;
}

QString cookieToken(const httplib::Request &req)
{
    const size_t n = req.get_header_value_count("Cookie");
    for (size_t i = 0; i < n; ++i) {
        const QString header = QString::fromStdString(req.get_header_value("Cookie", i));
        for (const QString &piece : header.split(QLatin1Char(';'))) {
            const int eq = piece.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            if (piece.left(eq).trimmed() == QLatin1String(kSessionCookie))
                return piece.mid(eq + 1).trimmed();
        }
    }
    return QString();
}

void applyOutputFault(FaultKind kind, httplib::Response &res)
{
    auto dropProvider = [&res]() {
        res.content_provider_ = nullptr;
        res.content_provider_resource_releaser_ = nullptr;
        res.content_length_ = 0;
        res.is_chunked_content_provider_ = false;
    };
    switch (kind) {
    case FaultKind::GarbageJson:
        dropProvider();
        res.status = 200;
        res.set_content("<html>{\"success\":tru", "application/json;charset=UTF-8");
        break;
    case FaultKind::EmptyBody:
        dropProvider();
        res.status = 200;
        res.set_content("", "application/json;charset=UTF-8");
        break;
    case FaultKind::Truncate: {
        if (res.content_provider_) {
            const size_t half = res.content_length_ / 2;
            auto inner = res.content_provider_;
            res.content_provider_
                = [inner, half](size_t offset, size_t length, httplib::DataSink &sink) {
                      if (offset >= half)
                          return false;
                      return inner(offset, std::min(length, half - offset), sink);
                  };
        } else {
            auto body = std::make_shared<std::string>(std::move(res.body));
            res.body.clear();
            const std::string type = res.get_header_value("Content-Type");
            const size_t half = body->size() / 2;
            res.set_content_provider(body->size(), type.empty() ? "application/json" : type,
                [body, half](size_t offset, size_t, httplib::DataSink &sink) {
                    if (offset >= half)
                        return false;
                    return sink.write(body->data() + offset, half - offset);
                });
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

QString htmlEscape(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

QString Sessions::create(qint64 accountId)
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString token = QString::fromLatin1(bytes.toHex());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tokens[token] = {accountId, ++m_serial};
    // Keep-alive logins add a session every few minutes; keep the newest
    // 1000 of each account.
    int count = 0;
    auto oldest = m_tokens.end();
    for (auto it = m_tokens.begin(); it != m_tokens.end(); ++it) {
        if (it->second.first != accountId)
            continue;
        ++count;
        if (oldest == m_tokens.end() || it->second.second < oldest->second.second)
            oldest = it;
    }
    if (count > 1000 && oldest != m_tokens.end())
        m_tokens.erase(oldest);
    return token;
}

std::optional<qint64> Sessions::lookup(const QString &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tokens.find(token);
    if (it == m_tokens.end())
        return std::nullopt;
    return it->second.first;
}

void Sessions::remove(const QString &token)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tokens.erase(token);
}

void Call::reply(const QJsonObject &body, int status)
{
    res.status = status;
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
        "application/json;charset=UTF-8");
}

void Call::ok(const QJsonValue &data, qint64 totalCount)
{
    reply(envelope(true, data, totalCount));
}

void Call::fail(const QString &message, int status)
{
    QJsonObject data;
    data.insert(QStringLiteral("msg"), message);
    reply(envelope(false, data, 0, {message}), status);
}

void Call::html(const QString &page, int status)
{
    res.status = status;
    res.set_content(page.toStdString(), "text/html;charset=UTF-8");
}

void Call::error(int status, const QString &message)
{
    res.status = status;
    res.set_content((message + QLatin1Char('\n')).toStdString(), "text/plain;charset=UTF-8");
}

void Router::add(const std::string &pattern, RouteOptions options, Handler handler)
{
    m_server.Get(
        pattern, [this, options, handler](const httplib::Request &req, httplib::Response &res) {
            dispatch(req, res, options, handler, Body());
        });
    // Bodies are read here rather than by the library so that multipart
    // parts keep the order they were sent in.
    m_server.Post(pattern,
        [this, options, handler](const httplib::Request &req, httplib::Response &res,
            const httplib::ContentReader &reader) {
            Body body;
            if (req.is_multipart_form_data()) {
                body.readable = reader(
                    [&body](const httplib::MultipartFormData &part) {
                        body.parts.push_back(part);
                        return true;
                    },
                    [&body](const char *data, size_t length) {
                        if (body.parts.empty())
                            return false;
                        body.parts.back().content.append(data, length);
                        return true;
                    });
            } else {
                body.readable = reader([&body](const char *data, size_t length) {
                    body.text.append(data, length);
                    return true;
                });
            }
            dispatch(req, res, options, handler, std::move(body));
        });
}

void Router::dispatch(const httplib::Request &req, httplib::Response &res,
    const RouteOptions &options, const Handler &handler, Body body)
{
    const bool readable = body.readable;
    Call call {req, res, m_ctx, Form(), std::nullopt, QString(), std::move(body.text),
        std::move(body.parts)};
    const size_t q = req.target.find('?');
    const QByteArray query = q == std::string::npos
        ? QByteArray()
        : QByteArray::fromStdString(req.target.substr(q + 1));
    call.form.parse(query);
    const bool multipart = req.is_multipart_form_data();
    QJsonArray parts;
    if (multipart) {
        for (const auto &part : call.parts) {
            if (part.filename.empty())
                call.form.add(
                    QString::fromStdString(part.name), QString::fromStdString(part.content));
            QJsonObject p;
            p.insert(QStringLiteral("name"), QString::fromStdString(part.name));
            p.insert(QStringLiteral("filename"), QString::fromStdString(part.filename));
            p.insert(QStringLiteral("size"), static_cast<qint64>(part.content.size()));
            parts.append(p);
        }
    } else {
        Form form;
        form.parse(QByteArray::fromStdString(call.body), options.knownKeys);
        for (const auto &kv : form.fields())
            call.form.add(kv.first, kv.second);
    }

    const bool switches = m_ctx.options.testSwitches && !options.internal;
    const QString path = QString::fromStdString(req.path);
    QJsonObject entry;
    if (switches) {
        entry.insert(
            QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
        entry.insert(QStringLiteral("method"), QString::fromStdString(req.method));
        entry.insert(QStringLiteral("path"), path);
        entry.insert(QStringLiteral("query"), QString::fromUtf8(query));
        entry.insert(QStringLiteral("fields"), fieldsJson(call.form));
        if (!multipart)
            entry.insert(QStringLiteral("body"),
                QString::fromUtf8(QByteArray::fromStdString(call.body.substr(0, 4096))));
        entry.insert(QStringLiteral("parts"), parts);
        entry.insert(QStringLiteral("headers"), headersJson(req.headers));
    }
    auto finish = [&](const QString &fault) {
        if (!switches)
            return;
        entry.insert(QStringLiteral("status"), res.status);
        if (!fault.isEmpty())
            entry.insert(QStringLiteral("fault"), fault);
        if (call.account)
            entry.insert(QStringLiteral("account"), call.account->name);
        m_ctx.log.append(entry);
    };

    std::optional<FaultRule> fault;
    if (switches)
        fault = m_ctx.faults.match(QString::fromStdString(req.method), path);
    if (fault) {
        switch (fault->kind) {
        case FaultKind::Reset:
            resetConnection(req);
            res.status = 500;
            res.set_content("", "text/plain");
            entry.insert(QStringLiteral("status"), 0);
            entry.insert(QStringLiteral("fault"), faultKindName(fault->kind));
            m_ctx.log.append(entry);
            return;
        case FaultKind::Http500:
            res.status = 500;
            res.set_content("Internal Server Error\n", "text/plain");
            finish(faultKindName(fault->kind));
            return;
        case FaultKind::Delay:
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min(fault->delayMs, 120000)));
            break;
        default:
            break;
        }
    }

    if (!readable) {
        if (options.raw)
            call.error(400, QStringLiteral("unreadable request body"));
        else
            call.fail(QStringLiteral("请求格式错误"), 400);
        finish(fault ? faultKindName(fault->kind) : QString());
        return;
    }

    call.token = cookieToken(req);
    if (!call.token.isEmpty()) {
        if (auto id = m_ctx.sessions.lookup(call.token))
            call.account = m_ctx.store.accountById(*id);
    }
    if (options.access == Access::Session && !call.account) {
        if (options.raw)
            call.error(401, QStringLiteral("not logged in"));
        else
            call.fail(QStringLiteral("未登录或登录已失效，请重新登录"));
        finish(fault ? faultKindName(fault->kind) : QString());
        return;
    }

    // Empty the recycle bin of old entries, at most once a minute.
    const int days = m_ctx.retentionDays.load();
    const qint64 nowSecs = QDateTime::currentSecsSinceEpoch();
    qint64 last = m_ctx.lastPurge.load();
    if (days > 0 && nowSecs - last >= 60 && m_ctx.lastPurge.compare_exchange_strong(last, nowSecs))
        m_ctx.store.purgeTrashedBefore(nowSecs - static_cast<qint64>(days) * 86400);

    try {
        handler(call);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "devserver: handler failed: %s\n", e.what());
        call.fail(QStringLiteral("服务器内部错误"), 500);
    } catch (...) {
        call.fail(QStringLiteral("服务器内部错误"), 500);
    }
    if (res.status < 0)
        res.status = 200;
    if (fault && fault->kind != FaultKind::Delay)
        applyOutputFault(fault->kind, res);
    finish(fault ? faultKindName(fault->kind) : QString());
}

struct DevServer::Impl
{
    Context ctx;
    httplib::Server http;
    std::unique_ptr<Router> router; // the handlers refer to it while serving
    std::thread thread;
    int port = 0;
    std::mutex stateMutex;
    std::condition_variable stopped;
    bool running = false;
    // Peers ("address:port") of the connections with a request in progress.
    std::mutex busyMutex;
    std::multiset<std::string> busyPeers;

    static std::string peerKey(const std::string &address, int port)
    {
        return address + ':' + std::to_string(port);
    }
    void requestStarted(const httplib::Request &req)
    {
        std::lock_guard<std::mutex> lock(busyMutex);
        busyPeers.insert(peerKey(req.remote_addr, req.remote_port));
    }
    void requestFinished(const httplib::Request &req)
    {
        std::lock_guard<std::mutex> lock(busyMutex);
        auto it = busyPeers.find(peerKey(req.remote_addr, req.remote_port));
        if (it != busyPeers.end())
            busyPeers.erase(it);
    }
    bool isBusy(int socket)
    {
        sockaddr_storage peer {};
        socklen_t len = sizeof(peer);
        if (getpeername(socket, reinterpret_cast<sockaddr *>(&peer), &len) != 0)
            return false;
        char address[INET6_ADDRSTRLEN] = {};
        const void *raw = peer.ss_family == AF_INET6
            ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr)
            : static_cast<const void *>(&reinterpret_cast<const sockaddr_in &>(peer).sin_addr);
        inet_ntop(peer.ss_family, raw, address, sizeof(address));
        std::lock_guard<std::mutex> lock(busyMutex);
        return busyPeers.count(peerKey(address, socketPort(peer))) > 0;
    }
};

DevServer::DevServer(ServerOptions options)
    : d(std::make_unique<Impl>())
{
    d->ctx.options = std::move(options);
    d->ctx.uploadLimit = d->ctx.options.uploadLimit;
    d->ctx.previewLimitMb = d->ctx.options.previewLimitMb;
    d->ctx.retentionDays = d->ctx.options.retentionDays;
}

DevServer::~DevServer()
{
    stop();
}

bool DevServer::start(QString *error)
{
    Context &ctx = d->ctx;
    const ServerOptions &o = ctx.options;
    signal(SIGPIPE, SIG_IGN);
    if (!QDir().mkpath(o.dataDir)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(o.dataDir);
        return false;
    }
    if (!ctx.store.open(o.dataDir, error))
        return false;
    for (const AccountSpec &spec : o.accounts) {
        if (spec.name.isEmpty() || !Store::isValidName(spec.name)) {
            *error = QStringLiteral("invalid account name \"%1\"").arg(spec.name);
            return false;
        }
        ctx.store.upsertAccount(spec, o.capacity);
    }
    if (o.testSwitches && !o.requestLogFile.isEmpty() && !ctx.log.setFile(o.requestLogFile)) {
        *error = QStringLiteral("cannot open the request log %1").arg(o.requestLogFile);
        return false;
    }

    httplib::Server &http = d->http;
    const int threads = o.threads;
    http.new_task_queue
        = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    http.set_tcp_nodelay(true);
    http.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    http.set_keep_alive_max_count(1000000);
    http.set_keep_alive_timeout(15);
    http.set_read_timeout(30);
    http.set_write_timeout(30);
    http.set_payload_max_length(static_cast<size_t>(o.maxBlockSize * 2 + (1 << 20)));
    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty() || res.content_provider_)
            return;
        const QString message = res.status == 404 ? QStringLiteral("接口不存在")
            : res.status == 413                   ? QStringLiteral("请求过大")
                                                  : QStringLiteral("请求无效");
        QJsonObject data;
        data.insert(QStringLiteral("msg"), message);
        res.set_content(QJsonDocument(envelope(false, data, 0, {message}))
                            .toJson(QJsonDocument::Compact)
                            .toStdString(),
            "application/json;charset=UTF-8");
    });
    // Block uploads arrive from clients that leave Nagle on: ask for quick
    // ACKs while the body comes in, so the client's last short segment is
    // not held back by a delayed ACK (a 40 ms stall per block).
    // The pre-routing handler and the logger (called once the reply is
    // written) bracket every routed request: stop() leaves connections
    // with a request in progress to finish their reply.
    Impl *impl = d.get();
    http.set_pre_routing_handler([impl](const httplib::Request &req, httplib::Response &) {
        impl->requestStarted(req);
        if (req.method == "POST") {
            const int fd = findRequestSocket(req);
            if (fd >= 0) {
                int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof(one));
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const bool quiet = o.quiet;
    http.set_logger([impl, quiet](const httplib::Request &req, const httplib::Response &res) {
        impl->requestFinished(req);
        if (!quiet)
            std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });

    d->router = std::make_unique<Router>(http, ctx);
    Router &router = *d->router;
    addSessionRoutes(router);
    addListingRoutes(router);
    addFileOperationRoutes(router);
    addUploadRoutes(router);
    addDownloadRoutes(router);
    addPreviewRoutes(router);
    if (o.testSwitches)
        addTestRoutes(router);

    const std::string host = o.host.toStdString();
    if (o.port == 0) {
        d->port = http.bind_to_any_port(host);
        if (d->port <= 0) {
            *error = QStringLiteral("cannot bind %1 on a free port").arg(o.host);
            return false;
        }
    } else {
        if (!http.bind_to_port(host, o.port)) {
            *error = QStringLiteral("cannot bind %1:%2 (in use?)").arg(o.host).arg(o.port);
            return false;
        }
        d->port = o.port;
    }
    {
        std::lock_guard<std::mutex> lock(d->stateMutex);
        d->running = true;
    }
    // The socket listens from here on; connections queue until the accept
    // loop starts.
    d->thread = std::thread([this] {
        d->http.listen_after_bind();
        std::lock_guard<std::mutex> lock(d->stateMutex);
        d->running = false;
        d->stopped.notify_all();
    });
    return true;
}

// Closing the listening socket ends each connection after its current
// request, but a connection thread waiting for a keep-alive client's next
// request would sit out the 15 s keep-alive timeout. So every connection
// without a request in progress is shut down as well; the others end once
// their reply is written. The connections are picked up while the
// listening socket still holds the port. Whatever is still open a second
// later (a long download, a connection accepted meanwhile) is cut off.
void DevServer::stop()
{
    if (!d->thread.joinable())
        return;
    const std::vector<int> connections = duplicateAcceptedSockets(d->port);
    d->http.stop();
    for (const int fd : connections) {
        if (!d->isBusy(fd))
            shutdown(fd, SHUT_RDWR);
        close(fd);
    }
    {
        std::unique_lock<std::mutex> lock(d->stateMutex);
        d->stopped.wait_for(lock, std::chrono::seconds(1), [this] { return !d->running; });
    }
    if (isRunning()) {
        for (const int fd : duplicateAcceptedSockets(d->port)) {
            shutdown(fd, SHUT_RDWR);
            close(fd);
        }
    }
    d->thread.join();
}

void DevServer::wait()
{
    std::unique_lock<std::mutex> lock(d->stateMutex);
    d->stopped.wait(lock, [this] { return !d->running; });
}

bool DevServer::isRunning() const
{
    std::lock_guard<std::mutex> lock(d->stateMutex);
    return d->running;
}

int DevServer::port() const
{
    return d->port;
}

QString DevServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(d->ctx.options.host).arg(d->port);
}

Store &DevServer::store()
{
    return d->ctx.store;
}

RequestLog &DevServer::requestLog()
{
    return d->ctx.log;
}

FaultRules &DevServer::faultRules()
{
    return d->ctx.faults;
}

const ServerOptions &DevServer::options() const
{
    return d->ctx.options;
}

void DevServer::setUploadLimit(qint64 bytes)
{
    d->ctx.uploadLimit = bytes;
}

void DevServer::setPreviewLimitMb(qint64 megabytes)
{
    d->ctx.previewLimitMb = megabytes;
}

void DevServer::setRetentionDays(int days)
{
    d->ctx.retentionDays = days;
    d->ctx.lastPurge = 0;
}

void DevServer::setCapacity(const QString &accountName, qint64 bytes)
{
    d->ctx.store.setCapacity(accountName, bytes);
}

} // namespace vzdev
