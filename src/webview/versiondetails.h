// The version history of the program, a page compiled into it, shown in a
// web view that keeps nothing on disk (no cookies, no local storage).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWebEngineView>

class QWebEngineProfile;

namespace Ui {
class VersionDetails;
}

class VersionDetails : public QDialog
{
    Q_OBJECT
public:
    static const char *const pageAddress; // "qrc:/web/version.html"

    explicit VersionDetails(QWidget *parent = nullptr);
    ~VersionDetails() override;

    QWebEngineView *webView() const { return m_view; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::VersionDetails *ui;
    QWebEngineProfile *m_profile; // off the record; outlives the view's page
    QPointer<QWebEngineView> m_view; // deletes itself when closed
};
