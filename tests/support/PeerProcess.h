#pragma once

#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <QTcpSocket>
#else
#include <QProcess>
#endif

// One of the Python test peers (tests/support/*.py), running on this machine's own Python.
// On Linux the test program starts it; in the Windows build, whose tests run under Wine, the
// peer host (tests/support/peer_host.py, at the port in KIVO_PEER_HOST) starts it, because a
// Windows program cannot keep hold of a Linux process.
class PeerProcess {
public:
    // Starts `script` and waits until it has written the port it listens on to `portFile`.
    // Arguments that are Windows paths are passed in the peer's own form. Throws when the
    // peer does not start.
    PeerProcess(const QString &script, const QStringList &arguments, const QString &portFile);
    ~PeerProcess(); // kills the peer if it still runs

    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    int port() const { return port_; }
    // Ends the peer as SIGTERM does, so it can write what it counted, and waits for it.
    void stop();

private:
    // What differs between the two ways of running a peer (PeerLaunch*.cpp).
    void launch(const QString &script, const QStringList &arguments);
    bool running() const;
    void end(bool gently);

#ifdef Q_OS_WIN
    QTcpSocket host_;
#else
    QProcess process_;
#endif
    int port_ = 0;
};

// A path of the test program's file system as the peers see it.
QString peerPath(const QString &path);
