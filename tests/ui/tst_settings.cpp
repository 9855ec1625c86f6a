// The settings: defaults written at start-up, the dialog's change detection,
// what "确定" and "应用" store, the sound choice and the backup folder list.
#include "settings/settingsdelegates.h"
#include "settings/settingsvalues.h"
#include "settings/vizozazsystemsetting.h"
#include "services/sound.h"
#include "store/userdbsession.h"
#include "transfer/loadfilethreadpool.h"
#include "transfer/ratebudget.h"
#include "transfer/transfertuning.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class RecordingPlayer : public SoundPlayer
{
public:
    explicit RecordingPlayer(QStringList *played)
        : m_played(played)
    {
    }
    bool isFinished() const override { return true; }
    void play(const QString &file) override { m_played->append(file); }

private:
    QStringList *m_played;
};

// Reads one key from the current account's settings table; the tests treat an empty result as a
// key that is not stored.
QString stored(const QString &key)
{
    QString value;
    UserDbSession::getInstance()->GetSettingsTable(key, value);
    return value;
}

// findChild filters by type as well as by name, so a widget that exists but has another type also
// stops the run with qFatal.
template<typename T>
T *child(QWidget *parent, const char *name)
{
    T *w = parent->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("missing widget %s", name);
    return w;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void defaultsOnFreshDatabase();
    void defaultsKeepStoredValues();
    void freshDialogHasNothingToApply();
    void okWithoutApplyStoresNothing();
    void applyStoresAndTellsScheduler();
    void threadCountSetting_data();
    void threadCountSetting();
    void transferTuning_storedAndHandedToEngine();
    void soundChoice_data();
    void soundChoice();
    void uncheckingSoundDisablesRadios();
    void browseFillsPathField();
    void backupFolderAddedOnceAndStoredAtOnce();
    void backupFolderDeleteButton();

private:
    // m_home serves as HOME for the whole run. m_folders holds the folders that the chooser stubs
    // hand out. m_account numbers the accounts so that each test opens a new database (u1, u2, …).
    QTemporaryDir m_home;
    QTemporaryDir m_folders;
    int m_account = 0;
};

void TestSettings::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Pointing HOME at the temporary folder before anything reads it, together with test mode,
    // sends paths derived from HOME or from standard locations into temporary places.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    registerRecordMetaTypes();
}

void TestSettings::init()
{
    // Every test gets a fresh account database of its own.
    UserDbSession *db = UserDbSession::getInstance();
    // The open database must be closed before another user's database is opened; the account
    // number grows with each test, so every test starts from an empty table.
    db->closeDatabase();
    QVERIFY(db->setDbUserinformation(
        QStringLiteral("tester"), QStringLiteral("u%1").arg(++m_account)));
    // Seeds the defaults just as a real start-up would, so that tests which open the dialog see
    // the values written at start-up.
    Settings::applyDefaults(db);
    VizOzazSystemSetting::setFolderChooser({});
}

void TestSettings::cleanup()
{
    // Clears any chooser stub so the next test does not inherit it.
    VizOzazSystemSetting::setFolderChooser({});
    UserDbSession::getInstance()->closeDatabase();
}

void TestSettings::defaultsOnFreshDatabase()
{
    UserDbSession *db = UserDbSession::getInstance();
    // init has already seeded a different account, so this test opens one that was never seeded in
    // order to see the empty state first.
    db->closeDatabase();
    QVERIFY(db->setDbUserinformation(QStringLiteral("tester"), QStringLiteral("fresh")));
    QVERIFY(stored(QStringLiteral("downloadcount")).isEmpty());

    QVERIFY(!Settings::applyDefaults(db)); // no desktop-lock check wanted
    QCOMPARE(stored(QStringLiteral("downloadcount")), QStringLiteral("3"));
    QCOMPARE(stored(QStringLiteral("uploadcount")), QStringLiteral("3"));
    QCOMPARE(stored(QStringLiteral("usedefaultdownloadpath")), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("lockwithmovemoustime")), QStringLiteral("10"));
    QCOMPARE(stored(QStringLiteral("issound")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("soundname")), QStringLiteral(":/new/yinxiao1.wav"));
    // Both locks off and the floating ball hidden: those keys stay empty.
    QVERIFY(stored(QStringLiteral("islockwithmovemous")).isEmpty());
    QVERIFY(stored(QStringLiteral("islockwithlockpc")).isEmpty());
    QVERIFY(stored(QStringLiteral("ishidefloatingwindow")).isEmpty());
    // The floating-ball flag reads as off when its key is empty.
    QVERIFY(!Settings::flagSet(SettingsKeys::showFloatingBall));
}

