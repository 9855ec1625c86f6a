// Item delegates of the settings dialog: the section list on the left and the
// rows of backed-up folders with their delete button.
#pragma once

#include <QModelIndex>
#include <QStyledItemDelegate>

// Draws one DiskNavbarItem (item data Qt::UserRole) of the section list.
class VizOzazSettingMenuItem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// Draws one BackupFilePath (item data Qt::UserRole): folder icon, path and a
// delete button; a left press on the button emits clickDeleteButtonAction.
class BackupFilePathSettingsItem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 44;

    using QStyledItemDelegate::QStyledItemDelegate;
    // The delete button: the 15 x 15 square from x = width - 25 to
    // x = width - 11 of the row, centred vertically.
    static QRect deleteButtonRect(const QRect &row);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void clickDeleteButtonAction(const QModelIndex index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
};
