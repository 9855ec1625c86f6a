// The file commands' rules without a window: menus, names, selections,
// paste plans, properties and preview checks, and what the multi-step
// commands send to the drive server and tell the user.
#include "api/apitestenv.h"
#include "api/vizozazserverapitool.h"
#include "rules/fileopslogic.h"

#include <QtTest>

using namespace fileops;

// QFETCH as an expression.
#define FETCH(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))

// Registering these enums lets them serve as data-table columns and gives FETCH a metatype id to
// look up.
Q_DECLARE_METATYPE(fileops::ContextMenu)
Q_DECLARE_METATYPE(fileops::RenameAction)
Q_DECLARE_METATYPE(fileops::PreviewVerdict)

namespace {

// Answers prompts from a script and records what was shown.
struct ScriptedPrompt
{
    // One prompt as it was shown: its text, its type code and its two button labels; the third
    // argument the prompt receives is not kept.
    struct Shown
    {
        QString text;
        int type;
        QString ok;
        QString cancel;
    };
    QList<int> answers; // taken in order; 2 (confirm) once they run out
    QList<Shown> shown;

    // The lambda captures this, so the ScriptedPrompt must outlive every FileCommands given the
    // function. Each call records the prompt and then hands back the next scripted answer.
    FileCommands::Prompt fn()
    {
        return [this](const QString &text, int type, const QString &, const QString &ok,
                   const QString &cancel) {
            shown << Shown {text, type, ok, cancel};
            // E.g. with answers {kConfirmed, 3}, the first prompt is confirmed, the second
            // declined, and every later one confirmed.
            return answers.isEmpty() ? kConfirmed : answers.takeFirst();
        };
    }
    QStringList texts() const
    {
        QStringList all;
        for (const Shown &s : shown)
            all << s.text;
        return all;
    }
};

// The uuid defaults to the name, so entries built from a name alone still have distinct uuids;
// these tests use specialType 1 for the entries the commands must leave alone.
Diskfileinformation item(const QString &name, bool dir, bool checked = false,
    const QString &uuid = QString(), int specialType = 0)
{
    Diskfileinformation d;
    d.fileName = name;
    d.isDirectory = dir ? 1 : 0;
    d.checked = checked;
    d.uuid = uuid.isEmpty() ? name : uuid;
    d.specialType = specialType;
    return d;
}

// The name is the last path section, e.g. "/a/x/c" gives "c", and an empty path gives an empty
// name; the record is always a checked folder.
Diskfileinformation folderAt(const QString &uuid, const QString &absPath)
{
    Diskfileinformation d = item(absPath.section(QLatin1Char('/'), -1), true, true, uuid);
    d.absPath = absPath;
    return d;
}

} // namespace

class TestFileOps : public QObject
{
    Q_OBJECT
private slots:
    // One environment and one logged-in api serve every test; init resets the server between them.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void itemMenu_data();
    void itemMenu();
    void blankMenu_data();
    void blankMenu();
    void menuCommands();
    void newFolderNames();
    void renameDecision_data();
    void renameDecision();
    void deleteQuestions_data();
    void deleteQuestions();
    void clipboardLeavesProtectedOut();
    void pastePlan_data();
    void pastePlan();
    void propertyLines_data();
    void propertyLines();
    void previewVerdict_data();
    void previewVerdict();

    // Against the drive server.
    void renameOnServer_data();
    void renameOnServer();
    void deleteWithProtected();
    void deleteOnlyProtected();
    void deleteFailureTold();
    void restoreDirect();
    void restoreMissingParent();
    void emptyBinNotConfirmed();
    void purgeFailureTold();
    void pasteCopyTwice();
    void pasteCutIntoItselfSendsNothing();
    void newFolderOnServer();

private:
    DevServerFixture &server() { return m_env->server(); }
    // Reads the entry's "status" field on the server; in these tests it is 0 after a move to the
    // recycle bin and 1 while in place or after a restore.
    int status(const QString &uuid) const
    {
        return m_env->server().entry(uuid).value(QLatin1String("status")).toInt();
    }

    std::unique_ptr<ApiTestEnv> m_env;
    std::unique_ptr<vizOzazServerApitool> m_api;
};

void TestFileOps::initTestCase()
{
    m_env = std::make_unique<ApiTestEnv>();
    QVERIFY2(m_env->isReady(), qPrintable(m_env->errorString()));
    m_api = std::make_unique<vizOzazServerApitool>();
    QVERIFY(m_api->UserLogin(QStringLiteral("alice"), QStringLiteral("secret"), 0));
}

void TestFileOps::init()
{
    // QtTest calls init before each test function and before each data row, so every row starts on
    // a freshly reset server.
    m_env->reset();
}

void TestFileOps::cleanupTestCase()
{
    // The api is dropped before the environment it talks to.
    m_api.reset();
    m_env.reset();
}