void TestSettings::defaultsKeepStoredValues()
{
    UserDbSession *db = UserDbSession::getInstance();
    // These values go in after init's defaults; running applyDefaults again must keep them. It
    // returns true here because islockwithlockpc is stored as "1".
    db->InsertSettingsTable(QStringLiteral("downloadcount"), QStringLiteral("5"));
    db->InsertSettingsTable(QStringLiteral("issound"), QStringLiteral("0"));
    db->InsertSettingsTable(QStringLiteral("islockwithlockpc"), QStringLiteral("1"));
    QVERIFY(Settings::applyDefaults(db));
    QCOMPARE(stored(QStringLiteral("downloadcount")), QStringLiteral("5"));
    QCOMPARE(stored(QStringLiteral("issound")), QStringLiteral("0"));
}

void TestSettings::freshDialogHasNothingToApply()
{
    VizOzazSystemSetting dialog;
    // A fresh dialog mirrors the stored defaults and starts with apply disabled.
    QVERIFY(!dialog.isApplyEnabled());
    QCOMPARE(child<QComboBox>(&dialog, "downloadCountComboBox")->currentText(), QStringLiteral("3"));
    QCOMPARE(child<QComboBox>(&dialog, "noMouseComboBox")->currentText(), QStringLiteral("10"));
    QVERIFY(child<QCheckBox>(&dialog, "isSoundCheckBox")->isChecked());
    QVERIFY(child<QRadioButton>(&dialog, "soundRadioButton1")->isChecked());

    // A change and its undo leave nothing to apply.
    QCheckBox *lock = child<QCheckBox>(&dialog, "isLockWhitMouseCheckBox");
    // Apply is enabled by comparing with the loaded state, not by a flag set on any change, so
    // undoing the change disables it again.
    lock->setChecked(true);
    QVERIFY(dialog.isApplyEnabled());
    lock->setChecked(false);
    QVERIFY(!dialog.isApplyEnabled());
}

void TestSettings::okWithoutApplyStoresNothing()
{
    VizOzazSystemSetting dialog;
    QSignalSpy applied(&dialog, &VizOzazSystemSetting::applyButtonClickAction);
    // Changes followed by ok alone give Accepted, but the database keeps "3" and the empty key,
    // and the apply signal is never emitted.
    child<QComboBox>(&dialog, "downloadCountComboBox")->setCurrentText(QStringLiteral("5"));
    child<QCheckBox>(&dialog, "isHideCheckBox")->setChecked(true);
    QVERIFY(dialog.isApplyEnabled());
    child<QPushButton>(&dialog, "okPushButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(stored(QStringLiteral("downloadcount")), QStringLiteral("3"));
    QVERIFY(stored(QStringLiteral("ishidefloatingwindow")).isEmpty());
    QCOMPARE(applied.count(), 0);
}

void TestSettings::applyStoresAndTellsScheduler()
{
    loadfilethreadpool pool;
    // The pool starts at 3 threads. The connection makes a click on apply both store downloadcount
    // and have the pool read it again.
    pool.SetSetingThreadcount(3);
    VizOzazSystemSetting dialog;
    connect(&dialog, &VizOzazSystemSetting::applyButtonClickAction, &pool,
        [&pool] { Settings::applyThreadCount(&pool); });
    child<QComboBox>(&dialog, "downloadCountComboBox")->setCurrentText(QStringLiteral("5"));
    child<QCheckBox>(&dialog, "isLockWhitMouseCheckBox")->setChecked(true);
    child<QComboBox>(&dialog, "noMouseComboBox")->setCurrentText(QStringLiteral("30"));
    child<QCheckBox>(&dialog, "isHideCheckBox")->setChecked(true);

    child<QPushButton>(&dialog, "applyPushButton")->click();
    // applyThreadCount reads downloadcount from the table, so the pool reaching 5 shows the dialog
    // stores its values before it emits the apply signal.
    QCOMPARE(pool.GetThreadCount(), 5);
    QVERIFY(!dialog.isApplyEnabled());
    QCOMPARE(stored(QStringLiteral("downloadcount")), QStringLiteral("5"));
    QCOMPARE(stored(QStringLiteral("islockwithmovemous")), QStringLiteral("1"));
    QCOMPARE(stored(QStringLiteral("lockwithmovemoustime")), QStringLiteral("30"));
    QCOMPARE(stored(QStringLiteral("ishidefloatingwindow")), QStringLiteral("1"));
    // Options left untouched are written too: the PC lock, empty until now, becomes "0", and the
    // sound index becomes "0".
    QCOMPARE(stored(QStringLiteral("islockwithlockpc")), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("soundnameindex")), QStringLiteral("0"));

    // Reopened, the dialog shows what was stored and has nothing to apply.
    VizOzazSystemSetting again;
    QCOMPARE(child<QComboBox>(&again, "downloadCountComboBox")->currentText(), QStringLiteral("5"));
    QVERIFY(child<QCheckBox>(&again, "isHideCheckBox")->isChecked());
    QVERIFY(!again.isApplyEnabled());
}

