/*
 * request() runs the function at once when the timer is idle and only marks a run as pending while
 * it is active; intervalEnded() turns that mark into one run.
 */
#include "coalescedcall.h"

#include <QTimer>

CoalescedCall::CoalescedCall(int intervalMs, std::function<void()> function, QObject *parent)
    : QObject(parent)
    , m_function(std::move(function))
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &CoalescedCall::intervalEnded);
}

void CoalescedCall::request()
{
    if (m_timer->isActive()) {
        m_pending = true;
        return;
    }
    run();
}

void CoalescedCall::run()
{
    m_pending = false;
    ++m_runs;
    // Started before the call, so requests made from inside the function are coalesced too.
    m_timer->start();
    if (m_function)
        m_function();
}

void CoalescedCall::intervalEnded()
{
    if (m_pending)
        run();
}
