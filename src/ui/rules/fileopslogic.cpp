/*
 * Turns what the file list shows into decisions and server calls, keeping widgets out of it. The
 * free functions are pure: they pick a context menu and map its action texts back to commands,
 * propose and check folder names, split checked records into folder and file uuids, plan pastes,
 * and build the lines and messages of the properties and preview checks. FileCommands joins those
 * decisions to the server tool and the prompt callback, asking before a change, sending folders
 * and files as separate batches and telling each failure. The callers reload the view from what
 * these return.
 */
#include "rules/fileopslogic.h"

#include "api/vizozazserverapitool.h"

namespace fileops {

namespace {

// Button texts for the prompts, and the plain new-folder name. That name is shared by the
// blank-area menu, menuCommand's lookup and newFolderProposal, so a change here keeps all three in
// step.
const QString kOk = QStringLiteral("确定");
const QString kCancel = QStringLiteral("取消");
const QString kNewFolder = QStringLiteral("新建文件夹");

} // namespace

// ---- context menus ---------------------------------------------------------

QStringList menuActionTexts(ContextMenu menu)
{
    switch (menu) {
    case ContextMenu::File:
        // The texts must match menuCommand's table exactly, because the chosen action comes back
        // only as its text.
        return {QStringLiteral("打开"), QStringLiteral("下载"), QStringLiteral("复制"),
            QStringLiteral("剪切"), QStringLiteral("删除"), QStringLiteral("重命名"),
            QStringLiteral("属性")};
    case ContextMenu::FileWithPaste:
        return {QStringLiteral("打开"), QStringLiteral("下载"), QStringLiteral("复制"),
            QStringLiteral("剪切"), QStringLiteral("粘贴"), QStringLiteral("删除"),
            QStringLiteral("重命名"), QStringLiteral("属性")};
    case ContextMenu::Blank:
        return {kNewFolder, QStringLiteral("上传")};
    case ContextMenu::BlankWithPaste:
        return {kNewFolder, QStringLiteral("上传"), QStringLiteral("粘贴")};
    case ContextMenu::Recycle:
        return {QStringLiteral("还原"), QStringLiteral("彻底删除")};
    case ContextMenu::None:
        break;
    }
    return {};
}

ContextMenu menuForItemPress(
    const ViewFlags &view, const Diskfileinformation &item, bool alreadyChecked)
{
    // A recycled entry always gets the restore menu, even in a view whose flags would otherwise
    // refuse a menu.
    if (item.isRecycled == 1)
        return ContextMenu::Recycle;
    // Paste is offered only on a folder that the press checks alone. An entry that was already
    // checked keeps the plain file menu, because the menu then acts on the whole selection.
    if (!view.pasteEnabled || view.categoryView || alreadyChecked)
        return ContextMenu::File;
    return item.isDirectory == 1 ? ContextMenu::FileWithPaste : ContextMenu::File;
}

ContextMenu menuForBlankPress(const ViewFlags &view)
{
    // The recycle view, a category view and search results have no single folder to paste or
    // upload into, so a press on blank space opens nothing there.
    if (view.recycleView || view.categoryView || view.searchMode)
        return ContextMenu::None;
    return view.pasteEnabled ? ContextMenu::BlankWithPaste : ContextMenu::Blank;
}

bool rightPressKeepsSelection(const Diskfileinformation &item, bool alreadyChecked)
{
    return item.isRecycled != 1 && alreadyChecked;
}

MenuCommand menuCommand(const QString &actionText, bool recycleEntry)
{
    if (recycleEntry) {
        if (actionText == QStringLiteral("还原"))
            return MenuCommand::Restore;
        if (actionText == QStringLiteral("彻底删除"))
            return MenuCommand::Purge;
        return MenuCommand::None;
    }
    // Built once on first use. The lookup is a linear search over ten pairs, and an unknown text
    // falls through to None.
    static const QList<QPair<QString, MenuCommand>> commands = {
        {QStringLiteral("打开"), MenuCommand::Open},
        {QStringLiteral("下载"), MenuCommand::Download},
        {QStringLiteral("复制"), MenuCommand::Copy},
        {QStringLiteral("剪切"), MenuCommand::Cut},
        {QStringLiteral("粘贴"), MenuCommand::Paste},
        {QStringLiteral("删除"), MenuCommand::Delete},
        {QStringLiteral("重命名"), MenuCommand::Rename},
        {QStringLiteral("属性"), MenuCommand::Properties},
        {kNewFolder, MenuCommand::NewFolder},
        {QStringLiteral("上传"), MenuCommand::Upload},
    };
    for (const auto &command : commands) {
        if (command.first == actionText)
            return command.second;
    }
    return MenuCommand::None;
}

// ---- new folder and rename -------------------------------------------------

Diskfileinformation newFolderProposal(
    const QList<Diskfileinformation> &listed, const QDateTime &now)
{
    Diskfileinformation record;
    record.fileName = kNewFolder;
    record.isDirectory = 1;
    record.fileSize = QStringLiteral("-");
    record.smallIcon = QStringLiteral(":/image/iconmin/file.png");
    record.largeIcon = QStringLiteral(":/image/iconmax/file.png");
    record.lastUpdateTime = now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // One listed entry with the plain name is enough for the time-stamped name. The stamp is
    // 4+2+2+2+2+2+3 = 17 digits down to milliseconds, so two proposals in the same folder differ
    // unless they fall in the same millisecond. An entry already carrying a stamped name is not
    // checked.
    for (const Diskfileinformation &entry : listed) {
        if (entry.fileName == kNewFolder) {
            record.fileName = QStringLiteral("新建文件夹-%1")
                                  .arg(now.toString(QStringLiteral("yyyyMMddhhmmsszzz")));
            break;
        }
    }
    record.baseName = record.fileName;
    return record;
}

RenameAction decideRename(const QString &name, const Diskfileinformation &renamed,
    const QList<Diskfileinformation> &listed)
{
    if (name.isEmpty())
        return RenameAction::EmptyName;
    if (name == renamed.fileName)
        return RenameAction::Unchanged;
    // The check compares against every listed name, folders and files alike. For example, renaming
    // to a name that a sibling file already has gives NameTaken even when a folder is the thing
    // being renamed.
    for (const Diskfileinformation &entry : listed) {
        // The renamed entry's own record may already carry the edited name.
        if (!renamed.uuid.isEmpty() && entry.uuid == renamed.uuid)
            continue;
        if (entry.fileName == name)
            return RenameAction::NameTaken;
    }
    return renamed.isDirectory == 1 ? RenameAction::RenameDir : RenameAction::RenameFile;
}

// ---- selections ------------------------------------------------------------

Selection splitItems(
    const QList<Diskfileinformation> &items, bool onlyChecked, bool separateProtected)
{
    Selection selection;
    // The walk runs from last to first, so each uuid list comes out in the reverse of the list's
    // order.
    for (int i = items.size() - 1; i >= 0; --i) {
        const Diskfileinformation &item = items.at(i);
        if (onlyChecked && !item.checked)
            continue;
        // With separateProtected false, a special folder lands with the ordinary directories or
        // files and is sent like them.
        if (separateProtected && item.specialType == 1)
            selection.protectedNames << item.fileName;
        else if (item.isDirectory == 1)
            selection.dirUuids << item.uuid;
        else
            selection.fileUuids << item.uuid;
    }
    return selection;
}

QString deleteQuestion(int files, int dirs)
{
    // Returns empty when both counts are zero. That happens when only protected items were
    // selected, and moveToRecycleBin then skips the question.
    if (files == 0 && dirs > 0)
        return QStringLiteral("确定要删除这%2个文件夹吗？\n可在回收站中找回已删除文件").arg(dirs);
    if (files > 0 && dirs == 0)
        return QStringLiteral("确定要删除这%1文件吗？\n可在回收站中找回已删除文件").arg(files);
    if (files > 0 && dirs > 0)
        return QStringLiteral("确定要删除这个%1文件和%2个文件夹吗？\n可在回收站中找回已删除文件")
            .arg(files)
            .arg(dirs);
    return QString();
}

QString refusedNamesMessage(const QStringList &names, const QString &operation)
{
    // Joined rather than formatted with arg(), so a name holding "%1" stays intact.
    return names.join(QStringLiteral("、")) + QStringLiteral("，\n以上文件不能进行")
        + operation + QStringLiteral("操作！");
}

// ---- clipboard and paste ---------------------------------------------------

ClipboardFill fillClipboard(const QList<Diskfileinformation> &listed, bool cut)
{
    ClipboardFill fill;
    for (const Diskfileinformation &item : listed) {
        if (!item.checked)
            continue;
        if (item.specialType == 1)
            fill.refusedNames << item.fileName;
        else
            fill.items << item;
    }
    // The message is set only when something was refused. The allowed items are still returned, so
    // the caller can fill the clipboard and show the message together.
    if (!fill.refusedNames.isEmpty())
        fill.message = refusedNamesMessage(
            fill.refusedNames, cut ? QStringLiteral("剪切") : QStringLiteral("复制"));
    return fill;
}

bool folderContains(const Diskfileinformation &folder, const Diskfileinformation &target)
{
    // A target without a uuid never counts as contained. A folder with the same uuid as the target
    // is the target itself.
    if (folder.isDirectory != 1 || target.uuid.isEmpty())
        return false;
    if (!folder.uuid.isEmpty() && folder.uuid == target.uuid)
        return true;
    const QString folderPath = folder.absPath;
    // The root path is excluded, so only a uuid match can make the root contain anything. The '/'
    // appended below keeps "/ab" from counting as inside "/a", while "/a/b" does.
    if (folderPath.isEmpty() || folderPath == QLatin1String("/"))
        return false;
    const QString targetPath = target.absPath;
    return targetPath == folderPath || targetPath.startsWith(folderPath + QLatin1Char('/'));
}

PastePlan planPaste(
    const QList<Diskfileinformation> &clipboard, int mode, const Diskfileinformation &target)
{
    PastePlan plan;
    plan.targetUuid = target.uuid;
    plan.isCopy = mode == ClipboardCopy;
    // Any mode other than cut or copy is refused with no message, and so is an empty clipboard.
    // paste() then sends nothing and tells nothing.
    if (clipboard.isEmpty() || (mode != ClipboardCopy && mode != ClipboardCut)) {
        plan.refused = true;
        return plan;
    }
    for (const Diskfileinformation &item : clipboard) {
        // Containment is checked only for a cut: a copy of a folder into itself goes through. The
        // first offending folder refuses the whole plan, and the lists are cleared so nothing
        // gathered so far can be sent.
        if (mode == ClipboardCut && folderContains(item, target)) {
            plan.refused = true;
            plan.message = QStringLiteral("不能将文件夹“%1”移动到它自身或它的子文件夹中！")
                               .arg(item.fileName);
            plan.dirUuids.clear();
            plan.fileUuids.clear();
            return plan;
        }
        if (item.isDirectory == 1)
            plan.dirUuids << item.uuid;
        else
            plan.fileUuids << item.uuid;
    }
    return plan;
}

// ---- properties and preview ------------------------------------------------

QList<FilePropertyInformation> propertyLines(const Diskfileinformation &entry)
{
    // A fileType of "file" counts as a folder even when isDirectory is not 1. The "contains" line
    // below still appears only for isDirectory == 1.
    const bool folder = entry.isDirectory == 1 || entry.fileType == QLatin1String("file");
    QString type;
    if (folder) {
        type = QStringLiteral("文件夹");
    } else {
        // The type is the text after the last dot, so "a.tar.gz" shows "gz". A type with no dot is
        // shown whole.
        const int dot = entry.fileType.lastIndexOf(QLatin1Char('.'));
        type = dot >= 0 ? entry.fileType.mid(dot + 1) : entry.fileType;
    }
    QString location = entry.localDir.simplified();
    // A location of just "/" is cleared, so a root entry shows only the drive label.
    if (location == QLatin1String("/"))
        location.clear();

    QList<FilePropertyInformation> lines;
    lines << FilePropertyInformation {QStringLiteral("类型："), type};
    lines << FilePropertyInformation {
        QStringLiteral("位置："), QStringLiteral("我的网盘") + location};
    lines << FilePropertyInformation {QStringLiteral("大小："),
        entry.showSize.isEmpty() ? QStringLiteral("0B") : entry.showSize};
    if (entry.isDirectory == 1)
        lines << FilePropertyInformation {QStringLiteral("包含："),
            QStringLiteral("%1个文件，%2个文件夹").arg(entry.containFiles).arg(entry.containDirs)};
    lines << FilePropertyInformation {QStringLiteral("修改时间："), entry.lastUpdateTime};
    return lines;
}

PreviewVerdict previewVerdict(const Diskfileinformation &file, qint64 limit)
{
    if (!vizOzazServerApitool::isPreviewFileWithFileType(file.fileType))
        return PreviewVerdict::TypeRefused;
    bool ok = false;
    // fileSize is text. A size that does not parse, such as the "-" of a proposed folder, counts
    // as too large. A limit of 0 refuses every previewable type, and a size equal to the limit is
    // allowed.
    const qint64 size = file.fileSize.toLongLong(&ok);
    if (limit == 0 || !ok || size > limit)
        return PreviewVerdict::TooLarge;
    return PreviewVerdict::Allowed;
}

QString previewRefusalMessage(PreviewVerdict verdict)
{
    switch (verdict) {
    case PreviewVerdict::TypeRefused:
        return cannotPreviewMessage();
    case PreviewVerdict::TooLarge:
        return QStringLiteral("该文件过大暂不支持在线预览，请下载后预览！");
    case PreviewVerdict::Allowed:
        break;
    }
    return QString();
}

QString cannotPreviewMessage()
{
    return QStringLiteral("该格式的文件暂不支持在线预览，请下载后预览！");
}

// ---- commands against the server -------------------------------------------

FileCommands::FileCommands(vizOzazServerApitool &api, Prompt prompt)
    : m_api(api)
    , m_prompt(std::move(prompt))
{ }

void FileCommands::inform(const QString &text)
{
    // With no prompt callback, inform and fail do nothing, and ask below returns false. A
    // FileCommands built without a prompt therefore never confirms, so every command that asks
    // stops there.
    if (m_prompt)
        m_prompt(text, Information, QString(), kOk, QString());
}

void FileCommands::fail(const QString &text)
{
    if (m_prompt)
        m_prompt(text, Hand, QString(), kOk, QString());
}

bool FileCommands::ask(const QString &text, const QString &ok, const QString &cancel)
{
    return m_prompt && m_prompt(text, Question, QString(), ok, cancel) == kConfirmed;
}

QStringList FileCommands::moveToRecycleBin(const QList<Diskfileinformation> &listed, bool *acted)
{
    if (acted)
        *acted = false;
    const Selection selection = splitItems(listed, true, true);
    if (selection.isEmpty()) {
        inform(QStringLiteral("请选择文件！"));
        return {};
    }
    // A selection holding only protected names yields an empty question. No confirmation is asked,
    // acted still turns true, and only the refusal message is shown.
    const QString question
        = deleteQuestion(selection.fileUuids.size(), selection.dirUuids.size());
    if (!question.isEmpty() && !ask(question, QStringLiteral("删除"), kCancel))
        return {};
    if (acted)
        *acted = true;
    if (!selection.protectedNames.isEmpty())
        inform(refusedNamesMessage(selection.protectedNames, QStringLiteral("删除")));

    QStringList removed;
    // Folders and files go in separate calls with "0", the value restoreHalf passes as "1" to the
    // same calls. A failed half is told but does not stop the other half, and only the uuids of
    // halves that succeeded are returned.
    if (!selection.dirUuids.isEmpty()) {
        if (m_api.deleteOrRestoreDir(QStringLiteral("0"), selection.dirUuids) == 1)
            removed << selection.dirUuids;
        else
            fail(QStringLiteral("目录删除失败！"));
    }
    if (!selection.fileUuids.isEmpty()) {
        if (m_api.deleteOrRestoreFile(QStringLiteral("0"), selection.fileUuids) == 1)
            removed << selection.fileUuids;
        else
            fail(QStringLiteral("文件删除失败！"));
    }
    return removed;
}

bool FileCommands::restoreHalf(bool dirs, const QStringList &uuids, const QString &restoreDirName,
    const std::function<void()> &reloadRecycle)
{
    const QString done = dirs ? QStringLiteral("目录还原成功！") : QStringLiteral("文件还原成功！");
    // Returns true only when the fallback moved the batch. A direct restore (result 1) reloads the
    // recycle list and reports success but returns false, so restore() counts only fallback moves.
    // Any result other than 1 or 2 is a plain failure; 2 leads to the offer of the named root
    // folder.
    const int result = dirs ? m_api.deleteOrRestoreDir(QStringLiteral("1"), uuids)
                            : m_api.deleteOrRestoreFile(QStringLiteral("1"), uuids);
    if (result == 1) {
        if (reloadRecycle)
            reloadRecycle();
        inform(done);
        return false;
    }
    if (result != 2) {
        fail(QStringLiteral("文件还原失败！"));
        return false;
    }

    const QString question = dirs
        ? QStringLiteral("该目录父级目录不存在！是否还原该目录到%1？")
        : QStringLiteral("该文件父级目录不存在！是否还原该文件到%1？");
    if (!ask(question.arg(restoreDirName), QStringLiteral("还原"), kCancel))
        return false;

    Diskfileinformation target;
    // The fallback folder is looked up by its root path first and created with an empty parent
    // uuid only when missing. If both leave the uuid empty, the move is skipped and reported as
    // failed.
    m_api.getThisDirWithAbsPath(QStringLiteral("/") + restoreDirName, target);
    if (target.uuid.isEmpty())
        m_api.createNewFolder(restoreDirName, QString(), target);
    const bool moved = !target.uuid.isEmpty()
        && (dirs ? m_api.copyOrMoveDir(false, 1, target.uuid, uuids)
                 : m_api.copyOrMoveFile(false, 1, target.uuid, uuids));
    if (!moved) {
        fail(dirs ? QStringLiteral("目录还原失败！") : QStringLiteral("文件还原失败！"));
        return false;
    }
    inform(done);
    return true;
}

QStringList FileCommands::restore(const QList<Diskfileinformation> &listed,
    const QString &restoreDirName, const std::function<void()> &reloadRecycle, bool *acted)
{
    if (acted)
        *acted = false;
    // An empty bin and an empty selection get different messages. splitItems runs with
    // separateProtected false here, so special folders are restored like any other entry.
    if (listed.isEmpty()) {
        inform(QStringLiteral("回收站没有要还原的文件!"));
        return {};
    }
    const Selection selection = splitItems(listed, true, false);
    if (selection.isEmpty()) {
        inform(QStringLiteral("请选择需要还原的文件！"));
        return {};
    }
    if (!ask(QStringLiteral("确定还原所选的文件？"), kOk, kCancel))
        return {};
    if (acted)
        *acted = true;

    QStringList moved;
    // Folders are handled before files, so their prompts appear first. Each half asks its own
    // fallback question, which may be answered differently.
    if (!selection.dirUuids.isEmpty()
        && restoreHalf(true, selection.dirUuids, restoreDirName, reloadRecycle))
        moved << selection.dirUuids;
    if (!selection.fileUuids.isEmpty()
        && restoreHalf(false, selection.fileUuids, restoreDirName, reloadRecycle))
        moved << selection.fileUuids;
    return moved;
}

bool FileCommands::confirmEmptyRecycleBin(const QList<Diskfileinformation> &listed)
{
    if (listed.isEmpty()) {
        inform(QStringLiteral("回收站没有要清除的文件！"));
        return false;
    }
    return ask(QStringLiteral("确定清空回收站？"), kOk, kCancel);
}

void FileCommands::purge(const Selection &selection)
{
    // The two halves are independent. A failing folder half is told, and the file half is still
    // sent; both failures use the same message.
    if (!selection.dirUuids.isEmpty() && !m_api.emptyDir(selection.dirUuids))
        fail(QStringLiteral("文件清空失败！"));
    if (!selection.fileUuids.isEmpty() && !m_api.emptyFile(selection.fileUuids))
        fail(QStringLiteral("文件清空失败！"));
}

void FileCommands::paste(const PastePlan &plan)
{
    if (plan.refused) {
        if (!plan.message.isEmpty())
            inform(plan.message);
        return;
    }
    // Server results are ignored here; the 0 passed differs from the 1 used by the restore
    // fallback.
    if (!plan.dirUuids.isEmpty())
        m_api.copyOrMoveDir(plan.isCopy, 0, plan.targetUuid, plan.dirUuids);
    if (!plan.fileUuids.isEmpty())
        m_api.copyOrMoveFile(plan.isCopy, 0, plan.targetUuid, plan.fileUuids);
}

bool FileCommands::finishNewFolder(
    const QString &name, const QString &parentUuid, Diskfileinformation &created)
{
    // The name is not checked against the listed entries here, only for emptiness. A failed
    // creation leaves the content of `created` to the server tool.
    if (name.isEmpty()) {
        inform(QStringLiteral("文件名称不能为空！"));
        return false;
    }
    if (!m_api.createNewFolder(name, parentUuid, created)) {
        fail(QStringLiteral("新建文件夹失败！"));
        return false;
    }
    return true;
}

RenameAction FileCommands::finishRename(const QString &name, const Diskfileinformation &renamed,
    const QList<Diskfileinformation> &listed)
{
    const RenameAction action = decideRename(name, renamed, listed);
    // Only RenameDir and RenameFile reach the server, and their results are not checked. The
    // action is returned so the caller can, for example, keep the editor open after an empty or
    // taken name.
    switch (action) {
    case RenameAction::EmptyName:
        inform(QStringLiteral("文件名称不能为空！"));
        break;
    case RenameAction::NameTaken:
        inform(QStringLiteral("文件名已存在!"));
        break;
    case RenameAction::RenameDir:
        m_api.renameDir(name, renamed.uuid);
        break;
    case RenameAction::RenameFile:
        m_api.renameFile(name, renamed.uuid);
        break;
    case RenameAction::Unchanged:
        break;
    }
    return action;
}

} // namespace fileops
