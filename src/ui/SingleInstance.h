#pragma once

#include <QLocalServer>
#include <QObject>

// One Kivo per user: a second start finds the first through a local socket, asks it to
// come to the front and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &key);

    // True when another instance of this user runs; it has been asked to come forward.
    // Otherwise this instance starts listening for later starts.
    bool askRunningInstance();

signals:
    void activationRequested();

private:
    QString name_;
    QLocalServer server_;
};
