#include "FtpServer.h"

#include "PeerProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// KIVO_TEST_FTP_LISTING runs every server that a test does not give a listing form of its
// own in that form: "dos12" makes them all speak as IIS does, without MLSD.
QStringList withDefaultListing(QStringList options)
{
    const QString form = qEnvironmentVariable("KIVO_TEST_FTP_LISTING");
    if (!form.isEmpty() && !options.contains("--listing"))
        options << "--listing" << form;
    return options;
}

} // namespace

FtpServer::FtpServer(const QStringList &options)
    : peer_("ftp_server.py",
            QStringList{"--root", root(), "--stats-file", work_.filePath("stats"), "--password",
                        "s3nha"} +
                withDefaultListing(options),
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
