#include "FtpServer.h"

#include "PeerProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>


FtpServer::FtpServer(const QStringList &options)
    : peer_("ftp_server.py",
            QStringList{"--root", root(), "--stats-file", work_.filePath("stats"), "--password",
                        "s3nha"} +
                options,
            work_.filePath("port"))
{
}

FtpServer::~FtpServer()
{
    peer_.stop();
}

FtpSettings FtpServer::settings(const QString &siteFolder) const
{
    FtpSettings s;
    s.host = "127.0.0.1";
    s.port = peer_.port();
    s.user = "lunvik";
    s.password = "s3nha";
    s.siteFolder = siteFolder;
    s.connectTimeoutSeconds = 10;
    s.replyTimeoutSeconds = 10;
    s.stallTimeoutSeconds = 10;
    return s;
}

QJsonObject FtpServer::stopAndCount()
{
    peer_.stop();
    QFile file(work_.filePath("stats"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