void TestSettings::threadCountSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("handedOver");
    QTest::addColumn<int>("afterwards");
    // Columns: the stored text, what applyThreadCount returns (0 when nothing is handed over) and
    // the pool's count afterwards. Only a different positive number, such as "4", reaches the
    // pool; the current value, zero, empty text or text that is not a number leave it at 3.
    QTest::newRow("changed") << "4" << 4 << 4;
    QTest::newRow("same as now") << "3" << 0 << 3;
    QTest::newRow("zero") << "0" << 0 << 3;
    QTest::newRow("empty") << "" << 0 << 3;
    QTest::newRow("not a number") << "x" << 0 << 3;
}

void TestSettings::threadCountSetting()
{
    QFETCH(QString, setting);
    QFETCH(int, handedOver);
    QFETCH(int, afterwards);
    // Replaces the default "3" that init stored; inserting an existing key overwrites it, as
    // defaultsKeepStoredValues shows.
    UserDbSession::getInstance()->InsertSettingsTable(QStringLiteral("downloadcount"), setting);
    loadfilethreadpool pool;
    pool.SetSetingThreadcount(3);
    QCOMPARE(Settings::applyThreadCount(&pool), handedOver);
    QCOMPARE(pool.GetThreadCount(), afterwards);
}

void TestSettings::transferTuning_storedAndHandedToEngine()
{
    // Nothing stored yet: four blocks, no limits.
    VizOzazSystemSetting dialog;
    QComboBox *blocks = child<QComboBox>(&dialog, "blocksComboBox");
    QSpinBox *up = child<QSpinBox>(&dialog, "uploadLimitSpinBox");
    QSpinBox *down = child<QSpinBox>(&dialog, "downloadLimitSpinBox");
    QCOMPARE(blocks->currentText(), QStringLiteral("4"));
    // The blocks box offers eight choices.
    QCOMPARE(blocks->count(), 8);
    QCOMPARE(up->value(), 0);
    // A limit of 0 shows the spin box's special text instead of a number.
    QCOMPARE(up->text(), QStringLiteral("不限速"));
    for (QWidget *w : {static_cast<QWidget *>(blocks), static_cast<QWidget *>(up),
             static_cast<QWidget *>(down)})
        QVERIFY(!w->accessibleName().isEmpty());
    QVERIFY(!dialog.isApplyEnabled());

    connect(&dialog, &VizOzazSystemSetting::applyButtonClickAction, this,
        [] { Settings::applyTransferTuning(); });
    blocks->setCurrentText(QStringLiteral("2"));
    up->setValue(1024);
    // The first change already enables apply; the download limit is changed afterwards so both
    // limits go through one apply.
    QVERIFY(dialog.isApplyEnabled());
    down->setValue(256);
    child<QPushButton>(&dialog, "applyPushButton")->click();
    QCOMPARE(stored(TransferTuning::blocksKey), QStringLiteral("2"));
    QCOMPARE(stored(TransferTuning::uploadLimitKey), QStringLiteral("1024"));
    QCOMPARE(stored(TransferTuning::downloadLimitKey), QStringLiteral("256"));
    QCOMPARE(TransferTuning::blocksInFlight(), 2);
    // The budgets hold the stored limit multiplied by 1024: 1024 gives 1048576 and 256 gives
    // 262144.
    QCOMPARE(TransferTuning::uploadBudget().limit(), qint64(1024 * 1024));
    QCOMPARE(TransferTuning::downloadBudget().limit(), qint64(256 * 1024));

    // Values out of range in the table fall back to the defaults.
    UserDbSession::getInstance()->InsertSettingsTable(TransferTuning::blocksKey, "12");
    UserDbSession::getInstance()->InsertSettingsTable(TransferTuning::uploadLimitKey, "-3");
    Settings::applyTransferTuning();
    QCOMPARE(TransferTuning::blocksInFlight(), 4);
    QCOMPARE(TransferTuning::uploadBudget().limit(), qint64(0));
    // The budgets are shared state that outlives the test, so the download limit, still 262144
    // from above, is put back to 0 for later tests.
    TransferTuning::downloadBudget().setLimit(0);
}

