// Tray, lock and exit of the main window: the tray and close rules as tables,
// the lock path with and without a tray, every way back into a locked client,
// exit and change of account with running transfers, the settings dialog's
// effects and the hourly backup.
#include "mainwindowfixture.h"

#include "app/syssetkeys.h"
#include "app/utils.h"
#include "backup/vizozazbackupsynchrontool.h"
#include "dialogs/custommenu.h"
#include "floating/floatwidget.h"
#include "rules/traylockpolicy.h"
#include "settings/vizozazsystemsetting.h"
#include "store/userdbsession.h"
#include "transfer/loadfilethreadpool.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

using TrayLockPolicy::Open;
// Registering these enum types lets the _data tables carry them as columns and lets QFETCH read
// them back in the matching test.
Q_DECLARE_METATYPE(TrayLockPolicy::Open)
Q_DECLARE_METATYPE(TrayLockPolicy::Close)
Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)

class TestTrayLock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs before each test function, so every row starts with no lock dialog runs, a dismissed
    // dialog, no recorded questions, no server faults and a tray present.
    void init();
    void cleanup();

    // Each *_data function fills a table, and QtTest runs the function of the same name once per
    // row.
    void trayActivation_data();
    void trayActivation();
    void closeRule_data();
    void closeRule();

    void closeButton_data();
    void closeButton();
    void lockAndUnlock_data();
    void lockAndUnlock();
    void lockedMeansLocked_data();
    void lockedMeansLocked();
    void noLockWithoutSetting();
    void menusReachTheirCommands();
    void settingsDialogEffects();
    void hourlyBackupConnectedOnce();
    void exitWithRunningTransfer();
    void changeAccountKeepsOldRows();

private:
    // Writes to the settings table of whichever account's database UserDbSession has open at the
    // moment of the call.
    void setSetting(const QString &key, const QString &value)
    {
        UserDbSession::getInstance()->InsertSettingsTable(key, value);
    }
    // Starts an upload that stays running (the server answers slowly).
    void startSlowUpload(vizOzazForm *w, MainWindowProbe &probe);

    // Built once in initTestCase and shared by every test, so all state it holds has to be reset
    // in init and cleanup.
    std::unique_ptr<MainWindowFixture> m_fx;
    // Counts calls to the lock dialog runner installed in initTestCase, and the lock checks
    // compare against it exactly.
    int m_lockDialogRuns = 0;
    int m_lockAnswer = QDialog::Rejected;
};

void TestTrayLock::initTestCase()
{
    DevServerFixture::Options options;
    // A second account for changeAccountKeepsOldRows to log into.
    options.accounts << DevServerFixture::Account {QStringLiteral("bob"), QStringLiteral("pw2"), QString(), -1};
    m_fx = std::make_unique<MainWindowFixture>(options);
    QVERIFY2(m_fx->isReady(), qPrintable(m_fx->errorString()));
    // Swaps the modal lock dialog for a lambda so no test blocks on it: each run bumps the counter
    // and returns the answer the test set.
    SessionControl::setLockDialogRunner([this](VerifyPasswordWithLockScreen *) {
        ++m_lockDialogRuns;
        return m_lockAnswer;
    });
}

void TestTrayLock::init()
{
    m_lockDialogRuns = 0;
    m_lockAnswer = QDialog::Rejected;
    m_fx->answer = 0;
    // Cleared so each test sees only the questions its own actions asked.
    m_fx->questions.clear();
    // Drops the upload delay that startSlowUpload adds, so it cannot slow later tests.
    m_fx->server().clearFaults();
    // 1 makes the client behave as if a tray exists, and the no-tray rows switch it to 0
    // themselves.
    SessionControl::setTrayAvailableOverride(1);
}

void TestTrayLock::cleanup()
{
    // The window goes first, so nothing is still writing to the database while the rows below are
    // reset.
    m_fx->closeWindow();
    // The account's database outlives the window: leave it as a test found it.
    UserDbSession *db = UserDbSession::getInstance();
    for (const char *key : {"islockwithmovemous", "islockwithlockpc", "ishidefloatingwindow"})
        db->InsertSettingsTable(QLatin1String(key), QStringLiteral("0"));
    // settingsDialogEffects raises this to 5, and later windows would otherwise start with five
    // transfer threads.
    db->InsertSettingsTable(QStringLiteral("downloadcount"), QStringLiteral("3"));
    // Removes the transfer rows that exitWithRunningTransfer and changeAccountKeepsOldRows leave
    // behind.
    db->ClearAllLoadFileData();
    // settingsDialogEffects adds a backup folder; with it still present, the next window would arm
    // the backup timer and break the "no backup folder yet" check.
    QList<BackupFilePath> folders;
    db->GetBackupFilePathTable(folders);
    for (const BackupFilePath &folder : folders)
        db->DeleteOneBackupFilePathData(folder);
    // Sets the tray override back to -1 and empties both runners, so nothing from this suite
    // carries into other code.
    SessionControl::setTrayAvailableOverride(-1);
    SessionControl::setSettingsRunner({});
    SessionControl::setLoginRunner({});
}

