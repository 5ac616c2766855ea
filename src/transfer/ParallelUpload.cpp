#include "transfer/ParallelUpload.h"

#include "transfer/FtpSession.h"

#include <thread>

ParallelUpload::ParallelUpload(FtpClient &first, const FtpSettings &settings, QString localRoot,
                               QString remoteRoot, QList<File> files, int connections,
                               std::function<bool()> stopped)
    : settings_(settings), localRoot_(std::move(localRoot)), remoteRoot_(std::move(remoteRoot)),
      files_(std::move(files)), connections_(qMax(1, connections)), stopped_(std::move(stopped)),
      first_(first)
{
}

bool ParallelUpload::run()
{
    {
        const std::lock_guard guard(lock_);
        for (qsizetype i = 0; i < files_.size(); ++i)
            queue_.push_back(i);
        clients_.push_back(&first_);
        for (qsizetype i = 1; i < qMin<qsizetype>(connections_, files_.size()); ++i)
            clients_.push_back(others_.emplace_back(std::make_unique<FtpClient>()).get());
        working_ = int(clients_.size());
    }
    std::vector<std::thread> workers;
    for (FtpClient *client : clients_)
        workers.emplace_back([this, client] { work(*client); });
    for (std::thread &worker : workers)
        worker.join();
    for (const auto &other : others_)
        other->disconnect();
    first_.clearAbort(); // the session goes on serving its owner
    return !failed_ && !stopped_() && filesDone_ == files_.size();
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

void ParallelUpload::work(FtpClient &ftp)
{
    FtpSession session(ftp, settings_);
    session.ConectaFtp();
    if (!ftp.isConnected() && stepAside())
        return;
    qsizetype index = 0;
    while (!failed_ && !stopped_() && take(index)) {
        if (sendFile(ftp, files_[index])) {
            bytesDone_ += files_[index].size;
            ++filesDone_;
            continue;
        }
        const std::lock_guard guard(lock_);
        if (!failed_.exchange(true)) {
            failedFile_ = files_[index].relativePath;
            lastFailure_ = ftp.lastFailure();
            for (FtpClient *client : clients_)
                if (client != &ftp)
                    client->requestAbort(); // the others abandon their file
        }
    }
}

bool ParallelUpload::sendFile(FtpClient &ftp, const File &file)
{
    FtpSession session(ftp, settings_);
    constexpr int attempts = 4;
    for (int attempt = 1; attempt <= attempts && !failed_ && !stopped_(); ++attempt) {
        session.ConectaFtp();
        if (ftp.putFile(localRoot_ + file.relativePath, remoteRoot_ + file.relativePath) == 1) {
            session.DesconectaFtp();
            return true;
        }
    }
    return false;
}

bool ParallelUpload::take(qsizetype &index)
{
    const std::lock_guard guard(lock_);
    if (queue_.empty())
        return false;
    index = queue_.front();
    queue_.pop_front();
    return true;
}

bool ParallelUpload::stepAside()
{
    int working = working_;
    while (working > 1)
        if (working_.compare_exchange_weak(working, working - 1))
            return true;
    return false; // the last connection goes on, and its files' attempts count
}
