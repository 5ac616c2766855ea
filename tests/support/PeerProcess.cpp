#include "PeerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>

int startPeer(QProcess &process, const QString &script, const QStringList &arguments,
              const QString &portFile)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start("/usr/bin/python3",
                  QStringList{KIVO_SOURCE_DIR "/tests/support/" + script, "--port-file", portFile} +
                      arguments);
    const QDeadlineTimer deadline(15000);
    while (!QFile::exists(portFile)) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            throw std::runtime_error(script.toStdString() + " did not start");
        QThread::msleep(20);
    }
    QFile file(portFile);
    file.open(QIODevice::ReadOnly);
    return file.readAll().toInt();
}
