/*
 * Uploads a tree as jobs spread over the connections of UploadConnections. run() first makes the
 * folders and sends the files through an UploadSchedule, and lists each folder on the connection
 * that stored its last file. checkRounds then lists folders again and resends files whose size on
 * the server differs, until all match, their attempts run out, or the upload stops. The per-file
 * vectors whole_, counted_ and found_ share files_'s indexes and are written from several
 * connections. lock_ guards the notWhole lists, the toSend counts and the failure fields. fail()
 * keeps only the first failure and aborts every other transfer.
 */
#include "transfer/ParallelUpload.h"

#include "transfer/FileStore.h"
#include "transfer/FtpSession.h"
#include "transfer/ServerCheck.h"
#include "transfer/UploadSchedule.h"

#include <QHash>
#include <QMap>

namespace {

constexpr int fileWork = SendingPace::fileWork, folderWork = SendingPace::folderWork,
              listingWork = SendingPace::listingWork;

// The folder part of a path below the roots: empty for a file at the root.
QString folderOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf('/');
    // For "a/b/c.jpg" the last slash is at 3, which gives "a/b"; for "c.jpg" there is no slash,
    // which gives an empty string.
    return slash < 0 ? QString() : relativePath.left(slash);
}

QString nameOf(const QString &relativePath)
{
    // With no slash, lastIndexOf gives -1 and mid(0) returns the whole path; "a/b.jpg" gives
    // "b.jpg".
    return relativePath.mid(relativePath.lastIndexOf('/') + 1);
}

} // namespace

ParallelUpload::ParallelUpload(FtpClient &first, const FtpSettings &settings, QString localRoot,
                               QString remoteRoot, QStringList folders, QList<File> files,
                               int connections, std::function<bool()> stopped)
    : settings_(settings), localRoot_(std::move(localRoot)), remoteRoot_(std::move(remoteRoot)),
      folders_(std::move(folders)), files_(files.begin(), files.end()),
      stopped_(std::move(stopped)),
      connections_(first, settings, connections, stopped_, [this] { return halted(); }),
      whole_(files_.size(), 0), counted_(files_.size(), 0),
      found_(files_.size(), ServerCheck::missing)
{
    // Folders are indexed by path so that each folder and file can name its parent by index. A
    // parent not in folders_ maps to -1. With folders ["a", "a/b"], folderParent_ is [-1, 0] and a
    // file "a/b/x" gets fileFolder_ 1.
    QHash<QString, qsizetype> folderIndex;
    for (qsizetype f = 0; f < folders_.size(); ++f)
        folderIndex.insert(folders_[f], f);
    for (const QString &folder : folders_)
        folderParent_.push_back(folderIndex.value(folderOf(folder), -1));
    for (const File &file : files_)
        fileFolder_.push_back(folderIndex.value(folderOf(file.relativePath), -1));
}

ParallelUpload::~ParallelUpload() = default;

QMap<QString, QList<qsizetype>> ParallelUpload::filesByFolder(const QList<qsizetype> &files) const
{
    QMap<QString, QList<qsizetype>> byFolder;
    for (const qsizetype i : files)
        byFolder[folderOf(files_[size_t(i)].relativePath)] << i;
    return byFolder;
}

QList<qsizetype> ParallelUpload::allFiles() const
{
    QList<qsizetype> all;
    for (size_t i = 0; i < files_.size(); ++i)
        all << qsizetype(i);
    return all;
}

bool ParallelUpload::run()
{
    const QList<qsizetype> all = allFiles();
    QList<qsizetype> folders;
    for (qsizetype f = 0; f < folders_.size(); ++f)
        folders << f;
    // checkOnServer is passed on as checkAsStored, so folders are listed while other connections
    // are still sending.
    sendAll(folders, all, checkOnServer);
    QList<qsizetype>
        stored; // the server said it took them, and the check did not find them whole yet
    // Files whose store succeeded but that no early listing confirmed whole; the check rounds
    // start from these.
    for (qsizetype i : all)
        if (counted_[size_t(i)] && !whole_[size_t(i)])
            stored << i;
    const bool sent = !failed_ && !stopped_();
    if (failed_) // the others abandoned their files; the check needs them again
        connections_.clearAborts();
    if (!stopped_())
        checkRounds(stored, sent); // after a failure only to know what arrived whole
    connections_.finish();
    // Success needs every file counted as done and every whole_ flag set. With 3 files, filesDone_
    // at 3 but one whole_ at 0 still gives false.
    return sent && !failed_ && !stopped_() && size_t(filesDone_) == files_.size() &&
           std::all_of(whole_.begin(), whole_.end(), [](char w) { return w != 0; });
}

