// File operations of the file page: opening entries, the context menus,
// new folder and rename in place, copy / cut / paste, the recycle bin with
// restore and permanent deletion, properties, preview and the keyboard
// commands. The rules live in fileopslogic; these slots gather the records,
// run the rule and reload the page.
#include "rules/fileopslogic.h"
#include "filepage/filepage.h"
#include "rules/spacedisplay.h"
#include "ui_vizozazform.h"

#include "delegates/restyle.h"

#include "api/vizozazsession.h"
#include "dialogs/fileproperty.h"
#include "dialogs/webviewlauncher.h"
#include "dialogs/securityverification.h"

#include <QAction>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QSignalBlocker>

using fileops::ContextMenu;
using fileops::MenuCommand;

namespace {

// One stylesheet shared by all five context menus built in initMenu().
const char kMenuStyle[] = "QMenu{background:white;border:1px solid rgb(217,217,217);"
                          "padding:4px 0px;min-width:70px;max-width:90px;"
                          "font-family:\"Microsoft Yahei\";font-size:14px;}"
                          "QMenu::item{padding:6px 18px;color:rgb(26,39,52);}"
                          "QMenu::item:selected{background:rgb(230,246,255);"
                          "color:rgb(22,119,255);}";

// Button text of every information message on this page.
const QString kOk = QStringLiteral("确定");

} // namespace

// ---- construction ----------------------------------------------------------

void FilePage::initFileOperations()
{
    // Passed to restore() as the folder name when entries are recovered from the recycle bin.
    restoreDirName = QStringLiteral("还原目录");

    // Keys of the file page, on the same slots as the menus. A text field
    // with the focus keeps its own copy, cut, paste and delete keys; the
    // window's keys also work while an empty folder shows its hint.
    const auto onList = [this](const QKeySequence &key, void (FilePage::*slot)()) {
        // Parented to the top-level window; a key acts only while this page is the current one and
        // no rename (editMode 1) or new folder (editMode 2) is being edited.
        auto *shortcut = new QShortcut(key, window());
        connect(shortcut, &QShortcut::activated, this, [this, slot] {
            if (isCurrentPage() && editMode == 0)
                (this->*slot)();
        });
    };
    // F2 renames the entry checked alone, else the current one.
    auto *rename = new QShortcut(QKeySequence(Qt::Key_F2), window());
    connect(rename, &QShortcut::activated, this, [this] {
        if (!isCurrentPage() || editMode != 0)
            return;
        // Sets clickedItem and clickedFile as a right press would, since renameFileAction() works
        // on clickedItem.
        clickedItem = keyboardItem();
        clickedFile = recordOf(clickedItem);
        renameFileAction();
    });
    onList(QKeySequence::Delete, &FilePage::deleteFileAction);
    onList(QKeySequence::Copy, &FilePage::copyFileAction);
    onList(QKeySequence::Cut, &FilePage::cutFileAction);
    onList(QKeySequence::Paste, &FilePage::pasteFileAction);
}

void FilePage::initMenu()
{
    ui->fileview->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every action goes to itemRightAction(), which tells commands apart by action text, so the
    // texts from menuActionTexts() must be ones menuCommand() recognises.
    const auto build = [this](ContextMenu kind, const char *objectName) {
        auto *menu = new QMenu(window());
        menu->setObjectName(QLatin1String(objectName));
        menu->setStyleSheet(QLatin1String(kMenuStyle));
        menu->setAttribute(Qt::WA_TranslucentBackground, false);
        for (const QString &text : fileops::menuActionTexts(kind)) {
            QAction *action = menu->addAction(text);
            connect(action, &QAction::triggered, this, &FilePage::itemRightAction);
        }
        return menu;
    };
    fileMenu = build(ContextMenu::File, "fileMenu");
    fileMenuWithPaste = build(ContextMenu::FileWithPaste, "fileMenuWithPaste");
    blankMenu = build(ContextMenu::Blank, "blankMenu");
    blankMenuWithPaste = build(ContextMenu::BlankWithPaste, "blankMenuWithPaste");
    recycleMenu = build(ContextMenu::Recycle, "recycleMenu");
}

