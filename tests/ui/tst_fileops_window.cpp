// The file commands in the main window against the drive server: presses and
// their menus, new folder and rename through the list's editor, delete, the
// recycle bin with restore and permanent deletion, copy / cut / paste from
// the keyboard, preview refusals and the properties dialog.
#include "mainwindowfixture.h"

#include "dialogs/fileproperty.h"
#include "dialogs/securityverification.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

// A field of the latest request whose path ends with `suffix`.
static QString lastField(DevServerFixture &server, const QString &suffix, const QString &key)
{
    // Returns an empty string when no request matched, so a comparison against an expected uuid
    // fails rather than crashing.
    const QJsonArray all = server.requests(suffix);
    return all.isEmpty() ? QString()
                         : all.last().toObject().value(QLatin1String("fields")).toObject().value(key).toString();
}

// The file operations' state of the window's file page.
class FileOpsProbe
{
public:
    // Each getter reads the page's fields directly, so it reports the state at the moment of the
    // call. The probe keeps only the two raw pointers and is used only while the window is open.
    explicit FileOpsProbe(vizOzazForm *window)
        : w(window)
        , page(window->filePage())
    { }
    QListWidget *fileview() const { return w->findChild<QListWidget *>(QStringLiteral("fileview")); }
    QMenu *shownMenu() const { return page->shownContextMenu; }
    QMenu *menu(const char *name) const { return w->findChild<QMenu *>(QLatin1String(name)); }
    // As the tests below use it, editMode is 2 while a new folder is being named, 1 during a
    // rename and 0 when no edit is open.
    int editMode() const { return page->editMode; }
    bool pasteEnabled() const { return page->pasteEnabled; }
    // In the tests below this is 2 after a copy and 1 after a cut.
    int clipboardMode() const { return page->clipboardMode; }
    QList<Diskfileinformation> clipboard() const { return page->clipboardList; }
    Diskfileinformation clickedFile() const { return page->clickedFile; }
    // Calls the page's context-menu slot directly with a viewport position, so no mouse event is
    // involved.
    void blankAreaMenu(const QPoint &pos) const { page->on_fileview_customContextMenuRequested(pos); }
    void doubleClick(int row) const
    {
        // Calls the double-click slot with the row's model index rather than sending a real double
        // click, so focus and mouse state stay as they were.
        page->on_fileview_doubleClicked(fileview()->model()->index(row, 0));
    }
    void recycleBin() const { button("recyclebinpushbtn")->click(); }
    QPushButton *button(const char *name) const
    {
        return w->findChild<QPushButton *>(QLatin1String(name));
    }
    // Ends the open name edit as the editor does when it loses the focus.
    bool finishEdit(const QString &text) const
    {
        // Returns false when no editor is visible, so the callers' QVERIFY catches an edit that
        // never opened.
        QLineEdit *editor = openEditor();
        if (!editor)
            return false;
        editor->setText(text);
        // Losing focus ends the edit, and the page then commits the text. The tests check server
        // requests right after this call returns.
        editor->clearFocus();
        return true;
    }
    // The name editor open now (closed ones linger until deleted).
    QLineEdit *openEditor() const
    {
        // Several line edits can be children of the list at once; the first visible one is taken
        // as the editor in use.
        for (QLineEdit *editor : fileview()->findChildren<QLineEdit *>()) {
            if (editor->isVisible())
                return editor;
        }
        return nullptr;
    }
    QString editorText() const
    {
        QLineEdit *editor = openEditor();
        // Returns a marker instead of an empty string, so a failed comparison shows that no editor
        // was open.
        return editor ? editor->text() : QStringLiteral("<no editor>");
    }

private:
    vizOzazForm *w;
    FilePage *page;
};

// All tests share one window fixture and one server. init() clears faults, requests and recorded
// questions, but entries created by one test stay on the server, so each test uses names of its
// own.
class TestFileOpsWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void pressesOpenTheirMenus();
    void newFolderTwice();
    void newFolderWhileTheListIsRebuilt();
    void renameInPlace_data();
    void renameInPlace();
    void deleteKeepsProtectedFolder();
    void recycleBinRestoreAndPurge();
    void emptyBinAsksNoPassword();
    void copyPasteTwiceFromTheKeyboard();
    void cutIntoItselfRefused();
    void unreportedFailuresReload();
    void previewRefusals_data();
    void previewRefusals();
    void properties();

