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
// ResMed 11: FlowGenerator.IdentificationProfiles.Product.SerialNumber of Identification.json.
QString resMed11(const QByteArray &json);
// DreamStation: the value of the first line "SN=" of PROP.TXT, spaces trimmed.
QString dreamStation(const QByteArray &properties);

// True for a serial number the program may use: 1 to 40 characters, each an ASCII letter,
// digit, "-" or "_". It becomes part of server paths and service calls, so anything else
// (a path separator, "..", markup, control characters) counts as no usable card.
bool usable(const QString &serial);

} // namespace SerialRules
