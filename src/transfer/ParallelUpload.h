#pragma once

#include "common/Settings.h"
#include "transfer/FtpClient.h"

#include <QList>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Sends a list of files over several logged-in connections at once, each connection taking
// the next file as soon as it is free. Every file keeps its four attempts; the first file
// that fails four times stops the others (they abandon the file under way). A connection
// whose first login the server refuses (too many connections: 421, or a refused login) is
// given up while another one works, and its file goes to the others.
class ParallelUpload {
public:
    // One file, by its path below both roots: a card of 30,000 files costs little memory.
    struct File {
        QString relativePath;
        qint64 size = 0;
    };

    // Each file goes from `localRoot` + its path to `remoteRoot` + its path (both roots end
    // with "/"). `first` is the session's own client: its logged-in connection is the first
    // of the `connections`, so the server sees no more logins than that.
    ParallelUpload(FtpClient &first, const FtpSettings &settings, QString localRoot, QString remoteRoot,
                   QList<File> files, int connections, std::function<bool()> stopped);

    // Sends every file; false when one could not be stored in four attempts, or when the
    // upload was stopped. Blocks until every connection is done.
    bool run();
    // Ends every transfer under way at once. Safe from any thread.
    void abortAll();

    // Safe to read from any thread while run() goes on.
    int filesDone() const { return filesDone_; }
    qint64 bytesMoved() const;

    // After run(): the file that failed four times, and what its last attempt met.
    QString failedFile() const { return failedFile_; }
    QString lastFailure() const { return lastFailure_; }

private:
    void work(FtpClient &ftp);
    bool sendFile(FtpClient &ftp, const File &file);
    bool take(qsizetype &index);
    // A connection that cannot log in steps aside, unless it is the last one.
    bool stepAside();

    const FtpSettings settings_;
    const QString localRoot_, remoteRoot_;
    const QList<File> files_;
    const int connections_;
    const std::function<bool()> stopped_;

    mutable std::mutex lock_; // guards the queue, the clients list and the failure
    std::deque<qsizetype> queue_;
    FtpClient &first_;
    std::vector<std::unique_ptr<FtpClient>> others_;
    std::vector<FtpClient *> clients_;
    std::atomic<int> working_ = 0;
    std::atomic<bool> failed_ = false;
    std::atomic<int> filesDone_ = 0;
    std::atomic<qint64> bytesDone_ = 0;
    QString failedFile_;
    QString lastFailure_;
};
