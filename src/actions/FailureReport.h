#pragma once

#include <QString>
#include <QStringList>

// The technical cause of a failed action, for whoever helps the patient: the box keeps its
// one sentence, and this goes into its details and, when the operator turned it on, into
// the log. It names the phase, the file concerned, the FTP reply or the service's error code
// with their meaning; never a password.
struct FailureReport {
    QString phase;
    QStringList facts;

    FailureReport &add(const QString &fact)
    {
        if (!fact.isEmpty())
            facts << fact;
        return *this;
    }
    // Adds what the exception being handled says; call only inside a catch block.
    FailureReport &addCurrentException();
    QString text() const;
};

// Appends one dated entry to the log file; nothing when `logFile` is empty.
void appendToFailureLog(const QString &logFile, const QString &sentence,
                        const FailureReport &report);
