#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Starts one of the Python test peers (tests/support/*.py) and waits until it has written
// the port it listens on to `portFile`; returns that port. Throws when it does not start.
int startPeer(QProcess &process, const QString &script, const QStringList &arguments,
              const QString &portFile);