private:
    vizOzazForm *open();
    // Row of the first listed entry with this shown name, or -1 when it is not listed.
    int rowOf(const QString &name) const { return MainWindowProbe(m_window).entryNames().indexOf(name); }
    // The press lands x pixels to the right of the row's left edge, at mid-height, so the row must
    // be wider than x.
    void rightPress(int row, int x = 200) const;
    void leftPress(int row) const;
    // Matches the exact action text and takes the first match; returns null for a null menu or
    // when nothing matches.
    static QAction *action(QMenu *menu, const QString &text);
    // Picks an entry of a popped-up menu as a click does: the menu closes.
    static void choose(QMenu *menu, const QString &text)
    {
        // On a missing text the QVERIFY2 fails the test but returns only from choose(), not from
        // the calling test.
        QAction *picked = action(menu, text);
        QVERIFY2(picked, qPrintable(text));
        // The menu is hidden before the trigger, so the action's handler runs with no popup open,
        // as it does after a real click.
        menu->hide();
        // The offscreen platform leaves the closed menu the active window.
        QCoreApplication::processEvents();
        // Gives activation back to the window that owns the menu, so focus and key handling after
        // the trigger go to it.
        QApplication::setActiveWindow(menu->parentWidget()->window());
        picked->trigger();
    }

    std::unique_ptr<MainWindowFixture> fx;
    vizOzazForm *m_window = nullptr;
};

void TestFileOpsWindow::initTestCase()
{
    fx = std::make_unique<MainWindowFixture>();
    QVERIFY2(fx->isReady(), qPrintable(fx->errorString()));
}

void TestFileOpsWindow::init()
{
    fx->server().clearFaults();
    fx->server().clearRequests();
    fx->questions.clear();
    // answer is the fixture's reply to every question asked; 2 is the default, and
    // deleteKeepsProtectedFolder sets 3 to decline.
    fx->answer = 2;
}

void TestFileOpsWindow::cleanup()
{
    SecurityVerification::setExecHook({});
    FileProperty::setExecHook({});
    if (m_window) {
        // Hides any menu still popped up before the window closes, so no popup is carried into the
        // next test.
        for (QMenu *menu : m_window->findChildren<QMenu *>())
            menu->hide();
    }
    fx->closeWindow();
    m_window = nullptr;
}

void TestFileOpsWindow::cleanupTestCase()
{
    fx.reset();
}

vizOzazForm *TestFileOpsWindow::open()
{
    m_window = fx->openWindow();
    if (!m_window)
        return nullptr;
    // A fixed size and an active window keep row rectangles and keyboard delivery the same in
    // every test.
    m_window->resize(1100, 700);
    m_window->show();
    m_window->activateWindow();
    // Returns null if the window never becomes active; every caller wraps open() in QVERIFY.
    if (!QTest::qWaitForWindowActive(m_window))
        return nullptr;
    // Drops the requests made by the start-up listing, so the request counts in each test start
    // from zero.
    fx->server().clearRequests();
    return m_window;
}

void TestFileOpsWindow::rightPress(int row, int x) const
{
    QListWidget *view = MainWindowProbe(m_window).fileview();
    const QRect rect = view->visualItemRect(view->item(row));
    const QPoint at(rect.left() + x, rect.center().y());
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
}

void TestFileOpsWindow::leftPress(int row) const
{
    QListWidget *view = MainWindowProbe(m_window).fileview();
    const QRect rect = view->visualItemRect(view->item(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 200, rect.center().y()));
}