void TestFileOps::itemMenu_data()
{
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("category");
    QTest::addColumn<bool>("dir");
    QTest::addColumn<bool>("recycled");
    QTest::addColumn<bool>("alreadyChecked");
    QTest::addColumn<fileops::ContextMenu>("menu");
    QTest::addColumn<bool>("keepsSelection");

    // Only an unchecked folder, with paste pending and outside a category, gets FileWithPaste; any
    // recycled entry gets Recycle whatever the other flags say.
    QTest::newRow("file") << false << false << false << false << false << ContextMenu::File
                          << false;
    QTest::newRow("folder, nothing to paste")
        << false << false << true << false << false << ContextMenu::File << false;
    QTest::newRow("folder, paste pending")
        << true << false << true << false << false << ContextMenu::FileWithPaste << false;
    QTest::newRow("file, paste pending")
        << true << false << false << false << false << ContextMenu::File << false;
    // Right-pressing a row that is already checked keeps the selection and gets the plain File
    // menu.
    QTest::newRow("checked folder, paste pending")
        << true << false << true << false << true << ContextMenu::File << true;
    QTest::newRow("folder in a category, paste pending")
        << true << true << true << false << false << ContextMenu::File << false;
    QTest::newRow("recycle entry") << true << false << true << true << false
                                   << ContextMenu::Recycle << false;
    QTest::newRow("checked recycle entry")
        << false << false << false << true << true << ContextMenu::Recycle << false;
}

void TestFileOps::itemMenu()
{
    QFETCH(bool, paste);
    QFETCH(bool, category);
    QFETCH(bool, dir);
    QFETCH(bool, recycled);
    QFETCH(bool, alreadyChecked);
    ViewFlags view;
    view.pasteEnabled = paste;
    view.categoryView = category;
    view.recycleView = recycled;
    Diskfileinformation entry = item(QStringLiteral("x"), dir, alreadyChecked);
    entry.isRecycled = recycled ? 1 : 0;
    // alreadyChecked feeds both the entry's checked state and the press argument, so the two
    // always agree here.
    QCOMPARE(menuForItemPress(view, entry, alreadyChecked), FETCH(fileops::ContextMenu, menu));
    QCOMPARE(rightPressKeepsSelection(entry, alreadyChecked), FETCH(bool, keepsSelection));
}

void TestFileOps::blankMenu_data()
{
    QTest::addColumn<bool>("paste");
    QTest::addColumn<bool>("category");
    QTest::addColumn<bool>("search");
    QTest::addColumn<bool>("recycle");
    QTest::addColumn<fileops::ContextMenu>("menu");

    QTest::newRow("folder view") << false << false << false << false << ContextMenu::Blank;
    QTest::newRow("paste pending")
        << true << false << false << false << ContextMenu::BlankWithPaste;
    // A category, search results and the recycle bin give no blank-area menu, even with a paste
    // pending.
    QTest::newRow("category") << true << true << false << false << ContextMenu::None;
    QTest::newRow("search results") << true << false << true << false << ContextMenu::None;
    QTest::newRow("recycle bin") << false << false << false << true << ContextMenu::None;
}

void TestFileOps::blankMenu()
{
    ViewFlags view;
    view.pasteEnabled = FETCH(bool, paste);
    view.categoryView = FETCH(bool, category);
    view.searchMode = FETCH(bool, search);
    view.recycleView = FETCH(bool, recycle);
    QCOMPARE(menuForBlankPress(view), FETCH(fileops::ContextMenu, menu));
}

void TestFileOps::menuCommands()
{
    // Every action of every menu dispatches to a command.
    for (ContextMenu menu : {ContextMenu::File, ContextMenu::FileWithPaste, ContextMenu::Blank,
             ContextMenu::BlankWithPaste}) {
        // Passing false asks for the non-recycle dispatch, which every listed action text must map
        // to a command.
        for (const QString &text : menuActionTexts(menu))
            QVERIFY2(menuCommand(text, false) != MenuCommand::None, qPrintable(text));
    }
    // The recycle commands map only with the flag set; with false, the same "还原" text gives None.
    QCOMPARE(menuCommand(QStringLiteral("还原"), true), MenuCommand::Restore);
    QCOMPARE(menuCommand(QStringLiteral("彻底删除"), true), MenuCommand::Purge);
    // A recycle bin entry cannot be opened, renamed or copied.
    QCOMPARE(menuCommand(QStringLiteral("打开"), true), MenuCommand::None);
    QCOMPARE(menuCommand(QStringLiteral("重命名"), true), MenuCommand::None);
    QCOMPARE(menuCommand(QStringLiteral("还原"), false), MenuCommand::None);
}

void TestFileOps::newFolderNames()
{
    // The 42 ms becomes the last three digits of the suffix when the plain name is already taken.
    const QDateTime now(QDate(2024, 3, 5), QTime(7, 8, 9, 42));
    QList<Diskfileinformation> listed {item(QStringLiteral("a"), true)};
    Diskfileinformation first = newFolderProposal(listed, now);
    QCOMPARE(first.fileName, QStringLiteral("新建文件夹"));
    QCOMPARE(first.isDirectory, 1);
    QCOMPARE(first.fileSize, QStringLiteral("-"));
    QCOMPARE(first.lastUpdateTime, QStringLiteral("2024-03-05 07:08:09"));
    QCOMPARE(first.smallIcon, QStringLiteral(":/image/iconmin/file.png"));

    listed << first;
    const Diskfileinformation second = newFolderProposal(listed, now);
    // The suffix is the time as yyyyMMddhhmmsszzz: 2024 03 05 07 08 09 042, 17 digits after the
    // five-character name and the hyphen, hence mid(6).
    QCOMPARE(second.fileName, QStringLiteral("新建文件夹-20240305070809042"));
    QCOMPARE(second.fileName.mid(6).size(), 17);

    // A third is checked only against the plain name.
    listed << second;
    // With both the plain and the suffixed name listed, one more millisecond yields ...043, so the
    // suffix follows the clock rather than a counter.
    const Diskfileinformation third = newFolderProposal(listed, now.addMSecs(1));
    QCOMPARE(third.fileName, QStringLiteral("新建文件夹-20240305070809043"));
}

