// The local drive server as a library: start it on a host and port (port 0
// picks a free one), serve until stop(). Tests run it in-process; the
// vizozaz-devserver executable wraps it with a command line.
#pragma once

#include "options.h"
#include "store.h"
#include "testswitches.h"

#include <QString>

#include <memory>

namespace vzdev {

class DevServer
{
public:
    explicit DevServer(ServerOptions options);
    ~DevServer(); // stops the server
    DevServer(const DevServer &) = delete;
    DevServer &operator=(const DevServer &) = delete;

    // Opens the data folder, creates the accounts, binds and starts serving
    // on a background thread. Returns when the server accepts connections.
    bool start(QString *error);
    void stop();
    // Blocks until stop() is called from elsewhere (or a signal handler).
    void wait();
    bool isRunning() const;

    int port() const;
    QString baseUrl() const; // "http://HOST:PORT"

    Store &store();
    RequestLog &requestLog();
    FaultRules &faultRules();
    const ServerOptions &options() const;

    // Limits that tests may change while the server runs.
    void setUploadLimit(qint64 bytes);
    void setPreviewLimitMb(qint64 megabytes);
    void setRetentionDays(int days);
    void setCapacity(const QString &accountName, qint64 bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vzdev
