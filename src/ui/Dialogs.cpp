#include "ui/Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

#include <optional>
#include <utility>

namespace {

bool answering = false;
QList<QVariant> answers;
QList<Dialogs::Shown> shown;

// In answering mode: records the box and gives its queued answer, or the answer of its
// default button when none is queued.
std::optional<QVariant> recorded(Dialogs::Shown box, const QVariant &defaultAnswer = {})
{
    if (!answering)
        return std::nullopt;
    shown << box;
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

} // namespace

void Dialogs::message(QWidget *parent, const QString &title, const QString &text, Icon icon,
                      const QString &details)
{
    if (recorded({Shown::Kind::Message, title, text, icon, {}, details}))
        return;
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title, text,
                    QMessageBox::Ok, parent);
    box.setDetailedText(details);
    box.exec();
}

bool Dialogs::askYesNo(QWidget *parent, const QString &title, const QString &text,
                       Default byDefault)
{
    if (auto answer = recorded({Shown::Kind::YesNo, title, text, Icon::None, {}, {}},
                               byDefault == Default::Yes))
        return answer->toBool();
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(byDefault == Default::Yes ? QMessageBox::Yes : QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString Dialogs::askText(QWidget *parent, const QString &title, const QString &prompt,
                         const QString &defaultText)
{
    if (auto answer =
            recorded({Shown::Kind::Text, title, prompt, Icon::None, defaultText, {}}, defaultText))
        return answer->toString(); // a null answer stands for Cancel
    QInputDialog box(parent);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    // A long prompt wraps, so the box keeps a width that reads well; Qt centres it over
    // its parent window.
    if (auto *label = box.findChild<QLabel *>())
        label->setWordWrap(true);
    box.resize(420, box.sizeHint().height());
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}

void Dialogs::setAnsweringMode(bool on)
{
    answering = on;
    answers.clear();
    shown.clear();
}

void Dialogs::answerNext(const QVariant &answer)
{
    answers << answer;
}

QList<Dialogs::Shown> Dialogs::takeShown()
{
    return std::exchange(shown, {});
}
