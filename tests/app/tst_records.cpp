/*
 * Checks the record types from records.h. It covers their default values, that copying and
 * assignment carry every field including the view-state ones, and that they round-trip through
 * QVariant after registerRecordMetaTypes. It also checks that a Diskfileinformation sent through a
 * queued signal from a worker thread arrives intact on the test thread. Emitter and Receiver carry
 * that last check: the emitter is moved to the worker and fires its signal there. The receiver
 * stays on the test thread and stores the record together with the thread it arrived on.
 */
#include "app/records.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// Emits a record from whatever thread it is moved to.
class Emitter : public QObject
{
    Q_OBJECT
public:
    // The record sent by fire; it is set before the emitter is moved to the worker thread.
    Diskfileinformation payload;
public slots:
    // The kind argument is always 7 and is not checked on arrival.
    void fire() { emit record(payload, 7); }
signals:
    // A queued connection copies both arguments, which needs the record type registered with the
    // meta-type system.
    void record(const Diskfileinformation &info, const int &kind);
};

// Lives on the test thread and keeps what arrives.
class Receiver : public QObject
{
    Q_OBJECT
public:
    Diskfileinformation got;
    // Stays null until take runs, so the test uses it as the sign that the record arrived.
    QThread *arrivedOn = nullptr;
public slots:
    void take(const Diskfileinformation &info, const int &)
    {
        got = info;
        arrivedOn = QThread::currentThread();
    }
};

// Every field listed is set away from its default, as checked in defaults. For example copy goes
// from true to false and checked from false to true, so a field lost in a copy shows as a
// mismatch.
Diskfileinformation sampleFile()
{
    Diskfileinformation f;
    f.fileName = QString::fromUtf8("报告.pdf");
    f.baseName = QString::fromUtf8("报告");
    // The size is kept as text; this value is larger than a signed 32-bit int can hold.
    f.fileSize = QStringLiteral("3221225472");
    f.uuid = QStringLiteral("u-1");
    f.isDirectory = 1;
    f.checked = true;
    f.copy = false;
    f.crumbKey = QStringLiteral("k");
    f.crumbText = QStringLiteral("...");
    f.crumbVisible = false;
    f.isRootCrumb = true;
    f.downloadHover = 2;
    f.animX = 5;
    f.animY = 6;
    f.totalCount = 140;
    f.inBlankArea = 1;
    return f;
}

// A failing QCOMPARE returns only from this helper. The test is still marked as failed, but the
// calling test function carries on.
void compareAll(const Diskfileinformation &a, const Diskfileinformation &b)
{
    QCOMPARE(a.fileName, b.fileName);
    QCOMPARE(a.baseName, b.baseName);
    QCOMPARE(a.fileSize, b.fileSize);
    QCOMPARE(a.uuid, b.uuid);
    QCOMPARE(a.isDirectory, b.isDirectory);
    QCOMPARE(a.checked, b.checked);
    QCOMPARE(a.copy, b.copy);
    QCOMPARE(a.crumbKey, b.crumbKey);
    QCOMPARE(a.crumbText, b.crumbText);
    QCOMPARE(a.crumbVisible, b.crumbVisible);
    QCOMPARE(a.isRootCrumb, b.isRootCrumb);
    QCOMPARE(a.downloadHover, b.downloadHover);
    QCOMPARE(a.animX, b.animX);
    QCOMPARE(a.animY, b.animY);
    QCOMPARE(a.totalCount, b.totalCount);
    QCOMPARE(a.inBlankArea, b.inBlankArea);
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test, because QVariant conversion, lookup by name and queued delivery all
    // need the types registered.
    void initTestCase() { registerRecordMetaTypes(); }

    void defaults()
    {
        const Diskfileinformation f;
        QVERIFY(f.copy);
        QVERIFY(f.crumbVisible);
        QVERIFY(!f.checked);
        QVERIFY(f.fileName.isEmpty() && f.uuid.isEmpty() && f.smallIcon.isEmpty());
        QCOMPARE(f.isDirectory, 0);
        // The int cast compares the field's value as a number.
        QCOMPARE(int(f.downloadHover), 0);

        const Diskloadingfileinformation t;
        QVERIFY(t.fileuuid.isEmpty() && t.speed.isEmpty() && t.md5.isEmpty());
        QCOMPARE(int(t.progress), 0);
        QCOMPARE(t.nstatus, 0);
        QCOMPARE(int(t.hoverButton), 0);

        const BackupFilePath b;
        QVERIFY(!b.deleteHover);
        QVERIFY(b.localfilePath.isEmpty());
    }

    void copiesCarryViewState()
    {
        const Diskfileinformation original = sampleFile();
        Diskfileinformation assigned;
        assigned = original;
        compareAll(assigned, original);
        const Diskfileinformation constructed(original);
        compareAll(constructed, original);
    }

    void variantRoundTrip()
    {
        const QVariant v = QVariant::fromValue(sampleFile());
        QVERIFY(v.canConvert<Diskfileinformation>());
        compareAll(v.value<Diskfileinformation>(), sampleFile());

        Diskloadingfileinformation t;
        t.fileuuid = QStringLiteral("t1");
        t.loadtype = 7;
        t.progress = 42;
        const auto back = QVariant::fromValue(t).value<Diskloadingfileinformation>();
        QCOMPARE(back.fileuuid, t.fileuuid);
        QCOMPARE(back.loadtype, t.loadtype);
        QCOMPARE(back.progress, t.progress);

        // Looking a type up by name succeeds only for registered types, including the two not
        // otherwise used here.
        QVERIFY(QMetaType::type("Diskfileinformation") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("BackupFilePath") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("FilePropertyInformation") != QMetaType::UnknownType);
    }

    void queuedDeliveryToAnotherThread()
    {
        QThread worker;
        Emitter emitter;
        emitter.payload = sampleFile();
        // After the move, the emitter's queued slot runs in the worker thread's event loop.
        emitter.moveToThread(&worker);
        Receiver receiver;
        // The receiver lives on the test thread, so the slot runs there once QTRY_VERIFY spins the
        // test thread's event loop.
        connect(&emitter, &Emitter::record, &receiver, &Receiver::take, Qt::QueuedConnection);
        worker.start();
        // The queued call makes fire, and so the emit, run on the worker thread.
        QMetaObject::invokeMethod(&emitter, "fire", Qt::QueuedConnection);
        QTRY_VERIFY(receiver.arrivedOn != nullptr);
        // The record must arrive on the test thread, not on the worker thread.
        QCOMPARE(receiver.arrivedOn, QThread::currentThread());
        compareAll(receiver.got, sampleFile());
        // The thread is stopped and joined before the QThread object goes out of scope.
        worker.quit();
        worker.wait();
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
