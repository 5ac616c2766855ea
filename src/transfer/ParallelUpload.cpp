#include "transfer/ParallelUpload.h"

#include "transfer/FtpSession.h"

#include <QMap>

#include <thread>

namespace {

constexpr int attemptsPerFile = 4;

// The folder part of a path below the roots: empty for a file at the root.
QString folderOf(const QString &relativePath)
{
    const qsizetype slash = relativePath.lastIndexOf('/');
    return slash < 0 ? QString() : relativePath.left(slash);
}

QString nameOf(const QString &relativePath)
{
    return relativePath.mid(relativePath.lastIndexOf('/') + 1);
}

// Sizes the check finds besides a real one.
constexpr qint64 missing = -2, unknown = -1;

QString whatTheServerHolds(qint64 found, qint64 expected)
{
    if (found == missing)
        return "FTP: o arquivo não está no servidor depois do envio";
    if (found == unknown)
        return "FTP: o servidor não informa o tamanho do arquivo";
    return QString("FTP: o servidor guarda %1 dos %2 bytes do arquivo").arg(found).arg(expected);
}

} // namespace

ParallelUpload::ParallelUpload(FtpClient &first, const FtpSettings &settings, QString localRoot,
                               QString remoteRoot, QList<File> files, int connections,
                               std::function<bool()> stopped)
    : settings_(settings), localRoot_(std::move(localRoot)), remoteRoot_(std::move(remoteRoot)),
      files_(files.begin(), files.end()), connections_(qMax(1, connections)), stopped_(std::move(stopped)),
      first_(first), whole_(files_.size(), 0), counted_(files_.size(), 0),
      found_(files_.size(), missing)
{
    clients_.push_back(&first_);
    login_.push_back(Login::NotYet);
}

ParallelUpload::~ParallelUpload() = default;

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
    sendAll(all);
    QList<qsizetype> stored; // the server said it took them
    for (qsizetype i : all)
        if (counted_[size_t(i)])
            stored << i;
    const bool sent = !failed_ && !stopped_();
    if (failed_) { // the others abandoned their files; the check needs them again
        const std::lock_guard guard(lock_);
        for (FtpClient *client : clients_)
            client->clearAbort();
    }
    if (!stopped_())
        checkRounds(stored, sent); // after a failure only to know what arrived whole
    finish();
    return sent && !failed_ && !stopped_() && size_t(filesDone_) == files_.size() &&
           std::all_of(whole_.begin(), whole_.end(), [](char w) { return w != 0; });
}

bool ParallelUpload::checkAndMend()
{
    std::fill(counted_.begin(), counted_.end(), 1); // their bytes were counted by the sender
    const bool whole = checkRounds(allFiles(), true);
    finish();
    return whole;
}

void ParallelUpload::checkOnly()
{
    std::fill(counted_.begin(), counted_.end(), 1);
    checkRounds(allFiles(), false);
    finish();
}

void ParallelUpload::finish()
{
    std::vector<std::unique_ptr<FtpClient>> extra;
    {
        const std::lock_guard guard(lock_);
        extra.swap(others_);
        clients_.resize(1);
        login_.resize(1);
    }
    extra.clear(); // closes their connections here, on the sending's thread
    first_.clearAbort(); // the session goes on serving its owner
}

void ParallelUpload::abortAll()
{
    const std::lock_guard guard(lock_);
    for (FtpClient *client : clients_)
        client->requestAbort();
}

qint64 ParallelUpload::bytesMoved() const
{
    qint64 moved = bytesDone_;
    const std::lock_guard guard(lock_);
    for (const FtpClient *client : clients_)
        moved += client->transferredBytes();
    return moved;
}

void ParallelUpload::runOverConnections(qsizetype count, const Job &job, const std::function<bool()> &halt)
{
    std::vector<size_t> taking; // the clients that take part, by their place in clients_
    {
        const std::lock_guard guard(lock_);
        for (size_t c = 0; c < clients_.size() && qsizetype(taking.size()) < count; ++c)
            if (login_[c] != Login::GivenUp)
                taking.push_back(c);
        while (qsizetype(taking.size()) < count && int(clients_.size()) < connections_) {
            taking.push_back(clients_.size());
            clients_.push_back(others_.emplace_back(std::make_unique<FtpClient>()).get());
            login_.push_back(Login::NotYet);
            if (stopped_())
                clients_.back()->requestAbort(); // abortAll() came before it
        }
        working_ = int(taking.size());
        if (!stopped_()) // a login given up at the end of the last step left its mark
            for (const size_t c : taking)
                clients_[c]->clearAbort();
    }
    std::atomic<qsizetype> next = 0;
    std::vector<std::thread> workers;
    for (const size_t c : taking) {
        workers.emplace_back([&, c] {
            FtpClient &ftp = *clients_[c];
            if (login_[c] == Login::NotYet && !logIn(c))
                return;
            for (qsizetype i = 0; !halt() && (i = next++) < count;)
                job(ftp, i);
            // Nothing left to take: a connection still logging in (a server that accepts
            // and never greets) must not hold up the end.
            const std::lock_guard guard(lock_);
            for (size_t other = 0; other < clients_.size(); ++other)
                if (login_[other] == Login::UnderWay)
                    clients_[other]->requestAbort();
        });
    }
    for (std::thread &worker : workers)
        worker.join();
}

