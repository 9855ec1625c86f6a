// The test switches seen from a Qt client (request log, fault rules), the
// connection tuning (TCP_NODELAY, prompt replies to 1 MiB blocks), and the
// executable's command line.
#include "devserver.h"
#include "devserverfixture.h"
#include "driveclient.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <arpa/inet.h>
#include <dirent.h>
#include <limits>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Runs the development server, either in-process through DevServerFixture or as the standalone
// executable, and checks it from real clients: a QNetworkAccessManager and a DriveClient. The
// checks cover what the server records, how injected faults look to the client, socket options,
// how stopping works and how the command line is handled. Each test builds its own server, so
// fault rules and request logs never carry over between tests. Qt tests log in first so that later
// requests carry the session cookie the access manager stores. The metatype declaration lets the
// Fault enum serve as a QTest data column.
Q_DECLARE_METATYPE(DevServerFixture::Fault)

namespace {

// Result of one synchronous send. status stays 0 when no HTTP status arrived, because an absent
// attribute converts to 0. elapsedMs runs from the post until the reply finishes or the wait ends.
struct QtReply
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    qint64 elapsedMs = 0;
};

// Sends a request the way the client does and waits for it (30 s at most).
QtReply send(QNetworkAccessManager &nam, const QString &url, const QByteArray &body,
    QHttpMultiPart *multipart = nullptr)
{
    QNetworkRequest request {QUrl(url)};
    // These headers copy the client's own headers, with the header names spelled exactly as the
    // client sends them; the log test checks that the Charsert header reaches the server.
    request.setRawHeader("Connection", "keep-alive");
    // A multipart body brings its own Content-Type with a boundary, so the form type is set only
    // for plain bodies.
    if (!multipart)
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    request.setRawHeader("Charsert", "UTF-8");
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = multipart ? nam.post(request, multipart) : nam.post(request, body);
    // The reply takes ownership of the multipart, and the multipart is freed along with the reply
    // after deleteLater.
    if (multipart)
        multipart->setParent(reply);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // If 30 s pass first, the loop quits with the reply unfinished, and the result below reports
    // TimeoutError.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QtReply out;
    out.elapsedMs = timer.elapsed();
    out.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is read before the reply is queued for deletion.
    out.body = reply->readAll();
    reply->deleteLater();
    return out;
}

// Counts as success only with no network error and a byte match on "success":true in the body; the
// body is not parsed as JSON.
bool qtLogin(QNetworkAccessManager &nam, const DevServerFixture &server)
{
    const QtReply r = send(
        nam, server.baseUrl() + "/public/login/doLogin.action", "cractName=alice&cractPwd=secret");
    return r.error == QNetworkReply::NoError && r.body.contains("\"success\":true");
}

// Builds the form the block upload reads: four fields, then the file part. This order is why the
// log test expects five parts with the file at index 4. excerptTotalNum is always "100", whatever
// the block number. Ownership passes to send().
QHttpMultiPart *blockParts(const QString &md5, int number, const QByteArray &bytes)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    auto field = [multi](const char *name, const QByteArray &value) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"%1\"").arg(name));
        part.setBody(value);
        multi->append(part);
    };
    field("excerptSize", QByteArray::number(bytes.size()));
    field("excerptTotalNum", "100");
    field("excerptNO", QByteArray::number(number));
    field("md5", md5.toLatin1());
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"file\"; filename=\"b.bin\""));
    file.setBody(bytes);
    multi->append(file);
    return multi;
}

// With peer false this returns the port of the local end of fd; with peer true, the port of the
// remote end. It returns -1 when the call fails or the address is not IPv4, so non-socket and IPv6
// descriptors are skipped.
int localPort(int fd, bool peer)
{
    sockaddr_storage addr {};
    socklen_t len = sizeof(addr);
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr *>(&addr), &len)
                        : getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    if (rc != 0 || addr.ss_family != AF_INET)
        return -1;
    return ntohs(reinterpret_cast<sockaddr_in &>(addr).sin_port);
}

} // namespace

class TestSwitches : public QObject
{
    Q_OBJECT

private slots:
    void requestLogRecordsWhatTheClientSent();
    void faultsAsAQtClientSeesThem_data();
    void faultsAsAQtClientSeesThem();
    void truncatedDownload();
    void acceptedSocketsHaveNoDelay();
    void blockUploadsAreAcknowledgedPromptly();
    void stopEndsKeptAliveConnections();
    void commandLine_data();
    void commandLine();
    void executableServesAndStopsOnSigterm();
};

