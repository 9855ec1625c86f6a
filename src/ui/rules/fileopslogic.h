// The rules behind the main window's file commands, kept apart from widgets:
// which context menu a press opens, how a new folder is named, what a rename,
// a delete, a restore, a paste or a permanent deletion sends and which message
// the user sees, the lines of the properties dialog and whether a file may be
// previewed. The window's slots gather the records and apply the outcome.
#pragma once

#include "app/records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class vizOzazServerApitool;

namespace fileops {

// Prompt box kinds.
enum BoxType { Question = 0, Information = 1, Success = 2, Hand = 3 };

// The answer meaning "confirmed": the second button.
constexpr int kConfirmed = 2;

// ---- context menus ---------------------------------------------------------

enum class ContextMenu { None, File, FileWithPaste, Blank, BlankWithPaste, Recycle };

// What the window is showing when a press arrives.
struct ViewFlags
{
    bool recycleView = false;
    bool categoryView = false;
    bool searchMode = false;
    bool pasteEnabled = false;
};

// The action texts of a menu, in order.
QStringList menuActionTexts(ContextMenu menu);

// Right press on an item itself. `alreadyChecked`: the item was among the
// checked items before the press.
ContextMenu menuForItemPress(
    const ViewFlags &view, const Diskfileinformation &item, bool alreadyChecked);

// Right press on the blank part of an item, or on the list where no item is:
// no menu in the recycle view, a category or search results.
ContextMenu menuForBlankPress(const ViewFlags &view);

// Whether a right press on this item keeps the current selection (it is a
// normal entry that was checked already) instead of checking it alone.
bool rightPressKeepsSelection(const Diskfileinformation &item, bool alreadyChecked);

// The command of a context menu action.
enum class MenuCommand {
    None,
    Open,
    Download,
    Copy,
    Cut,
    Paste,
    Delete,
    Rename,
    Properties,
    NewFolder,
    Upload,
    Restore,
    Purge,
};

// The command for an action text; a recycle bin entry knows only "还原" and
// "彻底删除", a normal entry everything else.
MenuCommand menuCommand(const QString &actionText, bool recycleEntry);

// ---- new folder and rename -------------------------------------------------

// The record of a folder being named: "新建文件夹", or "新建文件夹-" with a
// 17-digit time stamp when a listed entry already has the plain name.
Diskfileinformation newFolderProposal(
    const QList<Diskfileinformation> &listed, const QDateTime &now);

enum class RenameAction { EmptyName, Unchanged, NameTaken, RenameFile, RenameDir };

// The decision for an inline rename. `name` is the simplified editor text
// (a file's name without its type); it is compared with full names.
RenameAction decideRename(const QString &name, const Diskfileinformation &renamed,
    const QList<Diskfileinformation> &listed);

// ---- selections ------------------------------------------------------------

// Checked items split by kind, walking the list from the last to the first.
struct Selection
{
    QStringList protectedNames; // special folders ("我的资源"), never sent
    QStringList dirUuids;
    QStringList fileUuids;
    bool isEmpty() const
    {
        return protectedNames.isEmpty() && dirUuids.isEmpty() && fileUuids.isEmpty();
    }
};

// `onlyChecked` false takes every item; `separateProtected` false puts
// special folders with the others.
Selection splitItems(
    const QList<Diskfileinformation> &items, bool onlyChecked, bool separateProtected);

// The question before moving to the recycle bin; empty when nothing but
// protected items were selected (no question then).
QString deleteQuestion(int files, int dirs);

// "%1，\n以上文件不能进行<operation>操作！" with the names joined by "、".
QString refusedNamesMessage(const QStringList &names, const QString &operation);

// ---- clipboard and paste ---------------------------------------------------

enum ClipboardMode { ClipboardEmpty = 0, ClipboardCut = 1, ClipboardCopy = 2 };

struct ClipboardFill
{
    QList<Diskfileinformation> items; // the checked items that may be copied or cut
    QStringList refusedNames; // special folders left out
    QString message; // the refusal message, empty when nothing was left out
};

ClipboardFill fillClipboard(const QList<Diskfileinformation> &listed, bool cut);

struct PastePlan
{
    bool refused = false; // nothing is sent; `message` says why
    QString message;
    bool isCopy = false;
    QString targetUuid;
    QStringList dirUuids;
    QStringList fileUuids;
};

// What a paste into `target` sends. A cut folder pasted into itself or into
// one of its own sub-folders is refused, as is an empty clipboard.
PastePlan planPaste(
    const QList<Diskfileinformation> &clipboard, int mode, const Diskfileinformation &target);

// Whether `folder` is `target` or one of its ancestors.
bool folderContains(const Diskfileinformation &folder, const Diskfileinformation &target);

// ---- properties and preview ------------------------------------------------

QList<FilePropertyInformation> propertyLines(const Diskfileinformation &entry);

enum class PreviewVerdict { Allowed, TypeRefused, TooLarge };

// The check before a double click previews a file; `limit` in bytes, 0
// meaning nothing may be previewed.
PreviewVerdict previewVerdict(const Diskfileinformation &file, qint64 limit);
QString previewRefusalMessage(PreviewVerdict verdict);

// The text shown when a file cannot be previewed at all.
QString cannotPreviewMessage();

// ---- commands against the server -------------------------------------------

// Runs the multi-step commands against the server, asking and telling the
// user through `prompt` (text, box type, buttons 1 to 3 → 0..3).
class FileCommands
{
public:
    using Prompt = std::function<int(const QString &text, int type, const QString &other,
        const QString &ok, const QString &cancel)>;

    FileCommands(vizOzazServerApitool &api, Prompt prompt);

    // Moves the checked items of the list to the recycle bin after asking.
    // Returns the uuids the server took. `acted` turns false when nothing
    // was checked or the user declined (the view needs no reload then).
    QStringList moveToRecycleBin(const QList<Diskfileinformation> &listed, bool *acted = nullptr);

    // Restores the checked recycle bin entries; a batch whose parent folder is
    // gone may go to the root folder `restoreDirName` (created when missing).
    // `reloadRecycle` runs after a direct restore succeeded. Returns the uuids
    // moved out of the bin by the fallback; `acted` as for moveToRecycleBin.
    QStringList restore(const QList<Diskfileinformation> &listed, const QString &restoreDirName,
        const std::function<void()> &reloadRecycle, bool *acted = nullptr);

    // First step of "清空回收站": false when the bin is empty (told) or the
    // user declined.
    bool confirmEmptyRecycleBin(const QList<Diskfileinformation> &listed);

    // Deletes for good; a failure of either half is told.
    void purge(const Selection &selection);

    // Sends a paste plan (a refused one only tells why). Failures of the
    // server are not told: the reload that follows shows its state.
    void paste(const PastePlan &plan);

    // Ends naming a new folder: an empty name is told, a refusal too.
    // True when the server created the folder into `created`.
    bool finishNewFolder(
        const QString &name, const QString &parentUuid, Diskfileinformation &created);

    // Ends a rename: tells an empty or taken name, sends a real change.
    RenameAction finishRename(const QString &name, const Diskfileinformation &renamed,
        const QList<Diskfileinformation> &listed);

    void inform(const QString &text);
    void fail(const QString &text);
    bool ask(const QString &text, const QString &ok, const QString &cancel);

private:
    // One half (folders or files) of a restore.
    bool restoreHalf(bool dirs, const QStringList &uuids, const QString &restoreDirName,
        const std::function<void()> &reloadRecycle);

    vizOzazServerApitool &m_api;
    Prompt m_prompt;
};

} // namespace fileops
