/*
 * Keeps one row per transfer key in a QStandardItemModel and drives it from update() calls. A
 * transfer first seen in a running, paused or waiting state gets a new row. Later running messages
 * refresh its record. A finished or removed transfer has its tab role set to Hidden, and its row
 * stays in the model. m_rows maps the keys still shown to their rows, while m_lastRow keeps each
 * key's latest row, so tabOf() and recordOf() still answer after a transfer is hidden.
 */
#include "rules/floatfeed.h"

#include "app/localnames.h"

#include <QStandardItemModel>

FloatFeed::FloatFeed(QStandardItemModel *model)
    : m_model(model)
{ }

int FloatFeed::tabForState(int loadtype)
{
    switch (loadtype) {
    case 1:
    case 5:
    case 7:
        return UploadTab;
    case 2:
    case 6:
    case 8:
        return DownloadTab;
    default: // 3, 4, 9: finished
        return Hidden;
    }
}

bool FloatFeed::update(const FloatLoadFileInformation &info)
{
    // Only shown transfers are searched, so a key hidden earlier that comes back in a running
    // state gets a fresh row, and m_lastRow moves to that row.
    const auto it = m_rows.constFind(info.fileuuid);
    if (it == m_rows.constEnd()) {
        const int tab = tabForState(info.loadtype);
        if (tab == Hidden || info.fileuuid.isEmpty())
            return false; // a finished transfer never seen here: nothing to show
        auto *item = new QStandardItem(LocalNames::shownName(info.filename));
        item->setData(tab, tabRole);
        item->setData(QVariant::fromValue(info), recordRole);
        item->setData(LocalNames::shownName(info.filename), Qt::AccessibleTextRole);
        m_model->appendRow(item);
        // A persistent index follows its row when rows around it move, and becomes invalid if the
        // row leaves the model; the lookups below check isValid() for that reason.
        const QPersistentModelIndex index(item->index());
        m_rows.insert(info.fileuuid, index);
        m_lastRow.insert(info.fileuuid, index);
        return true;
    }
    const QModelIndex index = it.value();
    if (!index.isValid())
        return false;
    // For a row already shown, only states 1 and 2 refresh the record and the tab is kept. A
    // restored state 5 to 8 for a known key returns false and changes nothing.
    switch (info.loadtype) {
    case 1:
    case 2:
        m_model->setData(index, QVariant::fromValue(info), recordRole);
        return true;
    case 3:
    case 4:
    case 9:
        m_model->setData(index, Hidden, tabRole);
        m_model->setData(index, QVariant::fromValue(info), recordRole);
        // The hidden row stays in the model and in m_lastRow, so tabOf() now returns 3 for this
        // key.
        m_rows.remove(info.fileuuid);
        return true;
    default:
        return false;
    }
}

bool FloatFeed::remove(const QString &key)
{
    const auto it = m_rows.find(key);
    if (it == m_rows.end())
        return false;
    if (it.value().isValid())
        m_model->setData(it.value(), Hidden, tabRole);
    m_rows.erase(it);
    return true;
}

int FloatFeed::tabOf(const QString &key) const
{
    const QModelIndex index = m_lastRow.value(key);
    return index.isValid() ? index.data(tabRole).toInt() : 0;
}

FloatLoadFileInformation FloatFeed::recordOf(const QString &key) const
{
    const QModelIndex index = m_lastRow.value(key);
    // For an unknown key the index is invalid, its data is an empty QVariant, and the result is a
    // default-constructed record.
    return index.data(recordRole).value<FloatLoadFileInformation>();
}
