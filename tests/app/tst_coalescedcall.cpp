// A burst of requests runs the function once at once and once more when the
// interval ends; an interval without requests runs nothing.
#include "app/coalescedcall.h"

#include <QtTest>

class tst_coalescedcall : public QObject
{
    Q_OBJECT
private slots:
    void burstRunsTwice();
    void timerEndsTheInterval();
};

void tst_coalescedcall::burstRunsTwice()
{
    int calls = 0;
    CoalescedCall call(60000, [&] { ++calls; });
    for (int i = 0; i < 200; ++i)
        call.request();
    QCOMPARE(calls, 1);
    call.intervalEnded();
    QCOMPARE(calls, 2);
    // Nothing asked since: the next interval ends quietly.
    call.intervalEnded();
    QCOMPARE(calls, 2);
    call.request();
    QCOMPARE(calls, 2);
    call.intervalEnded();
    QCOMPARE(calls, 3);
    QCOMPARE(call.runs(), 3);
}

void tst_coalescedcall::timerEndsTheInterval()
{
    int calls = 0;
    CoalescedCall call(10, [&] { ++calls; });
    call.request();
    call.request();
    QCOMPARE(calls, 1);
    QTRY_COMPARE(calls, 2);
}

QTEST_GUILESS_MAIN(tst_coalescedcall)
#include "tst_coalescedcall.moc"
