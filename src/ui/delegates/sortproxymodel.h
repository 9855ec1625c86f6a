// Sorting proxy of the transfer lists and the floating transfer popup.
// Filtering is the base class's (callers set the filter role and string);
// only the sort comparison changes: finished transfers are ordered by their
// finishing time, the most recent first in an ascending sort.
#pragma once

#include <QSortFilterProxyModel>

class SortProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit SortProxyModel(QObject *parent = nullptr);

    // Item data role holding the row's Diskloadingfileinformation.
    static constexpr int recordRole = Qt::UserRole + 1;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
