#pragma once

#include <QString>

// How each family's serial number is cut out of its identification file's card text.
// Positions are 1-based and 16-bit: a rule that would reach past position 32767, start
// before position 1 or take a negative count throws OverflowError.
namespace SerialRules {

// The characters after "#SRN " up to the next "#", spaces trimmed; empty without the key.
QString resMed(const QString &cardText);
// The characters between "SerialNumber=" and the next "model", spaces trimmed.
QString philips(const QString &cardText);
// After "Sn " one character is skipped; the next 8, spaces trimmed; empty without the key.
QString deVilbiss(const QString &cardText);

} // namespace SerialRules
