#include "FtpServer.h"

#include "PeerProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>


FtpServer::FtpServer(const QStringList &options)
{
    port_ = startPeer(process_, "ftp_server.py",
                      QStringList{"--root", root(), "--stats-file", work_.filePath("stats"),
                                  "--password", "s3nha"} +
                          options,
                      work_.filePath("port"));
}

FtpServer::~FtpServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
}

FtpSettings FtpServer::settings(const QString &siteFolder) const
{
    FtpSettings s;
    s.host = "127.0.0.1";
    s.port = port_;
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
    process_.terminate();
    process_.waitForFinished(5000);
    QFile file(work_.filePath("stats"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
