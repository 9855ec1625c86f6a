#include "webviewhost.h"

#include "previewfile.h"
#include "versiondetails.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEngineView>

#include <cerrno>
#include <unistd.h>

namespace {

// A refused first request: nothing was shown, the client says it cannot preview.
constexpr int kRefusedExitCode = 3;
constexpr int kSampleWidth = 320;

} // namespace

WebViewHost::WebViewHost(int inputFd, QObject *parent)
    : QObject(parent)
    , m_fd(inputFd)
{
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &WebViewHost::readInput);
    }
}

WebViewHost::~WebViewHost()
{
    delete m_version;
    delete m_preview;
}

void WebViewHost::readInput()
{
    char chunk[4096];
    const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // The client went away (or closed the conversation): so do we.
        m_notifier->setEnabled(false);
        QCoreApplication::exit(0);
        return;
    }
    m_buffer.append(chunk, int(n));
    if (m_buffer.size() > 1024 * 1024) {
        qWarning("web view helper: request too long");
        QCoreApplication::exit(2);
        return;
    }
    int end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        handle(line);
    }
}

void WebViewHost::handle(const QByteArray &line)
{
    const std::optional<webview::Request> request = webview::decodeRequest(line);
    if (!request) {
        qWarning("web view helper: refused a request");
        webview::Event refused;
        refused.kind = webview::Event::Refused;
        emitEvent(refused);
        if (!m_shownOnce)
            QCoreApplication::exit(kRefusedExitCode);
        return;
    }
    switch (request->kind) {
    case webview::Request::Preview:
        showPreview(*request);
        break;
    case webview::Request::VersionDetails:
        showVersionDetails();
        break;
    case webview::Request::Sample:
        sample();
        break;
    }
}

void WebViewHost::showPreview(const webview::Request &request)
{
    if (!m_preview) {
        m_preview = new PreviewFile;
        m_preview->resize(1000, 700);
        m_preview->installEventFilter(this);
        connect(m_preview->webView(), &QWebEngineView::loadFinished, this, [this](bool ok) {
            if (m_preview->webView()->url() == QUrl(QStringLiteral("about:blank")))
                return;
            webview::Event loaded;
            loaded.kind = webview::Event::Loaded;
            loaded.ok = ok;
            emitEvent(loaded);
        });
        connect(m_preview->page(), &PreviewPage::navigationBlocked, this, [this](const QUrl &url) {
            webview::Event blocked;
            blocked.kind = webview::Event::Blocked;
            blocked.url = url;
            emitEvent(blocked);
        });
    }
    if (!m_preview->showRequest(request)) {
        webview::Event refused;
        refused.kind = webview::Event::Refused;
        emitEvent(refused);
        if (!m_shownOnce)
            QCoreApplication::exit(kRefusedExitCode);
        return;
    }
    m_preview->showNormal();
    m_preview->raise();
    m_preview->activateWindow();
    m_shownOnce = true;
    emitEvent(webview::Event {});
}

void WebViewHost::showVersionDetails()
{
    if (!m_version) {
        m_version = new VersionDetails;
        m_version->installEventFilter(this);
    }
    m_version->show();
    m_version->raise();
    m_version->activateWindow();
    m_shownOnce = true;
    emitEvent(webview::Event {});
}

void WebViewHost::sample()
{
    QWidget *view = nullptr;
    if (m_preview && m_preview->isVisible())
        view = m_preview->webView();
    else if (m_version && m_version->isVisible())
        view = m_version->webView();
    webview::Event sampled;
    sampled.kind = webview::Event::Sampled;
    if (view) {
        const QImage image = view->grab().toImage();
        sampled.image = image.width() > kSampleWidth
            ? image.scaledToWidth(kSampleWidth, Qt::SmoothTransformation)
            : image;
    }
    emitEvent(sampled);
}

void WebViewHost::emitEvent(const webview::Event &event)
{
    emit this->event(webview::encode(event));
}

bool WebViewHost::eventFilter(QObject *watched, QEvent *event)
{
    // A window the user closed (not one the desktop minimised).
    if (event->type() == QEvent::Hide && !event->spontaneous())
        QTimer::singleShot(0, this, &WebViewHost::quitWhenNothingShown);
    return QObject::eventFilter(watched, event);
}

void WebViewHost::quitWhenNothingShown()
{
    const bool previewShown = m_preview && m_preview->isVisible();
    const bool versionShown = m_version && m_version->isVisible();
    if (previewShown || versionShown)
        return;
    webview::Event closed;
    closed.kind = webview::Event::Closed;
    emitEvent(closed);
    QCoreApplication::exit(0);
}
