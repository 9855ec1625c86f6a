#include "devserver.h"

#include "jsonreply.h"
#include "routes.h"
#include "sockets.h"

#include <QDir>
#include <QJsonDocument>

#include <arpa/inet.h>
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
    ctx.sessions.load(QDir(o.dataDir).filePath(QStringLiteral("sessions.json")));
    for (const AccountSpec &account : o.accounts) {
        if (account.name.isEmpty() || !Store::isValidName(account.name)) {
            *error = QStringLiteral("invalid account name \"%1\"").arg(account.name);
            return false;
        }
        ctx.store.upsertAccount(account, o.capacity);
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
