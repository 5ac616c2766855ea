/*
 * Holds the PeerProcess logic shared by both platforms. It rewrites Windows-path arguments into
 * the peer's view, starts the peer through the platform's launch, then polls for the port file the
 * peer writes. The destructor kills a peer that still runs, while stop ends it gently so it can
 * write its counts first.
 */
#include "PeerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <stdexcept>

PeerProcess::PeerProcess(const QString &script, const QStringList &arguments,
                         const QString &portFile)
{
    // Only a Windows build has paths that the peers see differently.
    static const QRegularExpression windowsPath(R"(^[A-Za-z]:[/\\])");
    QStringList peerArguments{"--port-file", peerPath(portFile)};
    for (const QString &argument : arguments)
        peerArguments << (windowsPath.match(argument).hasMatch() ? peerPath(argument) : argument);
    launch(script, peerArguments);

    const QDeadlineTimer deadline(15000);
    // Polls every 20 ms for up to 15 s; a peer that exits early fails at once instead of waiting
    // out the deadline.
    while (!QFile::exists(portFile)) {
        if (deadline.hasExpired() || !running())
            throw std::runtime_error(script.toStdString() + " did not start");
        QThread::msleep(20);
    }
    QFile file(portFile);
    // A file that cannot be read or holds no number gives port 0.
    file.open(QIODevice::ReadOnly);
    port_ = file.readAll().toInt();
}

PeerProcess::~PeerProcess()
{
    end(false);
}

void PeerProcess::stop()
{
    end(true);
}
