/*
 * Shows the compiled-in version page in a frameless dialog. Its view uses an off-the-record
 * profile with a memory cache and local storage off. A left press on the close label accepts the
 * dialog.
 */
#include "versiondetails.h"

#include "ui_versiondetails.h"
#include "dialogs/windowdragger.h"

#include <QMouseEvent>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

const char *const VersionDetails::pageAddress = "qrc:/web/version.html";

VersionDetails::VersionDetails(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::VersionDetails)
    , m_profile(new QWebEngineProfile(this)) // no storage name: off the record
{
    ui->setupUi(this);
    WindowDragger::install(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("版本详情"));

    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);

    m_view = new QWebEngineView(ui->bodyWidget);
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // Closing the view deletes it and sets m_view, a QPointer, to null, so the destructor's delete
    // then does nothing; the profile goes later with this dialog.
    m_view->setAttribute(Qt::WA_DeleteOnClose);
    m_view->setAccessibleName(QStringLiteral("版本详情"));
    m_view->settings()->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    ui->bodyLayout->addWidget(m_view);
    m_view->load(QUrl::fromUserInput(QString::fromLatin1(pageAddress)));

    // Lets eventFilter treat the label as a close button; the press is consumed, and other events
    // reach QDialog.
    ui->closeLabel->installEventFilter(this);
}

VersionDetails::~VersionDetails()
{
    // The page must go before its profile.
    delete m_view;
    delete ui;
}

bool VersionDetails::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->closeLabel && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