QMenu *FilePage::contextMenu(ContextMenu kind) const
{
    // None gives a null menu, which popupContextMenu() treats as nothing to show.
    switch (kind) {
    case ContextMenu::File:
        return fileMenu;
    case ContextMenu::FileWithPaste:
        return fileMenuWithPaste;
    case ContextMenu::Blank:
        return blankMenu;
    case ContextMenu::BlankWithPaste:
        return blankMenuWithPaste;
    case ContextMenu::Recycle:
        return recycleMenu;
    case ContextMenu::None:
        break;
    }
    return nullptr;
}

void FilePage::popupContextMenu(ContextMenu kind)
{
    QMenu *menu = contextMenu(kind);
    if (!menu)
        return;
    // popup() does not block, so shownContextMenu only records which menu was shown last.
    shownContextMenu = menu;
    menu->popup(QCursor::pos());
}

fileops::ViewFlags FilePage::viewFlags() const
{
    // A copy of the page's view state, given to the fileops rules that pick menus and paste
    // targets.
    fileops::ViewFlags flags;
    flags.recycleView = isRecycleView;
    flags.categoryView = isCategoryView;
    flags.searchMode = isSearchMode;
    flags.pasteEnabled = pasteEnabled;
    return flags;
}

fileops::FileCommands FilePage::fileCommands()
{
    // Built anew on each call on the page's session; every question the commands ask goes through
    // ask() with its buttons.
    return fileops::FileCommands(*session,
        [this](const QString &text, int type, const QString &other, const QString &ok,
            const QString &cancel) { return ask(text, type, other, ok, cancel); });
}

// Guards clickedItem and newFolderItem, which may point at rows a reload has removed: the pointer
// is only compared with the current rows, never dereferenced here.
bool FilePage::isListed(const QListWidgetItem *item) const
{
    if (!item)
        return false;
    for (int row = 0; row < ui->fileview->count(); ++row) {
        if (ui->fileview->item(row) == item)
            return true;
    }
    return false;
}

void FilePage::takeItemsOut(const QStringList &uuids)
{
    // From the bottom up, so taking a row out does not shift rows still to be visited; only
    // checked rows whose uuid is listed go.
    for (int row = ui->fileview->count() - 1; row >= 0; --row) {
        const Diskfileinformation record = recordOf(ui->fileview->item(row));
        if (record.checked && uuids.contains(record.uuid))
            delete ui->fileview->takeItem(row);
    }
}

// Example: no entry checked gives the current item; exactly one checked gives that one; a second
// checked entry gives the current item again.
QListWidgetItem *FilePage::keyboardItem() const
{
    QListWidgetItem *found = nullptr;
    for (int row = 0; row < ui->fileview->count(); ++row) {
        QListWidgetItem *item = ui->fileview->item(row);
        if (recordOf(item).checked) {
            if (found)
                return ui->fileview->currentItem();
            found = item;
        }
    }
    return found ? found : ui->fileview->currentItem();
}

// ---- presses, menus and opening --------------------------------------------

