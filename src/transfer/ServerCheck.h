#pragma once

#include "common/Settings.h"
#include "transfer/FtpClient.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The check of a sending on the server: a server's 226 is not taken on trust.
namespace ServerCheck {

// Sizes the check finds besides a real one.
constexpr qint64 missing = -2, unknown = -1;
// Listings of one folder tried before the check gives up on it.
constexpr int listingAttempts = 4;

// Lists `remoteFolder` (ending with "/") once and gives the size the server holds of each
// of `names`, asking SIZE where the listing gives none or does not show the name. Nothing
// when no listing succeeded in `listingAttempts`; the client's last failure says why.
std::optional<QList<qint64>> sizesOnServer(FtpClient &ftp, const FtpSettings &settings,
                                           const QString &remoteFolder, const QStringList &names);

// The failure's details when a folder could not be listed.
QString listingFailure(const QString &remoteFolder, const QString &cause);

// What the server holds of a file that is not whole, for the failure's details.
QString whatTheServerHolds(qint64 found, qint64 expected);

} // namespace ServerCheck
