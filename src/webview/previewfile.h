// The online preview window: a frameless top-level window with the file's
// name, maximise and close crosses, and a web view showing the preview
// server's page for the file. The view runs in an off-the-record profile (no
// cookies, cache or local storage kept on disk), has no context menu, opens
// no new windows and stays on the preview server: navigation elsewhere is
// blocked.
#pragma once

#include "app/records.h"
#include "dialogs/webviewprotocol.h"

#include <QList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

namespace Ui {
class PreviewFile;
}

class QWebEngineProfile;
class QWebEngineView;

// The page of the preview: keeps the main frame on one origin; frames inside
// it may also show the drive server's files.
class PreviewPage : public QWebEnginePage
{
    Q_OBJECT
public:
    PreviewPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    void setAllowedOrigins(const QUrl &mainFrame, const QList<QUrl> &subFrames);
    QList<QUrl> blockedUrls() const { return m_blocked; }

signals:
    void navigationBlocked(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl m_mainOrigin;
    QList<QUrl> m_frameOrigins;
    QList<QUrl> m_blocked;
};

class PreviewFile : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewFile(QWidget *parent = nullptr);
    ~PreviewFile() override;

    // Shows the title and loads the page of a preview request, with its
    // cookies in the in-memory store for the page's origin. False, with
    // nothing loaded, when the address is not an http or https address.
    bool showRequest(const webview::Request &request);
    // The same for a file of the drive: false, with nothing loaded, when its
    // preview address is not on the configured preview server.
    bool previewFileWithUrl(const Diskfileinformation &entry);

    QWebEngineView *webView() const { return m_view; }
    PreviewPage *page() const { return m_page; }
    QWebEngineProfile *profile() const { return m_profile; }
    QString titleText() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private slots:
    void on_maxButton_clicked();
    void on_closeButton_clicked();

private:
    void showMaximiseState();

    Ui::PreviewFile *ui;
    QWebEngineProfile *m_profile = nullptr;
    PreviewPage *m_page = nullptr;
    QWebEngineView *m_view = nullptr;
};
