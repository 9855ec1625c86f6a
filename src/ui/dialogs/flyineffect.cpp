/*
 * Animates a picture label over the host widget. start() restarts a geometry animation from a 30 x
 * 30 rectangle at from to a 60 x 60 rectangle at to, and the animation's finished signal hides the
 * label.
 */
#include "flyineffect.h"
#include "services/uipixmap.h"

#include <QLabel>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QWidget>

FlyInEffect::FlyInEffect(QWidget *host)
    : QObject(host)
    , m_label(new QLabel(host))
    , m_animation(new QPropertyAnimation(m_label, "geometry", this))
{
    m_label->resize(20, 20);
    m_label->setScaledContents(true);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAccessibleName(QStringLiteral("下载动画"));
    m_label->hide();
    m_animation->setDuration(kDurationMs);
    connect(m_animation, &QPropertyAnimation::finished, m_label, &QLabel::hide);
}

void FlyInEffect::start(const QString &icon, const QPoint &from, const QPoint &to)
{
    // Stopping first lets a new start() cut short a flight still under way.
    m_animation->stop();
    m_label->setPixmap(uiPixmap(icon));
    m_label->setGeometry(QRect(from, QSize(30, 30)));
    m_label->show();
    m_label->raise();
    m_animation->setStartValue(QRect(from, QSize(30, 30)));
    m_animation->setEndValue(QRect(to, QSize(60, 60)));
    m_animation->start();
}
