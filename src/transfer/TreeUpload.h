#pragma once

#include "common/Int16.h"
#include "transfer/FtpSession.h"

#include <QString>

#include <functional>

// The card's folder tree, copied file by file into a new upload folder on the server.
// Both traversals take a folder's subfolders first, each whole, then its files, in the
// file system's own order, and leave out every subfolder whose path below the card's root
// contains "system v" in any letter case (System Volume Information, Old System Versions).

// ContaArquivos: adds the number of files in `folder`'s tree to `TotalArquivos`. Throws
// OverflowError past 32767 files and FileSystemError for a folder that cannot be read.
void ContaArquivos(const QString &cardRoot, const QString &folder, Int16 &TotalArquivos);

struct TreeUpload {
    TreeUpload(FtpSession &s, QString root, QString name, Int16 &current, std::function<void()> progress)
        : session(s), cardRoot(std::move(root)), uploadName(std::move(name)), ArquivoAtual(current),
          MostraProgresso(std::move(progress))
    {
    }

    FtpSession &session;
    QString cardRoot;   // the card's root, ending with "/"
    QString uploadName; // F: the upload folder's name below the uploads folder
    Int16 &ArquivoAtual;
    // MostraProgresso: called before each file, once ArquivoAtual counts it.
    std::function<void()> MostraProgresso;
    // True once the patient has stopped the upload: no further attempt or file starts.
    std::function<bool()> stopped = [] { return false; };

    qint64 bytesSent = 0; // by the files stored so far
    QString failedFile;   // the file that could not be stored, below the card's root

    // EnviaPasta: creates `folder`'s remote copy and sends its tree. False when a file
    // could not be stored in four attempts; the upload stops there and nothing already
    // stored is removed. Throws what the file system or the counter throws.
    bool EnviaPasta(const QString &folder);

private:
    QString remoteFolder(const QString &relative) const;
    bool sendFile(const QString &localPath, const QString &remotePath);
};

// The path of `path` below the card's root, with "/" between names; empty for the root.
QString relativeToCard(const QString &cardRoot, const QString &path);
// True for a subfolder the upload leaves out.
bool skippedFolder(const QString &relativePath);
// The bytes of the files that the upload sends from `folder`'s tree.
qint64 countBytes(const QString &cardRoot, const QString &folder);