void TestSwitches::requestLogRecordsWhatTheClientSent()
{
    DevServerFixture server;
    QNetworkAccessManager nam;
    QVERIFY(qtLogin(nam, server));
    // Clearing after login leaves only the two requests below in the log, which is why the count
    // is 2.
    server.clearRequests();
    // The body mixes percent escapes with a raw space and a raw non-ASCII character. The log must
    // keep the raw body as sent, while the parsed field is decoded: "R%26D %2B 50%25" becomes "R&D
    // + 50%".
    send(nam, server.baseUrl() + "/velto/cloud/rad/saveRcAccountDir",
        "radDirName=R%26D %2B 50%25 张");
    const QString md5 = DevServerFixture::md5Hex("abc");
    send(nam, server.baseUrl() + "/velto/cloud/rfi/uploadEexcerpt", QByteArray(),
        blockParts(md5, 1, "abc"));
    const QJsonArray all = server.requests();
    QCOMPARE(all.size(), 2);
    const QJsonObject folder = all.at(0).toObject();
    QCOMPARE(folder.value("method").toString(), QStringLiteral("POST"));
    QCOMPARE(folder.value("fields").toObject().value("radDirName").toString(),
        QStringLiteral("R&D + 50% 张"));
    QCOMPARE(folder.value("body").toString(), QStringLiteral("radDirName=R%26D %2B 50%25 张"));
    QCOMPARE(
        folder.value("headers").toObject().value("Charsert").toString(), QStringLiteral("UTF-8"));
    QCOMPARE(folder.value("status").toInt(), 200);
    // The account name shows that the session cookie from qtLogin was attached to the request.
    QCOMPARE(folder.value("account").toString(), QStringLiteral("alice"));
    const QJsonArray parts
        = server.requests("/uploadEexcerpt").first().toObject().value("parts").toArray();
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts.at(4).toObject().value("name").toString(), QStringLiteral("file"));
    QCOMPARE(parts.at(4).toObject().value("filename").toString(), QStringLiteral("b.bin"));
    QCOMPARE(parts.at(4).toObject().value("size").toInt(), 3);
    // Clearing must leave the log empty, not just shorter.
    server.clearRequests();
    QVERIFY(server.requests().isEmpty());
}

void TestSwitches::faultsAsAQtClientSeesThem_data()
{
    // from is the 1-based matching request on which the fault starts, and count is how many
    // matches in a row it hits. qtError says whether Qt reports an error. handled says whether the
    // server really created the folder. For example, "one reset is retried by Qt" resets only the
    // first attempt: Qt resends, the retry succeeds, and the folder exists. With count 2, the
    // retry is reset as well.
    QTest::addColumn<DevServerFixture::Fault>("kind");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("qtError");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QByteArray>("body"); // "json", "garbage", "empty" or "-" (not checked)
    using F = DevServerFixture::Fault;
    QTest::newRow("one reset is retried by Qt")
        << F::Reset << 1 << 1 << false << true << QByteArray("json");
    QTest::newRow("two resets reach the client")
        << F::Reset << 1 << 2 << true << false << QByteArray("-");
    QTest::newRow("reset from the second match")
        << F::Reset << 2 << 1 << false << true << QByteArray("json");
    QTest::newRow("reset on the attempt and its retry")
        << F::Reset << 2 << 2 << true << false << QByteArray("-");
    QTest::newRow("http 500") << F::Http500 << 1 << 1 << true << false << QByteArray("-");
    QTest::newRow("garbage json") << F::GarbageJson << 1 << 1 << false << true
                                  << QByteArray("garbage");
    QTest::newRow("empty body") << F::EmptyBody << 1 << 1 << false << true << QByteArray("empty");
    // Truncate is the one case where Qt reports an error although the folder was created: the
    // server did the work and only the reply was cut short.
    QTest::newRow("truncated body") << F::Truncate << 1 << 1 << true << true << QByteArray("-");
    QTest::newRow("delay") << F::Delay << 1 << 1 << false << true << QByteArray("json");
}