void FilePage::mouseButtonClickItemSlot(QEvent *event, const QModelIndex &index)
{
    Q_UNUSED(index)
    if (!event || event->type() != QEvent::MouseButtonPress)
        return;
    auto *mouse = static_cast<QMouseEvent *>(event);
    QListWidgetItem *item = ui->fileview->itemAt(mouse->pos());
    if (!item)
        return;
    Diskfileinformation record = recordOf(item);

    if (mouse->button() == Qt::LeftButton) {
        // A left press on the blank part of an entry changes nothing, keeping the selection.
        if (record.inBlankArea == 1)
            return;
        clickedItem = item;
        selectOnlyItem(item);
        clickedFile = recordOf(item);
        return;
    }
    if (mouse->button() != Qt::RightButton)
        return;

    const fileops::ViewFlags flags = viewFlags();
    if (record.inBlankArea == 1) {
        const ContextMenu menu = fileops::menuForBlankPress(flags);
        if (menu == ContextMenu::None)
            return;
        // No item, so a paste from this menu goes into the listed folder.
        clickedItem = nullptr;
        popupContextMenu(menu);
        return;
    }

    // Read before the record is changed below, since both the selection rule and the menu choice
    // depend on it.
    const bool alreadyChecked = record.checked;
    clickedItem = item;
    if (!fileops::rightPressKeepsSelection(record, alreadyChecked)) {
        setDefaultDataSlotAction();
        record.checked = true;
        // The entry is checked, given a position 180 and 160 pixels right of and below the press,
        // stored back into its row, and the selection is gathered again.
        record.animX = mouse->pos().x() + 180;
        record.animY = mouse->pos().y() + 160;
        writeRecord(item, record);
        getCurrentSelectedFileList();
        setSelectedAllFile();
    }
    clickedFile = record;
    popupContextMenu(fileops::menuForItemPress(flags, record, alreadyChecked));
}

void FilePage::on_fileview_customContextMenuRequested(const QPoint &pos)
{
    // In the recycle bin every menu comes from the press handler.
    if (isRecycleView)
        return;
    QListWidgetItem *item = ui->fileview->itemAt(pos);
    // A press on an entry, its blank part included, was answered by the press.
    if (item) {
        if (recordOf(item).inBlankArea != 1)
            clickedItem = item;
        return;
    }
    clickedItem = nullptr;
    const ContextMenu menu = fileops::menuForBlankPress(viewFlags());
    if (menu == ContextMenu::None)
        return;
    popupContextMenu(menu);
    // popup() returns at once, so the selection is updated while the menu shows.
    setDefaultDataSlotAction();
    getCurrentSelectedFileList();
    setSelectedAllFile();
}

void FilePage::on_fileview_doubleClicked(const QModelIndex &index)
{
    QListWidgetItem *item = ui->fileview->item(index.row());
    if (!item || recordOf(item).inBlankArea == 1)
        return;
    openItemAction(item);
}

void FilePage::openItemAction(QListWidgetItem *item)
{
    if (!isListed(item))
        return;
    const Diskfileinformation record = recordOf(item);
    if (record.isRecycled == 1)
        return;
    if (record.isDirectory != 1) {
        // Judged against the session's size limit; a refused file gets the matching message
        // instead of a preview.
        const fileops::PreviewVerdict verdict
            = fileops::previewVerdict(record, session->previewSizeLimit());
        if (verdict == fileops::PreviewVerdict::Allowed)
            showPreview(record);
        else
            ask(fileops::previewRefusalMessage(verdict), fileops::Information,
                QString(), kOk, QString());
        return;
    }

    // Only a folder becomes the listed one: a file or a recycle bin entry
    // would leave the next reload listing something that is no folder.
    if (!record.isSearchResult) {
        openFolder(record);
        return;
    }
    // A folder found by a search: back to browsing, with one crumb per part
    // of its path.
    {
        // Blocked so that clearing the search text does not trigger the search field's own
        // handling.
        const QSignalBlocker blocker(ui->searchLineEdit);
        clearSearchLineEditText();
    }
    // The last crumb is dropped only when more than one exists, so the first one always stays.
    if (pathList.size() > 1)
        pathList.removeLast();
    const QStringList parts = record.absPath.split(QLatin1Char('/'));
    // Example: absPath "/a/b" splits into "", "a" and "b": the empty part is skipped, giving crumb
    // "a" with key "1" and "b" with key "2".
    for (int i = 0; i < parts.size(); ++i) {
        if (parts.at(i).isEmpty())
            continue;
        Diskfileinformation crumb;
        crumb.fileName = parts.at(i);
        crumb.crumbKey = QString::number(i);
        addFilePath(crumb, false);
    }
    currentDir = record;
    currentPage = 1;
    loadFileList(record);
}

