/*
 * Compares rows by the record in recordRole. When both rows are finished transfers, the later
 * filetime counts as less, so an ascending sort lists the newest first. All other pairs use the
 * base comparison.
 */
#include "sortproxymodel.h"

#include "app/records.h"
#include "transfer/transfercodes.h"

namespace {

bool isFinished(qint8 state)
{
    return state == TransferCodes::UploadFinished || state == TransferCodes::DownloadFinished
        || state == TransferCodes::UploadInstant;
}

bool isUsable(const QModelIndex &index)
{
    return index.isValid() && index.row() >= 0 && index.column() >= 0 && index.model();
}

} // namespace

SortProxyModel::SortProxyModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{ }

bool SortProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // An unusable index never compares as less, so such pairs count as equal.
    if (!isUsable(left) || !isUsable(right))
        return false;
    const QVariant leftData = left.data(recordRole);
    const QVariant rightData = right.data(recordRole);
    if (leftData.canConvert<Diskloadingfileinformation>()
        && rightData.canConvert<Diskloadingfileinformation>()) {
        const auto a = leftData.value<Diskloadingfileinformation>();
        const auto b = rightData.value<Diskloadingfileinformation>();
        if (isFinished(a.loadtype) && isFinished(b.loadtype))
            return a.filetime.toULongLong() > b.filetime.toULongLong();
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
