// The rate budget's arithmetic on a clock the test moves by hand.
#include "transfer/ratebudget.h"

#include <QtTest>

class tst_ratebudget : public QObject
{
    Q_OBJECT
private slots:
    void noLimit_neverWaits();
    void limit_holdsLongRunRate_data();
    void limit_holdsLongRunRate();
    void idleBudget_letsOneSecondThrough();
    void blockAboveOneSecond_paidAfterwards();
    void limitChange_takesEffectAtNextAsk();
    void waits_areBounded();
};

namespace {

struct FakeClock
{
    qint64 now = 1000;
    RateBudget::Clock clock()
    {
        return [this]() { return now; };
    }
};

} // namespace

void tst_ratebudget::noLimit_neverWaits()
{
    FakeClock t;
    RateBudget budget(t.clock());
    for (int i = 0; i < 100; ++i)
        QCOMPARE(budget.take(1 << 20), qint64(0));
    budget.setLimit(-5);
    QCOMPARE(budget.limit(), qint64(0));
    QCOMPARE(budget.take(1 << 20), qint64(0));
}

void tst_ratebudget::limit_holdsLongRunRate_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("chunk");
    QTest::addColumn<int>("askers"); // transfers asking in turn
    QTest::newRow("1 MiB/s, 1 MiB blocks, 4 in flight") << qint64(1048576) << qint64(1048576) << 4;
    QTest::newRow("1 MiB/s, 1 MiB blocks, alone") << qint64(1048576) << qint64(1048576) << 1;
    QTest::newRow("100 KiB/s, 1 MiB blocks") << qint64(102400) << qint64(1048576) << 2;
    QTest::newRow("10 MiB/s, 16 KiB pieces") << qint64(10485760) << qint64(16384) << 3;
}

void tst_ratebudget::limit_holdsLongRunRate()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, chunk);
    QFETCH(int, askers);

    FakeClock t;
    RateBudget budget(t.clock());
    budget.setLimit(limit);
    const qint64 start = t.now;
    const qint64 seconds = 60;
    // Each asker asks again when told; the clock jumps to the earliest ask.
    QVector<qint64> nextAsk(askers, start);
    qint64 granted = 0;
    for (;;) {
        const auto earliest = std::min_element(nextAsk.begin(), nextAsk.end());
        if (*earliest > start + seconds * 1000)
            break;
        t.now = *earliest;
        const qint64 wait = budget.take(chunk);
        if (wait == 0)
            granted += chunk;
        *earliest = t.now + wait;
    }
    // Within one piece (or one second's worth) of the exact amount.
    const qint64 exact = limit * seconds;
    QVERIFY2(granted <= exact + chunk && granted >= exact - qMax(chunk, limit),
        qPrintable(QStringLiteral("%1 granted, %2 exact").arg(granted).arg(exact)));
}

void tst_ratebudget::idleBudget_letsOneSecondThrough()
{
    FakeClock t;
    RateBudget budget(t.clock());
    budget.setLimit(1000);
    QVERIFY(budget.take(100) > 0); // a new limit starts empty
    t.now += 3600 * 1000; // an hour idle saves one second's worth, no more
    QCOMPARE(budget.take(600), qint64(0));
    QCOMPARE(budget.take(400), qint64(0));
    QCOMPARE(budget.take(100), qint64(100));
    t.now += 100;
    QCOMPARE(budget.take(100), qint64(0));
}

void tst_ratebudget::blockAboveOneSecond_paidAfterwards()
{
    FakeClock t;
    RateBudget budget(t.clock());
    budget.setLimit(1000);
    budget.take(1); // starts the count
    t.now += 1000;
    // Five seconds' worth goes once one second's worth is there...
    QCOMPARE(budget.take(5000), qint64(0));
    // ...and nothing more until the other four are paid.
    t.now += 3900;
    QVERIFY(budget.take(1) > 0);
    t.now += 101;
    QCOMPARE(budget.take(1), qint64(0));
}

void tst_ratebudget::limitChange_takesEffectAtNextAsk()
{
    FakeClock t;
    RateBudget budget(t.clock());
    budget.setLimit(10);
    budget.take(1);
    t.now += 1000;
    QCOMPARE(budget.take(100000), qint64(0)); // a debt of hours at 10 B/s
    t.now += 1000;
    QVERIFY(budget.take(1) > 0);

    budget.setLimit(1000); // the debt does not carry over
    QVERIFY(budget.take(1000) > 0);
    t.now += 1000;
    QCOMPARE(budget.take(1000), qint64(0));

    budget.setLimit(0); // lifted: nothing waits
    QCOMPARE(budget.take(1 << 30), qint64(0));
}

void tst_ratebudget::waits_areBounded()
{
    FakeClock t;
    RateBudget budget(t.clock());
    budget.setLimit(1);
    const qint64 wait = budget.take(1 << 20);
    QCOMPARE(wait, RateBudget::maxWaitMs);
    budget.setLimit(1000000);
    QCOMPARE(budget.take(500), qint64(1)); // never 0 while waiting is needed
}

QTEST_GUILESS_MAIN(tst_ratebudget)
#include "tst_ratebudget.moc"