void FilePage::showPreview(const Diskfileinformation &file)
{
    // The preview runs in a helper process of its own, started with the
    // first preview; one that cannot start or fails says it cannot preview.
    if (!previewHelper) {
        previewHelper = new WebViewLauncher(this);
        connect(previewHelper, &WebViewLauncher::failed, this, [this] {
            ask(fileops::cannotPreviewMessage(), fileops::Information, QString(), kOk, QString());
        });
    }
    if (!previewHelper->showPreview(file))
        ask(
            fileops::cannotPreviewMessage(), fileops::Information, QString(), kOk, QString());
}

void FilePage::itemRightAction()
{
    auto *action = qobject_cast<QAction *>(sender());
    if (!action)
        return;
    // The same menu text may mean another command for an entry in the recycle bin.
    const bool recycleEntry = isRecycleView && clickedFile.isRecycled == 1;
    switch (fileops::menuCommand(action->text(), recycleEntry)) {
    case MenuCommand::Restore:
        recoverFileAction();
        break;
    case MenuCommand::Purge:
        if (ask(QStringLiteral("文件删除后将无法恢复，您确认要彻底删除所选文件吗？"),
                fileops::Question, QString(), QStringLiteral("删除"), QStringLiteral("取消"))
            == fileops::kConfirmed)
            emptyButtonClickAction(true);
        break;
    case MenuCommand::Open:
        openFileAction();
        break;
    case MenuCommand::NewFolder:
        newdirectoryclick();
        break;
    case MenuCommand::Upload:
        uploadbtnclick();
        break;
    case MenuCommand::Download:
        downloadFileAction();
        break;
    case MenuCommand::Copy:
        copyFileAction();
        break;
    case MenuCommand::Cut:
        cutFileAction();
        break;
    case MenuCommand::Paste:
        pasteFileAction();
        break;
    case MenuCommand::Delete:
        deleteFileAction();
        break;
    case MenuCommand::Rename:
        renameFileAction();
        break;
    case MenuCommand::Properties:
        propertyFileAction();
        break;
    case MenuCommand::None:
        break;
    }
}

void FilePage::openFileAction()
{
    if (clickedFile.isRecycled == 1)
        return;
    if (clickedFile.isDirectory == 1) {
        // A folder still listed opens through openItemAction(), which also handles search results;
        // otherwise the stored record is opened directly.
        if (isListed(clickedItem))
            openItemAction(clickedItem);
        else
            openFolder(clickedFile);
        return;
    }
    showPreview(clickedFile);
}

// ---- clipboard ---------------------------------------------------------------

void FilePage::copyFileAction()
{
    if (isRecycleView)
        return;
    getCurrentSelectedFileList();
    // The rule decides which selected entries enter the clipboard; pasting is possible only when
    // at least one did, and any message from the rule is shown after the clipboard is set.
    const fileops::ClipboardFill fill = fileops::fillClipboard(currentFileList, false);
    clipboardList = fill.items;
    clipboardMode = fileops::ClipboardCopy;
    pasteEnabled = !clipboardList.isEmpty();
    if (!fill.message.isEmpty())
        ask(fill.message, fileops::Information, QString(), kOk, QString());
}

void FilePage::cutFileAction()
{
    if (isRecycleView)
        return;
    getCurrentSelectedFileList();
    const fileops::ClipboardFill fill = fileops::fillClipboard(currentFileList, true);
    clipboardList = fill.items;
    clipboardMode = fileops::ClipboardCut;
    pasteEnabled = !clipboardList.isEmpty();
    if (!fill.message.isEmpty())
        ask(fill.message, fileops::Information, QString(), kOk, QString());
}

