#pragma once

#include "common/Settings.h"
#include "transfer/FtpClient.h"

#include <QDateTime>
#include <QString>

#include <functional>

// A card file as it was when it was read for sending.
struct CardFileStamp {
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const CardFileStamp &) const = default;
};
CardFileStamp stampOf(const QString &path);

// Stores of one file tried before the sending fails.
constexpr int attemptsPerFile = 4;

// One card file stored on the server, in four attempts at most (`attempts` counts those
// made, across calls). A store whose file changed on the card meanwhile (its size or time
// differs after the 226 from before the store) counts as a failed attempt: the next one
// sends the file as it is now, so the server never keeps a file the card never held.
// `halted` ends the attempts. False when no attempt stored the file as it stood; `failure`
// then says why.
bool storeFile(FtpClient &ftp, const FtpSettings &settings, const QString &localPath,
               const QString &remotePath, int &attempts, const std::function<bool()> &halted,
               QString &failure);
