// What every request handler sees: the server's shared state, the parsed
// request and the reply helpers. Handlers are grouped by area in
// routes_*.cpp; each group registers its paths with a Router.
#pragma once

#include "form.h"
#include "options.h"
#include "store.h"
#include "testswitches.h"

#include <httplib.h>

#include <QJsonObject>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace vzdev {

// The session cookie set at login.
inline const char kSessionCookie[] = "VZSESSIONID";

// Sessions are kept in a file of the data folder as well, so that a
// restarted server still knows the clients that were logged in.
class Sessions
{
public:
    void load(const QString &path); // reads the kept sessions, and keeps them there from now on
    QString create(qint64 accountId);
    std::optional<qint64> lookup(const QString &token);
    void remove(const QString &token);

private:
    void saveLocked() const;

    std::mutex m_mutex;
    QString m_path; // empty: memory only
    std::map<QString, std::pair<qint64, qint64>> m_tokens; // token -> (account, serial)
    qint64 m_serial = 0;
};

struct Context
{
    ServerOptions options;
    Store store;
    Sessions sessions;
    RequestLog log;
    FaultRules faults;
    std::atomic<qint64> uploadLimit {0};
    std::atomic<qint64> previewLimitMb {100};
    std::atomic<int> retentionDays {30};
    std::atomic<qint64> lastPurge {0};
};

struct Call
{
    const httplib::Request &req;
    httplib::Response &res;
    Context &ctx;
    Form form; // query fields first, then body (or multipart text parts)
    std::optional<Account> account;
    QString token;
    std::string body; // a form body as received (empty for multipart)
    std::vector<httplib::MultipartFormData> parts; // multipart parts in the order sent

    // The first multipart part of that name, or null.
    const httplib::MultipartFormData *part(const std::string &name) const
    {
        for (const auto &p : parts) {
            if (p.name == name)
                return &p;
        }
        return nullptr;
    }

    QString field(const QString &key, const QString &fallback = QString()) const
    {
        return form.value(key, fallback);
    }
    bool has(const QString &key) const { return form.has(key); }

    void reply(const QJsonObject &body, int status = 200);
    void ok(const QJsonValue &data, qint64 totalCount = 0);
    // success false; the message is the first "actionErrors" element and
    // also "data"."msg" (the upload steps read it there).
    void fail(const QString &message, int status = 200);
    void html(const QString &page, int status = 200);
    // Plain-text failure with a 4xx status, for the raw download paths.
    void error(int status, const QString &message);
};

using Handler = std::function<void(Call &)>;

enum class Access { Public, Session };

struct RouteOptions
{
    Access access = Access::Session;
    // Keys a tolerant body parse recognises (see Form::parse).
    QStringList knownKeys;
    // The reply is raw bytes or a page: failures before the handler use
    // plain-text 4xx replies instead of JSON.
    bool raw = false;
    // A test switch path: never logged, never subject to fault rules.
    bool internal = false;
};

class Router
{
public:
    Router(httplib::Server &server, Context &ctx)
        : m_server(server)
        , m_ctx(ctx)
    { }
    // Registers GET and POST for `pattern` (a regular expression matched
    // against the whole path).
    void add(const std::string &pattern, RouteOptions options, Handler handler);

private:
    struct Body
    {
        bool readable = true;
        std::string text;
        std::vector<httplib::MultipartFormData> parts;
    };
    void dispatch(const httplib::Request &req, httplib::Response &res, const RouteOptions &options,
        const Handler &handler, Body body);

    httplib::Server &m_server;
    Context &m_ctx;
};

// Path prefix of the drive's interface.
inline const std::string kBase = "/vizozaz";

void addSessionRoutes(Router &router);
void addListingRoutes(Router &router);
void addFileOperationRoutes(Router &router);
void addUploadRoutes(Router &router);
void addDownloadRoutes(Router &router);
void addPreviewRoutes(Router &router);
void addTestRoutes(Router &router);

// Sends `length` bytes of the file at `path` from `offset`, streamed.
void streamFileRange(httplib::Response &res, const QString &path, qint64 offset, qint64 length,
    const std::string &contentType);

// Escapes "&", "<", ">", quotes for HTML text and attributes.
QString htmlEscape(const QString &text);

} // namespace vzdev