void FilePage::pasteFileAction()
{
    // Pasting needs a folder to paste into: a right-clicked folder, else the
    // folder listed (not a category, search results or the recycle bin).
    const bool intoItem = isListed(clickedItem) && clickedFile.isDirectory == 1;
    // No blank-area menu means the listed view is a category, search results or the recycle bin,
    // so there is no folder to paste into.
    if (!pasteEnabled
        || (!intoItem && fileops::menuForBlankPress(viewFlags()) == ContextMenu::None))
        return;
    const Diskfileinformation target = intoItem ? clickedFile : currentDir;
    const fileops::PastePlan plan = fileops::planPaste(clipboardList, clipboardMode, target);
    fileCommands().paste(plan);
    // A refused plan keeps the clipboard as it was and skips the reload.
    if (plan.refused)
        return;
    // A cut moves the items once; copied items can be pasted again.
    if (clipboardMode == fileops::ClipboardCut) {
        clipboardMode = fileops::ClipboardEmpty;
        pasteEnabled = false;
    }
    // The right-clicked item may be gone after the reload, so it is forgotten.
    clickedItem = nullptr;
    refreshCurrentPageFileListAction(1);
}

// ---- new folder and rename -----------------------------------------------------

void FilePage::on_newDirectorybtn_clicked()
{
    newdirectoryclick();
}

void FilePage::newdirectoryclick()
{
    // Only one edit at a time, and none in the recycle bin.
    if (isRecycleView || editMode != 0)
        return;
    getCurrentSelectedFileList();
    const Diskfileinformation record
        = fileops::newFolderProposal(currentFileList, QDateTime::currentDateTime());
    // The proposed name is checked against the entries gathered just before, which now include the
    // new row.
    currentFileList.append(record);
    auto *item = new QListWidgetItem(record.fileName);
    writeRecord(item, record);
    item->setData(Qt::AccessibleTextRole, record.fileName);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    ui->fileview->insertItem(0, item);
    newFolderItem = item;
    setLoadFileCount();
    // The edit ends in textEditFinshe(); while it is open onFileNameEditTextChanged() keeps the
    // row's record in step with the text.
    editMode = 2;
    ui->fileview->scrollToTop();
    ui->fileview->editItem(item);
}

void FilePage::renameFileAction()
{
    if (isRecycleView || editMode != 0)
        return;
    if (!isListed(clickedItem))
        return;
    // Entries of special type 1 cannot be renamed.
    if (recordOf(clickedItem).specialType == 1) {
        ask(QStringLiteral("该文件不可重命名!"), fileops::Information, QString(), kOk,
            QString());
        return;
    }
    getCurrentSelectedFileList();
    editMode = 1;
    // Made editable just before the editor opens; the edit ends in textEditFinshe().
    clickedItem->setFlags(clickedItem->flags() | Qt::ItemIsEditable);
    ui->fileview->editItem(clickedItem);
}

void FilePage::onFileNameEditTextChanged(const QString &text)
{
    if (text.isEmpty() || !isListed(newFolderItem))
        return;
    Diskfileinformation record = recordOf(newFolderItem);
    // The typed text plus the record's type suffix, so the type survives the edit.
    record.fileName = text + record.fileType;
    writeRecord(newFolderItem, record);
}

void FilePage::textEditFinshe(const QString &text)
{
    // Read before editMode is reset, since the reset must happen first.
    const int mode = editMode;
    if (mode != 1 && mode != 2)
        return;
    // Ended before anything else runs: the reload closes the editor, which
    // must not end the edit a second time.
    editMode = 0;
    // simplified() trims and collapses whitespace: "  new   folder " becomes "new folder".
    const QString name = text.simplified();
    fileops::FileCommands commands = fileCommands();

    if (mode == 2) {
        // The request waits in a local event loop, where the list may be
        // rebuilt (a sort, a listing): the placeholder row is looked for
        // again only afterwards, and the listing that follows shows the
        // folder as the server made it.
        QListWidgetItem *placeholder = newFolderItem;
        newFolderItem = nullptr;
        Diskfileinformation created;
        // The placeholder is removed here only when creation failed, the name was empty and the
        // row is still listed; in every case the reload then shows the folder as the server has
        // it.
        if (!commands.finishNewFolder(name, currentDir.uuid, created) && name.isEmpty()
            && isListed(placeholder))
            delete ui->fileview->takeItem(ui->fileview->row(placeholder));
        refreshCurrentPageFileListAction(1);
        return;
    }

    // The reload follows whatever the rename did, showing the names as the server has them.
    commands.finishRename(name, clickedFile, currentFileList);
    refreshCurrentPageFileListAction(1);
}

