// The transfer pages' delegates, the finish popup and the finish sound:
// what a row shows for each state and status, what its buttons do, the
// finish-time texts, when the popup appears and when a sound is played.
#include "app/records.h"
#include "delegates/loadfileitemdelegate.h"
#include "dialogs/messagealert.h"
#include "services/sound.h"
#include "store/userdbsession.h"
#include "transfer/transfercodes.h"

#include <QDateTime>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace TransferCodes;

namespace {

// RowView stores the whole record under this role, and record() reads it back from the same role.
// The hoverButton checks therefore see whatever was last written to that role.
constexpr int recordRole = Qt::UserRole + 1;

// Every field that the row texts, the buttons and the popup read gets a fixed value. The local
// path is a file inside a folder with the same name, so the "open folder" case can tell the file's
// own folder (/home/u/a.txt) from the first path part named a.txt. The filetime "00:01:00" is what
// running rows show as time remaining, and it is a value that finishTimeText turns into an empty
// string.
Diskloadingfileinformation makeRecord(qint8 state, int nstatus = 0)
{
    Diskloadingfileinformation r;
    r.fileuuid = QStringLiteral("{k-1}");
    r.filename = QStringLiteral("a.txt");
    r.filelocalpath = QStringLiteral("/home/u/a.txt/a.txt");
    r.loadtype = state;
    r.nstatus = nstatus;
    r.speed = QStringLiteral("1K/s");
    r.filetime = QStringLiteral("00:01:00");
    return r;
}

// Appends every file it is asked to play to a list that the caller owns. After each play it
// reports itself busy until the test sets finished back to true, so a test can tell whether
// FinishSound plays over a sound that has not finished.
class FakePlayer : public SoundPlayer
{
public:
    explicit FakePlayer(QStringList *played)
        : m_played(played)
    { }
    bool isFinished() const override { return finished; }
    void play(const QString &file) override
    {
        m_played->append(file);
        finished = false;
    }
    // Starts as true so that the first finish prompt is allowed to play.
    bool finished = true;

private:
    // Not owned. In the sound test the list is declared before the FinishSound that holds this
    // player, so the list is destroyed after the player.
    QStringList *m_played;
};

// A list view with one row and a delegate, laid out offscreen.
struct RowView
{
    // Declared before view, so the view is destroyed first and never outlives the model it shows.
    QStandardItemModel model;
    QListView view;

    // The delegate is not owned here. Each test declares its delegate before the RowView, so the
    // delegate outlives the view that uses it.
    RowView(QAbstractItemDelegate *delegate, const Diskloadingfileinformation &record)
    {
        auto *item = new QStandardItem(record.filename);
        item->setData(QVariant::fromValue(record), recordRole);
        model.appendRow(item);
        view.setModel(&model);
        view.setItemDelegate(delegate);
        // Without mouse tracking, the viewport only gets move events while a button is held down.
        // move() would then never reach the delegate, and hoverButton would not change.
        view.setMouseTracking(true);
        // The "elsewhere" points used by the tests sit 300 pixels into the row, so the row must be
        // wider than that.
        view.resize(800, 200);
        // The view is shown so that visualRect returns real geometry and the simulated mouse
        // events are delivered.
        view.show();
    }
    // The rectangle of the only row. Every button rectangle that the tests use is computed from it
    // by the delegates' static helpers.
    QRect row() const { return view.visualRect(model.index(0, 0)); }
    Diskloadingfileinformation record() const
    {
        return model.index(0, 0).data(recordRole).value<Diskloadingfileinformation>();
    }
    // A press followed by a release at the same point, which is a full click as the view and its
    // delegate receive it.
    void press(const QPoint &pos)
    {
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, pos);
    }
    void move(const QPoint &pos) { QTest::mouseMove(view.viewport(), pos); }
};

} // namespace

class TestTransferViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runningRowTexts_data();
    void runningRowTexts();
    void finishTime_data();
    void finishTime();

    void runningRowButtons_data();
    void runningRowButtons();
    void hoverLeavesDeleteButton();
    void finishedRowButtons();

    void popup_data();
    void popup();
    void popupButtons();

    void soundFile_data();
    void soundFile();
    void soundPlaysOnlyWhenEnabledAndIdle();

