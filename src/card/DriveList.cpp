#include "card/DriveList.h"

#include <QDir>
#include <QStorageInfo>

#include <algorithm>

QString driveRoot(const QString &path)
{
    QString root = QDir::fromNativeSeparators(path);
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    return root.endsWith('/') ? root : root + '/';
}

SystemDriveList::SystemDriveList(QStringList extraFolders) : extraFolders_(std::move(extraFolders))
{
}

QStringList SystemDriveList::drives() const
{
    QStringList roots;
#ifdef Q_OS_WIN
    for (const QFileInfo &drive : QDir::drives())
        roots << driveRoot(drive.absoluteFilePath());
#else
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        roots << driveRoot(volume.rootPath());
#endif
    std::sort(roots.begin(), roots.end());
    roots.removeDuplicates();
    for (const QString &folder : extraFolders_)
        roots << driveRoot(folder);
    return roots;
}
