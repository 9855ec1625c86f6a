/*
 * Implements the modal prompt box. setInformation() records the question and sets the message,
 * button labels and icon. exec() stores the question for lastQuestion() and then either returns
 * the shared answer hook's code or runs the dialog. A left press on any of the three buttons or on
 * the close label answers through eventFilter. clicked() also calls done(), so keyboard activation
 * gives the same code.
 */
#include "promptbox.h"

#include "ui_promptbox.h"
#include "windowdragger.h"

#include <QMouseEvent>

namespace {
promptbox::AnswerHook &answerHook()
{
    static promptbox::AnswerHook hook;
    return hook;
}

promptbox::Question &lastAsked()
{
    static promptbox::Question question;
    return question;
}
} // namespace

void promptbox::setAnswerHook(AnswerHook hook)
{
    answerHook() = std::move(hook);
}

promptbox::Question promptbox::lastQuestion()
{
    return lastAsked();
}

promptbox::promptbox(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::promptbox)
{
    ui->setupUi(this);
    WindowDragger::install(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    // QDialog's Rejected is also 0, so Escape or closing the window yields Closed.
    setResult(Closed);

    // A mouse press on the close cross or a button answers at once; the press
    // is eaten so that the button does not also emit clicked() on release.
    // clicked() alone (keyboard, assistive technology) answers the same way.
    ui->closeLabel->installEventFilter(this);
    const std::pair<QPushButton *, int> buttons[] = {
        {ui->otherButton, Other}, {ui->okButton, Ok}, {ui->cancelButton, Cancel}};
    for (const auto &[button, code] : buttons) {
        button->installEventFilter(this);
        button->setAccessibleName(button->text());
        // Copied into a plain int so the lambda captures a value; a structured binding cannot be
        // captured in C++17.
        const int answer = code;
        connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
    }
}

promptbox::~promptbox()
{
    delete ui;
}

QString promptbox::iconForType(int type)
{
    switch (type) {
    case 0:
        return QStringLiteral(":/image/msgbox/Question.png");
    case 1:
        return QStringLiteral(":/image/msgbox/Information.png");
    case 2:
        return QStringLiteral(":/image/msgbox/Success.png");
    case 3:
        return QStringLiteral(":/image/msgbox/Hand.png");
    default:
        return QString();
    }
}

void promptbox::setInformation(const QString &text, int type, const QString &other,
    const QString &ok, const QString &cancel)
{
    // Stored even when text is empty, so lastQuestion() reflects the call while the box keeps its
    // earlier content.
    m_question = Question{text, type, other, ok, cancel};
    if (text.isEmpty())
        return;

    ui->msgLabel->setText(text);
    const std::pair<QPushButton *, QString> buttons[] = {
        {ui->otherButton, other}, {ui->okButton, ok}, {ui->cancelButton, cancel}};
    for (const auto &[button, label] : buttons) {
        button->setText(label);
        button->setAccessibleName(label);
        button->setVisible(!label.isEmpty());
    }
    boxType = type;
    const QString icon = iconForType(type);
    if (!icon.isEmpty())
        ui->iconLabel->setStyleSheet(QStringLiteral("border-image:url(%1);").arg(icon));
}

int promptbox::ask(QWidget *parent, const QString &text, int type, const QString &other,
    const QString &ok, const QString &cancel)
{
    promptbox box(parent);
    box.setInformation(text, type, other, ok, cancel);
    return box.exec();
}

int promptbox::exec()
{
    lastAsked() = m_question;
    // Reset so that a reused box does not report its previous answer.
    setResult(Closed);
    if (const AnswerHook &hook = answerHook()) {
        // The hook gets only text and kind; tests read the button labels through lastQuestion().
        const int answer = hook(m_question.text, m_question.kind);
        setResult(answer);
        return answer;
    }
    return QDialog::exec();
}

bool promptbox::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        int answer = -1;
        if (watched == ui->closeLabel)
            answer = Closed;
        else if (watched == ui->otherButton)
            answer = Other;
        else if (watched == ui->okButton)
            answer = Ok;
        else if (watched == ui->cancelButton)
            answer = Cancel;
        if (answer >= 0) {
            done(answer);
            // Returning true eats the press, so the button never sees it and does not emit
            // clicked() a second time on release.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
