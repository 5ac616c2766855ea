#include "transfer/TreeUpload.h"

#include "card/FileSystem.h"
#include "common/AsyncTask.h"

#include <QFileInfo>
#include <QHash>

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

QString TreeUpload::remotePrefix(const QString &relative) const
{
    return relative.isEmpty() ? remoteFolder("") : remoteFolder(relative) + '/';
}

qint64 TreeUpload::bytesMoved() const
{
    if (const ParallelUpload *parallel = running_)
        return bytesSent_ + parallel->bytesMoved();
    return bytesSent_ + session.ftp.transferredBytes();
}

int TreeUpload::filesDone() const
{
    const ParallelUpload *parallel = running_;
    return filesSent_ + (parallel ? parallel->filesDone() : 0);
}

void TreeUpload::abortTransfers()
{
    session.ftp.requestAbort();
    if (ParallelUpload *parallel = running_)
        parallel->abortAll();
}

bool TreeUpload::EnviaPasta(const QString &folder)
{
    if (connections <= 1)
        return sendOneByOne(folder);

    QList<ParallelUpload::File> files;
    gatherFiles(folder, files);
    parallel_ = std::make_unique<ParallelUpload>(session.ftp, session.settings(), cardRoot, remoteFolder(""),
                                                 files, connections, stopped);
    running_ = parallel_.get();
    const bool sent = AsyncTask::run([this] { return parallel_->run(); });
    failedFile = parallel_->failedFile();
    lastFailure = parallel_->lastFailure();
    return sent;
}

QHash<QString, qint64> TreeUpload::filesAlreadySent(const QString &relative)
{
    QHash<QString, qint64> present;
    if (!resume)
        return present;
    session.ConectaFtp();
    if (session.ftp.changeRemoteFolder(remotePrefix(relative)) == 1)
        for (int i = 0; i < session.ftp.entryCount(); ++i)
            if (session.ftp.entryIsFolder(i) != 1)
                present.insert(session.ftp.entryName(i), session.ftp.entrySize(i));
    session.DesconectaFtp();
    return present;
}

bool TreeUpload::alreadySent(const QHash<QString, qint64> &present, const QString &name,
                             const QString &local) const
{
    const auto found = present.find(name);
    return found != present.end() && found.value() == QFileInfo(local).size();
}

TreeUpload::FolderVisit TreeUpload::enterFolder(const QString &folder)
{
    FolderVisit visit{FileSystem::subfolders(folder), FileSystem::files(folder),
                      relativeToCard(cardRoot, folder), {}};
    session.ConectaFtp();
    session.ftp.createRemoteFolder(remoteFolder(visit.relative));
    session.DesconectaFtp();
    visit.present = filesAlreadySent(visit.relative);
    return visit;
}

void TreeUpload::gatherFiles(const QString &folder, QList<ParallelUpload::File> &files)
{
    const FolderVisit visit = enterFolder(folder);
    for (const QString &name : visit.subfolders) {
        const QString sub = FileSystem::join(folder, name);
        if (!skippedFolder(relativeToCard(cardRoot, sub)))
            gatherFiles(sub, files);
    }
    for (const QString &name : visit.files) {
        const QString local = FileSystem::join(folder, name);
        const qint64 size = QFileInfo(local).size();
        if (alreadySent(visit.present, name, local)) {
            bytesSent_ += size;
            ++filesSent_;
            continue;
        }
        files << ParallelUpload::File{relativeToCard(cardRoot, local), size};
    }
}

bool TreeUpload::sendOneByOne(const QString &folder)
{
    const FolderVisit visit = enterFolder(folder);
    for (const QString &name : visit.subfolders) {
        const QString sub = FileSystem::join(folder, name);
        if (!skippedFolder(relativeToCard(cardRoot, sub)) && !sendOneByOne(sub))
            return false;
    }
    for (const QString &name : visit.files) {
        const QString local = FileSystem::join(folder, name);
        ++ArquivoAtual;
        const qint64 size = QFileInfo(local).size();
        if (alreadySent(visit.present, name, local)) {
            bytesSent_ += size;
            ++filesSent_;
            continue;
        }
        MostraProgresso();
        if (!sendFile(local, remotePrefix(visit.relative) + name)) {
            failedFile = relativeToCard(cardRoot, local);
            lastFailure = session.ftp.lastFailure();
            return false;
        }
        bytesSent_ += size;
        ++filesSent_;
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
