// Request dispatch shared by every route: the request log, fault rules,
// the session check and the reply helpers; and the session table.
#include "jsonreply.h"
#include "routes.h"
#include "sockets.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace vzdev {

namespace {

// Turns request headers into a JSON object for the request log. Repeated names are joined into one
// value, so two Accept headers "a" and "b" give "a, b".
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

// Form keeps one value per key, so copying its fields into a JSON object loses no key.
QJsonObject fieldsJson(const Form &form)
{
    QJsonObject out;
    for (const auto &kv : form.fields())
        out.insert(kv.first, kv.second);
    return out;
}

// Looks through every Cookie header and every ';'-separated pair, trimming spaces. Returns the
// value of the first pair named kSessionCookie, or an empty string when none matches.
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

// Rewrites a finished reply to imitate a misbehaving server for the given fault kind. Kinds not
// listed leave the reply unchanged.
void applyOutputFault(FaultKind kind, httplib::Response &res)
{
    // Clears any streaming provider, so the plain body set next is what gets sent.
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
            // Streams only the first half of the declared length while the length stays in force.
            // With a 1000-byte reply the provider stops at offset 500, so the client gets a short
            // body.
            const size_t half = res.content_length_ / 2;
            auto inner = res.content_provider_;
            res.content_provider_
                = [inner, half](size_t offset, size_t length, httplib::DataSink &sink) {
                      if (offset >= half)
                          return false;
                      return inner(offset, std::min(length, half - offset), sink);
                  };
        } else {
            // A plain body is moved into a shared string and served through a provider that
            // declares the full size but writes only half.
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
    case FaultKind::NoPaging: {
        // Only a JSON object body is changed. Anything else is sent untouched.
        QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(res.body));
        if (!document.isObject())
            break;
        QJsonObject object = document.object();
        object.remove(QStringLiteral("totalCount"));
        const std::string type = res.get_header_value("Content-Type");
        res.set_content(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(),
            type.empty() ? "application/json;charset=UTF-8" : type);
        break;
    }
    default:
        break;
    }
}

// A body far longer than any reply should be: the start of a JSON object
// and then "0," over and over, as fast as the client reads it, until 8 GiB
// were sent or the client goes away.
void applyFloodFault(FaultKind kind, httplib::Response &res)
{
    constexpr size_t kLength = size_t(8) << 30;
    auto chunk = std::make_shared<std::string>();
    for (int i = 0; i < 32768; ++i)
        chunk->append("0,");
    const std::string head = "{\"success\":true,\"totalCount\":1,\"data\":[";
    // The head replaces the first bytes of the chunk, so the chunk stays 65536 bytes long. Every
    // write sends this same chunk.
    chunk->replace(0, head.size(), head);
    res.status = 200;
    res.body.clear();
    const std::string type = "application/json;charset=UTF-8";
    // Endless streams chunks with no declared length until the offset reaches 8 GiB. Oversized
    // instead declares 8 GiB as the content length.
    if (kind == FaultKind::Endless) {
        res.set_chunked_content_provider(type, [chunk](size_t offset, httplib::DataSink &sink) {
            if (offset >= kLength) {
                sink.done();
                return true;
            }
            return sink.write(chunk->data(), chunk->size());
        });
    } else {
        res.set_content_provider(
            kLength, type, [chunk](size_t, size_t length, httplib::DataSink &sink) {
                // Never writes more than the library asks for or more than one chunk.
                return sink.write(chunk->data(), std::min(length, chunk->size()));
            });
    }
}

} // namespace

// toHtmlEscaped leaves single quotes alone, so they are replaced with "&#39;" as well.
QString htmlEscape(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// Adds the saved session rows to the table. Each row must be [token, accountId, serial], and rows
// of any other size are skipped. If the file cannot be opened nothing is added, but the path is
// still kept for later saves. m_serial resumes from the highest stored serial, so new sessions
// rank as newer.
void Sessions::load(const QString &path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    for (const QJsonValue &row : rows) {
        const QJsonArray r = row.toArray();
        if (r.size() != 3)
            continue;
        const qint64 serial = r.at(2).toVariant().toLongLong();
        m_tokens[r.at(0).toString()] = {r.at(1).toVariant().toLongLong(), serial};
        m_serial = std::max(m_serial, serial);
    }
}

// Callers must hold m_mutex. The whole table is written as compact JSON through QSaveFile, which
// replaces the file only on commit. With no path set by load, nothing is written.
void Sessions::saveLocked() const
{
    if (m_path.isEmpty())
        return;
    QJsonArray rows;
    for (const auto &entry : m_tokens)
        rows.append(QJsonArray {entry.first, entry.second.first, entry.second.second});
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

QString Sessions::create(qint64 accountId)
{
    // 32 random bytes from the system generator, filled as 8 quint32 words, become a 64-character
    // hex token.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    const QString token = QString::fromLatin1(bytes.toHex());
    std::lock_guard<std::mutex> lock(m_mutex);
    // Serials only increase, so the session with an account's lowest serial is its oldest.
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
    // At most one session is removed per call. Since each call adds one, an account already at
    // 1000 stays at 1000.
    if (count > 1000 && oldest != m_tokens.end())
        m_tokens.erase(oldest);
    // Each login rewrites the file while still holding the lock.
    saveLocked();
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
    // The file is rewritten only when a token was actually removed.
    if (m_tokens.erase(token) > 0)
        saveLocked();
}

// Sends the body as compact JSON with the given status. ok and fail both go through here.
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

// A failure still uses the envelope: success is false, the message appears both under data.msg and
// in actionErrors, and totalCount is 0.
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

// Registers the handler for both GET and POST on the pattern. Both reach dispatch, GET with an
// empty Body.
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
                // Each part header starts a new entry, and content chunks are appended to the
                // latest part. Data that arrives before any header makes the read fail, which
                // marks the body unreadable.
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
                // A body that is not multipart is gathered whole into text.
                body.readable = reader([&body](const char *data, size_t length) {
                    body.text.append(data, length);
                    return true;
                });
            }
            dispatch(req, res, options, handler, std::move(body));
        });
}

