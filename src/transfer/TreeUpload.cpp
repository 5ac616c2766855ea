#include "transfer/TreeUpload.h"

#include "card/FileSystem.h"

#include <QFileInfo>

QString relativeToCard(const QString &cardRoot, const QString &path)
{
    return path.startsWith(cardRoot) ? path.mid(cardRoot.size()) : path;
}

bool skippedFolder(const QString &relativePath)
{
    return relativePath.contains("system v", Qt::CaseInsensitive);
}

void ContaArquivos(const QString &cardRoot, const QString &folder, Int16 &TotalArquivos)
{
    const QStringList subfolders = FileSystem::subfolders(folder);
    const QStringList files = FileSystem::files(folder);
    for (const QString &name : subfolders) {
        const QString sub = FileSystem::join(folder, name);
        if (!skippedFolder(relativeToCard(cardRoot, sub)))
            ContaArquivos(cardRoot, sub, TotalArquivos);
    }
    for (qsizetype i = 0; i < files.size(); ++i)
        ++TotalArquivos;
}

qint64 countBytes(const QString &cardRoot, const QString &folder)
{
    qint64 bytes = 0;
    for (const QString &name : FileSystem::subfolders(folder)) {
        const QString sub = FileSystem::join(folder, name);
        if (!skippedFolder(relativeToCard(cardRoot, sub)))
            bytes += countBytes(cardRoot, sub);
    }
    for (const QString &name : FileSystem::files(folder))
        bytes += QFileInfo(FileSystem::join(folder, name)).size();
    return bytes;
}

QString TreeUpload::remoteFolder(const QString &relative) const
{
    return session.layout.uploadsFolder + uploadName + '/' + relative;
}

bool TreeUpload::EnviaPasta(const QString &folder)
{
    const QStringList subfolders = FileSystem::subfolders(folder);
    const QStringList files = FileSystem::files(folder);
    const QString relative = relativeToCard(cardRoot, folder);

    session.ConectaFtp();
    session.ftp.createRemoteFolder(remoteFolder(relative));
    session.DesconectaFtp();

    for (const QString &name : subfolders) {
        const QString sub = FileSystem::join(folder, name);
        if (!skippedFolder(relativeToCard(cardRoot, sub)) && !EnviaPasta(sub))
            return false;
    }
    const QString prefix = relative.isEmpty() ? remoteFolder("") : remoteFolder(relative) + '/';
    for (const QString &name : files) {
        ++ArquivoAtual;
        MostraProgresso();
        const QString local = FileSystem::join(folder, name);
        if (!sendFile(local, prefix + name)) {
            failedFile = relativeToCard(cardRoot, local);
            return false;
        }
        bytesSent += QFileInfo(local).size();
    }
    return true;
}

bool TreeUpload::sendFile(const QString &localPath, const QString &remotePath)
{
    constexpr int attempts = 4;
    for (int attempt = 1; attempt <= attempts && !stopped(); ++attempt) {
        session.ConectaFtp();
        if (session.ftp.putFile(localPath, remotePath) == 1) {
            session.DesconectaFtp();
            return true;
        }
    }
    return false; // the session stays as the last attempt left it
}
