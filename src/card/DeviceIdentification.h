#pragma once

#include <QString>

// IdentificaEquipamento: recognises which device family wrote the card at `drive` (a
// root ending with "/") and returns the device's serial number, the family marker "APEX"
// or "HYPNUS" for the families that carry none, or the empty text when no usable card is
// there. Never throws; no file stays open.
QString IdentificaEquipamento(const QString &drive);
