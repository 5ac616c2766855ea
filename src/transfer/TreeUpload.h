#pragma once

#include "common/Int16.h"
#include "transfer/FileStore.h"
#include "transfer/FtpSession.h"
#include "transfer/ParallelUpload.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

// The card's folder tree, copied file by file into a new upload folder on the server.
// Both traversals take a folder's subfolders first, each whole, then its files, in the
// file system's own order, and leave out every subfolder whose path below the card's root
// contains "system v" in any letter case (System Volume Information, Old System Versions).

// ContaArquivos: adds the number of files in `folder`'s tree to `TotalArquivos`. Throws
// OverflowError past 32767 files and FileSystemError for a folder that cannot be read.
void ContaArquivos(const QString &cardRoot, const QString &folder, Int16 &TotalArquivos);

// The card's files that a sending stored and then found on the server with their full
// size, by their path below the card's root.
using StoredFiles = QHash<QString, CardFileStamp>;

struct TreeUpload {
    TreeUpload(FtpSession &s, QString root, QString name, Int16 &current,
               std::function<void()> progress)
        : session(s), cardRoot(std::move(root)), uploadName(std::move(name)), ArquivoAtual(current),
          MostraProgresso(std::move(progress))
    {
    }

    FtpSession &session;
    QString cardRoot;   // the card's root, ending with "/"
    QString uploadName; // F: the upload folder's name below the uploads folder
    Int16 &ArquivoAtual;
    // MostraProgresso: called before each file, once ArquivoAtual counts it, on the thread
    // that runs EnviaPasta. With several connections it is not called: the files complete
    // in their own order (filesDone()).
    std::function<void()> MostraProgresso;
    // True once the patient has stopped the upload: no further attempt or file starts.
    // Called from the sending threads too.
    std::function<bool()> stopped = [] { return false; };
    // The most logged-in connections that send at once. With 1, one file at a time in the
    // traversal's order, each folder created as the traversal reaches it; with more, the
    // folders and files go over the connections, each folder once its parent exists and
    // each file once its folder does, and connections are added while they raise the pace.
    int connections = 1;
    // What this run stored whole into this upload folder before: such a file is not sent
    // again while its size and modification time on the card are unchanged. The files that
    // this sending stores whole are added. None: everything is sent.
    StoredFiles *stored = nullptr;
    // Off only where what the check on the server costs is measured (the benchmark).
    bool checkOnServer = true;

    // EnviaPasta: creates `folder`'s remote copy, sends its tree and checks that the server
    // holds every file with the card's size (one listing per folder), sending again a file
    // that did not arrive whole as one more of its attempts. False when a file could not be
    // stored whole in four attempts; the upload stops there and nothing already stored is
    // removed. Throws what the file system or the counter throws.
    bool EnviaPasta(const QString &folder);

    // Safe to read from any thread while EnviaPasta runs.
    qint64 bytesMoved() const;
    int filesDone() const;
    // True once the folders and files are being sent.
    bool sendingFiles() const { return running_ != nullptr || filesSent_ > 0; }
    // The most connections that took part at once in the last sending.
    int connectionsUsed() const { return parallel_ ? parallel_->connectionsUsed() : 1; }
    // Ends the transfers under way at once. Safe from any thread.
    void abortTransfers();

    QString failedFile;  // the file that could not be stored, below the card's root
    QString lastFailure; // what its last attempt met

private:
    QString remoteFolder(const QString &relative) const;
    // True for a file stored whole before and unchanged since; it counts as sent.
    bool storedBefore(const QString &relative, const CardFileStamp &stamp);
    bool sendOneByOne(const QString &folder);
    bool sendFile(ParallelUpload::File &file, QString &failure);
    // Lists the tree's folders and the files still to send, in traversal order.
    void gatherFiles(const QString &folder);
    // Runs one step of the parallel sending or of the check on a worker, the window's
    // counters following it; then records which files arrived whole.
    template <typename Step> bool runParallel(int connectionCount, Step step);

    struct FolderVisit {
        QStringList subfolders, files;
        QString relative;
    };
    // Reads a folder of the card and creates its remote copy.
    FolderVisit enterFolder(const QString &folder);

    // The folders and files of this sending, the files with how each was when read.
    QStringList folders_;
    QList<ParallelUpload::File> files_;
    QList<CardFileStamp> stamps_;

    std::atomic<qint64> bytesSent_ = 0;
    std::atomic<int> filesSent_ = 0;
    std::unique_ptr<ParallelUpload> parallel_;
    std::atomic<ParallelUpload *> running_ = nullptr;
};

// The path of `path` below the card's root, with "/" between names; empty for the root.
QString relativeToCard(const QString &cardRoot, const QString &path);
// True for a subfolder the upload leaves out.
bool skippedFolder(const QString &relativePath);
// The bytes of the files that the upload sends from `folder`'s tree.
qint64 countBytes(const QString &cardRoot, const QString &folder);