QAction *TestFileOpsWindow::action(QMenu *menu, const QString &text)
{
    if (!menu)
        return nullptr;
    for (QAction *candidate : menu->actions()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

void TestFileOpsWindow::pressesOpenTheirMenus()
{
    const QString folder = fx->server().createFolder(QString(), QStringLiteral("菜单夹"));
    fx->server().putFile(QString(), QStringLiteral("菜单.txt"), "m");
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);

    // An entry checks alone and offers the file menu.
    rightPress(rowOf(QStringLiteral("菜单.txt")));
    // Menus are compared by identity with the named QMenu children.
    QCOMPARE(ops.shownMenu(), ops.menu("fileMenu"));
    QCOMPARE(probe.selectedFileList().size(), 1);
    QCOMPARE(ops.clickedFile().fileName, QStringLiteral("菜单.txt"));
    QStringList texts;
    for (QAction *a : ops.shownMenu()->actions())
        texts << a->text();
    // The file menu's seven entries, checked in order.
    QCOMPARE(texts,
        (QStringList {"打开", "下载", "复制", "剪切", "删除", "重命名", "属性"}));

    // After a copy a folder offers paste; a checked one or a file does not.
    choose(ops.shownMenu(), QStringLiteral("复制"));
    QVERIFY(ops.pasteEnabled());
    rightPress(rowOf(QStringLiteral("菜单夹")));
    // The first press on the unchecked folder gives the paste menu; the second press finds it
    // already checked and gives the plain file menu.
    QCOMPARE(ops.shownMenu(), ops.menu("fileMenuWithPaste"));
    rightPress(rowOf(QStringLiteral("菜单夹")));
    QCOMPARE(ops.shownMenu(), ops.menu("fileMenu"));
    rightPress(rowOf(QStringLiteral("菜单.txt")));
    QCOMPARE(ops.shownMenu(), ops.menu("fileMenu"));

    // The list's empty area offers the blank menu, with paste pending.
    ops.shownMenu()->hide();
    // The point is 5 pixels in and 3 pixels above the viewport's bottom, which hits no row while
    // only a few entries are listed.
    ops.blankAreaMenu(QPoint(5, probe.fileview()->viewport()->height() - 3));
    QCOMPARE(ops.shownMenu(), ops.menu("blankMenuWithPaste"));
    // A press on the empty area clears the selection.
    QVERIFY(probe.selectedFileList().isEmpty());
    Q_UNUSED(folder)
}

void TestFileOpsWindow::newFolderTwice()
{
    // Works inside a fresh folder, so the list starts empty and the proposed name is free.
    const QString parent = fx->server().createFolder(QString(), QStringLiteral("新建处"));
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);
    probe.fileview()->setFocus();
    ops.doubleClick(rowOf(QStringLiteral("新建处")));
    QCOMPARE(probe.currentDir().uuid, parent);
    QVERIFY(probe.entryNames().isEmpty());

    ops.button("newDirectorybtn")->click();
    // The placeholder row comes first, and its editor shows the proposed name.
    QCOMPARE(ops.editMode(), 2);
    QCOMPARE(probe.entryNames().value(0), QStringLiteral("新建文件夹"));
    QCOMPARE(ops.editorText(), QStringLiteral("新建文件夹"));
    // Leading and trailing spaces are dropped, and one request carries the trimmed name under the
    // listed folder.
    QVERIFY(ops.finishEdit(QStringLiteral("  新建文件夹 ")));
    QCOMPARE(ops.editMode(), 0);
    QCOMPARE(fx->server().requests(QStringLiteral("/saveRcAccountDir")).size(), 1);
    const QJsonObject fields = fx->server()
                                   .requests(QStringLiteral("/saveRcAccountDir"))
                                   .first()
                                   .toObject()
                                   .value(QLatin1String("fields"))
                                   .toObject();
    QCOMPARE(fields.value(QLatin1String("radDirName")).toString(), QStringLiteral("新建文件夹"));
    QCOMPARE(fields.value(QLatin1String("radParentUuid")).toString(), parent);
    QCOMPARE(probe.entryNames(), QStringList {QStringLiteral("新建文件夹")});

    // The second proposal carries a time stamp; an empty name sends nothing.
    ops.button("newDirectorybtn")->click();
    // The plain name is now taken, so the second proposal appends a dash and 17 digits.
    QVERIFY(QRegularExpression(QStringLiteral("^新建文件夹-\\d{17}$"))
                .match(probe.entryNames().value(0))
                .hasMatch());
    // Spaces alone trim to an empty name: a message is shown, no second request is sent, the
    // placeholder row is removed and the edit is closed.
    QVERIFY(ops.finishEdit(QStringLiteral("   ")));
    QCOMPARE(fx->questions, QStringList {QStringLiteral("文件名称不能为空！")});
    QCOMPARE(fx->server().requests(QStringLiteral("/saveRcAccountDir")).size(), 1);
    QCOMPARE(probe.entryNames(), QStringList {QStringLiteral("新建文件夹")});
    QCOMPARE(ops.editMode(), 0);
}

