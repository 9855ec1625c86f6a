// Starts the web view helper (vizozaz-webview) on demand and talks to it:
// the online preview and the version history show in that process, so the
// client itself never loads the web engine or an OpenGL driver. The helper
// gets its request on its standard input and ends when its window closes
// or when its input closes (the client went away). A helper that cannot be
// started, crashes or fails reports failed(); the client carries on.
#pragma once

#include "dialogs/webviewprotocol.h"

#include "app/records.h"

#include <QObject>
#include <QProcess>

class WebViewLauncher : public QObject
{
    Q_OBJECT
public:
    explicit WebViewLauncher(QObject *parent = nullptr);
    ~WebViewLauncher() override; // ends a running helper

    // Beside the program (a build tree), else the installed libexec folder.
    static QString defaultProgram();
    // An environment variable the client set for itself only: helpers
    // started later do not inherit it.
    static void keepFromHelpers(const QString &variable);
    void setProgram(const QString &path) { m_program = path; }
    QString program() const { return m_program; }

    // The request that shows the viewer page `address`: only an http or
    // https address on the preview server's origin; frames may come from the
    // drive server. The session's cookies go along only when the viewer is
    // the drive server itself, so they never reach another host.
    static std::optional<webview::Request> previewRequest(const QString &address,
        const QString &title, const QString &previewServer, const QString &driveServer,
        const QList<QNetworkCookie> &sessionCookies);

    // Shows the preview of `entry` in the helper, starting it when it is not
    // running. False, with nothing started or sent, when its address is refused.
    bool showPreview(const Diskfileinformation &entry);
    bool showRequest(const webview::Request &request);
    void showVersionDetails();
    // Asks for a picture of what the helper's web view shows (sampled()).
    void requestSample();

    bool isRunning() const;
    qint64 processId() const;

signals:
    void failed(); // could not start, crashed, or ended with an error while showing
    void shown();
    void loaded(bool ok);
    void blocked(const QUrl &url);
    void sampled(const QImage &image);
    void finished(); // the helper ended, in whatever way

private:
    bool send(const QByteArray &line);
    void readEvents();
    void onFinished(int exitCode, QProcess::ExitStatus status);

    QString m_program;
    QProcess *m_process = nullptr;
    QByteArray m_buffer;
    // What the current helper said about itself.
    bool m_closedByUser = false; // its windows were closed
    bool m_shown = false; // it showed a window
    bool m_failureReported = false; // failed() was emitted for it
    bool m_leaving = false; // it is on its way out and takes no more requests
};
