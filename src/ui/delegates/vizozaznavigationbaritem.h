// Delegate of the navigation bar: an entry's icon and text, highlighted when
// the entry is selected or under the mouse.
#pragma once

#include <QStyledItemDelegate>

class vizOzazNavigationBarItem : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit vizOzazNavigationBarItem(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 44;
};
