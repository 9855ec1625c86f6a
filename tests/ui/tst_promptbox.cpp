// The prompt box: what each way of closing it returns, which buttons show,
// and the answer hook that tests everywhere use instead of a real dialog.
#include "dialogs/promptbox.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

class TestPromptBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { promptbox::setAnswerHook({}); }

    void resultOfEachControl_data();
    void resultOfEachControl();
    void keyboardAnswersOnce_data();
    void keyboardAnswersOnce();
    void buttonsWithEmptyTextAreHidden_data();
    void buttonsWithEmptyTextAreHidden();
    void emptyTextLeavesTheBoxUntouched();
    void iconFollowsTheKind_data();
    void iconFollowsTheKind();
    void hookAnswersInsteadOfShowing();
};

// Looks a child of the box up by object name and stops the whole run with qFatal when it is
// missing, so a renamed widget fails loudly instead of leaving a null pointer for the test to
// dereference.
static QWidget *child(promptbox &box, const char *name)
{
    auto *widget = box.findChild<QWidget *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Each row pairs a control's object name with the code the box finishes with: close cross 0, other
// 1, ok 2, cancel 3.
void TestPromptBox::resultOfEachControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("expected");
    QTest::newRow("close cross") << "closeLabel" << 0;
    QTest::newRow("other") << "otherButton" << 1;
    QTest::newRow("ok") << "okButton" << 2;
    QTest::newRow("cancel") << "cancelButton" << 3;
}

void TestPromptBox::resultOfEachControl()
{
    QFETCH(QString, control);
    QFETCH(int, expected);
    promptbox box;
    // The second argument is the kind; the icon test's table maps 0 to the question picture.
    box.setInformation(QStringLiteral("确定删除吗？"), 0, QStringLiteral("其他"),
        QStringLiteral("确定"), QStringLiteral("取消"));
    // -1 means finished was never emitted, since none of the expected codes is negative.
    int finished = -1;
    int finishedCount = 0;
    // Counting the emissions catches a control that answers on both press and release, which would
    // give 2.
    connect(&box, &QDialog::finished, [&](int code) {
        finished = code;
        ++finishedCount;
    });
    box.show();
    // Mouse events sent before the window is exposed may not reach it, so the click waits for
    // exposure.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // mouseClick sends a press and then a release; closeLabel is a label rather than a button, yet
    // it still ends the dialog, with 0.
    QTest::mouseClick(child(box, control.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(finished, expected);
    QCOMPARE(box.result(), expected);
    QCOMPARE(finishedCount, 1); // the press answered, the release did not again
    // Every way of answering also hides the box.
    QVERIFY(!box.isVisible());
}

void TestPromptBox::keyboardAnswersOnce_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("expected");
    QTest::newRow("other") << "otherButton" << 1;
    QTest::newRow("ok") << "okButton" << 2;
    QTest::newRow("cancel") << "cancelButton" << 3;
}

void TestPromptBox::keyboardAnswersOnce()
{
    QFETCH(QString, control);
    QFETCH(int, expected);
    promptbox box;
    box.setInformation(QStringLiteral("文本"), 1, QStringLiteral("a"), QStringLiteral("b"),
        QStringLiteral("c"));
    int finishedCount = 0;
    connect(&box, &QDialog::finished, [&] { ++finishedCount; });
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto *button = qobject_cast<QPushButton *>(child(box, control.toLatin1().constData()));
    button->setFocus();
    // A focused QPushButton clicks on Space, so this goes through the same answer path as the
    // mouse without any pointer event.
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(box.result(), expected);
    QCOMPARE(finishedCount, 1);

    // The same box is shown again after answering; Escape in a QDialog rejects, which gives 0, the
    // same code as the close cross.
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    QCOMPARE(box.result(), 0);
}

void TestPromptBox::buttonsWithEmptyTextAreHidden_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    // The rows cover one, two and three visible buttons; an empty string for a button's text hides
    // that button.
    QTest::newRow("only ok") << "" << "确定" << "";
    QTest::newRow("ok and cancel") << "" << "退出" << "取消";
    QTest::newRow("all three") << "覆盖" << "跳过" << "取消";
}