void TestFileOps::renameDecision_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dir");
    QTest::addColumn<fileops::RenameAction>("action");

    // Listed: folder "docs", file "report.docx" (renamed in the file rows), "plan.txt".
    QTest::newRow("empty") << QString() << false << RenameAction::EmptyName;
    QTest::newRow("folder unchanged") << QStringLiteral("docs") << true << RenameAction::Unchanged;
    QTest::newRow("file full name unchanged")
        << QStringLiteral("report.docx") << false << RenameAction::Unchanged;
    // The editor shows a file's name without its type: the unchanged stem
    // still goes to the server.
    QTest::newRow("file stem unchanged")
        << QStringLiteral("report") << false << RenameAction::RenameFile;
    // A folder may not take a name a file already has: "plan.txt" is listed.
    QTest::newRow("folder to a listed name")
        << QStringLiteral("plan.txt") << true << RenameAction::NameTaken;
    QTest::newRow("file to a listed folder name")
        << QStringLiteral("docs") << false << RenameAction::NameTaken;
    QTest::newRow("folder renamed") << QStringLiteral("papers") << true << RenameAction::RenameDir;
    QTest::newRow("file renamed") << QStringLiteral("plan") << false << RenameAction::RenameFile;
}

void TestFileOps::renameDecision()
{
    QFETCH(QString, name);
    QFETCH(bool, dir);
    // The folder record has uuid d1 and the file record f1; dir chooses which of the two is
    // renamed.
    const Diskfileinformation docs = item(QStringLiteral("docs"), true, false, QStringLiteral("d1"));
    Diskfileinformation report = item(QStringLiteral("report.docx"), false, false,
        QStringLiteral("f1"));
    // The type is kept apart from the name, so the stem "report" can be compared with
    // "report.docx".
    report.fileType = QStringLiteral(".docx");
    const QList<Diskfileinformation> listed {
        docs, report, item(QStringLiteral("plan.txt"), false, false, QStringLiteral("f2"))};
    QCOMPARE(decideRename(name, dir ? docs : report, listed),
        FETCH(fileops::RenameAction, action));
}

void TestFileOps::deleteQuestions_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("dirs");
    QTest::addColumn<QString>("question");

    QTest::newRow("folders") << 0 << 2
                             << QStringLiteral("确定要删除这2个文件夹吗？\n可在回收站中找回已删除文件");
    QTest::newRow("files") << 3 << 0
                           << QStringLiteral("确定要删除这3文件吗？\n可在回收站中找回已删除文件");
    QTest::newRow("both") << 1 << 4
                          << QStringLiteral(
                                 "确定要删除这个1文件和4个文件夹吗？\n可在回收站中找回已删除文件");
    // With no files and no folders the question is empty, so nothing is asked.
    QTest::newRow("only protected") << 0 << 0 << QString();
}

void TestFileOps::deleteQuestions()
{
    QCOMPARE(deleteQuestion(FETCH(int, files), FETCH(int, dirs)), FETCH(QString, question));
}

void TestFileOps::clipboardLeavesProtectedOut()
{
    // Two checked entries with specialType 1, one checked file and one unchecked file.
    const QList<Diskfileinformation> listed {
        item(QStringLiteral("我的资源"), true, true, QStringLiteral("r"), 1),
        item(QStringLiteral("a.txt"), false, true),
        item(QStringLiteral("b.txt"), false, false),
        item(QStringLiteral("%1备份"), true, true, QStringLiteral("s"), 1),
    };
    // Only the checked, unprotected a.txt is taken; the unchecked b.txt is dropped without
    // mention, and the protected names are joined in the message.
    const ClipboardFill cut = fillClipboard(listed, true);
    QCOMPARE(cut.items.size(), 1);
    QCOMPARE(cut.items.first().fileName, QStringLiteral("a.txt"));
    // "%1备份" is a literal name here and appears unchanged in the message, so no argument is
    // substituted into it.
    QCOMPARE(cut.message, QStringLiteral("我的资源、%1备份，\n以上文件不能进行剪切操作！"));
    QCOMPARE(fillClipboard(listed, false).message,
        QStringLiteral("我的资源、%1备份，\n以上文件不能进行复制操作！"));
    // Entries 1 and 2 hold no protected entry, so no message results.
    QVERIFY(fillClipboard(listed.mid(1, 2), false).message.isEmpty());
}

