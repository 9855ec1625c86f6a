// Delegate of the main window's file list: draws an entry in list or grid
// style and turns presses and moves over it into check toggles, hover states,
// tool tips and the download and delete buttons. Its state lives in the
// entry's Diskfileinformation (Qt::UserRole), written back to the model.
// It also provides the inline name editor of rename and new folder.
#pragma once

#include <QPersistentModelIndex>
#include <QPoint>
#include <QStyledItemDelegate>

class QMouseEvent;
class Diskfileinformation;

enum FileListStyle : int {
    FileListStyleList = 0,
    FileListStyleGrid = 1,
};

class vizOzazFileViewItem : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit vizOzazFileViewItem(QObject *parent = nullptr);

    void setListStyle(FileListStyle style);
    void setListStyle(int style) { setListStyle(FileListStyle(style == 1 ? 1 : 0)); }
    int currentListStyle() const { return listStyle; }
    QPoint lastPosition() const { return lastPos; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

signals:
    void checkedChange(const QModelIndex &index);
    void setDefaultDataAction(); // uncheck every entry
    void downloadButtonActionSignal();
    void deleteButtonActionSignal();
    void mouseButtonClickItem(QEvent *event, const QModelIndex &index);
    void filenameCharge(const QString &name); // the edited name, without a file's type
    void signalFileNameEditTextChanged(const QString &text);

public slots:
    // Ends an edit once the editor lost the focus: stores the name and emits
    // filenameCharge(). After Esc the entry keeps its name and the signal
    // carries the unchanged full name.
    void editFinished();
    void fileNameEditTextChanged(const QString &text);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    bool handlePress(QMouseEvent *event, QAbstractItemModel *model,
        const QStyleOptionViewItem &option, const QModelIndex &index);
    void handleMove(QMouseEvent *event, const QPoint &previous, QAbstractItemModel *model,
        const QStyleOptionViewItem &option, const QModelIndex &index);
    void pressButton(
        int hover, QMouseEvent *event, QAbstractItemModel *model, const QModelIndex &index);

    QPoint lastPos; // last mouse position handled, in view coordinates
    int listStyle = FileListStyleList; // 0 list, 1 grid
    mutable QPersistentModelIndex editIndex; // entry of the open editor
};
