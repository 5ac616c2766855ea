#pragma once

#include <QString>

// IdentificaEquipamento: recognises which device family wrote the card at `drive` (a
// root ending with "/"): ResMed by Identification.tgt (or, for the 11 series,
// Identification.json), DeVilbiss by SL/SET1, Philips by P-Series (System One's
// properties.txt, or the DreamStation's PROP.TXT in the folder that last.txt names), APEX by
// APAPDATA, Hypnus by DATAFILE. It returns the device's serial number, the family marker "APEX"
// or "HYPNUS" for the families that carry none, or the empty text when no usable card is
// there: also when what the card holds is not a serial number SerialRules::usable accepts.
// Never throws; no file stays open.
QString IdentificaEquipamento(const QString &drive);