void TestSwitches::faultsAsAQtClientSeesThem()
{
    QFETCH(DevServerFixture::Fault, kind);
    QFETCH(int, from);
    QFETCH(int, count);
    QFETCH(bool, qtError);
    QFETCH(bool, handled);
    QFETCH(QByteArray, body);
    DevServerFixture server;
    QNetworkAccessManager nam;
    QVERIFY(qtLogin(nam, server));
    // The last argument is the delay in milliseconds for the Delay row, which is checked against
    // elapsedMs below.
    server.addFault("/saveRcAccountDir", kind, from, count, 300);
    const QString url = server.baseUrl() + "/velto/cloud/rad/saveRcAccountDir";
    // For from == 2, this request uses up the first match, so the fault lands on the target
    // request.
    if (from == 2)
        QCOMPARE(send(nam, url, "radDirName=first").error, QNetworkReply::NoError);
    const QtReply r = send(nam, url, "radDirName=target");
    QCOMPARE(r.error != QNetworkReply::NoError, qtError);
    // A separate plain client checks the server's state, independent of what the Qt reply said.
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    const bool created = c.post("/velto/cloud/rad/getThisDirByAbsPath", "radAbsPath=/target")
                             .value("success")
                             .toBool();
    QCOMPARE(created, handled);
    // The body column picks the check; "-" rows skip it, because after a reset or a cut the
    // content is not defined.
    if (body == "json")
        QVERIFY2(
            QJsonDocument::fromJson(r.body).object().value("success").toBool(), r.body.constData());
    else if (body == "garbage")
        QVERIFY(!r.body.isEmpty() && QJsonDocument::fromJson(r.body).isNull());
    else if (body == "empty")
        QVERIFY(r.body.isEmpty());
    if (kind == DevServerFixture::Fault::Delay)
        QVERIFY(r.elapsedMs >= 300);
    // Qt re-sent the reset request once: the log shows both attempts.
    if (kind == DevServerFixture::Fault::Reset && count == 1 && from == 1) {
        const QJsonArray tries = server.requests("/saveRcAccountDir");
        QVERIFY2(tries.size() == 2, QJsonDocument(tries).toJson().constData());
        QCOMPARE(tries.at(0).toObject().value("fault").toString(), QStringLiteral("reset"));
        QCOMPARE(tries.at(1).toObject().value("status").toInt(), 200);
    }
}

void TestSwitches::truncatedDownload()
{
    DevServerFixture server;
    // 1048576 bytes is 1 MiB, requested in a single range so that a cut shows up as a short body.
    const QString uuid
        = server.putFile(QString(), "t.bin", DevServerFixture::patternBytes(1048576, 2));
    DriveClient c(server.port());
    QVERIFY(c.login("alice", "secret"));
    // With the default arguments the rule hits only the first download, which is why the second
    // one below must arrive whole.
    server.addFault("/normalDownload", DevServerFixture::Fault::Truncate);
    auto res = c.raw(
        ("/vizozaz/velto/cloud/rfi/normalDownload?fileUuid=" + uuid + "&offset=0&length=1048576")
            .toStdString());
    // A truncated reply can surface either as no result at all or as a body shorter than
    // requested.
    QVERIFY(!res || res->body.size() < 1048576u);
    res = c.raw(
        ("/vizozaz/velto/cloud/rfi/normalDownload?fileUuid=" + uuid + "&offset=0&length=1048576")
            .toStdString());
    QVERIFY(res);
    QCOMPARE(res->body.size(), 1048576u);
}

void TestSwitches::acceptedSocketsHaveNoDelay()
{
    DevServerFixture server;
    DriveClient c(server.port());
    // The client and the server share this process, so the server's accepted socket appears among
    // this process's descriptors.
    QVERIFY(c.login("alice", "secret")); // the keep-alive connection stays open
    int checked = 0;
    // Each entry's name is parsed as a descriptor number; "." and ".." parse as 0 and fall under
    // the fd <= 2 skip.
    DIR *dir = opendir("/proc/self/fd");
    QVERIFY(dir);
    while (dirent *entry = readdir(dir)) {
        const int fd = atoi(entry->d_name);
        // Only an accepted connection has the server's port as its local port and also has a peer.
        // The listening socket has no peer, and the client's own socket has an ephemeral local
        // port.
        if (fd <= 2 || localPort(fd, false) != server.port() || localPort(fd, true) < 0)
            continue;
        int flag = 0;
        socklen_t len = sizeof(flag);
        QCOMPARE(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flag, &len), 0);
        QVERIFY(flag != 0);
        ++checked;
    }
    closedir(dir);
    // At least the kept-alive login connection must have been found, or the test would pass
    // without checking anything.
    QVERIFY(checked >= 1);
}

