#pragma once

#include <QString>
#include <QStringList>

// The file-system operations that the card code and the transfers rely on. Listings come
// in the file system's own order, unsorted, hidden and system entries included; links are
// never followed, so a link loop on a card cannot make a traversal endless.
namespace FileSystem {

// True for an existing regular file (false for a folder, a device or a missing path).
bool fileExists(const QString &path);
// True for an existing folder.
bool folderExists(const QString &path);

// Names of a folder's subfolders and files. Throws FileSystemError when the folder
// cannot be opened.
QStringList subfolders(const QString &folder);
QStringList files(const QString &folder);

// Creates one folder whose parent exists. Throws FileSystemError otherwise.
void createFolder(const QString &path);
// Removes a folder with everything in it, read-only files included. Throws
// FileSystemError when the folder is missing or cannot be removed whole.
void deleteFolder(const QString &path);

// `folder` and `name` joined by one separator.
QString join(const QString &folder, const QString &name);

} // namespace FileSystem