// ---- delete, recycle bin, restore, purge -----------------------------------------

void FilePage::on_delbtn_clicked()
{
    deleteFileAction();
}

void FilePage::deleteButtonActionSlot()
{
    deleteFileAction();
}

void FilePage::deleteFileAction()
{
    if (isRecycleView)
        return;
    getCurrentSelectedFileList();
    bool acted = false;
    const QStringList removed = fileCommands().moveToRecycleBin(currentFileList, &acted);
    // Nothing acted on (nothing selected, or cancelled): the page is left as it is.
    if (!acted)
        return;
    // The removed rows go at once, before the reload brings the listing up to date; the used space
    // changes too.
    takeItemsOut(removed);
    setDefaultDataSlotAction();
    refreshCurrentPageFileListAction(1);
    requestSpaceRefresh();
}

void FilePage::on_recyclebinpushbtn_clicked()
{
    ui->recyclebinpushbtn->setProperty("Selected", true);
    restyle(ui->recyclebinpushbtn);
    clearSearchLineEditText();

    // Cleared for loadRecycleFile(), and given uuid "0" only after the bin has loaded.
    currentDir = Diskfileinformation();
    currentPage = 1;
    ui->newDirectorybtn->hide();
    ui->uploadbtn->hide();
    currentNavItem = DiskNavbarItem();
    currentNavItem.key = QStringLiteral("huishouzhan");
    isRecycleView = true;
    // The bin shows every kind of entry, whatever category was open.
    isCategoryView = false;
    filterType.clear();

    loadRecycleFile();
    currentDir = Diskfileinformation();
    currentDir.uuid = QStringLiteral("0");

    SetSortType();
    getCurrentSelectedFileList();
    changeRecycleButtons();
    ui->DiskNavigateBar->clearSelection();
    ui->DiskNavigateBar->setCurrentRow(-1);
}

void FilePage::on_recoverButton_clicked()
{
    recoverFileAction();
}

void FilePage::recoverFileAction()
{
    if (!isRecycleView)
        return;
    getCurrentSelectedFileList();
    bool acted = false;
    const QStringList moved = fileCommands().restore(
        currentFileList, restoreDirName, [this] { loadRecycleFile(); }, &acted);
    if (!acted)
        return;
    takeItemsOut(moved);
    setDefaultDataSlotAction();
    refreshCurrentPageFileListAction(1);
    requestSpaceRefresh();
}

void FilePage::on_emptyButton_clicked()
{
    emptyButtonClickAction(false);
}

void FilePage::emptyButtonClickAction(bool onlySelected)
{
    if (!isRecycleView)
        return;
    getCurrentSelectedFileList();
    // Emptying the whole bin asks first; in both cases the security dialog must be accepted before
    // anything is purged.
    if (!onlySelected && !fileCommands().confirmEmptyRecycleBin(currentFileList))
        return;
    SecurityVerification check(window());
    if (check.exec() == QDialog::Accepted)
        clearRecycleFileList(onlySelected);
}

void FilePage::clearRecycleFileList(bool onlySelected)
{
    getCurrentSelectedFileList();
    // Split before the rows are deleted; without onlySelected every row goes, checked or not.
    const fileops::Selection selection
        = fileops::splitItems(currentFileList, onlySelected, false);
    for (int row = ui->fileview->count() - 1; row >= 0; --row) {
        if (!onlySelected || recordOf(ui->fileview->item(row)).checked)
            delete ui->fileview->takeItem(row);
    }
    fileCommands().purge(selection);
    refreshCurrentPageFileListAction(1);
    requestSpaceRefresh();
}

// ---- properties -------------------------------------------------------------------

void FilePage::propertyFileAction()
{
    // Overwrites the stored record's folder label before the dialog shows it; clickedFile keeps
    // the new value afterwards.
    clickedFile.localDir = QStringLiteral("我的空间");
    FileProperty dialog(window());
    dialog.setFileInformation(clickedFile);
    dialog.exec();
}
