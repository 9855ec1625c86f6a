// The small popup that announces a finished transfer at the bottom-right
// corner of the screen: "网盘-上传完成" or "网盘-下载完成", the file's icon
// and name, a "查看" button that leads to the finished transfers, and a
// close button. A frameless tool window that stays on top; created once,
// shown and hidden again and again.
#pragma once

#include "app/records.h"

#include <QWidget>

namespace Ui {
class MessageAlert;
}

class MessageAlert : public QWidget
{
    Q_OBJECT
public:
    explicit MessageAlert(QWidget *parent = nullptr);
    ~MessageAlert() override;

    // Fills the popup for a finished transfer and shows it.
    void showMessage(const Diskloadingfileinformation &record);

    // Whether a finished transfer should be announced: only finished states,
    // never while the client is locked or while the popup is already up.
    static bool shouldAnnounce(qint8 state, bool locked, bool alreadyVisible);
    // "上传完成" or "下载完成" for a finished state, empty otherwise.
    static QString finishText(qint8 state);

signals:
    void lookAction();

private slots:
    void on_lookpushButton_clicked();
    void on_closePushButton_clicked();

private:
    Ui::MessageAlert *ui;
};
