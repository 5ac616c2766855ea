#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One entry of a remote folder's listing: its bare name, whether it is a folder, and its
// size in bytes where the listing gives one (-1 otherwise).
struct FtpEntry {
    QString name;
    bool isFolder = false;
    qint64 size = -1;

    bool operator==(const FtpEntry &) const = default;
};

// Reads an MLSD answer (RFC 3659). The entries for the folder itself and its parent
// (type=cdir, type=pdir) are left out, whatever name the server gives them.
QList<FtpEntry> parseMlsd(const QByteArray &text);

// Reads a LIST answer in either form that servers write: Unix ("drwxr-xr-x  2 owner group
// 4096 Dec 13 10:00 name", ACL and SELinux marks after the permissions allowed) or MS-DOS
// as IIS writes it ("12-13-26  10:00AM  <DIR>  name", also four-digit years and 24-hour
// times). Lines of neither form ("total 12") are passed over; a link counts as a file.
QList<FtpEntry> parseList(const QByteArray &text);
