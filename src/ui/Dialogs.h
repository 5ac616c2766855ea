#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QWidget;

// Every modal box the program shows goes through here. Tests switch on answering mode:
// then no box appears, each is recorded, and each takes the next queued answer (or its
// default button when none is queued).
class Dialogs {
public:
    enum class Icon { None, Error };
    enum class Default { Yes, No };

    // A box with an OK button; `details`, when given, is the box's detailed text (the
    // technical cause of a failure, for whoever helps the patient).
    static void message(QWidget *parent, const QString &title, const QString &text, Icon icon,
                        const QString &details = {});
    // A Yes/No box without icon, Return choosing `byDefault`; true for Yes.
    static bool askYesNo(QWidget *parent, const QString &title, const QString &text,
                         Default byDefault = Default::Yes);
    // A text input box with OK and Cancel; the typed text, or the empty text on Cancel.
    static QString askText(QWidget *parent, const QString &title, const QString &prompt,
                           const QString &defaultText);

    struct Shown {
        enum class Kind { Message, YesNo, Text } kind;
        QString title;
        QString text;
        Icon icon = Icon::None;
        QString defaultText;
        QString details;
    };

    static void setAnsweringMode(bool on);
    // Queues the answer for the next box: a bool for Yes/No, a QString for a text box (a
    // null QVariant stands for Cancel); ignored for message boxes.
    static void answerNext(const QVariant &answer);
    static QList<Shown> takeShown();
};
