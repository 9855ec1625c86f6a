/*
 * Shows one preview page in a frameless window whose web view cannot leave the origins it was
 * given. PreviewPage checks every navigation: about:blank always passes, the main frame must match
 * the main origin, and subframes may also match any frame origin. Anything else is logged without
 * query or user info, kept in m_blocked and signalled. PreviewFile owns an in-memory profile and
 * the view holding that page. showRequest sets the title and puts the request's cookies and
 * allowed origins in place before loading; previewFileWithUrl builds such a request from the
 * session for a drive file.
 */
#include "previewfile.h"

#include "ui_previewfile.h"
#include "dialogs/windowdragger.h"

#include "api/vizozazsession.h"
#include "app/deployment.h"
#include "dialogs/webviewlauncher.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMouseEvent>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

const QUrl kBlank(QStringLiteral("about:blank"));

} // namespace

PreviewPage::PreviewPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{ }

void PreviewPage::setAllowedOrigins(const QUrl &mainFrame, const QList<QUrl> &subFrames)
{
    m_mainOrigin = mainFrame;
    m_frameOrigins = subFrames;
}

bool PreviewPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(type)
    if (url == kBlank)
        return true;
    // An empty main origin matches nothing, so after a refused request only about:blank loads in
    // any frame.
    bool allowed = !m_mainOrigin.isEmpty() && webview::sameOrigin(url, m_mainOrigin);
    if (!allowed && !isMainFrame) {
        for (const QUrl &origin : qAsConst(m_frameOrigins)) {
            if (webview::sameOrigin(url, origin)) {
                allowed = true;
                break;
            }
        }
    }
    if (!allowed) {
        qDebug().noquote() << QStringLiteral("预览窗口拒绝打开：")
                + url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        m_blocked << url;
        emit navigationBlocked(url);
    }
    return allowed;
}

QWebEnginePage *PreviewPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type)
    return nullptr; // links never open windows of their own
}

PreviewFile::PreviewFile(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , ui(new Ui::PreviewFile)
{
    ui->setupUi(this);
    // A maximised window stays where it is.
    WindowDragger::install(this, [this](const QPoint &) { return !isMaximized(); });
    setWindowTitle(QStringLiteral("预览"));

    // A profile without a storage name is off the record: cookies, cache and
    // storage live in memory and go with it.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Qt WebEngine's built-in PDF viewer works only with plugins enabled, so both are on for PDF
    // previews.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);

    m_view = new QWebEngineView(ui->webContainer);
    // The page is a child of the view and uses m_profile, which is why the destructor deletes the
    // view before the profile.
    m_page = new PreviewPage(m_profile, m_view);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setAccessibleName(QStringLiteral("预览内容"));
    ui->webLayout->addWidget(m_view);
    // Sets the button's icon, tool tip and name for the starting state.
    showMaximiseState();
}

PreviewFile::~PreviewFile()
{
    // The page must go before its profile.
    delete m_view;
    delete m_profile;
    delete ui;
}

QString PreviewFile::titleText() const
{
    return ui->titleLabel->text();
}

bool PreviewFile::previewFileWithUrl(const Diskfileinformation &entry)
{
    vizozazsession *session = vizozazsession::getInstance();
    const QString address = session->getFilePreviewUrl(entry);
    const std::optional<webview::Request> request = WebViewLauncher::previewRequest(address,
        entry.fileName, Deployment::previewServerAddress(), Deployment::serverAddress(),
        session->getcookies());
    if (request)
        return showRequest(*request);
    // The address carries the file's key: only its scheme goes to the log.
    qDebug().noquote() << QStringLiteral("预览地址不可用，协议：") + QUrl(address).scheme();
    // A request holding only the title still names the file in the window; showRequest's answer
    // for its empty address is returned.
    webview::Request refused;
    refused.title = entry.fileName;
    return showRequest(refused);
}

bool PreviewFile::showRequest(const webview::Request &request)
{
    ui->titleLabel->setText(request.title);
    ui->titleLabel->setAccessibleName(request.title);
    if (!webview::isWebAddress(request.url)) {
        // Clearing the origins means the blank page is all this page accepts until the next valid
        // request.
        m_page->setAllowedOrigins(QUrl(), {});
        m_view->load(kBlank);
        return false;
    }
    const QUrl origin = request.url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery
        | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    for (const QNetworkCookie &cookie : request.cookies)
        m_profile->cookieStore()->setCookie(cookie, origin);
    // Origins are set before the load so that the first navigation is already checked against
    // them.
    m_page->setAllowedOrigins(request.url, request.frameOrigins);
    m_view->load(request.url);
    return true;
}

void PreviewFile::on_maxButton_clicked()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    showMaximiseState();
}

void PreviewFile::on_closeButton_clicked()
{
    close();
}

void PreviewFile::closeEvent(QCloseEvent *event)
{
    // Stops whatever the page plays; the window is reused for the next file.
    m_view->load(kBlank);
    QWidget::closeEvent(event);
}

void PreviewFile::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Also catches maximising or restoring done by the window system, not only the button.
    if (event->type() == QEvent::WindowStateChange)
        showMaximiseState();
}

void PreviewFile::showMaximiseState()
{
    const bool maximised = isMaximized();
    ui->maxButton->setIcon(QIcon(maximised ? QStringLiteral(":/image/menu/systemrestore.png")
                                           : QStringLiteral(":/image/menu/systemmax.png")));
    const QString name = maximised ? QStringLiteral("还原") : QStringLiteral("最大化");
    ui->maxButton->setToolTip(name);
    ui->maxButton->setAccessibleName(name);
}

void PreviewFile::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The point is mapped into the title bar's coordinates, so only double-clicks there toggle
    // maximising; the event still goes on to QWidget.
    if (event->button() == Qt::LeftButton && ui->titleWidget->rect().contains(ui->titleWidget->mapFrom(this, event->pos())))
        on_maxButton_clicked();
    QWidget::mouseDoubleClickEvent(event);
}
