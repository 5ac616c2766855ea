#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStandardPaths>

// One Kivo per user. The lock is a file in a folder of this user's own (the user's data
// folder), so no other user can hold it; a Kivo that crashed leaves a lock that counts for
// nothing. A second start finds the first through a local socket beside the lock (on
// Windows a pipe named with the user's SID), asks it to come to the front and ends. A Kivo
// that is ending (it handed over to an update program) is waited for a few seconds.
// Whatever goes wrong with the lock, Kivo starts rather than ends without a word.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &folder = defaultFolder());
    static QString defaultFolder();

    // True when another Kivo of this user runs; it has been asked to come forward.
    // Otherwise this instance holds the lock and listens for later starts.
    bool askRunningInstance();
    // Gives the lock up, before handing over to another program.
    void release();

    static constexpr int waitForAnEndingKivoMs = 5000;

signals:
    void activationRequested();

private:
    void listen();
    bool askToComeForward();

    QLockFile lock_;
    QString socketName_;
    QLocalServer server_;
};

class QWidget;
// Brings `window` to the front when a second start asks; a request that comes before the
// window was first shown (during start-up) waits until it is.
void bringForwardOnActivation(SingleInstance &instance, QWidget &window);