private:
    // HOME points here for the whole run, with QStandardPaths in test mode, so the user database
    // and settings are written into the temporary directory.
    QTemporaryDir m_home;
    QByteArray m_oldHome;
    // Collects every URL handed to the injected opener, so the "open" buttons can be checked
    // without starting a desktop application.
    QList<QUrl> m_opened;
};

void TestTransferViews::initTestCase()
{
    QVERIFY(m_home.isValid());
    QStandardPaths::setTestModeEnabled(true);
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Called before any test puts a record into a QVariant or spies on a signal that carries one.
    registerRecordMetaTypes();
    // The opener reports success for every URL. This lets the tests check which URL would have
    // been opened.
    TransferViews::setUrlOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
    // A user is set in the database session before the sound test writes the issound and soundname
    // settings through it.
    QVERIFY(UserDbSession::getInstance()->setDbUserinformation(
        QStringLiteral("alice"), QStringLiteral("c-alice")));
}

void TestTransferViews::cleanupTestCase()
{
    // Cleared first, because the opener captures this test object.
    TransferViews::setUrlOpener({});
    qputenv("HOME", m_oldHome);
}

// Each row gives a state and an nstatus, then the status text, the red flag, the remaining-time
// text and the pause-button image that are expected. Rows with a nonzero nstatus always expect red
// text and zero remaining time, while the image still follows the state. For example, "failed,
// active" (state 1, nstatus 2) expects "操作失败", red, "剩余时间：00:00:00" and the stop image, which is
// the same image as "running upload".
void TestTransferViews::runningRowTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("nstatus");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("red");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("button");

    const QString stop = QStringLiteral(":/image/disk/loadfileitem_stop_n.png");
    const QString start = QStringLiteral(":/image/disk/loadfileitem_start_n.png");
    const QString zero = QStringLiteral("剩余时间：00:00:00");
    const QString running = QStringLiteral("剩余时间：00:01:00");
    QTest::newRow("running upload") << 1 << 0 << "1K/s" << false << running << stop;
    QTest::newRow("running download") << 2 << 0 << "1K/s" << false << running << stop;
    QTest::newRow("paused upload") << 5 << 0 << "暂停" << false << zero << start;
    QTest::newRow("paused download") << 6 << 0 << "暂停" << false << zero << start;
    QTest::newRow("waiting upload") << 7 << 0 << "等待中..." << false << zero << stop;
    QTest::newRow("waiting download") << 8 << 0 << "等待中..." << false << zero << stop;
    // A failed row never reads like a pause the user chose.
    QTest::newRow("failed, paused") << 5 << 2 << "操作失败" << true << zero << start;
    QTest::newRow("failed, waiting") << 7 << 2 << "操作失败" << true << zero << stop;
    QTest::newRow("network, paused") << 6 << 5 << "操作失败" << true << zero << start;
    QTest::newRow("disk full, paused") << 6 << 8 << "容量不足" << true << zero << start;
    QTest::newRow("failed, active") << 1 << 2 << "操作失败" << true << zero << stop;
    QTest::newRow("verify, paused") << 6 << 1 << "校验失败" << true << zero << start;
    QTest::newRow("verify, waiting") << 8 << 1 << "校验失败" << true << zero << stop;
    QTest::newRow("no space, active") << 1 << 3 << "容量不足" << true << zero << stop;
    QTest::newRow("no space, paused") << 5 << 3 << "容量不足" << true << zero << start;
    QTest::newRow("deleted, waiting") << 8 << 4 << "文件已删除" << true << zero << stop;
    // With state 3 the expected image is empty, while the status and remaining time still come
    // from speed and filetime, as they do for a running row.
    QTest::newRow("finished has no button") << 3 << 0 << "1K/s" << false << running << "";
}

void TestTransferViews::runningRowTexts()
{
    QFETCH(int, state);
    QFETCH(int, nstatus);
    QFETCH(QString, status);
    QFETCH(bool, red);
    QFETCH(QString, remaining);
    QFETCH(QString, button);

    const Diskloadingfileinformation r = makeRecord(qint8(state), nstatus);
    const TransferViews::StatusText shown = TransferViews::statusOf(r);
    QCOMPARE(shown.text, status);
    QCOMPARE(shown.red, red);
    QCOMPARE(TransferViews::remainingOf(r), remaining);
    // Only false is checked for the second argument, and every expected image for it is an "_n"
    // file.
    QCOMPARE(TransferViews::pauseButtonImage(r, false), button);
}