void TestSettings::soundChoice_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("index");
    // Each radio button maps to a sound file and the index stored for it, from 0 to 2.
    QTest::newRow("音效1") << "soundRadioButton1" << ":/new/yinxiao1.wav" << "0";
    QTest::newRow("音效2") << "soundRadioButton2" << ":/new/yinxiao2.wav" << "1";
    QTest::newRow("音效3") << "soundRadioButton3" << ":/new/yinxiao3.wav" << "2";
}

void TestSettings::soundChoice()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(QString, index);
    if (index == QLatin1String("0")) // start elsewhere so that the click is a change
        UserDbSession::getInstance()->InsertSettingsTable(
            QStringLiteral("soundnameindex"), QStringLiteral("2"));
    QStringList played;
    VizOzazSystemSetting dialog;
    // The player is replaced before any click, so previews are recorded instead of played.
    dialog.setSoundPlayer(std::make_unique<RecordingPlayer>(&played));

    child<QRadioButton>(&dialog, qPrintable(button))->click();
    QCOMPARE(played, QStringList {file}); // the preview plays at once
    child<QPushButton>(&dialog, "applyPushButton")->click();
    // Apply stores both the index and the file path of the chosen sound.
    QCOMPARE(stored(QStringLiteral("soundnameindex")), index);
    QCOMPARE(stored(QStringLiteral("soundname")), file);

    VizOzazSystemSetting again;
    // The reopened dialog checks the radio for the stored index.
    QVERIFY(child<QRadioButton>(&again, qPrintable(button))->isChecked());
}

void TestSettings::uncheckingSoundDisablesRadios()
{
    VizOzazSystemSetting dialog;
    QCheckBox *sound = child<QCheckBox>(&dialog, "isSoundCheckBox");
    const QList<QRadioButton *> radios = {child<QRadioButton>(&dialog, "soundRadioButton1"),
        child<QRadioButton>(&dialog, "soundRadioButton2"),
        child<QRadioButton>(&dialog, "soundRadioButton3")};
    for (QRadioButton *r : radios)
        QVERIFY(r->isEnabled());
    // Unchecking the sound disables the three radios at once and counts as a change.
    sound->setChecked(false);
    for (QRadioButton *r : radios)
        QVERIFY(!r->isEnabled());
    QVERIFY(dialog.isApplyEnabled());
    child<QPushButton>(&dialog, "applyPushButton")->click();
    QCOMPARE(stored(QStringLiteral("issound")), QStringLiteral("0"));

    VizOzazSystemSetting again; // opens with the radios disabled
    // This covers every QRadioButton in the reopened dialog, not just the three sound radios.
    for (QRadioButton *r : again.findChildren<QRadioButton *>())
        QVERIFY(!r->isEnabled());
}

void TestSettings::browseFillsPathField()
{
    QString caption;
    // The stub records the caption it is given, ignores the parent and the start folder, and
    // returns the temporary folder as the choice.
    VizOzazSystemSetting::setFolderChooser(
        [&](QWidget *, const QString &c, const QString &) {
            caption = c;
            return m_folders.path();
        });
    VizOzazSystemSetting dialog;
    child<QPushButton>(&dialog, "pathPushButton")->click();
    QCOMPARE(caption, QStringLiteral("请选择下载存储路径"));
    // The field shows native separators, so on Windows every '/' appears as '\'.
    QCOMPARE(child<QLineEdit>(&dialog, "pathLineEdit")->text(),
        QDir::toNativeSeparators(m_folders.path()));
    QVERIFY(dialog.isApplyEnabled());

    // Cancelling the folder dialog keeps the path.
    VizOzazSystemSetting::setFolderChooser([](QWidget *, const QString &, const QString &) {
        return QString();
    });
    child<QPushButton>(&dialog, "pathPushButton")->click();
    QCOMPARE(child<QLineEdit>(&dialog, "pathLineEdit")->text(),
        QDir::toNativeSeparators(m_folders.path()));
}