void TestFileOps::pastePlan_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("targetUuid");
    QTest::addColumn<QString>("targetPath");
    QTest::addColumn<bool>("refused");

    // The clipboard holds folder "/a" (uuid A) and a file.
    QTest::newRow("cut into a sibling") << int(ClipboardCut) << "B" << "/b" << false;
    QTest::newRow("cut into a name sharing the prefix")
        << int(ClipboardCut) << "AB" << "/ab" << false;
    QTest::newRow("cut into itself") << int(ClipboardCut) << "A" << "/a" << true;
    // The uuid match alone refuses the cut, even with no path to compare.
    QTest::newRow("cut into itself, path unknown") << int(ClipboardCut) << "A" << "" << true;
    QTest::newRow("cut into a sub-folder") << int(ClipboardCut) << "C" << "/a/x/c" << true;
    QTest::newRow("cut into the root") << int(ClipboardCut) << "" << "" << false;
    QTest::newRow("copy into a sibling") << int(ClipboardCopy) << "B" << "/b" << false;
    // With nothing copied or cut the plan is refused without a message.
    QTest::newRow("nothing copied or cut") << int(ClipboardEmpty) << "B" << "/b" << true;
}

void TestFileOps::pastePlan()
{
    QFETCH(int, mode);
    QFETCH(QString, targetUuid);
    QFETCH(QString, targetPath);
    QFETCH(bool, refused);
    const QList<Diskfileinformation> clipboard {
        folderAt(QStringLiteral("A"), QStringLiteral("/a")),
        item(QStringLiteral("f.txt"), false, true, QStringLiteral("F"))};
    Diskfileinformation target = folderAt(targetUuid, targetPath);
    const PastePlan plan = planPaste(clipboard, mode, target);
    QCOMPARE(plan.refused, refused);
    if (refused) {
        QVERIFY(plan.dirUuids.isEmpty() && plan.fileUuids.isEmpty());
        // A refusal carries a message, except when the clipboard is empty.
        QCOMPARE(plan.message.isEmpty(), mode == ClipboardEmpty);
        return;
    }
    QCOMPARE(plan.isCopy, mode == ClipboardCopy);
    QCOMPARE(plan.targetUuid, targetUuid);
    // The clipboard is split by isDirectory into folder uuids and file uuids.
    QCOMPARE(plan.dirUuids, QStringList {QStringLiteral("A")});
    QCOMPARE(plan.fileUuids, QStringList {QStringLiteral("F")});
}

void TestFileOps::propertyLines_data()
{
    QTest::addColumn<int>("isDirectory");
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("localDir");
    QTest::addColumn<QString>("showSize");
    QTest::addColumn<QStringList>("lines");

    // The leading dot of the type is dropped, the location gets the drive prefix, and an empty
    // size shows as 0B.
    QTest::newRow("file") << 0 << ".docx" << "/工作/报告" << "1.50KB"
                          << QStringList {"类型：docx", "位置：我的网盘/工作/报告",
                                 "大小：1.50KB", "修改时间：2024-01-02 03:04:05"};
    QTest::newRow("file without a dot in its type")
        << 0 << "txt" << "/" << "" << QStringList {"类型：txt", "位置：我的网盘", "大小：0B",
                                          "修改时间：2024-01-02 03:04:05"};
    // Surrounding spaces are trimmed and inner runs collapsed ("  /a   b " becomes "/a b"), and
    // only a folder gets the line counting its contents.
    QTest::newRow("folder") << 1 << "" << "  /a   b " << "2.00MB"
                            << QStringList {"类型：文件夹", "位置：我的网盘/a b", "大小：2.00MB",
                                   "包含：3个文件，1个文件夹", "修改时间：2024-01-02 03:04:05"};
    // Type "file" is shown as a folder even though isDirectory is 0, and it gets no contents line.
    QTest::newRow("entry typed file")
        << 0 << "file" << "" << "" << QStringList {"类型：文件夹", "位置：我的网盘", "大小：0B",
                                          "修改时间：2024-01-02 03:04:05"};
}

void TestFileOps::propertyLines()
{
    Diskfileinformation entry;
    entry.isDirectory = FETCH(int, isDirectory);
    entry.fileType = FETCH(QString, fileType);
    entry.localDir = FETCH(QString, localDir);
    entry.showSize = FETCH(QString, showSize);
    entry.containFiles = 3;
    entry.containDirs = 1;
    entry.lastUpdateTime = QStringLiteral("2024-01-02 03:04:05");
    QStringList shown;
    // Label and value are joined, so each line is compared as one string.
    for (const FilePropertyInformation &line : fileops::propertyLines(entry))
        shown << line.label + line.value;
    QCOMPARE(shown, FETCH(QStringList, lines));
}

