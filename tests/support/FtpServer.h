#pragma once

#include "PeerProcess.h"
#include "common/Settings.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real FTP server (tests/support/ftp_server.py, pyftpdlib) on a free loopback port,
// serving a fresh folder to one account. Options make it misbehave; see the script.
class FtpServer {
public:
    explicit FtpServer(const QStringList &options = {});
    ~FtpServer();

    // The folder the account sees as "/".
    QString root() const { return root_.path(); }
    int port() const { return peer_.port(); }
    // Settings that point the program at this server.
    FtpSettings settings(const QString &siteFolder = "velora.example") const;
    // Stops the server and returns what it counted (replies, logins, stores).
    QJsonObject stopAndCount();

private:
    QTemporaryDir root_;
    QTemporaryDir work_;
    PeerProcess peer_;
};