// Only a single click (Trigger) can open anything. While locked, a hidden window asks for the
// password, and a shown one (the dialog already up) ignores the click. A double click or a
// context-menu request maps to Nothing.
void TestTrayLock::trayActivation_data()
{
    QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<Open>("action");
    const auto click = QSystemTrayIcon::Trigger;
    QTest::newRow("unlocked, hidden") << click << false << false << Open::Show;
    QTest::newRow("unlocked, shown") << click << false << true << Open::Show;
    QTest::newRow("locked, hidden") << click << true << false << Open::AskPassword;
    QTest::newRow("locked, dialog up") << click << true << true << Open::Nothing;
    QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << false << false << Open::Nothing;
    QTest::newRow("context menu") << QSystemTrayIcon::Context << true << false << Open::Nothing;
}

void TestTrayLock::trayActivation()
{
    QFETCH(QSystemTrayIcon::ActivationReason, reason);
    QFETCH(bool, locked);
    QFETCH(bool, shown);
    QFETCH(Open, action);
    // The policy is a pure function, so these rows need no window or server.
    QCOMPARE(TrayLockPolicy::trayActivation(reason, locked, shown), action);
}

// hideOnClose false is the exit path, and it proceeds whether or not there is a tray. With
// hideOnClose true, the tray decides between hiding and minimising.
void TestTrayLock::closeRule_data()
{
    QTest::addColumn<bool>("hideOnClose");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<TrayLockPolicy::Close>("action");
    QTest::newRow("tray") << true << true << TrayLockPolicy::Close::Hide;
    QTest::newRow("no tray") << true << false << TrayLockPolicy::Close::Minimise;
    QTest::newRow("exiting, tray") << false << true << TrayLockPolicy::Close::Proceed;
    QTest::newRow("exiting, no tray") << false << false << TrayLockPolicy::Close::Proceed;
}

void TestTrayLock::closeRule()
{
    QFETCH(bool, hideOnClose);
    QFETCH(bool, tray);
    QFETCH(TrayLockPolicy::Close, action);
    QCOMPARE(TrayLockPolicy::closeAction(hideOnClose, tray), action);
    // A locked client is hidden exactly when a tray exists to bring it back. Without one, the
    // locked state is anything but Hidden.
    QCOMPARE(TrayLockPolicy::lockedWindowState(tray) == TrayLockPolicy::LockedWindow::Hidden, tray);
}

void TestTrayLock::closeButton_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void TestTrayLock::closeButton()
{
    QFETCH(bool, tray);
    // Each row decides the tray before the window is made, so the window is built knowing whether
    // it has one.
    SessionControl::setTrayAvailableOverride(tray ? 1 : 0);
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    w->show();
    // Waiting for exposure makes the visibility and minimised checks below reflect a real shown
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    MainWindowProbe probe(w);
    probe.child<QPushButton>("SystemClose")->click();
    if (tray) {
        QVERIFY(!w->isVisible()); // in the tray
    } else {
        QVERIFY(w->isVisible());
        QVERIFY(w->isMinimized()); // still in the task bar
    }
    // Either way the client is still there.
    w->sessionControl()->openWithTrayAction();
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
}

void TestTrayLock::lockAndUnlock_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("tray") << true;
    QTest::newRow("no tray") << false;
}