void TestSettings::backupFolderAddedOnceAndStoredAtOnce()
{
    const QString folder = m_folders.path() + QStringLiteral("/Docs");
    // The folder is created because a folder that does not exist is not added.
    QVERIFY(QDir().mkpath(folder));
    VizOzazSystemSetting::setFolderChooser(
        [&](QWidget *, const QString &, const QString &) { return folder; });
    VizOzazSystemSetting dialog;
    QLabel *count = child<QLabel>(&dialog, "backupCountLabel");
    // The label shows the number of backup folders, starting from none.
    QCOMPARE(count->text(), QStringLiteral("共0个备份文件"));

    child<QPushButton>(&dialog, "addBackupButton")->click();
    QCOMPARE(count->text(), QStringLiteral("共1个备份文件"));
    QList<BackupFilePath> rows;
    QVERIFY(UserDbSession::getInstance()->GetBackupFilePathTable(rows));
    QCOMPARE(rows.size(), 1); // stored without "应用"
    QCOMPARE(rows.first().localfilePath, folder);
    QCOMPARE(rows.first().time.size(), 17);

    // The same folder again (also spelled with a trailing slash) adds nothing,
    // and neither does a folder that does not exist.
    child<QPushButton>(&dialog, "addBackupButton")->click();
    // addBackupFolder returns false when it adds nothing. A trailing slash counts as the same
    // folder, and a folder that does not exist is rejected.
    QVERIFY(!dialog.addBackupFolder(folder + QLatin1Char('/')));
    QVERIFY(!dialog.addBackupFolder(m_folders.path() + QStringLiteral("/missing")));
    QCOMPARE(child<QListWidget>(&dialog, "backupListWidget")->count(), 1);
    rows.clear();
    QVERIFY(UserDbSession::getInstance()->GetBackupFilePathTable(rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(count->text(), QStringLiteral("共1个备份文件"));

    // A new dialog lists the stored folder.
    VizOzazSystemSetting again;
    QCOMPARE(child<QListWidget>(&again, "backupListWidget")->count(), 1);
}

void TestSettings::backupFolderDeleteButton()
{
    const QString a = m_folders.path() + QStringLiteral("/A");
    const QString b = m_folders.path() + QStringLiteral("/B");
    QVERIFY(QDir().mkpath(a) && QDir().mkpath(b));
    VizOzazSystemSetting dialog;
    // Calling addBackupFolder directly skips the chooser; both folders exist, so both are added.
    QVERIFY(dialog.addBackupFolder(a));
    QVERIFY(dialog.addBackupFolder(b));
    // The dialog is sized, shown on section 3 and exposed so that the list is laid out; before
    // that, the row rectangles and click positions would not match the list as drawn.
    dialog.resize(640, 440);
    dialog.show();
    dialog.showSection(3);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QListWidget *list = child<QListWidget>(&dialog, "backupListWidget");
    QCOMPARE(list->count(), 2);

    // A press beside the delete button deletes nothing; one on it deletes
    // that row only.
    const QRect row = list->visualItemRect(list->item(0));
    const QRect button = BackupFilePathSettingsItem::deleteButtonRect(row);
    // The button spans from 25 px to 11 px left of the row's right edge, both ends included: for a
    // row at left 0 and 600 px wide, its left is 575 and its right is 589.
    QCOMPARE(button.left(), row.left() + row.width() - 25);
    QCOMPARE(button.right(), row.left() + row.width() - 11);
    // Three pixels left of the button is still inside the row but outside the button.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.topLeft() - QPoint(3, 0));
    QCOMPARE(list->count(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    QCOMPARE(list->count(), 1);
    QCOMPARE(dialog.backupFolders().size(), 1);
    QCOMPARE(dialog.backupFolders().first().localfilePath, a); // newest was first
    QCOMPARE(child<QLabel>(&dialog, "backupCountLabel")->text(), QStringLiteral("共1个备份文件"));
    QList<BackupFilePath> rows;
    // The deletion reaches the database at once, without apply.
    QVERIFY(UserDbSession::getInstance()->GetBackupFilePathTable(rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().localfilePath, a);

    // The keyboard's way: Delete on the current row.
    list->setCurrentRow(0);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->count(), 0);
    QCOMPARE(child<QLabel>(&dialog, "backupCountLabel")->text(), QStringLiteral("共0个备份文件"));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
