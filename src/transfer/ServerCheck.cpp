#include "transfer/ServerCheck.h"

#include "transfer/FtpSession.h"

#include <QHash>

namespace ServerCheck {

std::optional<QList<qint64>> sizesOnServer(FtpClient &ftp, const FtpSettings &settings,
                                           const QString &remoteFolder, const QStringList &names)
{
    FtpSession session(ftp, settings);
    // A listing that fails is tried again as a listing, on a fresh connection: the files it
    // would show were stored, and are not sent again for it.
    bool listedOnce = false;
    for (int attempt = 0; attempt < listingAttempts && !listedOnce; ++attempt) {
        if (attempt > 0)
            ftp.close();
        session.ConectaFtp();
        listedOnce = ftp.changeRemoteFolder(remoteFolder) == 1;
    }
    if (!listedOnce)
        return std::nullopt;
    QHash<QString, qint64> listed;
    for (int e = 0; e < ftp.entryCount(); ++e)
        if (ftp.entryIsFolder(e) != 1)
            listed.insert(ftp.entryName(e), ftp.entrySize(e));
    QList<qint64> sizes;
    for (const QString &name : names) {
        qint64 found = listed.value(name, missing);
        // The listing gives no sizes, or leaves the name out (some servers hide dot files,
        // as vsftpd does by default): the server's SIZE tells.
        if (found == unknown) {
            found = ftp.remoteSize(remoteFolder + name);
        } else if (found == missing) {
            const qint64 size = ftp.remoteSize(remoteFolder + name);
            if (size >= 0)
                found = size;
        }
        sizes << found;
    }
    session.DesconectaFtp();
    return sizes;
}

QString listingFailure(const QString &remoteFolder, const QString &cause)
{
    return QString("FTP: não foi possível listar a pasta %1 para conferir seus arquivos; %2")
        .arg(remoteFolder, cause);
}

QString whatTheServerHolds(qint64 found, qint64 expected)
{
    if (found == missing)
        return "FTP: o arquivo não está no servidor depois do envio";
    if (found == unknown)
        return "FTP: o servidor não informa o tamanho do arquivo";
    return QString("FTP: o servidor guarda %1 dos %2 bytes do arquivo").arg(found).arg(expected);
}

} // namespace ServerCheck