void TestTrayLock::lockAndUnlock()
{
    QFETCH(bool, tray);
    SessionControl::setTrayAvailableOverride(tray ? 1 : 0);
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    // Turns on the idle lock. cleanup sets this back to "0".
    setSetting(QStringLiteral("islockwithmovemous"), QStringLiteral("1"));
    setSetting(QStringLiteral("ishidefloatingwindow"), QStringLiteral("1"));
    // The floating widget is shown before the window so the test can see the lock hide it and the
    // unlock bring it back.
    w->sessionControl()->showFloatwidget();
    w->show();
    QVERIFY(probe.floatWidget()->isVisible());
    // The signal's first argument tells the idle timer what to do: 1 while locked (no idle lock)
    // and 0 once unlocked.
    QSignalSpy idle(w->sessionControl(), &SessionControl::showFormSignalAction);

    // The idle time-out: dialog dismissed, the client stays locked.
    w->sessionControl()->onhideformwidget();
    QCOMPARE(m_lockDialogRuns, 1);
    QVERIFY(probe.isLocked());
    QVERIFY(!probe.floatWidget()->isVisible());
    if (tray)
        QVERIFY(!w->isVisible());
    else
        QVERIFY(w->isVisible() && w->isMinimized()); // not gone for good
    QCOMPARE(idle.count(), 1);
    QCOMPARE(idle.first().first().toInt(), 1); // no idle lock while locked

    // A second time-out while locked asks nothing more.
    w->sessionControl()->onhideformwidget();
    // Still 1: the lock is already held, so no second dialog stacks up.
    QCOMPARE(m_lockDialogRuns, 1);

    // The right password: everything comes back, the idle timer re-armed.
    m_lockAnswer = QDialog::Accepted;
    if (tray) {
        // With a tray the click runs the dialog straight away.
        w->sessionControl()->iconActivated(QSystemTrayIcon::Trigger);
    } else {
        w->showNormal(); // restored from the task bar
        // Without a tray, the restore reaches the lock check later through the event loop, so the
        // test polls for up to 2000 ms until the dialog's second run.
        QTRY_COMPARE_WITH_TIMEOUT(m_lockDialogRuns, 2, 2000);
    }
    QCOMPARE(m_lockDialogRuns, 2);
    QVERIFY(!probe.isLocked());
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    QVERIFY(probe.floatWidget()->isVisible());
    // After the unlock, the last emission re-arms the idle timer with 0.
    QCOMPARE(idle.last().first().toInt(), 0);
}

void TestTrayLock::lockedMeansLocked_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("tray click") << "tray";
    QTest::newRow("打开网盘") << "open";
    QTest::newRow("ball: 打开主面板") << "ball";
    QTest::newRow("ball: 查看传输列表") << "list";
    QTest::newRow("ball: double click") << "double";
    QTest::newRow("second start") << "second";
}

void TestTrayLock::lockedMeansLocked()
{
    QFETCH(QString, way);
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    setSetting(QStringLiteral("islockwithlockpc"), QStringLiteral("1"));
    w->show();
    // Locks the client at once and runs the dialog a first time. The runner answers Rejected, so
    // the count starts at 1. Then 2 after the dismissed try, 3 after the accepted one, and still 3
    // once unlocked.
    w->sessionControl()->execVerifyPasswordAction(0);
    QVERIFY(probe.isLocked());
    // Hidden rather than minimised, since the tray override from init is 1.
    QVERIFY(!w->isVisible());

    // One entry point per row: tray click, open request, the floating widget's two signals, a real
    // double click on it, or a second start of the program.
    const auto tryWay = [&] {
        if (way == QLatin1String("tray"))
            w->sessionControl()->iconActivated(QSystemTrayIcon::Trigger);
        else if (way == QLatin1String("open"))
            w->sessionControl()->openRequest();
        else if (way == QLatin1String("ball"))
            emit probe.floatWidget()->showVizOzazMainWidget();
        else if (way == QLatin1String("list"))
            emit probe.floatWidget()->checkLiskTask();
        else if (way == QLatin1String("double"))
            QTest::mouseDClick(probe.floatWidget(), Qt::LeftButton);
        else
            w->sessionControl()->activateFromSecondStart();
    };
    // A wrong password (dismissed) keeps it locked and hidden.
    tryWay();
    QCOMPARE(m_lockDialogRuns, 2);
    QVERIFY(probe.isLocked());
    QVERIFY(!w->isVisible());

    m_lockAnswer = QDialog::Accepted;
    tryWay();
    QCOMPARE(m_lockDialogRuns, 3);
    QVERIFY(!probe.isLocked());
    QVERIFY(w->isVisible());
    // After the unlock, the transfer-list way must still reach the transfer page and not just show
    // the window.
    if (way == QLatin1String("list"))
        QCOMPARE(probe.child<QStackedWidget>("stackedWidget")->currentIndex(),
            w->transferPageIndex());

    // Unlocked, the same way opens without a password.
    w->hide();
    tryWay();
    QCOMPARE(m_lockDialogRuns, 3);
    QVERIFY(w->isVisible());
}

void TestTrayLock::noLockWithoutSetting()
{
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    w->show();
    // Both lock triggers fire with the lock settings at "0" (cleanup resets them), so neither may
    // run the dialog.
    w->sessionControl()->onhideformwidget();
    w->sessionControl()->oncheckscreensaveractive();
    QCOMPARE(m_lockDialogRuns, 0);
    QVERIFY(!probe.isLocked());
    QVERIFY(w->isVisible());
}

