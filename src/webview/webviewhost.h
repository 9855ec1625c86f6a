// The helper's side of the conversation with the client: reads requests
// from standard input, shows the preview or version window, and writes
// what happens to standard output. The helper ends when its windows are
// closed, when its input closes, and (exit code 3) when its first request
// is refused.
#pragma once

#include "dialogs/webviewprotocol.h"

#include <QObject>
#include <QPointer>

class PreviewFile;
class QSocketNotifier;
class VersionDetails;

class WebViewHost : public QObject
{
    Q_OBJECT
public:
    explicit WebViewHost(int inputFd, QObject *parent = nullptr);
    ~WebViewHost() override;

    // Handles one request line; public for the tests.
    void handle(const QByteArray &line);

signals:
    void event(const QByteArray &line); // one encoded event, sent to the client

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readInput();
    void showPreview(const webview::Request &request);
    void showVersionDetails();
    void sample();
    void emitEvent(const webview::Event &event);
    void quitWhenNothingShown();

    int m_fd;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_buffer;
    PreviewFile *m_preview = nullptr;
    QPointer<VersionDetails> m_version;
    bool m_shownOnce = false;
};
