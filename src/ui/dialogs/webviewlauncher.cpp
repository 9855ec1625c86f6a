/*
 * Runs the web view helper as a child process and speaks the line protocol of webviewprotocol with
 * it. send() is the single way in: it starts a fresh helper whenever none is running or the
 * current one is leaving, then writes the encoded request to the helper's standard input.
 * readEvents() splits the helper's standard output into lines, decodes each into an event and
 * turns it into a signal, setting the per-helper flags that send() and onFinished() read.
 * onFinished() uses those flags to decide whether an exit is also reported as failed(), and the
 * destructor closes the helper's input and waits before killing it.
 */
#include "webviewlauncher.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "app/localnames.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#ifndef VZ_WEBVIEW_LIBEXEC
// Relative to the client's own folder; defaultProgram() puts it between that folder and the
// helper's name and cleans the joined path, so a build may define any relative or absolute-looking
// tail.
#define VZ_WEBVIEW_LIBEXEC "../libexec/vizozaz"
#endif

namespace {

// The helper's file name, looked for both beside the client and in the libexec folder.
const char *const kHelperName = "vizozaz-webview";

// One list for the whole process, shared by every launcher: keepFromHelpers() adds to it and
// send() strips each listed variable from each helper it starts, so a variable added later only
// affects helpers started after that.
QStringList &keptFromHelpers()
{
    static QStringList variables;
    return variables;
}

} // namespace

WebViewLauncher::WebViewLauncher(QObject *parent)
    : QObject(parent)
    , m_program(defaultProgram())
{ }

WebViewLauncher::~WebViewLauncher()
{
    if (!m_process)
        return;
    // Disconnecting first keeps readEvents() and onFinished() from running, and any signal from
    // being emitted, for a launcher that is being destroyed.
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        // Its input closing tells the helper to end; a helper that does not
        // listen is ended.
        m_process->closeWriteChannel();
        // Up to 1.5 s for the helper to end once its input is closed, then up to 1 s more after
        // the kill; the QProcess is deleted either way.
        if (!m_process->waitForFinished(1500)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
    delete m_process;
}

// Example: with the client in /opt/app/bin and the default libexec path, an executable
// /opt/app/bin/vizozaz-webview is returned; otherwise
// /opt/app/bin/../libexec/vizozaz/vizozaz-webview cleans to
// /opt/app/libexec/vizozaz/vizozaz-webview, returned without checking that it exists.
QString WebViewLauncher::defaultProgram()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString beside = dir + QLatin1Char('/') + QLatin1String(kHelperName);
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(
        dir + QStringLiteral("/" VZ_WEBVIEW_LIBEXEC "/") + QLatin1String(kHelperName));
}

// Duplicates are ignored, so the list keeps each variable once, in the order it was first added.
void WebViewLauncher::keepFromHelpers(const QString &variable)
{
    if (!keptFromHelpers().contains(variable))
        keptFromHelpers() << variable;
}

std::optional<webview::Request> WebViewLauncher::previewRequest(const QString &address,
    const QString &title, const QString &previewServer, const QString &driveServer,
    const QList<QNetworkCookie> &sessionCookies)
{
    // StrictMode makes a malformed address parse as invalid, and isWebAddress() refuses an invalid
    // URL, so such an address gives no request.
    const QUrl url(address, QUrl::StrictMode);
    const QUrl viewer(previewServer, QUrl::StrictMode);
    if (!webview::isWebAddress(url) || !webview::isWebAddress(viewer)
        || !webview::sameOrigin(url, viewer))
        return std::nullopt;
    webview::Request request;
    request.kind = webview::Request::Preview;
    request.url = url;
    request.title = title;
    const QUrl drive(driveServer, QUrl::StrictMode);
    // The drive server's URL is allowed for frames whenever it is a web address, even when its
    // origin differs from the page's and no cookies go. Example: page and preview server on host
    // A, drive server on host B: frames may come from B, cookies stay home.
    if (webview::isWebAddress(drive)) {
        request.frameOrigins << drive;
        if (webview::sameOrigin(drive, url))
            request.cookies = sessionCookies;
    }
    return request;
}

bool WebViewLauncher::showPreview(const Diskfileinformation &entry)
{
    // The address, the shown name and the cookies all come from the process-wide session, not from
    // the launcher.
    vizozazsession *session = vizozazsession::getInstance();
    const QString address = session->getFilePreviewUrl(entry);
    const std::optional<webview::Request> request
        = previewRequest(address, LocalNames::shownName(entry.fileName),
            Deployment::previewServerAddress(), Deployment::serverAddress(), session->getcookies());
    if (!request) {
        // The address carries the file's key: only its scheme goes to the log.
        qDebug().noquote() << QStringLiteral("预览地址不可用，协议：") + QUrl(address).scheme();
        // Nothing is started or sent here, so the caller can tell the user at once.
        return false;
    }
    return showRequest(*request);
}

