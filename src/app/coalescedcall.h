// Runs a function at most once per interval, however often it is asked: the
// first request runs it at once, the requests that come within the interval
// after a run are answered by one more run when the interval ends. For work
// that many events want done but once is enough (asking the server for the
// used space after each of 200 finished uploads). Main thread.
#pragma once

#include <QObject>

#include <functional>

class QTimer;

class CoalescedCall : public QObject
{
    Q_OBJECT
public:
    CoalescedCall(int intervalMs, std::function<void()> function, QObject *parent = nullptr);

    void request();
    int runs() const { return m_runs; }
    // The end of the interval after a run: runs again if asked meanwhile.
    // The timer calls it; tests call it to end the interval at once.
    void intervalEnded();

private:
    void run();

    std::function<void()> m_function;
    QTimer *m_timer; // child, single shot: the interval after a run
    bool m_pending = false;
    int m_runs = 0;
};
