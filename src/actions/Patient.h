#pragma once

#include <QString>

// What the actions ask of the person at the computer: boxes and questions, and what the
// window shows of an action under way. The main window answers; tests record.
class Patient {
public:
    enum class Icon { None, Error };
    enum class Default { Yes, No };

    virtual ~Patient() = default;

    // A box with an OK button; `details`, when given, is the technical cause of a failure.
    virtual void message(const QString &title, const QString &text, Icon icon,
                         const QString &details = {}) = 0;
    // A Yes/No question, Return choosing `byDefault`; true for Yes.
    virtual bool askYesNo(const QString &title, const QString &text,
                          Default byDefault = Default::Yes) = 0;
    // A non-client's e-mail or telephone, offering `current`; empty when cancelled.
    virtual QString askContact(const QString &current) = 0;

    // The status line under the card's caption; empty clears it.
    virtual void setStatus(const QString &text) = 0;
    // "Enviando arquivo N de M", with the bar under it.
    virtual void showFileProgress(int fileNumber, int fileCount) = 0;
    // The bar: from nothing, thousandths of the bytes sent (it never steps back), all sent.
    virtual void startByteProgress() = 0;
    virtual void showBytesSent(int perMille) = 0;
    virtual void showAllBytesSent() = 0;

    // The card check's outcome: whose card it is (empty clears the line), and whether a card
    // with an identified device is there (else the insert-card panel shows).
    virtual void showCardCaption(const QString &caption) = 0;
    virtual void showCardFound(bool found) = 0;
    // Whether "Baixe novos parâmetros" is offered.
    virtual void offerNewParameters(bool offered) = 0;

    // The start-up's band, and its picture for a download of a new version.
    virtual void showStartUp(bool shown) = 0;
    virtual void showUpdateDownload() = 0;
};
