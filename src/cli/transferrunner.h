// Runs one batch of uploads or downloads through the transfer engine, as the
// desktop client does: each transfer becomes a loadfiletask handed to the
// scheduler, whose workers move the blocks. The client is its own driver: it
// hands work to every free worker right away, again whenever a worker comes
// free, and on a 100 ms tick, instead of waiting for the scheduler's 2-second
// timer; it returns when every transfer has a result.
//
// Each transfer is also a row of the account's "loadfile" table, written when
// it is queued and again with its result (finished, or paused with the
// blocks kept), so a later run — or the desktop client — can resume it.
//
// Lives on the main thread, like the scheduler it owns.
#pragma once

#include "app/records.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class loadfilethreadpool;
class loadfiletask;
class ProgressPrinter;
class QEventLoop;
class QTimer;

class TransferRunner : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        enum Outcome { Pending, Done, Instant, Failed, Interrupted, NoResult };

        int direction = 0; // 1 upload, 2 download
        QString key; // the task's fileUuid
        QString subject; // what messages name: the source of the transfer
        QString target; // where it goes: remote path or local file
        qint64 size = 0;
        Diskloadingfileinformation record; // its "loadfile" row

        Outcome outcome = Pending;
        int nstatus = 0;
        qint64 loaded = 0;
        Diskfileinformation serverEntry; // uploads: the server's record of the file
    };

    explicit TransferRunner(ProgressPrinter *progress, QObject *parent = nullptr);
    ~TransferRunner() override;

    // Queues a transfer; the scheduler takes ownership of the task when the
    // batch runs. `item.key` must be unique within the batch.
    void add(loadfiletask *task, const Item &item);

    // Retries a transfer that failed for a passing reason up to `count`
    // times (the desktop client's delays, the last one repeated); 0, the
    // default, tries each transfer once.
    void setRetries(int count);

    // Runs the batch to the end. True when every transfer succeeded.
    bool run();

    // Stops the batch: transfers in flight finish their current block and
    // are kept for resuming. Safe to call from a slot while run() waits.
    void interrupt();

    const QList<Item> &items() const { return m_items; }

    // Why a transfer failed, in words that name the reason (capacity,
    // verification, missing file, network or timeout, interrupted).
    static QString failureText(const Item &item);

private slots:
    void onSavedAs(const QString &fileUuid, const QString &localPath);
    void onProgress(const int &loadtype, const QString &fileUuid, const qint64 &loadedsize,
        const qint64 &filesize, const int &ntime, const int &type,
        const Diskfileinformation &fileInfo);
    void onStatus(const int &loadtype, const QString &fileuuid, const int &nstatus);
    void tick();
    // Hands waiting transfers to every free worker.
    void handOut();

private:
    void finishItem(Item &item, Item::Outcome outcome);
    void storeRecord(const Item &item);
    void drawProgress(bool force);
    bool allDone() const;
    quint64 m_handOuts = 0; // calls of handOut(), to notice work handed out meanwhile

    ProgressPrinter *m_progress; // not owned
    loadfilethreadpool *m_pool; // child
    QTimer *m_ticker; // child
    QEventLoop *m_loop = nullptr; // only while run() waits
    QList<Item> m_items;
    QList<loadfiletask *> m_tasks; // parallel to m_items; owned until handed over
    QHash<QString, int> m_index; // key -> position in m_items
    QElapsedTimer m_clock;
    bool m_handedOver = false;
    int m_idleTicks = 0; // consecutive ticks with every worker idle
};