// The folder request waits in an event loop where the list may be built
// anew (the start-up sort, a listing): the placeholder row the edit began
// on is gone by the time the server answers.
void TestFileOpsWindow::newFolderWhileTheListIsRebuilt()
{
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);
    probe.fileview()->setFocus();
    // The fault holds back the server's answer to the folder request. The timer empties the list
    // while finishEdit waits, and the new folder must still be listed exactly once afterwards.
    fx->server().addFault(
        QStringLiteral("/saveRcAccountDir"), DevServerFixture::Fault::Delay, 1, 1, 300);
    ops.button("newDirectorybtn")->click();
    QCOMPARE(ops.editMode(), 2);
    QTimer::singleShot(100, probe.fileview(), [&probe] { probe.fileview()->clear(); });
    QVERIFY(ops.finishEdit(QStringLiteral("重建时新建")));
    QCOMPARE(ops.editMode(), 0);
    QCOMPARE(probe.entryNames().count(QStringLiteral("重建时新建")), 1);
}

void TestFileOpsWindow::renameInPlace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("sent");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<QString>("listed");

    // Each row gives the typed stem, the number of rename requests, the messages shown and a name
    // that must be listed afterwards.
    QTest::newRow("new name keeps the type") << "计划" << 1 << QStringList() << "计划.docx";
    // The editor shows only the stem and the type is added back, so typing the same stem still
    // sends a request.
    QTest::newRow("unchanged stem goes to the server") << "报告" << 1 << QStringList() << "报告.docx";
    // A sibling folder already has the typed name: the name-exists message is shown and nothing is
    // sent.
    QTest::newRow("taken") << "旁边" << 0 << QStringList {"文件名已存在!"} << "报告.docx";
    QTest::newRow("empty") << "" << 0 << QStringList {"文件名称不能为空！"} << "报告.docx";
}

