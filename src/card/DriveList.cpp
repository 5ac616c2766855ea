/*
 * Builds the list of drive roots for each platform and gives every root exactly one trailing "/".
 * On Linux it parses the mount table text, undoes its octal escapes and keeps only mount points
 * strictly below /media/, /run/media/ or /mnt/. Each platform's list is sorted and de-duplicated,
 * and `SystemDriveList` then appends the configured extra folders behind it.
 */
#include "card/DriveList.h"

#include <QDir>
#include <QFile>

#include <algorithm>

QString driveRoot(const QString &path)
{
    QString root = QDir::fromNativeSeparators(path);
    // For example "/media/x//" loses both slashes and gets one back; "/" stays "/" because the
    // loop stops at size 1; empty text becomes "/".
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    return root.endsWith('/') ? root : root + '/';
}

namespace {

// The mount table writes space, tab, newline and backslash in a path as "\" and three
// octal digits.
QByteArray unescapeMountPoint(const QByteArray &field)
{
    QByteArray path;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // `i + 3 < size` makes sure three characters follow the backslash. For example "a\040b":
        // "040" in base 8 is 32, a space, giving "a b".
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           std::all_of(field.begin() + i + 1, field.begin() + i + 4,
                                       [](char c) { return c >= '0' && c <= '7'; });
        if (octal) {
            path += char(field.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

bool underRemovableMedia(const QString &mountPoint)
{
    // Requiring something after the prefix means "/media/" itself never counts, and "/mnt" has no
    // trailing slash, so it fails `startsWith`.
    for (const QString parent : {"/media/", "/run/media/", "/mnt/"})
        if (mountPoint.startsWith(parent) && mountPoint.size() > parent.size())
            return true;
    return false;
}

QStringList sortedUnique(QStringList roots)
{
    std::sort(roots.begin(), roots.end());
    roots.removeDuplicates();
    return roots;
}

QStringList platformDrives()
{
    QStringList roots;
#if defined(Q_OS_WIN)
    for (const QFileInfo &drive : QDir::drives())
        roots << driveRoot(drive.absoluteFilePath());
#elif defined(Q_OS_MACOS)
    const QDir volumes("/Volumes");
    for (const QString &name : volumes.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        roots << driveRoot(volumes.filePath(name));
#else
    QFile table("/proc/self/mounts");
    if (table.open(QIODevice::ReadOnly))
        roots = removableMediaVolumes(table.readAll());
#endif
    return sortedUnique(roots);
}

} // namespace

QStringList removableMediaVolumes(const QByteArray &mountTable)
{
    QStringList roots;
    for (const QByteArray &line : mountTable.split('\n')) {
        // Fields are separated by single spaces, and spaces inside a path are escaped, so field 1
        // is the whole mount point. A blank line, such as the one after the final newline, has one
        // field and is skipped.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString mountPoint = QString::fromUtf8(unescapeMountPoint(fields[1]));
        if (underRemovableMedia(mountPoint))
            roots << driveRoot(mountPoint);
    }
    return sortedUnique(roots);
}

SystemDriveList::SystemDriveList(QStringList extraFolders) : extraFolders_(std::move(extraFolders))
{
}

QStringList SystemDriveList::drives() const
{
    QStringList roots = platformDrives();
    // Extra folders are neither sorted nor de-duplicated against the platform list, so one that is
    // also a mounted volume appears twice.
    for (const QString &folder : extraFolders_)
        roots << driveRoot(folder);
    return roots;
}