void TestFileOps::previewVerdict_data()
{
    QTest::addColumn<QString>("fileType");
    QTest::addColumn<QString>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<fileops::PreviewVerdict>("verdict");

    // The limit is 104857600 bytes and inclusive: exactly the limit is allowed, one byte more is
    // too large.
    const qint64 mib100 = 100LL * 1024 * 1024;
    QTest::newRow("picture") << ".png" << "2048" << mib100 << PreviewVerdict::Allowed;
    QTest::newRow("exactly the limit")
        << ".pdf" << QString::number(mib100) << mib100 << PreviewVerdict::Allowed;
    QTest::newRow("one byte over")
        << ".pdf" << QString::number(mib100 + 1) << mib100 << PreviewVerdict::TooLarge;
    // 3221225472 is above the largest 32-bit int, so this row checks that a size past that range
    // is still read as too large.
    QTest::newRow("3 GiB") << ".pdf" << "3221225472" << mib100 << PreviewVerdict::TooLarge;
    // A limit of 0 refuses even a one-byte file.
    QTest::newRow("limit 0") << ".txt" << "1" << qint64(0) << PreviewVerdict::TooLarge;
    QTest::newRow("type not previewable")
        << ".zip" << "10" << mib100 << PreviewVerdict::TypeRefused;
}

void TestFileOps::previewVerdict()
{
    Diskfileinformation file = item(QStringLiteral("x"), false);
    file.fileType = FETCH(QString, fileType);
    file.fileSize = FETCH(QString, size);
    // Messages are checked only for the two refusals.
    const PreviewVerdict verdict = fileops::previewVerdict(file, FETCH(qint64, limit));
    QCOMPARE(verdict, FETCH(fileops::PreviewVerdict, verdict));
    if (verdict == PreviewVerdict::TooLarge)
        QCOMPARE(previewRefusalMessage(verdict),
            QStringLiteral("该文件过大暂不支持在线预览，请下载后预览！"));
    if (verdict == PreviewVerdict::TypeRefused)
        QCOMPARE(previewRefusalMessage(verdict),
            QStringLiteral("该格式的文件暂不支持在线预览，请下载后预览！"));
}

// ---- against the drive server ----------------------------------------------

void TestFileOps::renameOnServer_data()
{
    // sent is whether an update request reaches the server; stored is the name and the type the
    // server holds afterwards.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored");

    QTest::newRow("same full name") << "report.docx" << false << "" << "report.docx";
    QTest::newRow("stem unchanged") << "report" << true << "" << "report.docx";
    QTest::newRow("taken") << "notes" << false << "文件名已存在!" << "report.docx";
    QTest::newRow("empty") << "" << false << "文件名称不能为空！" << "report.docx";
    QTest::newRow("new name keeps the type") << "plan" << true << "" << "plan.docx";
}

void TestFileOps::renameOnServer()
{
    QFETCH(QString, typed);
    const QString root = server().rootUuid();
    // The data tag names the folder, so every row works in a folder of its own.
    const QString dir = server().createFolder(root, QStringLiteral("rename-%1").arg(QTest::currentDataTag()));
    const QString fileUuid = server().putFile(dir, QStringLiteral("report.docx"), "abc");
    const QString folderUuid = server().createFolder(dir, QStringLiteral("notes"));
    QVERIFY(!fileUuid.isEmpty() && !folderUuid.isEmpty());
    // Clearing the log means only requests made by finishRename are counted below.
    server().clearRequests();

    Diskfileinformation report = item(QStringLiteral("report.docx"), false, true, fileUuid);
    report.fileType = QStringLiteral(".docx");
    const QList<Diskfileinformation> listed {
        item(QStringLiteral("notes"), true, false, folderUuid), report};
    ScriptedPrompt prompt;
    FileCommands commands(*m_api, prompt.fn());
    commands.finishRename(typed, report, listed);

    QCOMPARE(m_env->requests(QStringLiteral("/updateRcFileInfo")).size(),
        FETCH(bool, sent) ? 1 : 0);
    QFETCH(QString, message);
    QCOMPARE(prompt.texts(), message.isEmpty() ? QStringList() : QStringList {message});
    const QJsonObject stored = server().entry(fileUuid);
    // The server stores the name and the type separately, so they are joined before the
    // comparison.
    QCOMPARE(stored.value(QLatin1String("rfiFileName")).toString()
            + stored.value(QLatin1String("rfiFileType")).toString(),
        FETCH(QString, stored));
}

void TestFileOps::deleteWithProtected()
{
    // An empty parent puts the file in the root, as pasteCopyTwice shows by comparing its dirUuid
    // with rootUuid.
    const QString file = server().putFile(QString(), QStringLiteral("del-a.txt"), "a");
    const QList<Diskfileinformation> listed {
        item(QStringLiteral("我的资源"), true, true, server().resourcesUuid(), 1),
        item(QStringLiteral("del-a.txt"), false, true, file)};
    ScriptedPrompt prompt;
    FileCommands commands(*m_api, prompt.fn());
    const QStringList removed = commands.moveToRecycleBin(listed);

    // Only the file is removed: the question counts just the one file, and the protected folder is
    // then named in a notice.
    QCOMPARE(removed, QStringList {file});
    QCOMPARE(prompt.texts(),
        (QStringList {QStringLiteral("确定要删除这1文件吗？\n可在回收站中找回已删除文件"),
            QStringLiteral("我的资源，\n以上文件不能进行删除操作！")}));
    QCOMPARE(prompt.shown.first().ok, QStringLiteral("删除"));
    // The only folder is protected, so no folder status request is sent at all.
    QCOMPARE(m_env->requests(QStringLiteral("/updateRcAccountDirStatusByIdList")).size(), 0);
    // The file request carries the file's uuid in strList.
    QCOMPARE(m_env->lastField(QStringLiteral("/updateRcFileInfoStatusByIdList"),
                 QStringLiteral("strList")),
        file);
    QCOMPARE(status(file), 0);
    QCOMPARE(status(server().resourcesUuid()), 1);
}

