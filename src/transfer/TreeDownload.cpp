#include "transfer/TreeDownload.h"

#include "card/FileSystem.h"
#include "common/Int16.h"

#include <QFileInfo>
#include <QSet>

#include <limits>

bool safeLocalName(const QString &name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    for (const QChar c : name)
        if (c == '/' || c == '\\' || c == ':' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

namespace {

// A card's file system ignores letter case: two entries whose names differ only in case
// would become one there, and the copy would not be what the server holds.
bool namesCollideOnTheCard(const FtpClient &ftp, int count)
{
    QSet<QString> seen;
    for (int i = 0; i < count; ++i) {
        const QString name = ftp.entryName(i).toCaseFolded();
        if (name == "." || name == "..")
            continue;
        if (seen.contains(name))
            return true;
        seen.insert(name);
    }
    return false;
}

} // namespace

bool BaixaPasta(FtpClient &ftp, const QString &remote, const QString &local)
{
    qint64 unlimited = std::numeric_limits<qint64>::max();
    return BaixaPasta(ftp, remote, local, unlimited);
}

bool BaixaPasta(FtpClient &ftp, const QString &remote, const QString &local, qint64 &bytesLeft)
{
    if (!FileSystem::folderExists(local))
        FileSystem::createFolder(local);
    if (ftp.changeRemoteFolder(remote) != 1)
        return false;
    const Int16 count = ftp.entryCount();
    if (namesCollideOnTheCard(ftp, count))
        return false;

    for (int i = 0; i < count; ++i) {
        if (ftp.entryIsFolder(i) != 1)
            continue;
        const QString name = ftp.entryName(i);
        if (name == "." || name == "..")
            continue;
        if (!safeLocalName(name) || !BaixaPasta(ftp, remote + name + '/', FileSystem::join(local, name), bytesLeft))
            return false;
        if (ftp.changeRemoteFolder(remote) != 1)
            return false;
    }

    if (ftp.changeRemoteFolder(remote) != 1)
        return false;
    for (int i = 0; i < count; ++i) {
        if (ftp.entryIsFolder(i) == 1)
            continue;
        const QString name = ftp.entryName(i);
        const QString target = FileSystem::join(local, name);
        if (!safeLocalName(name) || ftp.getFile(remote + name, target, bytesLeft) != 1)
            return false;
        bytesLeft -= QFileInfo(target).size();
    }
    return true;
}