void TestSwitches::blockUploadsAreAcknowledgedPromptly()
{
    DevServerFixture server;
    QNetworkAccessManager nam;
    QVERIFY(qtLogin(nam, server));
    const QByteArray block = DevServerFixture::patternBytes(1048576, 4);
    const QString md5 = DevServerFixture::md5Hex("whole file");
    // A delayed-ACK stall shows as 40 ms or more on most blocks. The machine
    // may be busy, so the best of three rounds counts.
    qint64 best = std::numeric_limits<qint64>::max();
    // Each round sends 20 blocks of 1 MiB and takes the median. The loop stops early once a
    // round's median falls below 40 ms.
    for (int round = 0; round < 3 && best >= 40; ++round) {
        QList<qint64> times;
        for (int n = 1; n <= 20; ++n) {
            const QtReply r = send(nam, server.baseUrl() + "/velto/cloud/rfi/uploadEexcerpt",
                QByteArray(), blockParts(md5, n, block));
            QCOMPARE(r.error, QNetworkReply::NoError);
            // The literal is the reply text the upload endpoint returns for an accepted block.
            QVERIFY(r.body.contains("上传成功"));
            times << r.elapsedMs;
        }
        std::sort(times.begin(), times.end());
        // After sorting, index size/2 is 10 of 20, the upper of the two middle values.
        qInfo("1 MiB block POST from Qt: median %lld ms, max %lld ms", times.at(times.size() / 2),
            times.last());
        best = std::min(best, times.at(times.size() / 2));
    }
    QVERIFY2(best < 40, "1 MiB block uploads stall");
}

void TestSwitches::stopEndsKeptAliveConnections()
{
    auto server = std::make_unique<DevServerFixture>();
    // A Qt client and a plain one keep their connections open after a
    // request, a third connection never sends one, and a fourth request is
    // still being answered when the server stops: that answer must arrive.
    QNetworkAccessManager nam;
    QVERIFY(qtLogin(nam, *server));
    DriveClient plain(server->port());
    QVERIFY(plain.login("alice", "secret"));
    // A raw socket that connects and never sends a request plays the idle third connection.
    const int idle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<quint16>(server->port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(idle, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);

    // The 600 ms delay on the first match keeps this request's answer in progress while the server
    // stops.
    server->addFault("/findAccountInfoByAccUuid", DevServerFixture::Fault::Delay, 1, 1, 600);
    DriveClient busy(server->port());
    QVERIFY(busy.login("alice", "secret"));
    QJsonObject slowReply;
    // post blocks until the reply arrives, so it runs on its own thread while the main thread
    // stops the server.
    std::thread slow(
        [&] { slowReply = busy.post("/velto/cloud/rai/findAccountInfoByAccUuid", QByteArray()); });
    QElapsedTimer waiting;
    waiting.start();
    // Polls the only rule's fired counter, for up to 5 s, so that the stop begins while the
    // delayed reply is still in flight.
    while (server->server().faultRules().describe().first().toObject().value("fired").toInt() == 0
        && waiting.elapsed() < 5000)
        QThread::msleep(5);

    QElapsedTimer timer;
    timer.start();
    // Destroying the fixture stops the server, and the time this takes is the figure under test.
    server.reset();
    const qint64 stopMs = timer.elapsed();
    // Joined only after the stop, so slowReply holds whatever the in-flight request received.
    slow.join();
    ::close(idle);
    qInfo("stopped in %lld ms", stopMs);
    // Waiting out the keep-alive timeout would take 15 s; the bound is loose
    // so a busy machine does not fail the test.
    QVERIFY2(stopMs < 8000, "the server waited for idle keep-alive connections");
    QVERIFY2(slowReply.value("success").toBool(), "the reply in progress was cut off");
}

void TestSwitches::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    // Usage errors are expected to exit with 2. output is a substring looked for in standard
    // output and standard error combined.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("help") << QStringList {"--help"} << 0 << "--preview-limit-mb";
    QTest::newRow("unknown option")
        << QStringList {"--data", "x", "--bogus"} << 2 << "unknown option";
    QTest::newRow("no data folder") << QStringList {"--user", "a:b"} << 2 << "--data";
    QTest::newRow("user without password")
        << QStringList {"--data", "x", "--user", "alice"} << 2 << "NAME:PASSWORD";
    QTest::newRow("capacity not a number")
        << QStringList {"--data", "x", "--capacity", "lots"} << 2 << "--capacity";
    QTest::newRow("bad listen address")
        << QStringList {"--data", "x", "--listen", "8080"} << 2 << "HOST:PORT";
}

