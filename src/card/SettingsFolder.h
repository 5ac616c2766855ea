#pragma once

#include <QString>

#include <functional>

// Replaces the card's "SETTINGS" folder with a new copy without ever leaving the card
// half-written: `fill` writes the new copy into a staging folder beside it, and only when
// it reports success are the two exchanged and the old one removed. When `fill` fails or
// throws, or the exchange cannot be made, the staging folder is removed and "SETTINGS" is
// left exactly as it was. Either way no other file or folder remains on the card.
// Returns whether the new copy is in place.
bool replaceSettingsFolder(const QString &drive,
                           const std::function<bool(const QString &staging)> &fill);

// Mends a card on which an exchange was cut short (the program killed, the computer off):
// a "SETTINGS" moved aside with none in its place goes back, and whatever else the
// exchange left ("SETTINGS.kivo-new", a "SETTINGS.kivo-old" beside a complete "SETTINGS")
// is removed. A card without such leftovers is not touched.
void repairSettingsFolder(const QString &drive);