bool WebViewLauncher::showRequest(const webview::Request &request)
{
    // The result is send()'s, which is true once the line has been written or a start was
    // attempted.
    return send(webview::encode(request));
}

void WebViewLauncher::showVersionDetails()
{
    webview::Request request;
    request.kind = webview::Request::VersionDetails;
    send(webview::encode(request));
}

// Never starts a helper when none runs: a sample only makes sense of a window already shown.
void WebViewLauncher::requestSample()
{
    if (!isRunning())
        return;
    webview::Request request;
    request.kind = webview::Request::Sample;
    send(webview::encode(request));
}

bool WebViewLauncher::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 WebViewLauncher::processId() const
{
    // 0 while no helper runs, including after one has ended.
    return isRunning() ? m_process->processId() : 0;
}

bool WebViewLauncher::send(const QByteArray &line)
{
    // A helper whose windows were closed, or that refused its first
    // request, is ending: a request written to it now would be lost.
    if (!isRunning() || m_leaving) {
        // The old QProcess is cut off from this launcher so its late output and exit reach no
        // signal; it is deleted now if it has ended, else when it finishes.
        if (m_process) {
            m_process->disconnect(this);
            if (m_process->state() == QProcess::NotRunning)
                m_process->deleteLater();
            else
                connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished),
                    m_process, &QObject::deleteLater);
        }
        // Every per-helper flag and the unfinished output line belong to the old helper and are
        // reset for the new one.
        m_buffer.clear();
        m_closedByUser = false;
        m_shown = false;
        m_failureReported = false;
        m_leaving = false;
        m_process = new QProcess(this);
        m_process->setProgram(m_program);
        // The client's own environment minus the variables kept from helpers; the request itself
        // goes on standard input, not in the environment.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &variable : qAsConst(keptFromHelpers()))
            environment.remove(variable);
        m_process->setProcessEnvironment(environment);
        m_process->setReadChannel(QProcess::StandardOutput);
        // Its log lines go where the client's go.
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(m_process, &QProcess::readyReadStandardOutput, this, &WebViewLauncher::readEvents);
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Crashes and error exits are left to onFinished(); only a helper that never started
            // is reported here.
            if (error != QProcess::FailedToStart)
                return;
            qWarning().noquote() << "the web view helper did not start:"
                                 << m_process->errorString();
            emit failed();
        });
        connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &WebViewLauncher::onFinished);
        m_process->start(QIODevice::ReadWrite);
        // Waits up to 5 s. The line is not written then, and, the process not running, the next
        // send() tries a new helper.
        if (!m_process->waitForStarted(5000))
            return true; // errorOccurred has said so
    }
    // QProcess buffers the line and writes it to the helper's input from the event loop.
    m_process->write(line);
    return true;
}

void WebViewLauncher::readEvents()
{
    // Output may arrive in pieces or several lines at once: m_buffer keeps the unfinished tail
    // until its newline comes.
    m_buffer += m_process->readAllStandardOutput();
    int end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const std::optional<webview::Event> event = webview::decodeEvent(line);
        // A line that is no known event is skipped, not treated as an error.
        if (!event)
            continue;
        switch (event->kind) {
        case webview::Event::Shown:
            m_shown = true;
            emit shown();
            break;
        case webview::Event::Loaded:
            emit loaded(event->ok);
            break;
        case webview::Event::Blocked:
            emit blocked(event->url);
            break;
        case webview::Event::Refused:
            // Refusing its first request, the helper ends; its exit code
            // says so again, and the user hears it once.
            m_failureReported = true;
            // A helper that already showed a window stays usable for the next request; one refused
            // before showing anything is replaced on the next send().
            m_leaving = !m_shown;
            emit failed();
            break;
        case webview::Event::Sampled:
            emit sampled(event->image);
            break;
        case webview::Event::Closed:
            // Marks the helper as leaving so the next request starts a new one, and keeps a later
            // abnormal exit from raising failed().
            m_closedByUser = true;
            m_leaving = true;
            break;
        }
    }
}

void WebViewLauncher::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // finished() follows on every exit; failed() only on a crash or non-zero code that the user
    // has not already heard about.
    if (status == QProcess::CrashExit || exitCode != 0) {
        qWarning().noquote() << "the web view helper ended abnormally, exit code" << exitCode;
        // Its windows were closed already: nothing the user waits for is lost.
        if (!m_closedByUser && !m_failureReported)
            emit failed();
    }
    emit finished();
}