// The age is given in seconds before now. The boundaries are exact: 86399 still gives a time only,
// 86400 gives "昨天", and 172800 gives the full date and time.
void TestTransferViews::finishTime_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<QString>("format");

    QTest::newRow("30 seconds") << qint64(30) << "hh:mm:ss";
    QTest::newRow("just under a day") << qint64(86399) << "hh:mm:ss";
    QTest::newRow("one day") << qint64(86400) << "昨天";
    QTest::newRow("30 hours") << qint64(30 * 3600) << "昨天";
    QTest::newRow("two days") << qint64(172800) << "yyyy-MM-dd hh:mm:ss";
    QTest::newRow("3 days") << qint64(3 * 86400) << "yyyy-MM-dd hh:mm:ss";
}

void TestTransferViews::finishTime()
{
    QFETCH(qint64, age);
    QFETCH(QString, format);

    // A fixed "now" keeps the test independent of the clock. filetime is the finish moment written
    // as decimal seconds since the epoch.
    const qint64 now = 1800000000;
    const QString filetime = QString::number(now - age);
    // Apart from the "昨天" case, the expected text formats the same instant with QDateTime, so the
    // machine's time zone cannot make the two sides differ.
    const QString expected = format == QLatin1String("昨天")
        ? format
        : QDateTime::fromSecsSinceEpoch(now - age).toString(format);
    QCOMPARE(TransferViews::finishTimeText(filetime, now), expected);
    // A clock-style value such as makeRecord's "00:01:00" yields an empty string whatever the age.
    QCOMPARE(TransferViews::finishTimeText(QStringLiteral("00:01:00"), now), QString());
}

// nType -2 means no signal is expected. The delete row expects -1 as the second argument, and the
// pause rows expect the row's own state.
void TestTransferViews::runningRowButtons_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("nType"); // -2: no signal
    QTest::addColumn<QString>("opened");

    QTest::newRow("pause a running upload") << 1 << "pause" << 1 << "";
    QTest::newRow("pause a waiting download") << 8 << "pause" << 8 << "";
    QTest::newRow("start a paused upload") << 5 << "pause" << 5 << "";
    QTest::newRow("delete") << 6 << "delete" << -1 << "";
    // The folder of the file, not the first folder named like it.
    QTest::newRow("open folder") << 2 << "open" << -2 << "/home/u/a.txt";
    QTest::newRow("elsewhere") << 2 << "none" << -2 << "";
}

void TestTransferViews::runningRowButtons()
{
    QFETCH(int, state);
    QFETCH(QString, button);
    QFETCH(int, nType);
    QFETCH(QString, opened);

    // Declared before the RowView so that it outlives the view.
    vizOzazLoadFileViewItem delegate;
    RowView v(&delegate, makeRecord(qint8(state)));
    QSignalSpy spy(&delegate, &vizOzazLoadFileViewItem::loadingfileitem);
    m_opened.clear();
    const QRect row = v.row();
    QRect target;
    if (button == QLatin1String("pause"))
        target = vizOzazLoadFileViewItem::pauseButtonRect(row);
    else if (button == QLatin1String("delete"))
        target = vizOzazLoadFileViewItem::deleteButtonRect(row);
    else if (button == QLatin1String("open"))
        target = vizOzazLoadFileViewItem::openButtonRect(row);
    else
        target = QRect(row.left() + 300, row.top() + 20, 2, 2);
    // Both edges of a button count.
    for (const QPoint &p : {target.topLeft(), target.bottomRight()}) {
        // Two clicks are made, one on each corner. Wherever a signal is expected it must therefore
        // fire twice; for "pause a waiting download" that means two emissions of ("{k-1}", 8).
        v.press(p);
    }
    if (nType == -2) {
        QCOMPARE(spy.count(), 0);
    } else {
        // Both clicks must hit, but only the first emission's arguments are compared.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("{k-1}"));
        QCOMPARE(spy.at(0).at(1).toInt(), nType);
    }
    // Only the "open" row expects the opener to be called. Pause and delete must leave m_opened
    // empty.
    if (opened.isEmpty())
        QVERIFY(m_opened.isEmpty());
    else
        QCOMPARE(m_opened.value(0), QUrl::fromLocalFile(opened));
}

