// A plain HTTP client for the server tests: form posts and queries as the
// desktop client sends them (only "%", "+" and "&" escaped in values), with
// the session cookie kept after login.
#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

class DriveClient
{
public:
    // Each instance holds its own session in m_cookie alone, so two instances logged in as the
    // same account are two separate sessions.
    explicit DriveClient(int port)
        : m_http("127.0.0.1", port)
    {
        // Keep-alive lets the many block requests of one upload share a connection; the read
        // timeout is given in seconds.
        m_http.set_keep_alive(true);
        m_http.set_read_timeout(30);
    }

    // The client's escaping of names: "%", "+" and "&" only.
    static QByteArray esc(const QString &text)
    {
        QByteArray out;
        // Walks the UTF-8 bytes, so non-ASCII text, spaces and "=" pass through raw; for example
        // "a&b+c%" becomes "a%26b%2Bc%25".
        for (const char c : text.toUtf8()) {
            if (c == '%')
                out += "%25";
            else if (c == '+')
                out += "%2B";
            else if (c == '&')
                out += "%26";
            else
                out += c;
        }
        return out;
    }

    // Returns true only when a reply arrives, carries a Set-Cookie header and its JSON body says
    // success.
    bool login(const QString &name, const QString &password)
    {
        auto res = m_http.Post("/vizozaz/public/login/doLogin.action",
            ("cractName=" + esc(name) + "&cractPwd=" + esc(password)).toStdString(), kForm);
        if (!res)
            return false;
        const std::string cookie = res->get_header_value("Set-Cookie");
        const auto end = cookie.find(';');
        // Without a cookie there is no session; m_cookie keeps whatever it held before.
        if (cookie.empty())
            return false;
        // Keeps only name=value and drops attributes such as Path; with no ";" find gives npos and
        // the whole header is kept. The cookie is stored even when the body then reports failure.
        m_cookie = cookie.substr(0, end);
        // A missing or unparsable body gives an empty object, so the result is false.
        return QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
            .object()
            .value("success")
            .toBool();
    }

    // Lets a test send a forged or copied cookie without logging in.
    void setCookie(const std::string &cookie) { m_cookie = cookie; }
    std::string cookie() const { return m_cookie; }

    // POST a form body to /vizozaz + path; an unparsable reply gives an
    // object with "unparsable": the body.
    QJsonObject post(const QString &path, const QByteArray &body)
    {
        return parse(
            m_http.Post(("/vizozaz" + path).toStdString(), headers(), body.toStdString(), kForm));
    }

    // The query is appended exactly as given, so callers escape values themselves.
    QJsonObject get(const QString &path, const QByteArray &query = QByteArray())
    {
        return parse(m_http.Get(
            ("/vizozaz" + path + (query.isEmpty() ? "" : "?" + query)).toStdString(), headers()));
    }

    // The target goes out verbatim, without the /vizozaz prefix, and the raw result is returned so
    // tests can check status and body.
    httplib::Result raw(const std::string &target) { return m_http.Get(target, headers()); }

    // httplib builds the multipart body; the session cookie goes along.
    httplib::Result multipart(const QString &path, const httplib::MultipartFormDataItems &items)
    {
        return m_http.Post(("/vizozaz" + path).toStdString(), headers(), items);
    }

    // One upload block as the workers send it.
    QJsonObject uploadBlock(const QString &md5, int number, int total, const QByteArray &bytes,
        const QString &fileName = QStringLiteral("f.bin"))
    {
        // Sizes and numbers travel as plain text fields; only the "file" part has a file name and
        // a content type.
        httplib::MultipartFormDataItems items = {
            {"excerptSize", std::to_string(bytes.size()), "", ""},
            {"excerptTotalNum", std::to_string(total), "", ""},
            {"excerptNO", std::to_string(number), "", ""},
            {"md5", md5.toStdString(), "", ""},
            {"file", bytes.toStdString(), fileName.toStdString(), "application/octet-stream"},
        };
        return parse(multipart(QStringLiteral("/velto/cloud/rfi/uploadEexcerpt"), items));
    }

    httplib::Client &http() { return m_http; }

    // Gives an empty string when there is no data object or no msg, which includes the
    // transportError and unparsable objects.
    static QString msg(const QJsonObject &reply)
    {
        return reply.value("data").toObject().value("msg").toString();
    }

private:
    static constexpr const char *kForm = "application/x-www-form-urlencoded; charset=UTF-8";

    // Before login no Cookie header is sent at all, rather than an empty one.
    httplib::Headers headers() const
    {
        httplib::Headers h;
        if (!m_cookie.empty())
            h.emplace("Cookie", m_cookie);
        return h;
    }

    static QJsonObject parse(const httplib::Result &res)
    {
        // With no response, callers still get an object, one whose "success" is missing and reads
        // as false.
        if (!res)
            return QJsonObject {{"transportError", true}};
        QJsonParseError error;
        const QJsonDocument doc
            = QJsonDocument::fromJson(QByteArray::fromStdString(res->body), &error);
        // A JSON array or scalar counts as unparsable too; the HTTP status is kept for diagnosis.
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            return QJsonObject {
                {"unparsable", QString::fromStdString(res->body)}, {"status", res->status}};
        return doc.object();
    }

    httplib::Client m_http;
    std::string m_cookie;
};
