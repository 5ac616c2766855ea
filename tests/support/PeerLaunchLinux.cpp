/*
 * Linux side of PeerProcess: runs the Python peer as a child QProcess and ends it with a signal.
 */
#include "PeerProcess.h"

void PeerProcess::launch(const QString &script, const QStringList &arguments)
{
    // The peer's stderr is forwarded to the test's own, so its errors show in the test output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("/usr/bin/python3",
                   QStringList{KIVO_SOURCE_DIR "/tests/support/" + script} + arguments);
}

bool PeerProcess::running() const
{
    return process_.state() != QProcess::NotRunning;
}

void PeerProcess::end(bool gently)
{
    if (!running())
        return;
    if (gently)
        process_.terminate();
    else
        process_.kill();
    // A peer still running after five seconds is killed, with a further two-second wait.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QString peerPath(const QString &path)
{
    // Both sides see the same file system, so paths pass through unchanged.
    return path;
}
