// Delegate of the breadcrumb bar: draws a crumb's text (or "..." for the
// collapsed crumbs) followed by the separator picture.
#pragma once

#include <QStyledItemDelegate>

class PathListWidgetItem : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit PathListWidgetItem(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Height of a crumb; the separator picture is this wide.
    static constexpr int crumbHeight = 20;
};
