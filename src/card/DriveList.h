#pragma once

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
// order; elsewhere every mounted volume ordered by its path. Folders named in the
// settings follow the real drives, for card readers that mount somewhere unusual.
class SystemDriveList : public DriveList {
public:
    explicit SystemDriveList(QStringList extraFolders = {});
    QStringList drives() const override;

private:
    QStringList extraFolders_;
};

// A root path with exactly one trailing "/".
QString driveRoot(const QString &path);
