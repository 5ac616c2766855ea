#pragma once

#include "card/DriveList.h"

#include <QString>

// LocalizaCartao: the root of the first drive that carries a device card, or the empty
// text. The markers are tried in their fixed order, each over every drive in the list's
// order, so a better marker on a later drive wins over a lesser one on an earlier drive.
// Drives that are not ready, refuse access or vanish are passed over silently. The
// markers of the newer families (Philips, ResMed 11) come last, so they never change
// which of the older cards is chosen.
QString LocalizaCartao(const DriveList &driveList);
