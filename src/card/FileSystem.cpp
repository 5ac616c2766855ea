#include "card/FileSystem.h"

#include "common/Errors.h"

#include <QDir>
#include <QFileInfo>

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

QStringList entries(const QString &folder, QDir::Filters kind)
{
    const QDir dir(folder);
    if (!folderExists(folder) || !dir.isReadable())
        throw FileSystemError("cannot open folder " + folder.toStdString());
    return dir.entryList(kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot |
                             QDir::NoSymLinks,
                         QDir::Unsorted);
}

} // namespace

QStringList subfolders(const QString &folder)
{
    return entries(folder, QDir::Dirs);
}

QStringList files(const QString &folder)
{
    return entries(folder, QDir::Files);
}

void createFolder(const QString &path)
{
    if (!QDir().mkdir(path) && !folderExists(path))
        throw FileSystemError("cannot create folder " + path.toStdString());
}

void deleteFolder(const QString &path)
{
    if (!folderExists(path) || !QDir(path).removeRecursively())
        throw FileSystemError("cannot delete folder " + path.toStdString());
}

QString join(const QString &folder, const QString &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

} // namespace FileSystem
