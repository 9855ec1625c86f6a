// The floating ball's popup: the running transfers on two tabs, "上传列表"
// and "下载列表", each row with its progress.
#pragma once

#include "app/records.h"
#include "rules/floatfeed.h"

#include <QStyledItemDelegate>
#include <QWidget>

namespace Ui {
class FloatLoadWidget;
}
class QStandardItemModel;
class SortProxyModel;

// One row of the popup: progress fill, file icon and name, 34 pixels high.
class FloatLoadFileViewItem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    using QStyledItemDelegate::QStyledItemDelegate;
    // Upload states (1, 3, 5, 7, 9) fill in green, the others in blue.
    static bool isUploadState(int loadtype);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class FloatLoadWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FloatLoadWidget(QWidget *parent = nullptr);
    ~FloatLoadWidget() override;

    // False when no transfer is listed; otherwise selects the upload tab.
    bool IsShowWidget();
    bool isHovered() const { return m_hovered; }
    const FloatFeed &feed() const { return m_feed; }
    QStandardItemModel *model() const { return m_model; }
    // Rows the current tab shows.
    int visibleRowCount() const;

signals:
    void leavewid();

public slots:
    void OnUpdateFloatWidgetData(const FloatLoadFileInformation &info);
    void OnDelOneLoadFile(const QString &strFileUuid);
    void OnParseFouce();
    void on_tabWidget_currentChanged(int index);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refilter();

    Ui::FloatLoadWidget *ui;
    QStandardItemModel *m_model;
    SortProxyModel *m_proxy;
    FloatFeed m_feed;
    bool m_hovered = false;
};
