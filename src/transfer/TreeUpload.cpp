/*
 * Sends the card's folder tree into a new upload folder on the server and keeps counters that
 * other threads can read. EnviaPasta either gathers the whole tree and hands it to a
 * multi-connection ParallelUpload, or sends file by file over the session and then runs a
 * one-connection ParallelUpload to check or mend what arrived. runParallel publishes the
 * ParallelUpload through running_ while it works, then adds each whole file to stored. files_ and
 * stamps_ stay index-aligned throughout.
 */
#include "transfer/TreeUpload.h"

#include "card/FileSystem.h"
#include "common/AsyncTask.h"

#include <QFileInfo>

QString relativeToCard(const QString &cardRoot, const QString &path)
{
    // A path outside the root comes back unchanged; with root "/card/", "/card/DCIM/a.jpg" gives
    // "DCIM/a.jpg".
    return path.startsWith(cardRoot) ? path.mid(cardRoot.size()) : path;
}

bool skippedFolder(const QString &relativePath)
{
    // A substring match, so a skipped name deeper down ("A/System Volume Information") is left out
    // too.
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

qint64 TreeUpload::bytesMoved() const
{
    // The pointer is read once, so the object tested is the one asked; during a step, bytesSent_
    // holds only files finished before it.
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
    files_.clear();
    stamps_.clear();
    folders_.clear();
    if (connections > 1) {
        gatherFiles(folder);
        // With several connections the whole tree is gathered first, already-stored files left
        // out, so the workers share one list.
        return runParallel(connections, [](ParallelUpload &p) { return p.run(); });
    }
    const bool sent = sendOneByOne(folder);
    // Once stopped, no check runs and the sending counts as failed.
    if (stopped())
        return false;
    // The files sent one by one are checked afterwards, over the same connection; after a
    // failure only to know which arrived whole.
    if (!sent)
        return runParallel(1, [](ParallelUpload &p) {
            // The check still runs after a failure so that stored learns which files arrived
            // whole; the sending stays failed.
            p.checkOnly();
            return false;
        });
    return runParallel(1, [](ParallelUpload &p) { return p.checkAndMend(); });
}

template <typename Step> bool TreeUpload::runParallel(int connectionCount, Step step)
{
    parallel_ = std::make_unique<ParallelUpload>(session.ftp, session.settings(), cardRoot,
                                                 remoteFolder(""), folders_, files_,
                                                 connectionCount, stopped);
    parallel_->checkOnServer = checkOnServer;
    // From here bytesMoved and filesDone follow the parallel step instead of the session's own
    // client.
    running_ = parallel_.get();
    const bool whole = AsyncTask::run([this, &step] { return step(*parallel_); });
    // Index i names the same file in files_ and stamps_, so each stored entry keeps the stamp read
    // before sending.
    if (stored)
        for (qsizetype i = 0; i < files_.size(); ++i)
            if (parallel_->arrivedWhole(i))
                stored->insert(files_[i].relativePath, stamps_[i]);
    // A failure recorded by sendOneByOne is kept; the check's own failure fills in only when none
    // was set.
    if (!whole && failedFile.isEmpty()) {
        failedFile = parallel_->failedFile();
        lastFailure = parallel_->lastFailure();
    }
    return whole;
}

bool TreeUpload::storedBefore(const QString &relative, const CardFileStamp &stamp)
{
    if (!stored)
        return false;
    const auto found = stored->constFind(relative);
    // The stamp must equal the stored one, so a changed size or modification time sends the file
    // again.
    if (found == stored->cend() || *found != stamp)
        return false;
    // Skipped files count as sent, so progress reaches the tree's full size and file count.
    bytesSent_ += stamp.size;
    ++filesSent_;
    return true;
}

TreeUpload::FolderVisit TreeUpload::enterFolder(const QString &folder)
{
    FolderVisit visit{FileSystem::subfolders(folder), FileSystem::files(folder),
                      relativeToCard(cardRoot, folder)};
    session.ConectaFtp();
    // Each folder gets its own short connection, opened and closed around the creation.
    session.ftp.createRemoteFolder(remoteFolder(visit.relative));
    session.DesconectaFtp();
    return visit;
}

void TreeUpload::gatherFiles(const QString &folder)
{
    const QString relative = relativeToCard(cardRoot, folder);
    if (!relative.isEmpty()) // the upload's root exists already
        folders_ << relative;
    for (const QString &name : FileSystem::subfolders(folder)) {
        const QString sub = FileSystem::join(folder, name);
        if (!skippedFolder(relativeToCard(cardRoot, sub)))
            gatherFiles(sub);
    }
    for (const QString &name : FileSystem::files(folder)) {
        const QString path = relativeToCard(cardRoot, FileSystem::join(folder, name));
        const CardFileStamp stamp = stampOf(cardRoot + path);
        if (storedBefore(path, stamp))
            continue;
        files_ << ParallelUpload::File{path, stamp.size};
        stamps_ << stamp;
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
        const QString relative = relativeToCard(cardRoot, FileSystem::join(folder, name));
        const CardFileStamp stamp = stampOf(cardRoot + relative);
        // ArquivoAtual counts every file, skipped ones included, so it ends at the ContaArquivos
        // total.
        ++ArquivoAtual;
        if (storedBefore(relative, stamp))
            continue;
        MostraProgresso();
        files_ << ParallelUpload::File{relative, stamp.size};
        stamps_ << stamp;
        // The file enters files_ before sending; that entry's attempts field is what storeFile
        // receives.
        if (QString failure; !sendFile(files_.last(), failure)) {
            failedFile = relative;
            lastFailure = failure;
            // Its 226 never came: what the server holds under its name (a copy of an earlier
            // sending's, of the same size) is no sign that it arrived. The check that
            // follows looks only at files this sending stored.
            files_.removeLast();
            stamps_.removeLast();
            return false;
        }
        // Counters rise only after the store succeeded, so bytesMoved never counts a failed file
        // twice.
        bytesSent_ += stamp.size;
        ++filesSent_;
    }
    return true;
}

bool TreeUpload::sendFile(ParallelUpload::File &file, QString &failure)
{
    // The remote path is the upload folder plus the same relative path the card uses.
    return storeFile(session.ftp, session.settings(), cardRoot + file.relativePath,
                     remoteFolder("") + file.relativePath, file.attempts, stopped, failure);
}