void TestTrayLock::menusReachTheirCommands()
{
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    w->show();
    int settingsRuns = 0;
    // Counts runs of the settings dialog without showing it. Rejected keeps the run free of side
    // effects.
    SessionControl::setSettingsRunner([&](VizOzazSystemSetting *) {
        ++settingsRuns;
        return int(QDialog::Rejected);
    });
    probe.child<QPushButton>("SystemSetting")->click();
    // value(0) gives nullptr when no menu exists, which the next check catches.
    auto *settingsMenu = w->findChildren<custommenu *>().value(0);
    QVERIFY(settingsMenu);
    // The menu appears asynchronously after the click, so the test polls for up to 2000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(settingsMenu->isVisible(), 2000);
    // Emitting the item's text is how the menu reports a choice, and it should reach the settings
    // runner exactly once.
    emit settingsMenu->menuItemClickedSignals(QStringLiteral("设置"));
    QCOMPARE(settingsRuns, 1);

    // The user menu's "退出" with nothing running: no question, the window closes.
    w->popupUserMenu(QPoint(100, 100));
    custommenu *userMenu = nullptr;
    // The popup adds a second custommenu, and the loop keeps the last one that is not the settings
    // menu.
    for (custommenu *menu : w->findChildren<custommenu *>()) {
        if (menu != settingsMenu)
            userMenu = menu;
    }
    QVERIFY(userMenu);
    emit userMenu->menuItemClickedSignals(QStringLiteral("退出"));
    QVERIFY(m_fx->questions.isEmpty());
    QVERIFY(!w->isVisible());
    // hideOnClose false means the close was a real exit and not a move to the tray.
    QVERIFY(!probe.hideOnClose());
}

void TestTrayLock::settingsDialogEffects()
{
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    QVERIFY(probe.scheduler());
    QSignalSpy idle(w->sessionControl(), &SessionControl::showFormSignalAction);
    // The start-up backup run has to finish before the timer state is checked.
    QTRY_VERIFY_WITH_TIMEOUT(probe.backupTool()->isFinished(), 10000);
    QVERIFY(!probe.backupTimer()->isActive()); // no backup folder yet

    QTemporaryDir folder;
    // Stands in for the dialog: it writes the settings, emits the apply signal so the window
    // applies them, adds the temporary folder as a backup folder, then answers OK.
    SessionControl::setSettingsRunner([&](VizOzazSystemSetting *dialog) {
        // What "应用" would do, then "确定".
        setSetting(QStringLiteral("downloadcount"), QStringLiteral("5"));
        setSetting(QStringLiteral("ishidefloatingwindow"), QStringLiteral("1"));
        emit dialog->applyButtonClickAction();
        BackupFilePath path;
        path.time = QStringLiteral("20260101000000000");
        path.localfilePath = folder.path();
        UserDbSession::getInstance()->InsertBackupFilePathTable(path);
        return int(QDialog::Accepted);
    });
    w->sessionControl()->settingAction();
    // 5 comes from the downloadcount the runner wrote, and the default that cleanup restores is 3.
    QCOMPARE(probe.scheduler()->GetThreadCount(), 5);
    QVERIFY(probe.floatWidget()->isVisible());
    // Applying the settings sends the idle timer exactly one update, with 0.
    QCOMPARE(idle.count(), 1);
    QCOMPARE(idle.first().first().toInt(), 0);
    // Now that a backup folder exists, the timer is armed at the tool's interval.
    QVERIFY(probe.backupTimer()->isActive());
    QCOMPARE(probe.backupTimer()->interval(), vizOzazBackupSynchronTool::backupIntervalMs);
    // Waits out the backup run that started, before cleanup closes the window and the temporary
    // folder is removed.
    QTRY_VERIFY_WITH_TIMEOUT(probe.backupTool()->isFinished(), 10000);
}

