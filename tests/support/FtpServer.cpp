#include "FtpServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <signal.h>
#include <stdexcept>

FtpServer::FtpServer(const QStringList &options)
{
    const QString portFile = work_.filePath("port");
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start("/usr/bin/python3",
                   QStringList{KIVO_SOURCE_DIR "/tests/support/ftp_server.py", "--root", root(),
                               "--port-file", portFile, "--stats-file", work_.filePath("stats"),
                               "--password", "s3nha"} +
                       options);
    const QDeadlineTimer deadline(15000);
    while (!QFile::exists(portFile)) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            throw std::runtime_error("the FTP server did not start");
        QThread::msleep(20);
    }
    QFile file(portFile);
    file.open(QIODevice::ReadOnly);
    port_ = file.readAll().toInt();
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