void TestFileOpsWindow::renameInPlace()
{
    QFETCH(QString, typed);
    QFETCH(int, sent);
    QFETCH(QStringList, questions);
    QFETCH(QString, listed);
    // The folder name carries the data tag, so each row gets its own folder while earlier rows'
    // entries stay on the server.
    const QString dir = fx->server().createFolder(
        QString(), QStringLiteral("改名-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
    fx->server().putFile(dir, QStringLiteral("报告.docx"), "r");
    fx->server().createFolder(dir, QStringLiteral("旁边"));
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);
    ops.doubleClick(rowOf(QStringLiteral("改名-%1").arg(QString::fromLatin1(QTest::currentDataTag()))));
    // Clears the listing requests made while opening the folder.
    fx->server().clearRequests();

    // F2 renames the entry checked alone; the editor shows the name without its type.
    leftPress(rowOf(QStringLiteral("报告.docx")));
    probe.fileview()->setFocus();
    QTest::keyClick(probe.fileview(), Qt::Key_F2);
    QCOMPARE(ops.editMode(), 1);
    QCOMPARE(ops.editorText(), QStringLiteral("报告"));
    QVERIFY(ops.finishEdit(typed));

    QCOMPARE(fx->server().requests(QStringLiteral("/updateRcFileInfo")).size(), sent);
    QCOMPARE(fx->questions, questions);
    QVERIFY2(probe.entryNames().contains(listed),
        qPrintable(probe.entryNames().join(QLatin1Char(','))));
    QCOMPARE(ops.editMode(), 0);
}

void TestFileOpsWindow::deleteKeepsProtectedFolder()
{
    const QString file = fx->server().putFile(QString(), QStringLiteral("删我.txt"), "d");
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);
    QListWidget *view = probe.fileview();
    // Checks two entries by writing checked into each item's stored record; one of them is a
    // folder the page refuses to delete.
    for (const QString &name : {QStringLiteral("我的资源"), QStringLiteral("删我.txt")}) {
        QListWidgetItem *item = view->item(rowOf(name));
        Diskfileinformation record = item->data(Qt::UserRole).value<Diskfileinformation>();
        record.checked = true;
        item->setData(Qt::UserRole, QVariant::fromValue(record));
    }
    fx->answer = 3; // declined: nothing sent, nothing reloaded
    ops.button("delbtn")->click();
    // Declining the question sends no request of any kind.
    QCOMPARE(fx->server().requests().size(), 0);

    fx->answer = 2;
    fx->questions.clear();
    ops.button("delbtn")->click();
    // The confirmation counts only the one deletable entry, and a second message then names the
    // protected folder.
    QCOMPARE(fx->questions,
        (QStringList {QStringLiteral("确定要删除这1文件吗？\n可在回收站中找回已删除文件"),
            QStringLiteral("我的资源，\n以上文件不能进行删除操作！")}));
    // On the server the file ends with status 0 and it leaves the list; the folder stays, and no
    // folder-status request is sent.
    QCOMPARE(fx->server().entry(file).value(QLatin1String("status")).toInt(), 0);
    QVERIFY(!probe.entryNames().contains(QStringLiteral("删我.txt")));
    QVERIFY(probe.entryNames().contains(QStringLiteral("我的资源")));
    QCOMPARE(fx->server().requests(QStringLiteral("/updateRcAccountDirStatusByIdList")).size(), 0);
}

void TestFileOpsWindow::recycleBinRestoreAndPurge()
{
    const QString parent = fx->server().createFolder(QString(), QStringLiteral("回收父"));
    const QString orphan = fx->server().putFile(parent, QStringLiteral("孤儿.txt"), "o");
    const QString plain = fx->server().putFile(QString(), QStringLiteral("普通.txt"), "p");
    const QString gone = fx->server().putFile(QString(), QStringLiteral("清除.txt"), "g");
    // The parent is recycled as well, so the orphan's parent is missing, which the restore below
    // reports.
    for (const QString &uuid : {orphan, parent, plain, gone})
        QVERIFY(fx->server().moveToRecycleBin(uuid));
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);

    ops.recycleBin();
    QVERIFY(probe.isRecycleView());
    QCOMPARE(probe.currentType(), QStringLiteral("huishouzhan"));
    QVERIFY(probe.entryNames().contains(QStringLiteral("孤儿.txt")));
    // The recycle view hides the new-folder button and shows the restore button.
    QVERIFY(!probe.child<QPushButton>("newDirectorybtn")->isVisible());
    QVERIFY(probe.child<QPushButton>("recoverButton")->isVisible());

    // A recycle entry offers restore; its parent is gone, so it goes to "还原目录".
    rightPress(rowOf(QStringLiteral("孤儿.txt")));
    QCOMPARE(ops.shownMenu(), ops.menu("recycleMenu"));
    choose(ops.shownMenu(), QStringLiteral("还原"));
    // Three messages in order: the confirmation, the missing-parent question and the success
    // notice.
    QCOMPARE(fx->questions,
        (QStringList {QStringLiteral("确定还原所选的文件？"),
            QStringLiteral("该文件父级目录不存在！是否还原该文件到还原目录？"),
            QStringLiteral("文件还原成功！")}));
    // On the server the restored file now sits in a newly made folder with the restore name.
    const QString restoreDir = fx->server().entry(orphan).value(QLatin1String("dirUuid")).toString();
    QCOMPARE(fx->server().entry(restoreDir).value(QLatin1String("radDirName")).toString(),
        QStringLiteral("还原目录"));
    QVERIFY(!probe.entryNames().contains(QStringLiteral("孤儿.txt")));

    // "彻底删除" asks, then the password: a wrong one deletes nothing.
    int checks = 0;
    QString password = QStringLiteral("wrong");
    // The hook plays the password dialog: it types the current value of password, clicks confirm
    // and returns the dialog's result.
    SecurityVerification::setExecHook([&](SecurityVerification *dialog) {
        ++checks;
        dialog->findChild<QLineEdit *>(QStringLiteral("passwordLineEdit"))->setText(password);
        dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
        return dialog->result();
    });
    fx->questions.clear();
    rightPress(rowOf(QStringLiteral("清除.txt")));
    choose(ops.shownMenu(), QStringLiteral("彻底删除"));
    QCOMPARE(fx->questions,
        QStringList {QStringLiteral("文件删除后将无法恢复，您确认要彻底删除所选文件吗？")});
    QCOMPARE(checks, 1);
    // A rejected password stops the deletion after the question: no delete request is sent and the
    // file is still on the server.
    QCOMPARE(fx->server().requests(QStringLiteral("/bathDeleteFile")).size(), 0);
    QVERIFY(!fx->server().entry(gone).isEmpty());

    password = QStringLiteral("secret");
    rightPress(rowOf(QStringLiteral("清除.txt")));
    choose(ops.shownMenu(), QStringLiteral("彻底删除"));
    QCOMPARE(checks, 2);
    // Only the checked file's uuid is sent in strList, and the other recycled file stays.
    QCOMPARE(lastField(fx->server(), QStringLiteral("/bathDeleteFile"), QStringLiteral("strList")),
        gone);
    QVERIFY(fx->server().entry(gone).isEmpty());
    QVERIFY(!fx->server().entry(plain).isEmpty()); // only the checked entry went

    // "清空回收站" takes everything after the question and the password.
    fx->questions.clear();
    // Emptying the bin asks once and runs the password hook a third time; afterwards plain is gone
    // as well and the bin lists nothing.
    ops.button("emptyButton")->click();
    QCOMPARE(fx->questions, QStringList {QStringLiteral("确定清空回收站？")});
    QCOMPARE(checks, 3);
    QVERIFY(fx->server().entry(plain).isEmpty());
    QVERIFY(probe.entryNames().isEmpty());
}