bool ParallelUpload::logIn(size_t c)
{
    FtpClient &ftp = *clients_[c];
    {
        const std::lock_guard guard(lock_);
        login_[c] = Login::UnderWay;
    }
    FtpSession(ftp, settings_).ConectaFtp();
    const std::lock_guard guard(lock_);
    if (!ftp.isConnected() && stepAside()) {
        login_[c] = Login::GivenUp; // later steps do without it
        return false;
    }
    login_[c] = Login::Done;
    return true;
}

void ParallelUpload::sendAll(const QList<qsizetype> &files)
{
    runOverConnections(
        files.size(),
        [&](FtpClient &ftp, qsizetype j) {
            const size_t i = size_t(files[j]);
            File &file = files_[i];
            if (!sendFile(ftp, file)) {
                if (!stopped_())
                    fail(file.relativePath, ftp.lastFailure());
                return;
            }
            if (!counted_[i]) {
                counted_[i] = 1;
                bytesDone_ += file.size;
                ++filesDone_;
            }
        },
        [this] { return halted(); });
}

bool ParallelUpload::checkRounds(QList<qsizetype> files, bool mend)
{
    if (!checkOnServer) {
        for (qsizetype i : files)
            whole_[size_t(i)] = 1;
        return !stopped_();
    }
    while (!files.isEmpty() && !stopped_()) {
        QMap<QString, QList<qsizetype>> byFolder;
        for (qsizetype i : files)
            byFolder[folderOf(files_[size_t(i)].relativePath)] << i;
        const QStringList folders = byFolder.keys();
        QList<qsizetype> notWhole;
        runOverConnections(
            folders.size(),
            [&](FtpClient &ftp, qsizetype j) { checkFolder(ftp, folders[j], byFolder[folders[j]], notWhole); },
            [this] { return bool(stopped_()); });
        if (stopped_())
            return false;
        if (notWhole.isEmpty())
            return true;
        if (!mend)
            return false;
        for (qsizetype i : notWhole) {
            const File &file = files_[size_t(i)];
            if (file.attempts >= attemptsPerFile) {
                fail(file.relativePath, whatTheServerHolds(found_[size_t(i)], file.size));
                return false;
            }
        }
        sendAll(notWhole);
        if (halted())
            return false;
        files = notWhole;
    }
    return !stopped_();
}

void ParallelUpload::checkFolder(FtpClient &ftp, const QString &folder, const QList<qsizetype> &files,
                                 QList<qsizetype> &notWhole)
{
    FtpSession session(ftp, settings_);
    const QString remote = remoteRoot_ + (folder.isEmpty() ? QString() : folder + '/');
    QHash<QString, qint64> listed;
    session.ConectaFtp();
    if (ftp.changeRemoteFolder(remote) == 1)
        for (int e = 0; e < ftp.entryCount(); ++e)
            if (ftp.entryIsFolder(e) != 1)
                listed.insert(ftp.entryName(e), ftp.entrySize(e));
    for (qsizetype i : files) {
        const File &file = files_[size_t(i)];
        qint64 found = listed.value(nameOf(file.relativePath), missing);
        if (found == unknown) // the listing gives no sizes: the server's SIZE does
            found = ftp.remoteSize(remoteRoot_ + file.relativePath);
        found_[size_t(i)] = found;
        if (found == file.size) {
            whole_[size_t(i)] = 1;
            continue;
        }
        const std::lock_guard guard(lock_);
        notWhole << i;
    }
    session.DesconectaFtp();
}

bool ParallelUpload::sendFile(FtpClient &ftp, File &file)
{
    FtpSession session(ftp, settings_);
    while (file.attempts < attemptsPerFile && !halted()) {
        ++file.attempts;
        session.ConectaFtp();
        if (ftp.putFile(localRoot_ + file.relativePath, remoteRoot_ + file.relativePath) == 1) {
            session.DesconectaFtp();
            return true;
        }
    }
    return false;
}

void ParallelUpload::fail(const QString &file, const QString &cause)
{
    const std::lock_guard guard(lock_);
    if (failed_.exchange(true))
        return;
    failedFile_ = file;
    lastFailure_ = cause;
    for (FtpClient *client : clients_)
        client->requestAbort(); // the others abandon their file
}

bool ParallelUpload::stepAside()
{
    int working = working_;
    while (working > 1)
        if (working_.compare_exchange_weak(working, working - 1))
            return true;
    return false; // the last connection goes on, and its files' attempts count
}