bool ParallelUpload::checkAndMend()
{
    std::fill(counted_.begin(), counted_.end(), 1); // their bytes were counted by the sender
    const bool whole = checkRounds(allFiles(), true);
    connections_.finish();
    return whole;
}

void ParallelUpload::checkOnly()
{
    std::fill(counted_.begin(), counted_.end(), 1);
    // With mend false there is one listing round and no resend; the result shows only in whole_
    // and found_.
    checkRounds(allFiles(), false);
    connections_.finish();
}

void ParallelUpload::abortAll()
{
    connections_.abortAll();
}

qint64 ParallelUpload::bytesMoved() const
{
    // bytesDone_ grows only when a store completes, so the connections' bytes under way are added
    // to keep progress moving during a large file.
    return bytesDone_ + connections_.bytesUnderWay();
}

void ParallelUpload::sendAll(const QList<qsizetype> &folders, const QList<qsizetype> &files,
                             bool checkAsStored)
{
    UploadSchedule schedule(folderParent_, fileFolder_, folders, files);
    const QMap<QString, QList<qsizetype>> byFolder = filesByFolder(files);
    // Counting down per folder lets exactly one connection see its folder reach zero and list it.
    // For folder "a" with 3 files, the third finished job takes the count from 1 to 0.
    QHash<QString, qsizetype> toSend; // per folder: its files still to be sent
    for (auto it = byFolder.begin(); it != byFolder.end(); ++it)
        toSend.insert(it.key(), it->size());
    connections_.run(
        folders.size() + files.size(),
        [&](FtpClient &ftp) {
            while (const auto job = schedule.take([this] { return halted(); })) {
                if (job->kind == UploadSchedule::Job::Kind::Folder) {
                    makeFolder(ftp, folders_[job->index]);
                    schedule.finished(*job);
                    continue;
                }
                sendOne(ftp, size_t(job->index));
                schedule.finished(*job);
                const QString folder = folderOf(files_[size_t(job->index)].relativePath);
                bool last;
                {
                    const std::lock_guard guard(lock_);
                    // The count drops even when the store failed; halted() below then skips the
                    // listing.
                    last = --toSend[folder] == 0;
                }
                // The folder's last file is stored: its listing now, while the other
                // connections still send, saves the wait for it at the end.
                if (last && checkAsStored && !halted()) {
                    QList<qsizetype> notWhole;
                    // The notWhole list is thrown away: files not found whole keep whole_ at 0 and
                    // are picked up by run() as stored.
                    checkFolder(ftp, folder, byFolder.value(folder), notWhole);
                    connections_.pace.workDone += listingWork;
                }
            }
        },
        true);
}

void ParallelUpload::makeFolder(FtpClient &ftp, const QString &folder)
{
    // As when sent one by one: a folder that cannot be made fails its files' stores.
    FtpSession session(ftp, settings_);
    // A session is opened for each folder and its outcome is not checked: if the folder cannot be
    // made, its files fail on their own stores.
    session.ConectaFtp();
    ftp.createRemoteFolder(remoteRoot_ + folder);
    session.DesconectaFtp();
    connections_.pace.workDone += folderWork;
}

