#include "ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

SingleInstance::SingleInstance(const QString &key)
{
    // Per user: the socket's name holds a hash of the key and the user's home folder.
    const QByteArray id = (key + '\n' + QDir::homePath()).toUtf8();
    name_ = "kivo-" + QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(16);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            peer->disconnectFromServer();
            emit activationRequested();
        }
    });
}

bool SingleInstance::askRunningInstance()
{
    QLocalSocket running;
    running.connectToServer(name_);
    if (running.waitForConnected(1000)) {
        running.disconnectFromServer();
        return true;
    }
    QLocalServer::removeServer(name_); // left by an instance that crashed
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(name_);
    return false;
}
