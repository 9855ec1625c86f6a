// The floating ball: a small frameless tool window on the desktop. Hovering
// shows the transfer popup, a double click opens the main window, its context
// menu offers quick commands, and at the right screen edge it tucks itself
// away until the mouse comes back.
#pragma once

#include "app/records.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

namespace Ui {
class FloatWidget;
}
class FloatLoadWidget;
class QTimer;
class UserDbSession;
class custommenu;

class FloatWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FloatWidget(QWidget *parent = nullptr);
    ~FloatWidget() override;

    FloatLoadWidget *popup() const { return m_popup; }
    custommenu *menu() const { return m_menu; }
    QTimer *ballTimer() const { return ballHideTimer; }
    QTimer *popupTimer() const { return popupHideTimer; }
    bool hovered() const { return isHovered; }

    // The screen the ball lives on; the primary screen unless a test sets one.
    QRect screenGeometry() const;
    void setScreenGeometry(const QRect &screen) { m_screen = screen; }
    // Length of the tuck and untuck slides; 0 places the ball at once.
    void setAnimationDuration(int ms) { m_animationMs = ms; }

signals:
    void showVizOzazMainWidget();
    void startAllTask();
    void stopAllTask();
    void checkLiskTask();
    void showSetWidget();
    void setExitVizOzaz();

    void updateFloatWidgetData(const FloatLoadFileInformation &info);
    void deloneloadfile(const QString &key);
    void parseFouce();

public slots:
    void OnUpdateFloatWidgetData(const FloatLoadFileInformation &info);
    void OnDelOneLoadFile(const QString &key);
    void menuItemClickAction(QString title);
    void OnBallHideSlot();
    void OnFloatFileWidgetHideSlot();
    void OnParseLeaveParentWid();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void slideTo(const QRect &target);

    Ui::FloatWidget *ui;
    bool isDragging = false;
    QPoint pressPos; // inside the ball
    bool isHovered = false;
    QTimer *ballHideTimer;
    QTimer *popupHideTimer;
    FloatLoadWidget *m_popup;
    custommenu *m_menu;
    UserDbSession *m_userDb;
    QRect m_screen; // empty: the primary screen
    int m_animationMs = 200;
};