void ParallelUpload::sendOne(FtpClient &ftp, size_t i)
{
    File &file = files_[i];
    QString failure;
    if (!storeFile(
            ftp, settings_, localRoot_ + file.relativePath, remoteRoot_ + file.relativePath,
            file.attempts, [this] { return halted(); }, failure)) {
        // A stop is not recorded as a failure; only other causes reach fail().
        if (!stopped_())
            fail(file.relativePath, failure);
        return;
    }
    connections_.pace.fileTimed(ftp.fastestReplyNs()); // how far the server is
    connections_.pace.workDone += fileWork;
    // counted_ keeps a file resent in a later round from adding its size and its count a second
    // time.
    if (!counted_[i]) {
        counted_[i] = 1;
        bytesDone_ += file.size;
        ++filesDone_;
    }
}

bool ParallelUpload::checkRounds(QList<qsizetype> files, bool mend)
{
    // With the check off, each file in the list is marked whole without any listing.
    if (!checkOnServer) {
        for (qsizetype i : files)
            whole_[size_t(i)] = 1;
        return !stopped_();
    }
    // Each round lists only the folders that hold files still in doubt. For example, if 2 of 100
    // files in 4 folders come out short, the next round lists just their folders.
    while (!files.isEmpty() && !stopped_()) {
        const QMap<QString, QList<qsizetype>> byFolder = filesByFolder(files);
        const QStringList folders = byFolder.keys();
        QList<qsizetype> notWhole;
        // The shared counter hands out folders one at a time across connections, so each folder is
        // listed once per round.
        std::atomic<qsizetype> next = 0;
        connections_.run(
            folders.size(),
            [&](FtpClient &ftp) {
                for (qsizetype j = 0; !stopped_() && (j = next++) < folders.size();)
                    checkFolder(ftp, folders[j], byFolder[folders[j]], notWhole);
            },
            false);
        if (stopped_())
            return false;
        if (notWhole.isEmpty())
            return true;
        if (!mend)
            return false;
        for (qsizetype i : notWhole) {
            const File &file = files_[size_t(i)];
            // If any file not found whole has used all its attempts, the round fails before
            // anything is resent. found_ supplies the size the server last showed for the message.
            if (file.attempts >= attemptsPerFile) {
                fail(file.relativePath,
                     ServerCheck::whatTheServerHolds(found_[size_t(i)], file.size));
                return false;
            }
        }
        // The resend has no folders and no early check; the next round lists these files.
        sendAll({}, notWhole, false);
        if (halted())
            return false;
        files = notWhole;
    }
    return !stopped_();
}

void ParallelUpload::checkFolder(FtpClient &ftp, const QString &folder,
                                 const QList<qsizetype> &files, QList<qsizetype> &notWhole)
{
    QStringList names;
    for (const qsizetype i : files)
        names << nameOf(files_[size_t(i)].relativePath);
    // The root folder gives remoteRoot_ alone, and "a" gives remoteRoot_ + "a/".
    const QString remote = remoteRoot_ + (folder.isEmpty() ? QString() : folder + '/');
    const auto listed = ServerCheck::sizesOnServer(ftp, settings_, remote, names);
    if (!listed) { // its files stay unchecked, and the sending fails on the listing
        if (!stopped_())
            fail(folder, ServerCheck::listingFailure(remote, ftp.lastFailure()));
        const std::lock_guard guard(lock_);
        notWhole << files;
        return;
    }
    // sizes runs parallel to names: sizes[k] belongs to files[k].
    const QList<qint64> &sizes = *listed;
    for (qsizetype k = 0; k < files.size(); ++k) {
        const size_t i = size_t(files[k]);
        // Kept so that whatTheServerHolds can describe the file if its attempts run out.
        found_[i] = sizes[k];
        if (sizes[k] == files_[i].size) {
            whole_[i] = 1;
            continue;
        }
        const std::lock_guard guard(lock_);
        notWhole << files[k];
    }
}

void ParallelUpload::fail(const QString &file, const QString &cause)
{
    {
        const std::lock_guard guard(lock_);
        // exchange returns the previous value, so only the first caller records its file and
        // cause; later failures return at once.
        if (failed_.exchange(true))
            return;
        failedFile_ = file;
        lastFailure_ = cause;
    }
    // Called after the lock is released. Every other connection drops its file under way.
    connections_.abortAll(); // the others abandon their file
}