// Runs every request through the same steps. It first merges the query and the body into one Form
// and prepares a log entry. Then come the fault rule, the body check, the session lookup and the
// access check. After an occasional recycle-bin purge it runs the handler, applies output faults
// and appends the log line.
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
    // Query fields are parsed first, so on a duplicate key the query value wins over the body's,
    // because Form::add keeps the first.
    call.form.parse(query);
    const bool multipart = req.is_multipart_form_data();
    QJsonArray parts;
    if (multipart) {
        for (const auto &part : call.parts) {
            // Only parts without a filename become form fields. File parts are left in call.parts
            // for the handler.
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
        // The route's knownKeys let an unescaped '&' inside a body value survive. The query is
        // parsed without them.
        form.parse(QByteArray::fromStdString(call.body), options.knownKeys);
        for (const auto &kv : form.fields())
            call.form.add(kv.first, kv.second);
    }

    // Routes marked internal are neither logged nor faulted, even with test switches on.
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
    // Completes the log entry once the status is known and appends it, doing nothing when switches
    // are off. Every later return path calls it, except Reset, which logs on its own.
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
            // Logged before the reset: the client sees the reset at once, and
            // a test that reads the log next must already find this request.
            entry.insert(QStringLiteral("status"), 0);
            entry.insert(QStringLiteral("fault"), faultKindName(fault->kind));
            m_ctx.log.append(entry);
            resetConnection(req);
            res.status = 500;
            res.set_content("", "text/plain");
            return;
        case FaultKind::Http500:
            res.status = 500;
            res.set_content("Internal Server Error\n", "text/plain");
            finish(faultKindName(fault->kind));
            return;
        case FaultKind::Refuse:
            res.status = 200;
            res.set_content(
                "{\"success\":false,\"data\":{\"msg\":\"refused by a fault rule\"},"
                "\"actionErrors\":[\"refused by a fault rule\"]}",
                "application/json;charset=UTF-8");
            finish(faultKindName(fault->kind));
            return;
        case FaultKind::Delay:
            // The delay is capped at 120000 ms. After it, the request is handled normally, and
            // Delay is excluded from the output faults below.
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min(fault->delayMs, 120000)));
            break;
        case FaultKind::Endless:
        case FaultKind::Oversized:
            applyFloodFault(fault->kind, res);
            finish(faultKindName(fault->kind));
            return;
        case FaultKind::NoPaging:
            // Dropping "start" makes the handler see a request without paging. applyOutputFault
            // later removes totalCount from the reply.
            call.form.remove(QStringLiteral("start"));
            break;
        default:
            break;
        }
    }

    // An unreadable body is refused before the session lookup. Raw routes get a plain-text 400,
    // and the others get the JSON envelope.
    if (!readable) {
        if (options.raw)
            call.error(400, QStringLiteral("unreadable request body"));
        else
            call.fail(QStringLiteral("请求格式错误"), 400);
        finish(fault ? faultKindName(fault->kind) : QString());
        return;
    }

    // With no cookie, an unknown token, or a session whose account lookup finds nothing,
    // call.account stays empty.
    call.token = cookieToken(req);
    if (!call.token.isEmpty()) {
        if (auto id = m_ctx.sessions.lookup(call.token))
            call.account = m_ctx.store.accountById(*id);
    }
    // Only Session routes require an account. Other routes run with or without one.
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
    // compare_exchange_strong lets only one thread claim each minute, because a thread holding a
    // stale lastPurge fails the exchange. With 30 days, entries trashed more than 2592000 seconds
    // ago are purged.
    if (days > 0 && nowSecs - last >= 60 && m_ctx.lastPurge.compare_exchange_strong(last, nowSecs))
        m_ctx.store.purgeTrashedBefore(nowSecs - static_cast<qint64>(days) * 86400);

    // Any exception from the handler becomes a JSON 500 failure, even on raw routes, instead of
    // reaching the library.
    try {
        handler(call);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "devserver: handler failed: %s\n", e.what());
        call.fail(QStringLiteral("服务器内部错误"), 500);
    } catch (...) {
        call.fail(QStringLiteral("服务器内部错误"), 500);
    }
    // A status that is still negative means the handler set none, so it becomes 200.
    if (res.status < 0)
        res.status = 200;
    // Output faults rewrite the finished reply, so they also apply to failure replies from the
    // checks above or from the handler.
    if (fault && fault->kind != FaultKind::Delay)
        applyOutputFault(fault->kind, res);
    finish(fault ? faultKindName(fault->kind) : QString());
}

} // namespace vzdev