void TestTrayLock::hourlyBackupConnectedOnce()
{
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    QTRY_VERIFY_WITH_TIMEOUT(probe.backupTool()->isFinished(), 10000);
    // Delivers any queued finished signal before counting.
    QCoreApplication::processEvents();
    QCOMPARE(probe.backupFinishedCount(), 0); // the start-up run re-arms nothing

    // Each simulated time-out should add exactly one finished report. If the handler were
    // connected again on each run, the count would jump (for example, 1 then 3) and the exact
    // check would fail.
    for (int hour = 1; hour <= 3; ++hour) {
        w->sessionControl()->backupTimeOutSlot();
        QTRY_COMPARE_WITH_TIMEOUT(probe.backupFinishedCount(), hour, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(probe.backupTool()->isFinished(), 10000);
        QCoreApplication::processEvents();
        QCOMPARE(probe.backupFinishedCount(), hour); // once per run, not once per hour so far
        QVERIFY(probe.backupTimer()->isActive());
    }
}

void TestTrayLock::startSlowUpload(vizOzazForm *w, MainWindowProbe &probe)
{
    // On the heap and deleted when the window is destroyed, so the file outlives this function
    // while the upload reads it.
    QTemporaryDir *dir = new QTemporaryDir;
    dir->setAutoRemove(true);
    connect(w, &QObject::destroyed, [dir] { delete dir; });
    const QString file = dir->path() + QStringLiteral("/big.bin");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 3 MiB, so the upload takes several requests and is still running when the test acts.
    f.write(QByteArray(3 * 1024 * 1024, 'x'));
    f.close();
    // Delays the server's answers on the upload path (1500 as the delay) so the transfer is still
    // busy later.
    m_fx->server().addFault(QStringLiteral("/uploadEexcerpt"), DevServerFixture::Fault::Delay, 1, 0, 1500);
    w->filePage()->uploadLocalFiles({file});
    // Polls for up to 10 s until the scheduler reports the upload as running.
    QTRY_VERIFY_WITH_TIMEOUT(probe.scheduler()->isBusy(), 10000);
}

void TestTrayLock::exitWithRunningTransfer()
{
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    w->show();
    startSlowUpload(w, probe);
    QVERIFY(probe.scheduler()->isBusy());

    // Cancel: everything stays as it was.
    m_fx->answer = 3;
    w->sessionControl()->exitApplicationAction();
    // Exactly one question, with the running-transfer warning text.
    QCOMPARE(m_fx->questions, QStringList {QStringLiteral("您还有传输任务未完成，确定要退出吗？")});
    QVERIFY(w->isVisible());
    QVERIFY(probe.hideOnClose());
    QVERIFY(probe.scheduler()->isBusy());

    // Confirmed: the window closes and the running upload is stored paused.
    m_fx->answer = 2;
    w->sessionControl()->exitApplicationAction();
    QVERIFY(!w->isVisible());
    QVERIFY(!probe.hideOnClose());
    QList<Diskloadingfileinformation> rows;
    QVERIFY(UserDbSession::getInstance()->GetLoadFileData(rows));
    QCOMPARE(rows.size(), 1);
    // The running upload is stored with loadtype 5, its paused state.
    QCOMPARE(int(rows.first().loadtype), 5);
    QSettings ini(getSettingsInfoPath(), QSettings::IniFormat);
    // Exiting also clears the login flag in the settings ini.
    QCOMPARE(ini.value(SysSetKeys::isLogin).toString(), QStringLiteral("0"));
}

void TestTrayLock::changeAccountKeepsOldRows()
{
    vizOzazForm *w = m_fx->openWindow();
    QVERIFY(w);
    MainWindowProbe probe(w);
    w->show();
    // Read now, because after the switch the session holds bob's code and alice's database can no
    // longer be found without it.
    const QString aliceCode = vizozazsession::getInstance()->accountCode();
    startSlowUpload(w, probe);
    QVERIFY(probe.scheduler()->isBusy());

    m_fx->answer = 3; // cancel
    w->sessionControl()->changeAccount();
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY(w->isVisible());
    QVERIFY(probe.scheduler()->isBusy());

    m_fx->answer = 2;
    // Replaces the login dialog: the switch logs in as bob directly.
    SessionControl::setLoginRunner([] {
        return vizozazsession::getInstance()->login(QStringLiteral("bob"), QStringLiteral("pw2"), 0);
    });
    w->sessionControl()->changeAccount();
    QVERIFY(w->isVisible());
    QCOMPARE(vizozazsession::getInstance()->accountName(), QStringLiteral("bob"));
    QList<Diskloadingfileinformation> rows;
    QVERIFY(UserDbSession::getInstance()->GetLoadFileData(rows));
    QVERIFY(rows.isEmpty()); // bob has none

    // Alice's upload was written to her database, paused.
    UserDbSession *db = UserDbSession::getInstance();
    // Bob's database is closed before alice's is opened on the same singleton.
    db->closeDatabase();
    QVERIFY(db->setDbUserinformation(QStringLiteral("alice"), aliceCode));
    QVERIFY(db->GetLoadFileData(rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first().loadtype), 5);
}

QTEST_MAIN(TestTrayLock)
#include "tst_traylock.moc"
