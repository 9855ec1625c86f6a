// Transfer rows driven by a scheduler, wired the way the transfer page
// wires them: reports reach the rows, and a freed worker takes the next
// waiting task at once.
#pragma once

#include "transfer/loadfilethreadpool.h"
#include "transfers/transferrows.h"

#include <QObject>

inline void wireRowsToPool(TransferRows &rows, loadfilethreadpool &pool)
{
    rows.setScheduler(&pool);
    QObject::connect(
        &pool, &loadfilethreadpool::updatepoolfileprocess, &rows, &TransferRows::on_updateloadfile);
    QObject::connect(&pool, &loadfilethreadpool::updatepoolfilestatus, &rows,
        &TransferRows::on_updatepoolfilestatus);
    QObject::connect(
        &pool, &loadfilethreadpool::workerFreed, &pool, &loadfilethreadpool::ontimerout);
}
