// The modal message and question box behind every fixed message of the
// client. Its result is the dialog's own result code:
//   0  closed (close cross, Escape, window closed) - also the initial value
//   1  otherButton   2  okButton (the confirming one)   3  cancelButton
// Kinds (icon): 0 question, 1 information, 2 success, 3 error ("hand").
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

namespace Ui {
class promptbox;
}

class promptbox : public QDialog
{
    Q_OBJECT
public:
    enum Answer { Closed = 0, Other = 1, Ok = 2, Cancel = 3 };

    // What a box was asked to show, as setInformation() received it.
    struct Question
    {
        QString text;
        int kind = -1;
        QString other;
        QString ok;
        QString cancel;
    };

    // Answers every box's exec() instead of showing it, for tests. The hook
    // gets the message and kind (the whole question is in lastQuestion())
    // and returns the result code. An empty function restores real dialogs.
    using AnswerHook = std::function<int(const QString &text, int kind)>;
    static void setAnswerHook(AnswerHook hook);
    // The question of the box that ran exec() last (hooked or not).
    static Question lastQuestion();

    explicit promptbox(QWidget *parent = nullptr);
    ~promptbox() override;

    // Empty `text` leaves the box as it is. A button with empty text is hidden.
    void setInformation(const QString &text, int type, const QString &other, const QString &ok,
        const QString &cancel);

    // Creates a box, asks, and returns the result code.
    static int ask(QWidget *parent, const QString &text, int type, const QString &other,
        const QString &ok, const QString &cancel);

    // The icon resource of a kind; empty for kinds outside 0-3.
    static QString iconForType(int type);

    int boxType = -1;

public slots:
    // Runs modally (or through the answer hook) and returns the result code.
    int exec() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::promptbox *ui;
    Question m_question;
};
