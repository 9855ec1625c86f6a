// The two delegates of the transfer pages. vizOzazLoadFileViewItem draws a
// running, waiting or paused transfer (upload and download pages) with its
// pause/start, delete and open-folder buttons; vizOzazLoadedFileViewItem
// draws a finished one with open-file, open-folder and clear-record buttons.
// They only paint, keep a hover marker in the row's record and turn clicks
// into signals or into opening a local file or folder.
//
// Rows carry a Diskloadingfileinformation in role Qt::UserRole + 1.
#pragma once

#include "app/records.h"

#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>
#include <QUrl>

#include <functional>

namespace TransferViews {

// Opens a local file or folder with the desktop's handler. Tests replace it
// (pass an empty function to restore the default).
using UrlOpener = std::function<bool(const QUrl &)>;
void setUrlOpener(const UrlOpener &opener);
bool openUrl(const QUrl &url);

constexpr int rowHeight = 60;

// Display grouping of a running row's state.
enum class Group { Paused, Waiting, Active };
Group groupOf(qint8 state);

// What the status column of a running row shows, and whether in red.
struct StatusText
{
    QString text;
    bool red = false;
};
StatusText statusOf(const Diskloadingfileinformation &record);
// "剩余时间：…" of a running row.
QString remainingOf(const Diskloadingfileinformation &record);
// Image of the pause/start button (empty when the state has none).
QString pauseButtonImage(const Diskloadingfileinformation &record, bool hovered);
// A finished row's time: the time of day within a day of `nowSecs`, then
// "昨天", then the date and time. `filetime` holds Unix seconds.
QString finishTimeText(const QString &filetime, qint64 nowSecs);

} // namespace TransferViews

class vizOzazLoadFileViewItem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit vizOzazLoadFileViewItem(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // Hover codes: 0 none, 1 pause, 2 delete, 3 open folder, 4 start; 5 is
    // "the pause/start button" and becomes 1 or 4 by the row's state.
    void setfileimagetype(
        QAbstractItemModel *model, const QModelIndex &index, const QPoint &pos, const int &code);
    void openfile(QAbstractItemModel *model, const QModelIndex &index);

    // Button rectangles of a row (clicks are decided by them).
    static QRect pauseButtonRect(const QRect &row);
    static QRect deleteButtonRect(const QRect &row);
    static QRect openButtonRect(const QRect &row);

signals:
    // Pause/start (nType = the row's state) or delete (nType = -1).
    void loadingfileitem(const QString &fileUuid, const int &nType);

private:
    QPoint m_mousePos;
    QWidget *m_cursorWidget = nullptr; // the view whose cursor we changed
};

class vizOzazLoadedFileViewItem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit vizOzazLoadedFileViewItem(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The finish time of a row: time of day, "昨天" or date and time.
    static void getshowtimetype(const QString &filetime, QString &text);
    // Hover codes: 0 none, 1 open file, 2 open folder, 3 clear record, 4 name.
    void setfileimagetype(
        QAbstractItemModel *model, const QModelIndex &index, const QPoint &pos, const int &code);
    // what 0 opens the file, 1 its folder.
    void openfile(QAbstractItemModel *model, const QModelIndex &index, const int &what);

    static QRect openFileButtonRect(const QRect &row);
    static QRect openFolderButtonRect(const QRect &row);
    static QRect clearButtonRect(const QRect &row);
    static QRect nameRect(const QRect &row);

signals:
    void delviewloadeditem(const QString &fileUuid);

private:
    QPoint m_mousePos;
    QWidget *m_cursorWidget = nullptr;
};
