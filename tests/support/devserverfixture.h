// DevServerFixture: the local drive server started in-process for one test.
//
//     DevServerFixture server;                   // alice / secret, test switches on
//     QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
//     client.setServer(server.serverAddress());  // "http://127.0.0.1:PORT"
//
// The server listens on 127.0.0.1 on a free port, keeps its data in a
// QTemporaryDir and stops in the destructor. Its request log and fault
// rules are always on. The seeding helpers write straight into the server's
// store, bypassing HTTP; they default to the first account.
//
// Accounts with awkward names are one line each:
//     DevServerFixture::Options o;
//     o.accounts << DevServerFixture::Account{"a&b+c%d", "p&w+d%"};
//     DevServerFixture server(o);
//
// Request log entries are JSON objects:
//     {"seq", "time", "method", "path", "query" (raw text), "body" (raw form
//      body, first 4096 bytes; absent for multipart), "fields" (query and
//      body fields, '%'-escapes decoded, first value of a duplicate),
//      "parts" ([{"name","filename","size"}] of a multipart body), "headers"
//      (object), "status" (0 for a reset), "fault" (kind, when one fired),
//      "account" (name, when logged in)}
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace vzdev {
class DevServer;
}
class QTemporaryDir;

class DevServerFixture
{
public:
    static constexpr qint64 kBlockSize = 1048576; // the client's upload and download block

    struct Account
    {
        QString name;
        QString password;
        QString outerId; // empty: "outer-" followed by the name
        qint64 capacity = -1; // below 0: Options::capacity
    };

    struct Options
    {
        QList<Account> accounts {
            Account {QStringLiteral("alice"), QStringLiteral("secret"), QString(), -1}};
        qint64 capacity = 10LL * 1024 * 1024 * 1024; // bytes per account
        qint64 uploadLimit = 0; // bytes; 0 = no limit ("confSingleFileUploadLimit")
        qint64 previewLimitMb = 100; // "singleFilePreviewLimit"; 0 = nothing previewable
        int retentionDays = 30; // "confRecycleBinRetentionDays"; 0 = never purged
        bool quiet = true; // false: one line per request on stderr
    };

    enum class Fault {
        Reset, // connection closed before any reply byte; request not handled
        Http500, // status 500, plain text; request not handled
        GarbageJson, // handled, body replaced by text that is not JSON
        EmptyBody, // handled, empty body with status 200
        Delay, // wait delayMs, then handled normally
        Truncate, // handled, full Content-Length announced, half the body sent, connection closed
        Refuse, // not handled; a JSON refusal ("success" false, "data"."msg" not a success)
        Endless, // not handled; status 200 and an 8 GiB chunked body streamed as it is read
        Oversized, // not handled; status 200, Content-Length 8 GiB, and that many bytes streamed
        NoPaging, // handled as if "start" were absent; "totalCount" dropped from the reply
    };

    DevServerFixture(); // default Options
    explicit DevServerFixture(const Options &options);
    ~DevServerFixture();
    DevServerFixture(const DevServerFixture &) = delete;
    DevServerFixture &operator=(const DevServerFixture &) = delete;

    bool isRunning() const;
    QString errorString() const;
    QString serverAddress() const; // "http://127.0.0.1:PORT" (the client appends "/vizozaz")
    QString baseUrl() const; // serverAddress() + "/vizozaz"
    int port() const;
    QString dataDir() const;
    vzdev::DevServer &server();

    // Limits, changeable while the server runs.
    void setUploadLimit(qint64 bytes);
    void setPreviewLimitMb(qint64 megabytes);
    void setRetentionDays(int days);
    void setCapacity(qint64 bytes, const QString &account = QString());
    qint64 usedBytes(const QString &account = QString()) const;

    // Request log, oldest first, since start or the last clearRequests().
    QJsonArray requests() const;
    // Only the entries whose path ends with `pathSuffix` (e.g. "/checkExcerpt").
    QJsonArray requests(const QString &pathSuffix) const;
    void clearRequests();

    // Fault rule: among requests whose path ends with `pathSuffix`, the
    // `from`-th (counted from 1) and the following ones up to `count` in
    // all fire `kind`; count 0 fires on every match from `from` on. Qt
    // re-sends a request once when the connection closes before any reply
    // byte, so a reset that a Qt client should notice needs count >= 2.
    // Returns the rule's id.
    int addFault(
        const QString &pathSuffix, Fault kind, int from = 1, int count = 1, int delayMs = 0);
    void clearFaults();

    // Seeding and inspection; `account` empty means the first account.
    QString rootUuid(const QString &account = QString()) const;
    QString resourcesUuid(const QString &account = QString()) const; // "我的资源"
    // Creates a folder (parentUuid empty: the root); returns its uuid or "".
    QString createFolder(
        const QString &parentUuid, const QString &name, const QString &account = QString());
    // Stores `bytes` as a file `name` in the folder (empty: the root);
    // returns its uuid or "". A taken name gets "(1)" appended.
    QString putFile(const QString &dirUuid, const QString &name, const QByteArray &bytes,
        const QString &account = QString());
    // Stores the first `blocks` upload blocks of a file with these bytes,
    // as block uploads would, without merging: a later upload of the same
    // content resumes after them.
    bool stageBlocks(const QByteArray &fileBytes, int blocks, const QString &account = QString(),
        qint64 blockSize = kBlockSize);
    bool hasBlock(const QString &md5, int number, const QString &account = QString()) const;
    // Whether the server holds an assembly of this upload's blocks (they
    // arrived in order, or were put in order as they came, so the merge can
    // store it without reading them).
    bool hasAssembly(const QString &md5, const QString &account = QString()) const;
    // Flips a byte in the middle of the stored content (every file with the
    // same content is affected), so a downloaded copy fails its MD5 check.
    bool corruptFile(const QString &fileUuid);
    // Changes only the recorded size (e.g. above 2 GiB); the stored bytes stay.
    bool setRecordedSize(const QString &fileUuid, qint64 size);
    // Moves a file or folder (with its contents) to the recycle bin.
    bool moveToRecycleBin(const QString &uuid, const QString &account = QString());
    // The server's view of an entry: file or folder JSON as the listings
    // send it, plus "status"; empty when unknown.
    QJsonObject entry(const QString &uuid, const QString &account = QString()) const;
    // The bytes stored for a file (whole content; empty when unknown).
    QByteArray storedBytes(const QString &fileUuid) const;

    // Helpers for test content.
    static QString md5Hex(const QByteArray &bytes);
    // A request log entry's field (query or body), "" when absent.
    static QString fieldOf(const QJsonValue &entry, const QString &key);
    // Deterministic, non-repeating-looking bytes.
    static QByteArray patternBytes(qint64 size, quint32 seed = 1);

private:
    qint64 accountId(const QString &account) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<vzdev::DevServer> m_server;
    QString m_firstAccount;
    QString m_error;
    bool m_running = false;
};
