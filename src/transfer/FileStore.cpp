/*
 * Stores one card file on the server through an FtpSession, trying again while attempts remain,
 * and compares the file's size and time before and after each store.
 */
#include "transfer/FileStore.h"

#include "transfer/FtpSession.h"

#include <QFileInfo>

CardFileStamp stampOf(const QString &path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}

bool storeFile(FtpClient &ftp, const FtpSettings &settings, const QString &localPath,
               const QString &remotePath, int &attempts, const std::function<bool()> &halted,
               QString &failure)
{
    FtpSession session(ftp, settings);
    // attempts may already hold tries from earlier calls: entered with 3, one more try is made;
    // entered with 4, none is made, and failure keeps what it held.
    while (attempts < attemptsPerFile && !halted()) {
        ++attempts;
        const CardFileStamp before = stampOf(localPath);
        session.ConectaFtp();
        const bool stored = ftp.putFile(localPath, remotePath) == 1;
        if (stored)
            session.DesconectaFtp(); // else the session stays as the attempt left it
        const bool changed = stampOf(localPath) != before;
        if (stored && !changed)
            return true;
        failure =
            changed ? QString("Cartão: o arquivo %1 estava mudando durante o envio").arg(localPath)
                    : ftp.lastFailure();
    }
    return false;
}
