#pragma once

#include <QDateTime>
#include <QString>

// What the program asks of the desktop around it. The windows get the real one; tests
// give a recording one.
class Platform {
public:
    virtual ~Platform() = default;
    // Shows a web page in the user's browser; the outcome is not reported.
    virtual void openUrl(const QString &url) = 0;
    // Starts a program detached, its window minimized and focused; false when it could
    // not be started.
    virtual bool startProgram(const QString &path) = 0;
    // The local date and time.
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};