void TestPromptBox::buttonsWithEmptyTextAreHidden()
{
    QFETCH(QString, other);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    promptbox box;
    box.setInformation(QStringLiteral("消息"), 1, other, ok, cancel);
    box.show();
    // Each button's object name is paired with the text it was given, so one loop checks
    // visibility, text and accessible name.
    const std::pair<const char *, QString> expected[] = {
        {"otherButton", other}, {"okButton", ok}, {"cancelButton", cancel}};
    for (const auto &[name, text] : expected) {
        auto *button = qobject_cast<QPushButton *>(child(box, name));
        // isVisible only reports true for a shown window, so the show() above is needed for
        // visible buttons to pass.
        QCOMPARE(button->isVisible(), !text.isEmpty());
        if (!text.isEmpty()) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->accessibleName(), text);
        }
    }
    QCOMPARE(qobject_cast<QLabel *>(child(box, "msgLabel"))->text(), QStringLiteral("消息"));
}

void TestPromptBox::emptyTextLeavesTheBoxUntouched()
{
    promptbox box;
    // With an empty message the call changes nothing, even with kind 3: the buttons keep their
    // form texts and boxType stays at -1.
    box.setInformation(QString(), 3, QString(), QString(), QString());
    box.show();
    for (const char *name : {"otherButton", "okButton", "cancelButton"}) {
        auto *button = qobject_cast<QPushButton *>(child(box, name));
        QVERIFY2(button->isVisible(), name);
        QVERIFY2(!button->text().isEmpty(), name);
    }
    QCOMPARE(box.boxType, -1);
    // The close cross still works on an untouched box and finishes with 0.
    QTest::mouseClick(child(box, "closeLabel"), Qt::LeftButton);
    QCOMPARE(box.result(), 0);
}

void TestPromptBox::iconFollowsTheKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("icon");
    // Kinds 0 to 3 each put a bundled picture into the icon label's style sheet; any other kind
    // leaves the sheet empty but is still stored in boxType.
    QTest::newRow("question") << 0 << ":/image/msgbox/Question.png";
    QTest::newRow("information") << 1 << ":/image/msgbox/Information.png";
    QTest::newRow("success") << 2 << ":/image/msgbox/Success.png";
    QTest::newRow("error") << 3 << ":/image/msgbox/Hand.png";
    QTest::newRow("unknown") << 4 << "";
}

void TestPromptBox::iconFollowsTheKind()
{
    QFETCH(int, kind);
    QFETCH(QString, icon);
    promptbox box;
    box.setInformation(QStringLiteral("x"), kind, QString(), QStringLiteral("确定"), QString());
    // The style sheet is set by setInformation itself, so this test needs no show().
    const QString style = child(box, "iconLabel")->styleSheet();
    if (icon.isEmpty())
        QVERIFY(style.isEmpty());
    else
        QVERIFY2(style.contains(icon), qPrintable(style));
    QCOMPARE(box.boxType, kind);
}

void TestPromptBox::hookAnswersInsteadOfShowing()
{
    QStringList asked;
    // The hook records text and kind as "text/kind" and answers 2, the code of the ok button.
    promptbox::setAnswerHook([&](const QString &text, int kind) {
        asked << QStringLiteral("%1/%2").arg(text).arg(kind);
        return 2;
    });
    // ask consults the hook first, so with a parent of nullptr no dialog is built or shown.
    const int answer = promptbox::ask(nullptr, QStringLiteral("您还有传输任务未完成，确定要退出吗？"), 0,
        QString(), QStringLiteral("退出"), QStringLiteral("取消"));
    QCOMPARE(answer, 2);
    QCOMPARE(asked, QStringList{QStringLiteral("您还有传输任务未完成，确定要退出吗？/0")});
    // The hook does not receive the button texts; lastQuestion keeps them so a test can still
    // check what would have been offered.
    QCOMPARE(promptbox::lastQuestion().ok, QStringLiteral("退出"));
    QCOMPARE(promptbox::lastQuestion().cancel, QStringLiteral("取消"));
    // Passes when there is no top-level widget at all or when none of them is visible, showing
    // that answering through the hook displayed nothing.
    QVERIFY(QApplication::topLevelWidgets().isEmpty()
        || std::none_of(QApplication::topLevelWidgets().cbegin(),
            QApplication::topLevelWidgets().cend(), [](QWidget *w) { return w->isVisible(); }));
}

QTEST_MAIN(TestPromptBox)
#include "tst_promptbox.moc"
