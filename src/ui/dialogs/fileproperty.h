// The properties dialog of a drive entry: its picture and name, then the
// lines type, location, size, contents (folders) and change time.
#pragma once

#include "app/records.h"

#include <QDialog>
#include <QStyledItemDelegate>

#include <functional>

namespace Ui {
class FileProperty;
}

class vizOzazServerApitool;

// Draws one line of the dialog: the label in grey, the value after it.
class FilePropertyItem : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class FileProperty : public QDialog
{
    Q_OBJECT
public:
    // Runs instead of the modal loop of exec(), for tests.
    using ExecHook = std::function<int(FileProperty *dialog)>;
    static void setExecHook(ExecHook hook);

    // `api`: the server client asked for the properties; the session when null.
    explicit FileProperty(QWidget *parent = nullptr, vizOzazServerApitool *api = nullptr);
    ~FileProperty() override;

    // Fetches the entry's properties and fills the dialog.
    void setFileInformation(const Diskfileinformation &entry);

    Diskfileinformation fileInformation() const { return m_entry; }
    // The lines as shown, label followed by value.
    QStringList shownLines() const;
    QString shownName() const;

public slots:
    int exec() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_closeButton_clicked();

private:
    void showName();

    Ui::FileProperty *ui;
    vizOzazServerApitool *m_api;
    Diskfileinformation m_entry;
};
