// The rows of the floating popup: one per transfer key, fed by the main
// window's transfer updates. A row's tab role says where it shows: 1 upload
// tab, 2 download tab, 3 nowhere (finished or removed). Rows are never
// deleted; the key map holds the transfers still shown.
#pragma once

#include "app/records.h"

#include <QMap>
#include <QPersistentModelIndex>
#include <QString>

class QStandardItemModel;

class FloatFeed
{
public:
    static constexpr int tabRole = Qt::UserRole; // 256
    static constexpr int recordRole = Qt::UserRole + 1; // 257
    enum Tab { UploadTab = 1, DownloadTab = 2, Hidden = 3 };

    explicit FloatFeed(QStandardItemModel *model);

    // The tab for a transfer state: live messages carry 1 (upload running),
    // 2 (download running) or 3 (finished); messages of a list restored from
    // the database carry the stored state (5/7 paused or waiting uploads,
    // 6/8 downloads, 3/4/9 finished).
    static int tabForState(int loadtype);

    // Applies one update. Returns whether the rows changed.
    bool update(const FloatLoadFileInformation &info);
    // The transfer was removed from the lists: its row leaves both tabs.
    bool remove(const QString &key);

    bool isEmpty() const { return m_rows.isEmpty(); }
    bool contains(const QString &key) const { return m_rows.contains(key); }
    // The tab of the latest row for `key`, shown or not; 0 when there is none.
    int tabOf(const QString &key) const;
    FloatLoadFileInformation recordOf(const QString &key) const;

private:
    QStandardItemModel *m_model;
    QMap<QString, QPersistentModelIndex> m_rows; // shown transfers
    QMap<QString, QPersistentModelIndex> m_lastRow; // every key's latest row
};
