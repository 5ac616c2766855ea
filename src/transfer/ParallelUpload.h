#pragma once

#include "common/Settings.h"
#include "transfer/FtpClient.h"
#include "transfer/UploadConnections.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

// Makes a tree's folders and sends its files over several logged-in connections at once,
// each connection taking the next job as soon as it is free: a folder once its parent
// exists, a file once its folder exists (how many connections: UploadConnections). Each
// folder is checked as soon as its last file is stored, on the connection that stored it:
// one listing shows whether the server holds each of its files with the card's size. A file
// that is missing or has another size is sent again, as one more of its four attempts. The
// first file that fails four times stops the others (they abandon the file under way).
class ParallelUpload {
public:
    // One file, by its path below both roots: a card of 30,000 files costs little memory.
    struct File {
        QString relativePath;
        qint64 size = 0;
        int attempts = 0; // stores tried so far
    };

    // Each file goes from `localRoot` + its path to `remoteRoot` + its path (both roots end
    // with "/"); `folders` (paths below the roots) are made by run(), and the others that
    // hold files must exist. `first` is the session's own client: its logged-in connection
    // is the first of the `connections`, so the server sees no more logins than that.
    ParallelUpload(FtpClient &first, const FtpSettings &settings, QString localRoot,
                   QString remoteRoot, QStringList folders, QList<File> files, int connections,
                   std::function<bool()> stopped);
    ~ParallelUpload();

    // Makes the folders, sends every file and checks it on the server; false when one could
    // not be stored whole in four attempts, or when the upload was stopped. Blocks until
    // every connection is done.
    bool run();
    // The same for files that were sent already (their attempts counted): checks them, and
    // sends again what did not arrive whole.
    bool checkAndMend();
    // After a failed sending: only finds out which of the files arrived whole.
    void checkOnly();
    // Ends every transfer under way at once. Safe from any thread.
    void abortAll();
    // Off only where what the check costs is measured: every file stored counts as whole.
    bool checkOnServer = true;

    // Safe to read from any thread while an operation runs.
    int filesDone() const { return filesDone_; }
    qint64 bytesMoved() const;
    // The most connections that took part at once.
    int connectionsUsed() const { return connections_.used(); }

    // After an operation: whether the server holds file `index` with the card's size.
    bool arrivedWhole(qsizetype index) const { return whole_[size_t(index)] != 0; }
    // The file that could not be stored whole in four attempts, and what its last attempt met.
    QString failedFile() const { return failedFile_; }
    QString lastFailure() const { return lastFailure_; }

private:
    // Makes `folders` and sends `files`, each when its folder exists; with `checkAsStored`,
    // lists each folder as soon as its last file is stored and marks those found whole.
    void sendAll(const QList<qsizetype> &folders, const QList<qsizetype> &files,
                 bool checkAsStored);
    void sendOne(FtpClient &ftp, size_t i);
    void makeFolder(FtpClient &ftp, const QString &folder);
    // Checks the files and sends again those that did not arrive whole, while `mend` and
    // their attempts allow.
    bool checkRounds(QList<qsizetype> files, bool mend);
    // Lists one folder and compares its files' sizes; the others go to `notWhole`.
    void checkFolder(FtpClient &ftp, const QString &folder, const QList<qsizetype> &files,
                     QList<qsizetype> &notWhole);
    void fail(const QString &file, const QString &cause);
    bool halted() const { return failed_ || stopped_(); }
    QList<qsizetype> allFiles() const;
    // `files` by the folder that holds them (a path below the roots; empty for the root).
    QMap<QString, QList<qsizetype>> filesByFolder(const QList<qsizetype> &files) const;

    const FtpSettings settings_;
    const QString localRoot_, remoteRoot_;
    const QStringList folders_;
    std::vector<qsizetype> folderParent_; // per folder: the folder that holds it, or -1
    std::vector<File> files_;
    std::vector<qsizetype> fileFolder_; // per file: the folder that holds it, or -1
    const std::function<bool()> stopped_;
    UploadConnections connections_;

    mutable std::mutex lock_;   // guards the failure and the lists of jobs
    std::vector<char> whole_;   // per file
    std::vector<char> counted_; // per file: its bytes count as done
    std::vector<qint64> found_; // per file: its size on the server at the last check
    std::atomic<bool> failed_ = false;
    std::atomic<int> filesDone_ = 0;
    std::atomic<qint64> bytesDone_ = 0;
    QString failedFile_;
    QString lastFailure_;
};