void TestFileOps::deleteOnlyProtected()
{
    const QList<Diskfileinformation> listed {
        item(QStringLiteral("我的资源"), true, true, server().resourcesUuid(), 1)};
    ScriptedPrompt prompt;
    // The scripted decline goes unused, because with only protected entries no question is asked;
    // the only prompt is the notice.
    prompt.answers << 3; // a question would be declined
    FileCommands commands(*m_api, prompt.fn());
    QVERIFY(commands.moveToRecycleBin(listed).isEmpty());
    QCOMPARE(prompt.texts(), QStringList {QStringLiteral("我的资源，\n以上文件不能进行删除操作！")});
    QCOMPARE(server().requests().size(), 0);

    // Nothing checked: told, nothing sent.
    ScriptedPrompt none;
    // An unchecked entry counts as nothing selected.
    FileCommands(*m_api, none.fn()).moveToRecycleBin({item(QStringLiteral("x"), false)});
    QCOMPARE(none.texts(), QStringList {QStringLiteral("请选择文件！")});
    QCOMPARE(server().requests().size(), 0);
}

void TestFileOps::deleteFailureTold()
{
    const QString dir = server().createFolder(QString(), QStringLiteral("del-fail"));
    const QString file = server().putFile(QString(), QStringLiteral("del-fail.txt"), "x");
    server().addFault(QStringLiteral("/updateRcAccountDirStatusByIdList"),
        DevServerFixture::Fault::Http500);
    ScriptedPrompt prompt;
    prompt.answers << 3; // declined first
    FileCommands commands(*m_api, prompt.fn());
    const QList<Diskfileinformation> listed {item(QStringLiteral("del-fail"), true, true, dir),
        item(QStringLiteral("del-fail.txt"), false, true, file)};
    // The first answer declines, so nothing is sent and nothing is returned.
    QVERIFY(commands.moveToRecycleBin(listed).isEmpty());
    QCOMPARE(server().requests().size(), 0);

    // The answers are now used up, so the question is confirmed; the folder request fails with the
    // 500 while the file is still moved.
    const QStringList removed = commands.moveToRecycleBin(listed);
    QCOMPARE(removed, QStringList {file});
    // The failure is told last, with the Hand type, and the folder keeps status 1.
    QCOMPARE(prompt.shown.last().text, QStringLiteral("目录删除失败！"));
    QCOMPARE(prompt.shown.last().type, int(Hand));
    QCOMPARE(status(dir), 1);
    QCOMPARE(status(file), 0);
}

void TestFileOps::restoreDirect()
{
    const QString dir = server().createFolder(QString(), QStringLiteral("res-direct"));
    const QString file = server().putFile(dir, QStringLiteral("r.txt"), "r");
    // The parent folder stays in place, so the restore is direct and needs no fallback.
    QVERIFY(server().moveToRecycleBin(file));
    Diskfileinformation entry = item(QStringLiteral("r.txt"), false, true, file);
    entry.isRecycled = 1;

    ScriptedPrompt empty;
    // An empty list and an unchecked entry are each told apart, and neither sends a request.
    FileCommands(*m_api, empty.fn()).restore({}, QStringLiteral("还原目录"), {});
    QCOMPARE(empty.texts(), QStringList {QStringLiteral("回收站没有要还原的文件!")});
    ScriptedPrompt unchecked;
    Diskfileinformation plain = entry;
    plain.checked = false;
    FileCommands(*m_api, unchecked.fn()).restore({plain}, QStringLiteral("还原目录"), {});
    QCOMPARE(unchecked.texts(), QStringList {QStringLiteral("请选择需要还原的文件！")});
    QCOMPARE(server().requests().size(), 0);

    ScriptedPrompt prompt;
    int reloads = 0;
    // The reload callback runs once after the restore succeeds.
    FileCommands(*m_api, prompt.fn()).restore({entry}, QStringLiteral("还原目录"), [&] {
        ++reloads;
    });
    QCOMPARE(prompt.texts(),
        (QStringList {QStringLiteral("确定还原所选的文件？"), QStringLiteral("文件还原成功！")}));
    QCOMPARE(reloads, 1);
    QCOMPARE(status(file), 1);
    // Restoring a file alone sends no folder status request.
    QCOMPARE(m_env->requests(QStringLiteral("/updateRcAccountDirStatusByIdList")).size(), 0);
}

