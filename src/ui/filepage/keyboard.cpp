// Keyboard commands of the file page: F5 refreshes, Backspace goes one crumb
// back, Enter opens the entry in focus, Ctrl+A checks every entry, Ctrl+F
// goes to the search field and Escape ends a search. Keys the search field
// uses itself (Backspace, Ctrl+A) stay with it while it has the focus.
#include "filepage/filepage.h"
#include "ui_vizozazform.h"

#include <QShortcut>

void FilePage::initShortcuts()
{
    const auto onFilePage = [this] { return isCurrentPage(); };

    auto *refresh = new QShortcut(QKeySequence::Refresh, window());
    connect(refresh, &QShortcut::activated, this, [this, onFilePage] {
        if (onFilePage())
            on_refreshButton_clicked();
    });

    auto *back = new QShortcut(QKeySequence(Qt::Key_Backspace), window());
    connect(back, &QShortcut::activated, this, [this, onFilePage] {
        if (!onFilePage() || isRecycleView)
            return;
        if (isSearchMode)
            cleanSearchEditButtonClick();
        else if (currentType().isEmpty() && pathList.size() > 1)
            filePathBackButtonClickAction();
    });

    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *open = new QShortcut(key, ui->fileview, nullptr, nullptr, Qt::WidgetShortcut);
        connect(open, &QShortcut::activated, this, &FilePage::openSelectedFolderAction);
    }

    auto *selectAll = new QShortcut(QKeySequence::SelectAll, window());
    connect(selectAll, &QShortcut::activated, this, [this, onFilePage] {
        if (onFilePage() && !allSelected && ui->fileview->count() > 0)
            selectAllButtonClickAction();
    });

    auto *find = new QShortcut(QKeySequence::Find, window());
    connect(find, &QShortcut::activated, this, &FilePage::focusSearchAction);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window());
    connect(escape, &QShortcut::activated, this, &FilePage::escapeAction);
}

void FilePage::openSelectedFolderAction()
{
    if (isRecycleView)
        return;
    QListWidgetItem *target = nullptr;
    int checked = 0;
    for (int row = 0; row < ui->fileview->count(); ++row) {
        QListWidgetItem *item = ui->fileview->item(row);
        if (recordOf(item).checked) {
            target = item;
            ++checked;
        }
    }
    if (checked != 1)
        target = ui->fileview->currentItem();
    // -- file operations: opened as by a double click --
    openItemAction(target);
}

void FilePage::focusSearchAction()
{
    ui->searchLineEdit->setFocus(Qt::ShortcutFocusReason);
    ui->searchLineEdit->selectAll();
}

void FilePage::escapeAction()
{
    if (isSearchMode)
        cleanSearchEditButtonClick();
    else if (!ui->searchLineEdit->text().isEmpty())
        ui->searchLineEdit->clear();
}