void TestFileOpsWindow::emptyBinAsksNoPassword()
{
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    ops.recycleBin();
    QVERIFY(MainWindowProbe(m_window).entryNames().isEmpty());
    int checks = 0;
    // Counts calls and accepts, so any password check that happened would show in checks.
    SecurityVerification::setExecHook([&](SecurityVerification *) {
        ++checks;
        return int(QDialog::Accepted);
    });
    ops.button("emptyButton")->click();
    // An empty bin is answered with a message before any password check or request.
    QCOMPARE(fx->questions, QStringList {QStringLiteral("回收站没有要清除的文件！")});
    QCOMPARE(checks, 0);
    QCOMPARE(fx->server().requests(QStringLiteral("/checkBeforeClearing.do")).size(), 0);
}

void TestFileOpsWindow::copyPasteTwiceFromTheKeyboard()
{
    const QString target = fx->server().createFolder(QString(), QStringLiteral("贴到这"));
    const QString file = fx->server().putFile(QString(), QStringLiteral("复印.txt"), "c");
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);
    QListWidget *view = probe.fileview();

    leftPress(rowOf(QStringLiteral("复印.txt")));
    view->setFocus();
    // Ctrl+C on the list copies the checked file.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(ops.clipboardMode(), 2);
    QCOMPARE(ops.clipboard().size(), 1);

    ops.doubleClick(rowOf(QStringLiteral("贴到这")));
    QCOMPARE(probe.currentDir().uuid, target);
    // The folder is empty: its hint shows instead of the list.
    QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);
    // The second paste sends the same copy request again.
    QTest::keyClick(m_window, Qt::Key_V, Qt::ControlModifier);

    // Each paste sends copy=true with the target folder and the file's uuid. The list then shows
    // two entries, while the original stays at the root.
    const QJsonArray sent = fx->server().requests(QStringLiteral("/batchMoveOrCopyFile"));
    QCOMPARE(sent.size(), 2);
    for (const QJsonValue &request : sent) {
        const QJsonObject fields = request.toObject().value(QLatin1String("fields")).toObject();
        QCOMPARE(fields.value(QLatin1String("copy")).toString(), QStringLiteral("true"));
        QCOMPARE(fields.value(QLatin1String("dirUuid")).toString(), target);
        QCOMPARE(fields.value(QLatin1String("strList")).toString(), file);
    }
    QCOMPARE(probe.entryNames().size(), 2);
    QCOMPARE(fx->server().entry(file).value(QLatin1String("dirUuid")).toString(),
        fx->server().rootUuid());
}