void TestFileOps::restoreMissingParent()
{
    // Two rounds: the first creates "还原目录", the second reuses it.
    QString restoreDir;
    for (int round = 0; round < 2; ++round) {
        const QString parent
            = server().createFolder(QString(), QStringLiteral("res-parent-%1").arg(round));
        const QString sub = server().createFolder(parent, QStringLiteral("sub"));
        const QString file = server().putFile(parent, QStringLiteral("f.txt"), "f");
        QVERIFY(server().moveToRecycleBin(sub));
        QVERIFY(server().moveToRecycleBin(file));
        // The parent goes to the bin last, so when sub and f.txt are restored their parent is no
        // longer there.
        QVERIFY(server().moveToRecycleBin(parent));
        server().clearRequests();

        Diskfileinformation subEntry = item(QStringLiteral("sub"), true, true, sub);
        Diskfileinformation fileEntry = item(QStringLiteral("f.txt"), false, true, file);
        subEntry.isRecycled = fileEntry.isRecycled = 1;
        ScriptedPrompt prompt;
        FileCommands commands(*m_api, prompt.fn());
        const QStringList moved
            = commands.restore({subEntry, fileEntry}, QStringLiteral("还原目录"), {});

        QCOMPARE(moved, (QStringList {sub, file}));
        // One confirmation comes first, then for each item a fallback question followed by its
        // success notice.
        QCOMPARE(prompt.texts(),
            (QStringList {QStringLiteral("确定还原所选的文件？"),
                QStringLiteral("该目录父级目录不存在！是否还原该目录到还原目录？"),
                QStringLiteral("目录还原成功！"),
                QStringLiteral("该文件父级目录不存在！是否还原该文件到还原目录？"),
                QStringLiteral("文件还原成功！")}));
        QCOMPARE(prompt.shown.at(1).ok, QStringLiteral("还原"));
        // The fallback folder is created only in round 0; round 1 finds it by name and sends no
        // create request.
        QCOMPARE(m_env->requests(QStringLiteral("/saveRcAccountDir")).size(), round == 0 ? 1 : 0);
        const QString target = server().entry(sub).value(QLatin1String("radParentUuid")).toString();
        if (round == 0)
            restoreDir = target;
        QCOMPARE(target, restoreDir);
        QCOMPARE(server().entry(restoreDir).value(QLatin1String("radDirName")).toString(),
            QStringLiteral("还原目录"));
        QCOMPARE(server().entry(file).value(QLatin1String("dirUuid")).toString(), restoreDir);
        QCOMPARE(status(sub), 1);
        QCOMPARE(status(file), 1);
        // The folder's move request marks it active with radDirStatus "1".
        QCOMPARE(m_env->lastField(QStringLiteral("/batchMoveOrCopyAccountDir"),
                     QStringLiteral("radDirStatus")),
            QStringLiteral("1"));
    }

    // Declining the fallback leaves the entry in the bin.
    const QString parent = server().createFolder(QString(), QStringLiteral("res-declined"));
    const QString file = server().putFile(parent, QStringLiteral("g.txt"), "g");
    QVERIFY(server().moveToRecycleBin(file));
    QVERIFY(server().moveToRecycleBin(parent));
    Diskfileinformation entry = item(QStringLiteral("g.txt"), false, true, file);
    ScriptedPrompt prompt;
    // The restore is confirmed and the fallback declined, so the file stays in the bin with status
    // 0.
    prompt.answers << kConfirmed << 3;
    QVERIFY(FileCommands(*m_api, prompt.fn()).restore({entry}, QStringLiteral("还原目录"), {})
                .isEmpty());
    QCOMPARE(status(file), 0);
}

void TestFileOps::emptyBinNotConfirmed()
{
    ScriptedPrompt prompt;
    FileCommands commands(*m_api, prompt.fn());
    // An empty bin is told with the Information type, and the call returns false.
    QVERIFY(!commands.confirmEmptyRecycleBin({}));
    QCOMPARE(prompt.texts(), QStringList {QStringLiteral("回收站没有要清除的文件！")});
    QCOMPARE(prompt.shown.first().type, int(Information));

    ScriptedPrompt declined;
    // 0 counts as not confirmed, just like 3.
    declined.answers << 0; // closed with the cross
    QVERIFY(!FileCommands(*m_api, declined.fn())
                 .confirmEmptyRecycleBin({item(QStringLiteral("x"), false)}));
    QCOMPARE(declined.texts(), QStringList {QStringLiteral("确定清空回收站？")});
    QCOMPARE(server().requests().size(), 0);
}

void TestFileOps::purgeFailureTold()
{
    const QString dir = server().createFolder(QString(), QStringLiteral("purge-dir"));
    const QString file = server().putFile(QString(), QStringLiteral("purge.txt"), "p");
    QVERIFY(server().moveToRecycleBin(dir));
    QVERIFY(server().moveToRecycleBin(file));
    // The fault is set on the file purge endpoint, under the name the server uses.
    server().addFault(QStringLiteral("/bathDeleteFile"), DevServerFixture::Fault::GarbageJson);

    QList<Diskfileinformation> bin {item(QStringLiteral("purge-dir"), true, true, dir),
        item(QStringLiteral("purge.txt"), false, false, file)};
    ScriptedPrompt prompt;
    FileCommands commands(*m_api, prompt.fn());
    // Only the checked folder.
    commands.purge(splitItems(bin, true, false));
    // The folder purge succeeds with no prompt and the entry disappears; no file request is sent
    // because the only file is unchecked.
    QVERIFY(prompt.shown.isEmpty());
    QVERIFY(server().entry(dir).isEmpty());
    QCOMPARE(m_env->requests(QStringLiteral("/bathDeleteFile")).size(), 0);

    // Everything: the file half fails and is told.
    commands.purge(splitItems(bin.mid(1), false, false));
    QCOMPARE(prompt.texts(), QStringList {QStringLiteral("文件清空失败！")});
    QCOMPARE(prompt.shown.first().type, int(Hand));
}

