// The download fly-in: a small picture of the file flies from where the
// download was asked for towards the transfer button and disappears.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

class QLabel;
class QPropertyAnimation;
class QWidget;

class FlyInEffect : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 500;

    // The picture is a child of `host`; positions are in its coordinates.
    explicit FlyInEffect(QWidget *host);

    // Shows `icon` in the 30 x 30 rectangle at `from` and moves it in 500 ms
    // to the 60 x 60 rectangle at `to`; hidden when it arrives.
    void start(const QString &icon, const QPoint &from, const QPoint &to);

    QLabel *animationLabel() const { return m_label; }
    QPropertyAnimation *flyAnimation() const { return m_animation; }

private:
    QLabel *m_label;
    QPropertyAnimation *m_animation;
};