void TestFileOpsWindow::cutIntoItselfRefused()
{
    const QString outer = fx->server().createFolder(QString(), QStringLiteral("自己"));
    const QString inner = fx->server().createFolder(outer, QStringLiteral("里面"));
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);
    QListWidget *view = probe.fileview();

    rightPress(rowOf(QStringLiteral("自己")));
    choose(ops.shownMenu(), QStringLiteral("剪切"));
    // Cut sets mode 1.
    QCOMPARE(ops.clipboardMode(), 1);
    ops.doubleClick(rowOf(QStringLiteral("自己")));
    fx->server().clearRequests();

    // Into itself (the blank area) and into its sub-folder (its menu).
    view->setFocus();
    // Ctrl+V on the list pastes into the listed folder, which is the cut folder itself.
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    rightPress(rowOf(QStringLiteral("里面")));
    QCOMPARE(ops.shownMenu(), ops.menu("fileMenuWithPaste"));
    choose(ops.shownMenu(), QStringLiteral("粘贴"));

    // Each refused paste gives one message, and the first names the folder. No move request
    // reaches the server, and the folder stays under the root.
    QCOMPARE(fx->questions.size(), 2);
    QVERIFY(fx->questions.first().contains(QStringLiteral("自己")));
    QCOMPARE(fx->server().requests(QStringLiteral("/batchMoveOrCopyAccountDir")).size(), 0);
    QCOMPARE(fx->server().entry(outer).value(QLatin1String("radParentUuid")).toString(),
        fx->server().rootUuid());
    QVERIFY(ops.pasteEnabled()); // still ready for a proper target
    Q_UNUSED(inner)
}

void TestFileOpsWindow::unreportedFailuresReload()
{
    const QString dir = fx->server().createFolder(QString(), QStringLiteral("失败处"));
    const QString file = fx->server().putFile(dir, QStringLiteral("原名.txt"), "f");
    const QString target = fx->server().createFolder(dir, QStringLiteral("目标"));
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    MainWindowProbe probe(m_window);
    ops.doubleClick(rowOf(QStringLiteral("失败处")));

    // The server refuses a rename: no message, one request, the old name listed again.
    fx->server().clearRequests();
    // The server answers the rename with an HTTP 500 error.
    fx->server().addFault(QStringLiteral("/updateRcFileInfo"), DevServerFixture::Fault::Http500);
    rightPress(rowOf(QStringLiteral("原名.txt")));
    choose(ops.shownMenu(), QStringLiteral("重命名"));
    QVERIFY(ops.finishEdit(QStringLiteral("新名")));
    QCOMPARE(fx->server().requests(QStringLiteral("/updateRcFileInfo")).size(), 1);
    QVERIFY(fx->questions.isEmpty());
    QVERIFY(probe.entryNames().contains(QStringLiteral("原名.txt")));
    // After the failure the page lists the folder again, which brings back the old name.
    QVERIFY(fx->server().requests(QStringLiteral("/showRcFileInfoByDirUuid")).size() > 0);

    // The server refuses a move: the file is listed where it still is.
    fx->server().clearRequests();
    // The file is then cut and pasted through the sub-folder's menu.
    fx->server().addFault(QStringLiteral("/batchMoveOrCopyFile"), DevServerFixture::Fault::Http500);
    rightPress(rowOf(QStringLiteral("原名.txt")));
    choose(ops.shownMenu(), QStringLiteral("剪切"));
    rightPress(rowOf(QStringLiteral("目标")));
    choose(ops.shownMenu(), QStringLiteral("粘贴"));
    QCOMPARE(fx->server().requests(QStringLiteral("/batchMoveOrCopyFile")).size(), 1);
    QVERIFY(fx->questions.isEmpty());
    QVERIFY(probe.entryNames().contains(QStringLiteral("原名.txt")));
    // The server still has the file in its original folder.
    QCOMPARE(fx->server().entry(file).value(QLatin1String("dirUuid")).toString(), dir);
    Q_UNUSED(target)
}