void TestSwitches::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    // The executable's path comes from the environment, and the test is skipped when it is not
    // set.
    const QString exe = qEnvironmentVariable("VIZOZAZ_DEVSERVER");
    if (exe.isEmpty())
        QSKIP("VIZOZAZ_DEVSERVER is not set");
    QProcess p;
    p.start(exe, args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), exitCode);
    const QString text
        = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(text.contains(output), qPrintable(text));
    // Besides the column's substring, the help text must name every option the executable accepts.
    if (args.first() == QLatin1String("--help")) {
        for (const char *option : {"--listen", "--data", "--user", "--capacity", "--upload-limit",
                 "--preview-limit-mb", "--retention-days", "--request-log", "--faults"})
            QVERIFY2(text.contains(QLatin1String(option)), option);
    }
}

void TestSwitches::executableServesAndStopsOnSigterm()
{
    const QString exe = qEnvironmentVariable("VIZOZAZ_DEVSERVER");
    if (exe.isEmpty())
        QSKIP("VIZOZAZ_DEVSERVER is not set");
    QTemporaryDir data;
    const QString logFile = data.filePath("requests.jsonl");
    auto startServer = [&](QProcess &p, const QStringList &extra) -> int {
        p.start(exe,
            QStringList {"--listen", "127.0.0.1:0", "--data", data.filePath("d"), "--user",
                "alice:secret", "--quiet"}
                + extra);
        if (!p.waitForStarted(5000) || !p.waitForReadyRead(10000))
            return 0;
        const QString line = QString::fromLocal8Bit(p.readLine()).trimmed();
        if (!line.startsWith("listening on http://127.0.0.1:"))
            return 0;
        return line.section(':', -1).toInt();
    };
    QProcess p;
    // --faults enables the /test/ paths, and --request-log writes one JSON object per line to the
    // file.
    int port = startServer(p, {"--faults", "--request-log", logFile});
    QVERIFY(port > 0);
    std::string keptCookie;
    {
        DriveClient c(port);
        QVERIFY(c.login("alice", "secret"));
        // The cookie is kept so that the same session can be presented to the restarted server.
        keptCookie = c.cookie();
        QVERIFY(c.post("/velto/cloud/rad/saveRcAccountDir", "radDirName=persisted")
                    .value("success")
                    .toBool());
        // Fault rules and the log over HTTP.
        QVERIFY(c.post("/test/faults/add", "path=/loadCmmTreeAccountDir&kind=http500&count=1")
                    .value("success")
                    .toBool());
        // The fault rule added over HTTP must make this next call return 500.
        auto res = c.raw("/vizozaz/velto/cloud/rad/loadCmmTreeAccountDir");
        QVERIFY(res);
        QCOMPARE(res->status, 500);
        const QJsonArray log
            = c.get("/test/requests", "path=/saveRcAccountDir").value("data").toArray();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().toObject().value("fields").toObject().value("radDirName").toString(),
            QStringLiteral("persisted"));
    }
    // terminate() sends SIGTERM, which must lead to a normal exit with code 0.
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QFile lines(logFile);
    QVERIFY(lines.open(QIODevice::ReadOnly));
    const QList<QByteArray> entries = lines.readAll().trimmed().split('\n');
    // The log file must hold exactly three lines, and each must parse as a JSON object.
    QCOMPARE(entries.size(), 3);
    for (const QByteArray &e : entries)
        QVERIFY(QJsonDocument::fromJson(e).isObject());

    // A restart on the same data keeps the drive and the sessions of the
    // clients that were logged in; without --faults the test paths do not
    // exist.
    QProcess again;
    port = startServer(again, {});
    QVERIFY(port > 0);
    {
        DriveClient kept(port);
        // Reusing the first run's cookie without logging in checks that sessions survive the
        // restart.
        kept.setCookie(keptCookie);
        QVERIFY(kept.post("/velto/cloud/rad/getThisDirByAbsPath", "radAbsPath=/persisted")
                    .value("success")
                    .toBool());
        DriveClient c(port);
        QVERIFY(c.login("alice", "secret"));
        QVERIFY(c.post("/velto/cloud/rad/getThisDirByAbsPath", "radAbsPath=/persisted")
                    .value("success")
                    .toBool());
        auto res = c.raw("/vizozaz/test/requests");
        QVERIFY(res);
        // Started without --faults, the server does not serve the test paths, so they answer 404.
        QCOMPARE(res->status, 404);
    }
    again.terminate();
    QVERIFY(again.waitForFinished(10000));
    QCOMPARE(again.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSwitches)
#include "tst_switches.moc"