// The delegate writes the hovered button into the record stored in the model. In these checks 2 is
// the delete button, 1 the pause button and 0 no button, and the pointing-hand cursor is shown
// only while a button is hovered.
void TestTransferViews::hoverLeavesDeleteButton()
{
    vizOzazLoadFileViewItem delegate;
    RowView v(&delegate, makeRecord(UploadRunning));
    const QRect row = v.row();

    v.move(vizOzazLoadFileViewItem::deleteButtonRect(row).center());
    QCOMPARE(int(v.record().hoverButton), 2);
    QCOMPARE(v.view.viewport()->cursor().shape(), Qt::PointingHandCursor);

    v.move(vizOzazLoadFileViewItem::pauseButtonRect(row).center());
    QCOMPARE(int(v.record().hoverButton), 1); // running: the pause button

    v.move(QPoint(row.left() + 300, row.center().y()));
    QCOMPARE(int(v.record().hoverButton), 0);
    // WA_SetCursor being cleared shows that the cursor was unset, not just set to an arrow.
    QVERIFY(!v.view.viewport()->testAttribute(Qt::WA_SetCursor));
}

void TestTransferViews::finishedRowButtons()
{
    vizOzazLoadedFileViewItem delegate;
    Diskloadingfileinformation r = makeRecord(DownloadFinished);
    // filetime is set to the current time in decimal seconds, the form that finishTimeText
    // formats, rather than makeRecord's clock text.
    r.filetime = QString::number(QDateTime::currentSecsSinceEpoch());
    RowView v(&delegate, r);
    QSignalSpy spy(&delegate, &vizOzazLoadedFileViewItem::delviewloadeditem);
    const QRect row = v.row();
    m_opened.clear();

    v.press(vizOzazLoadedFileViewItem::openFileButtonRect(row).center());
    v.press(vizOzazLoadedFileViewItem::openFolderButtonRect(row).center());
    // Open-file passes the full path, and open-folder passes its direct parent, not /home/u.
    QCOMPARE(m_opened,
        (QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/home/u/a.txt/a.txt")),
            QUrl::fromLocalFile(QStringLiteral("/home/u/a.txt"))}));

    // For the finished-row delegate, hoverButton is 4 over the name and 3 over the clear button.
    v.move(vizOzazLoadedFileViewItem::nameRect(row).center());
    QCOMPARE(int(v.record().hoverButton), 4);
    v.move(vizOzazLoadedFileViewItem::clearButtonRect(row).center());
    QCOMPARE(int(v.record().hoverButton), 3);
    v.press(vizOzazLoadedFileViewItem::clearButtonRect(row).center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("{k-1}"));

    // A row that has not finished has no buttons.
    Diskloadingfileinformation running = makeRecord(DownloadRunning);
    // The record is swapped under the same role. The row's geometry stays the same, so the clear
    // rectangle computed earlier still applies.
    v.model.setData(v.model.index(0, 0), QVariant::fromValue(running), recordRole);
    v.press(vizOzazLoadedFileViewItem::clearButtonRect(row).center());
    // Still 1: the click on a row whose state is not finished emitted nothing.
    QCOMPARE(spy.count(), 1);
}

// In this table, only the finished states that are neither locked nor already visible are
// announced. The title follows the state: 3 and 9 give the upload title and 4 gives the download
// title.
void TestTransferViews::popup_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("announce");
    QTest::addColumn<QString>("title");

    QTest::newRow("upload") << 3 << false << false << true << "网盘-上传完成";
    QTest::newRow("instant upload") << 9 << false << false << true << "网盘-上传完成";
    QTest::newRow("download") << 4 << false << false << true << "网盘-下载完成";
    QTest::newRow("locked") << 4 << true << false << false << "";
    QTest::newRow("already shown") << 3 << false << true << false << "";
    QTest::newRow("not finished") << 1 << false << false << false << "";
}