void TestFileOps::pasteCopyTwice()
{
    const QString target = server().createFolder(QString(), QStringLiteral("paste-target"));
    const QString file = server().putFile(QString(), QStringLiteral("paste.txt"), "p");
    const QString dir = server().createFolder(QString(), QStringLiteral("paste-dir"));
    const QList<Diskfileinformation> listed {item(QStringLiteral("paste-dir"), true, true, dir),
        item(QStringLiteral("paste.txt"), false, true, file)};
    const ClipboardFill fill = fillClipboard(listed, false);
    Diskfileinformation targetRecord = item(QStringLiteral("paste-target"), true, false, target);

    ScriptedPrompt prompt;
    FileCommands commands(*m_api, prompt.fn());
    // The same plan is sent twice: each paste makes one folder request and one file request, so
    // two of each are logged.
    for (int i = 0; i < 2; ++i)
        commands.paste(planPaste(fill.items, ClipboardCopy, targetRecord));

    const QJsonArray dirs = m_env->requests(QStringLiteral("/batchMoveOrCopyAccountDir"));
    const QJsonArray files = m_env->requests(QStringLiteral("/batchMoveOrCopyFile"));
    QCOMPARE(dirs.size(), 2);
    QCOMPARE(files.size(), 2);
    for (const QJsonValue &request : files) {
        const QJsonObject fields = request.toObject().value(QLatin1String("fields")).toObject();
        // Each file request asks for a copy into the target, with the file's uuid in strList.
        QCOMPARE(fields.value(QLatin1String("copy")).toString(), QStringLiteral("true"));
        QCOMPARE(fields.value(QLatin1String("dirUuid")).toString(), target);
        QCOMPARE(fields.value(QLatin1String("strList")).toString(), file);
    }
    // The originals stay where they were.
    QCOMPARE(server().entry(file).value(QLatin1String("dirUuid")).toString(),
        server().rootUuid());
    QVERIFY(prompt.shown.isEmpty());
}

void TestFileOps::pasteCutIntoItselfSendsNothing()
{
    const QString outer = server().createFolder(QString(), QStringLiteral("cut-outer"));
    const QString inner = server().createFolder(outer, QStringLiteral("cut-inner"));
    server().clearRequests();
    Diskfileinformation outerRecord = folderAt(outer, QStringLiteral("/cut-outer"));
    Diskfileinformation innerRecord = folderAt(inner, QStringLiteral("/cut-outer/cut-inner"));

    // The targets are the cut folder itself and its own subfolder; each paste is refused with one
    // Information prompt that names the folder.
    for (const Diskfileinformation &target : {outerRecord, innerRecord}) {
        ScriptedPrompt prompt;
        FileCommands(*m_api, prompt.fn())
            .paste(planPaste(fillClipboard({outerRecord}, true).items, ClipboardCut, target));
        QCOMPARE(prompt.shown.size(), 1);
        QCOMPARE(prompt.shown.first().type, int(Information));
        QVERIFY(prompt.shown.first().text.contains(QStringLiteral("cut-outer")));
    }
    // Neither refused paste sends a request.
    QCOMPARE(server().requests().size(), 0);
}

void TestFileOps::newFolderOnServer()
{
    const QString parent = server().createFolder(QString(), QStringLiteral("nf-parent"));
    ScriptedPrompt prompt;
    FileCommands commands(*m_api, prompt.fn());
    Diskfileinformation created;
    // An empty name is told and refused, and no create request is sent.
    QVERIFY(!commands.finishNewFolder(QString(), parent, created));
    QCOMPARE(prompt.texts(), QStringList {QStringLiteral("文件名称不能为空！")});
    QCOMPARE(m_env->requests(QStringLiteral("/saveRcAccountDir")).size(), 0);

    // On success the new folder's uuid is filled in and the server records it under the given
    // parent.
    QVERIFY(commands.finishNewFolder(QStringLiteral("新建文件夹"), parent, created));
    QVERIFY(!created.uuid.isEmpty());
    QCOMPARE(server().entry(created.uuid).value(QLatin1String("radParentUuid")).toString(),
        parent);

    // A taken name is refused by the server and told.
    prompt.shown.clear();
    Diskfileinformation again;
    // The same name again is refused by the server, and the failure is told with the Hand type.
    QVERIFY(!commands.finishNewFolder(QStringLiteral("新建文件夹"), parent, again));
    QCOMPARE(prompt.texts(), QStringList {QStringLiteral("新建文件夹失败！")});
    QCOMPARE(prompt.shown.first().type, int(Hand));
}

QTEST_MAIN(TestFileOps)
#include "tst_fileops.moc"
