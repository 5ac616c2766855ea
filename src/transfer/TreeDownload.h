#pragma once

#include "transfer/FtpClient.h"

#include <QString>

// BaixaPasta: copies the remote folder `remote` (absolute, ending with "/") with its whole
// tree into the local folder `local`, over the session that is open, each subfolder whole
// before the files of its parent. Creates `local` when missing. False when `remote` cannot
// be entered, a file cannot be fetched, two names of one folder differ only in letter case
// (the card would merge them), or an entry's name could lead outside `local`
// or be refused or mapped onto another name there (see safeLocalName): such a name is
// never used on the local disk. A failed fetch leaves no partial file. Throws for an
// entry count past 32767 or a local folder that cannot be created.
bool BaixaPasta(FtpClient &ftp, const QString &remote, const QString &local);
// The same, failing once the files fetched would exceed `bytesLeft` in all; it is lowered
// by each file fetched.
bool BaixaPasta(FtpClient &ftp, const QString &remote, const QString &local, qint64 &bytesLeft);

// True for a name that can only mean one entry inside a local folder, on any system the
// card may meet: not a separator, ':', a character Windows refuses or a control or
// direction mark in it, no trailing dot or space, not a device's name (CON, nul.txt, COM1).
bool safeLocalName(const QString &name);
