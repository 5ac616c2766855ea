#pragma once

#include "common/Settings.h"
#include "transfer/FtpClient.h"

#include <QList>
#include <QString>
#include <QStringList>

// The check of a sending on the server: a server's 226 is not taken on trust.
namespace ServerCheck {

// Sizes the check finds besides a real one.
constexpr qint64 missing = -2, unknown = -1;

// Lists `remoteFolder` (ending with "/") once and gives the size the server holds of each
// of `names`, asking SIZE where the listing gives none or does not show the name.
QList<qint64> sizesOnServer(FtpClient &ftp, const FtpSettings &settings,
                            const QString &remoteFolder, const QStringList &names);

// What the server holds of a file that is not whole, for the failure's details.
QString whatTheServerHolds(qint64 found, qint64 expected);

} // namespace ServerCheck