void TestTransferViews::popup()
{
    QFETCH(int, state);
    QFETCH(bool, locked);
    QFETCH(bool, visible);
    QFETCH(bool, announce);
    QFETCH(QString, title);

    // For rows that are not announced, only the decision is checked and no alert is built.
    QCOMPARE(MessageAlert::shouldAnnounce(qint8(state), locked, visible), announce);
    if (!announce)
        return;
    MessageAlert alert;
    Diskloadingfileinformation r = makeRecord(qint8(state));
    // The name is 84 characters long, too long for the label, so the shown text must end in an
    // ellipsis.
    r.filename = QString(80, QLatin1Char('n')) + QStringLiteral(".txt");
    alert.showMessage(r);
    QVERIFY(alert.isVisible());
    QVERIFY(alert.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(alert.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(alert.findChild<QLabel *>(QStringLiteral("titleLabel"))->text(), title);
    const QString shown = alert.findChild<QLabel *>(QStringLiteral("fileNameLabel"))->text();
    QVERIFY(shown.endsWith(QChar(0x2026))); // elided
}

// The same alert is used twice, so showMessage must show it again after it has been hidden. "Look"
// emits lookAction and hides the alert. "Close" hides it without emitting, which leaves the count
// at 1.
void TestTransferViews::popupButtons()
{
    MessageAlert alert;
    QSignalSpy look(&alert, &MessageAlert::lookAction);
    alert.showMessage(makeRecord(UploadFinished));
    alert.findChild<QPushButton *>(QStringLiteral("lookpushButton"))->click();
    QCOMPARE(look.count(), 1);
    QVERIFY(!alert.isVisible());

    alert.showMessage(makeRecord(DownloadFinished));
    alert.findChild<QPushButton *>(QStringLiteral("closePushButton"))->click();
    QCOMPARE(look.count(), 1);
    QVERIFY(!alert.isVisible());
}

// Only issound "1" enables a sound. An empty soundname then falls back to yinxiao1.wav, while "0",
// an empty value and "yes" all give an empty file even when a name is set.
void TestTransferViews::soundFile_data()
{
    QTest::addColumn<QString>("issound");
    QTest::addColumn<QString>("soundname");
    QTest::addColumn<QString>("file");

    QTest::newRow("on, default") << "1"
                                 << ""
                                 << ":/new/yinxiao1.wav";
    QTest::newRow("on, chosen") << "1"
                                << ":/new/yinxiao3.wav"
                                << ":/new/yinxiao3.wav";
    QTest::newRow("off") << "0"
                         << ":/new/yinxiao3.wav"
                         << "";
    QTest::newRow("unset") << ""
                           << ""
                           << "";
    QTest::newRow("not a number") << "yes"
                                  << ""
                                  << "";
}

void TestTransferViews::soundFile()
{
    QFETCH(QString, issound);
    QFETCH(QString, soundname);
    QFETCH(QString, file);
    QCOMPARE(FinishSound::soundFile(issound, soundname), file);
}

void TestTransferViews::soundPlaysOnlyWhenEnabledAndIdle()
{
    UserDbSession *db = UserDbSession::getInstance();
    QStringList played;
    FinishSound sound;
    // FinishSound takes ownership through setPlayer. The raw pointer is kept only to set finished,
    // and it stays valid while sound lives.
    auto player = std::make_unique<FakePlayer>(&played);
    FakePlayer *fake = player.get();
    sound.setPlayer(std::move(player));

    // The settings are changed between calls and each call follows the latest values. With "0",
    // nothing is played.
    db->InsertSettingsTable(QStringLiteral("issound"), QStringLiteral("0"));
    sound.finishPromptToneAction();
    QVERIFY(played.isEmpty());

    db->InsertSettingsTable(QStringLiteral("issound"), QStringLiteral("1"));
    db->InsertSettingsTable(QStringLiteral("soundname"), QString());
    // Sound is enabled with an empty soundname, so the default yinxiao1.wav is played.
    sound.finishPromptToneAction();
    QCOMPARE(played, QStringList {QStringLiteral(":/new/yinxiao1.wav")});

    // The last sound is still playing: no second one on top of it.
    sound.finishPromptToneAction();
    QCOMPARE(played.size(), 1);
    // The fake becomes idle again and the chosen sound changes, so the next call plays
    // yinxiao2.wav as the second entry.
    fake->finished = true;
    db->InsertSettingsTable(QStringLiteral("soundname"), QStringLiteral(":/new/yinxiao2.wav"));
    sound.finishPromptToneAction();
    QCOMPARE(played.value(1), QStringLiteral(":/new/yinxiao2.wav"));

    // The real player on a machine without sound output returns at once.
    QSoundPlayer real;
    QElapsedTimer clock;
    clock.start();
    real.play(QStringLiteral(":/new/yinxiao1.wav"));
    // The real player must return within two seconds.
    QVERIFY(clock.elapsed() < 2000);
}

QTEST_MAIN(TestTransferViews)
#include "tst_transferviews.moc"
