/*
 * Copies a remote FTP folder tree onto the local disk, letting a remote name reach a local path
 * only when it can mean just one entry there. BaixaPasta lists a folder and refuses it when two
 * names fold to one case. It then recurses into each subfolder before fetching the parent's files,
 * lowering a shared byte budget by each file fetched.
 */
#include "transfer/TreeDownload.h"

#include "card/FileSystem.h"
#include "common/Int16.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// Names that Windows gives to devices, whatever follows a dot: "nul.txt" is NUL.
bool deviceName(const QString &name)
{
    static const QRegularExpression device("^(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³])$",
                                           QRegularExpression::CaseInsensitiveOption);
    // Only the part before the first dot counts, trimmed: "nul.txt" gives "nul" and "COM1 .log"
    // gives "COM1", both devices.
    return device.match(name.section('.', 0, 0).trimmed()).hasMatch();
}

bool unsafeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || QStringView(u"/\\:<>\"|?*").contains(c) || u == 0x061c ||
           u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) ||
           (u >= 0x2066 && u <= 0x2069); // marks that make a name read otherwise than it is
}

} // namespace

bool safeLocalName(const QString &name)
{
    // Windows drops trailing dots and spaces, so "a." or "a " would open "a".
    if (name.isEmpty() || name == "." || name == ".." || name.endsWith('.') || name.endsWith(' '))
        return false;
    return !deviceName(name) && std::none_of(name.begin(), name.end(), unsafeCharacter);
}

namespace {

// A card's file system ignores letter case: two entries whose names differ only in case
// would become one there, and the copy would not be what the server holds.
bool namesCollideOnTheCard(const FtpClient &ftp, int count)
{
    QSet<QString> seen;
    for (int i = 0; i < count; ++i) {
        // Case folding makes "Foto.JPG" and "foto.jpg" one key, so the second one met ends the
        // check.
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
    // Entering the folder also lists it: entryCount and the entry accessors below read this
    // listing.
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
        if (!safeLocalName(name) ||
            !BaixaPasta(ftp, remote + name + '/', FileSystem::join(local, name), bytesLeft))
            return false;
        // The recursion listed the child, replacing the entries that index i walks, so the parent
        // is entered again before the next entry is read.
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
        // The budget falls by what landed on disk: with 1000 left and a 300-byte file, the next
        // fetch gets 700.
        bytesLeft -= QFileInfo(target).size();
    }
    return true;
}