void TestFileOpsWindow::previewRefusals_data()
{
    QTest::addColumn<QString>("name");
    // The recorded size is what the server reports, independent of the ten bytes actually stored.
    QTest::addColumn<qint64>("recordedSize");
    QTest::addColumn<qint64>("limitMb");
    QTest::addColumn<QString>("message");

    QTest::newRow("type") << "包.zip" << qint64(10) << qint64(100)
                          << "该格式的文件暂不支持在线预览，请下载后预览！";
    // 3 GiB is 3221225472 bytes, which is over a 100 MiB limit of 104857600 bytes.
    QTest::newRow("3 GiB over 100 MiB")
        << "大.pdf" << qint64(3) * 1024 * 1024 * 1024 << qint64(100)
        << "该文件过大暂不支持在线预览，请下载后预览！";
    // With a limit of 0, even a 10-byte file is refused as too large.
    QTest::newRow("limit 0") << "小.png" << qint64(10) << qint64(0)
                             << "该文件过大暂不支持在线预览，请下载后预览！";
    // Allowed, but this test has no preview helper beside it to start.
    QTest::newRow("no helper") << "图.png" << qint64(10) << qint64(100)
                               << "该格式的文件暂不支持在线预览，请下载后预览！";
}

void TestFileOpsWindow::previewRefusals()
{
    QFETCH(QString, name);
    QFETCH(qint64, recordedSize);
    QFETCH(qint64, limitMb);
    QFETCH(QString, message);
    const QString uuid = fx->server().putFile(QString(), name, "0123456789");
    QVERIFY(fx->server().setRecordedSize(uuid, recordedSize));
    // The limit must be set before open(), which reads it.
    fx->server().setPreviewLimitMb(limitMb);
    QVERIFY(open()); // reads the limits
    FileOpsProbe ops(m_window);
    ops.doubleClick(rowOf(name));
    QCOMPARE(fx->questions, QStringList {message});
    // A file never becomes the listed folder.
    QVERIFY(MainWindowProbe(m_window).currentDir().uuid.isEmpty());
    // Sets the limit back to 100 and recycles the file, so later root listings do not show it.
    fx->server().setPreviewLimitMb(100);
    QVERIFY(fx->server().moveToRecycleBin(uuid));
}

void TestFileOpsWindow::properties()
{
    const QString dir = fx->server().createFolder(QString(), QStringLiteral("属性夹"));
    fx->server().putFile(dir, QStringLiteral("里.txt"), "12345");
    QVERIFY(open());
    FileOpsProbe ops(m_window);
    QStringList shown;
    // The hook copies the dialog's lines and returns at once, so no modal loop runs.
    FileProperty::setExecHook([&](FileProperty *dialog) {
        shown = dialog->shownLines();
        return int(QDialog::Rejected);
    });
    rightPress(rowOf(QStringLiteral("属性夹")));
    choose(ops.shownMenu(), QStringLiteral("属性"));
    // The dialog's request names the folder in dirUuids.
    QCOMPARE(lastField(fx->server(), QStringLiteral("/showObjectProperties"),
                 QStringLiteral("dirUuids")),
        dir);
    // Only the first four lines are compared, because the modification time that follows differs
    // per run. The size counts the five-byte file, and the contents line counts one file and no
    // sub-folders.
    QCOMPARE(shown.mid(0, 4),
        (QStringList {QStringLiteral("类型：文件夹"), QStringLiteral("位置：我的网盘"),
            QStringLiteral("大小：5.00B"), QStringLiteral("包含：1个文件，0个文件夹")}));
}

QTEST_MAIN(TestFileOpsWindow)
#include "tst_fileops_window.moc"
