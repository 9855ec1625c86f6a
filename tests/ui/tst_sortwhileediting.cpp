// A re-sort of the file list while a name is being typed: the start-up sort
// a second after the window opens used to rebuild the list under the open
// editor, which created the folder with the half-typed name and then put
// the old rows back after the fresh listing (every entry twice).
#include "mainwindowfixture.h"

#include <QLineEdit>
#include <QTest>

class TestSortWhileEditing : public QObject
{
    Q_OBJECT
private slots:
    void sortKeepsTheNewFolderEditor();
};

void TestSortWhileEditing::sortKeepsTheNewFolderEditor()
{
    MainWindowFixture fx;
    QVERIFY2(fx.isReady(), qPrintable(fx.errorString()));
    fx.server().createFolder(QString(), QStringLiteral("资料"));
    fx.server().putFile(QString(), QStringLiteral("报告.txt"), QByteArray("hello"));
    vizOzazForm *w = fx.openWindow();
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    MainWindowProbe probe(w);
    const QStringList before = probe.entryNames();

    w->filePage()->newdirectoryclick();
    auto *editor = probe.fileview()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    w->activateWindow();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("pl"));
    fx.server().clearRequests();

    w->filePage()->SetSortType(); // what the start-up timer runs

    QVERIFY(probe.fileview()->viewport()->findChild<QLineEdit *>());
    QCOMPARE(editor->text(), QStringLiteral("pl"));
    QCOMPARE(probe.fileview()->count(), before.size() + 1);
    QVERIFY(fx.server().requests(QStringLiteral("/saveRcAccountDir")).isEmpty());

    QTest::keyClicks(editor, QStringLiteral("ans"));
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(probe.entryNames().contains(QStringLiteral("plans")));
    QCOMPARE(probe.entryNames().size(), before.size() + 1);
    QCOMPARE(probe.entryNames().count(QStringLiteral("报告.txt")), 1);
}

QTEST_MAIN(TestSortWhileEditing)
#include "tst_sortwhileediting.moc"
