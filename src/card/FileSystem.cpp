#include "card/FileSystem.h"

#include "common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cstring>
#include <dirent.h>
#endif

namespace FileSystem {

bool fileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

bool folderExists(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

namespace {

#ifdef Q_OS_UNIX
// How many entries the folder holds as the system lists them. Qt leaves out names it
// cannot decode (bytes that are not UTF-8), which could drop a card's file unnoticed.
qsizetype rawEntryCount(const QString &folder)
{
    DIR *dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        throw FileSystemError("não foi possível abrir a pasta " + folder.toStdString());
    qsizetype count = 0;
    while (const dirent *entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            ++count;
    closedir(dir);
    return count;
}
#endif

// Hidden and system entries are listed (a card's own files may carry those marks); what is
// kept is exactly the folders, or exactly the regular files. Pipes, devices and sockets
// would wait or fail when opened, and links could lead off the card or round in a loop.
QStringList entries(const QString &folder, bool wantFolders)
{
    const QDir dir(folder);
    if (!folderExists(folder) || !dir.isReadable())
        throw FileSystemError("não foi possível abrir a pasta " + folder.toStdString());
#ifdef Q_OS_UNIX
    const QDir::Filters everything =
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (dir.entryList(everything, QDir::Unsorted).size() != rawEntryCount(folder))
        throw FileSystemError("um nome na pasta " + folder.toStdString() + " não pode ser lido");
#endif
    QStringList names;
    const auto kind = wantFolders ? QDir::Dirs : QDir::Files;
    for (const QFileInfo &info : dir.entryInfoList(
             kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (info.isSymLink())
            continue;
        // A server on Windows reads "\\" as a separator and ":" as a stream: such a name
        // would not arrive as itself, perhaps outside its folder.
        if (info.fileName().contains('\\') || info.fileName().contains(':'))
            throw FileSystemError("o nome " + info.filePath().toStdString() +
                                  " não pode ir ao servidor");
        if (wantFolders ? info.isDir() : info.isFile())
            names << info.fileName();
    }
    return names;
}

} // namespace

QStringList subfolders(const QString &folder)
{
    return entries(folder, true);
}

QStringList files(const QString &folder)
{
    return entries(folder, false);
}

void createFolder(const QString &path)
{
    if (!QDir().mkdir(path) && !folderExists(path))
        throw FileSystemError("não foi possível criar a pasta " + path.toStdString());
}

void deleteFolder(const QString &path)
{
    if (!folderExists(path) || !QDir(path).removeRecursively())
        throw FileSystemError("não foi possível apagar a pasta " + path.toStdString());
}

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace FileSystem
