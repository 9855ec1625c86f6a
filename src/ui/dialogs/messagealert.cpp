/*
 * Fills and places the finished-transfer popup. finishText() maps TransferCodes states to a title,
 * and shouldAnnounce() uses the same mapping, so only states that have a title are announced.
 * showMessage() sets the title, the elided file name and the icon, then moves the window near the
 * bottom-right corner of the primary screen.
 */
#include "messagealert.h"

#include "transfer/transfercodes.h"
#include "ui_messagealert.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

using namespace TransferCodes;

MessageAlert::MessageAlert(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::MessageAlert)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QFont font(QStringLiteral("Microsoft Yahei"));
    font.setPixelSize(14);
    ui->titleLabel->setFont(font);
    ui->fileNameLabel->setFont(font);
    ui->lookpushButton->setFont(font);
}

MessageAlert::~MessageAlert()
{
    delete ui;
}

QString MessageAlert::finishText(qint8 state)
{
    switch (state) {
    case UploadFinished:
    // An instant upload is announced as a finished upload.
    case UploadInstant:
        return QStringLiteral("上传完成");
    case DownloadFinished:
        return QStringLiteral("下载完成");
    default:
        return QString();
    }
}

bool MessageAlert::shouldAnnounce(qint8 state, bool locked, bool alreadyVisible)
{
    return !finishText(state).isEmpty() && !locked && !alreadyVisible;
}

void MessageAlert::showMessage(const Diskloadingfileinformation &record)
{
    ui->titleLabel->setText(QStringLiteral("网盘-%1").arg(finishText(record.loadtype)));
    const QFontMetrics metrics(ui->fileNameLabel->font());
    ui->fileNameLabel->setText(
        metrics.elidedText(record.filename, Qt::ElideRight, ui->fileNameLabel->maximumWidth()));
    ui->fileNameLabel->setToolTip(record.filename);
    ui->fileNameLabel->setAccessibleName(record.filename);
    ui->iconLabel->setStyleSheet(record.filetypeimage.isEmpty()
            ? QString()
            : QStringLiteral("QLabel{image:url(%1);}").arg(record.filetypeimage));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The window sits 5 px from the right edge and 55 px above the bottom of the full screen
        // geometry, not the available area.
        move(area.x() + area.width() - width() - 5, area.y() + area.height() - height() - 55);
    }
    show();
}

void MessageAlert::on_lookpushButton_clicked()
{
    emit lookAction();
    hide();
}

void MessageAlert::on_closePushButton_clicked()
{
    hide();
}
