// A frameless pop-up list used as a small menu (the user menu of the main
// window). Rows are MenuItemInformation records drawn by custommenuitem; a
// click on a row hides the menu and emits menuItemClickedSignals(text).
#pragma once

#include "app/records.h"

#include <QList>
#include <QMenu>
#include <QStyledItemDelegate>

class QListWidgetItem;

namespace Ui {
class custommenu;
}

enum CustomMenuStyle {
    CustomMenuDefault = 0, // icon (when there is one) in front of the text
    CustomMenuTextOnly = 1,
};

// Paints the rows of a custommenu: 30 pixels high, white with dark text, or
// light blue with blue text under the mouse.
class custommenuitem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;

    explicit custommenuitem(QObject *parent = nullptr);

    void setMenuStyle(int style) { m_style = style; }
    int menuStyle() const { return m_style; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int m_style = CustomMenuDefault;
};

class custommenu : public QMenu
{
    Q_OBJECT
public:
    explicit custommenu(QWidget *parent = nullptr);
    ~custommenu() override;

    // Appends one row per item and sizes the menu to its rows.
    void setItemsWithList(const QList<MenuItemInformation> &items);
    void setMenuStyle(CustomMenuStyle style);
    int menuStyle() const { return m_style; }

    QSize sizeHint() const override;

signals:
    void menuItemClickedSignals(QString text);

private slots:
    void menuItemClicked(QListWidgetItem *item);

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::custommenu *ui;
    custommenuitem *m_delegate;
    int m_style = CustomMenuDefault;
    bool m_answered = false; // a row was chosen since the menu was shown
};
