#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The computer's drives as the card search sees them: each drive is the path of its root,
// ending with "/" ("E:/" on Windows, "/media/ana/CARD/" elsewhere), in one fixed order.
class DriveList {
public:
    virtual ~DriveList() = default;
    virtual QStringList drives() const = 0;
};

// The platform's own drives: on Windows every drive letter, ready or not, in letter
// order; on Linux the volumes mounted under /media, /run/media and /mnt, as the system's
// mount table lists them; on macOS the volumes under /Volumes; each set ordered by path.
// Folders that any local user may write (/tmp, a home folder) are never drives, so nobody
// can plant a card there. Folders named in the settings follow the real drives, for card
// readers that mount somewhere unusual.
class SystemDriveList : public DriveList {
public:
    explicit SystemDriveList(QStringList extraFolders = {});
    QStringList drives() const override;

private:
    QStringList extraFolders_;
};

// A root path with exactly one trailing "/".
QString driveRoot(const QString &path);

// The roots of the removable-media volumes in a Linux mount table (the text of
// /proc/self/mounts): mount points under /media, /run/media or /mnt, with the table's
// octal escapes ("\040" for a space) undone, sorted by path. Volumes of any size count.
QStringList removableMediaVolumes(const QByteArray &mountTable);
