#include "card/DeviceIdentification.h"

#include "card/CardText.h"
#include "card/FileSystem.h"
#include "common/Errors.h"
#include "common/Int16.h"

#include <exception>
#include <functional>

namespace {

using Extractor = std::function<QString(const QString &cardText)>;

// The characters after "#SRN " up to the next "#", trimmed. Line ends are not part of
// the card text, so the serial's last digit stands right before that "#".
QString resMedSerial(const QString &t)
{
    const Int16 c = findKey(t, "#SRN ", 1);
    if (c == 0)
        return {};
    const Int16 d = findKey(t, "#", Int16(c + 1));
    return sliceTrimmed(t, Int16(c + 5), Int16(d - c - 5));
}

// The characters between "SerialNumber=" and the next "model", trimmed.
QString philipsSerial(const QString &t)
{
    const Int16 c = findKey(t, "SerialNumber=", 1);
    const Int16 d = findKey(t, "model", c);
    return sliceTrimmed(t, Int16(c + 13), Int16(d - c - 13));
}

// The character right after "Sn " is skipped; the next 8, trimmed, are the serial.
QString deVilbissSerial(const QString &t)
{
    const Int16 c = findKey(t, "Sn ", 1);
    if (c == 0)
        return {};
    return sliceTrimmed(t, Int16(c + 4), 8);
}

QString serialFrom(const QString &file, const Extractor &extract)
{
    const std::optional<QString> text = readCardText(file);
    return text ? extract(*text) : QString();
}

bool hasSubfolder(const QString &folder)
{
    return FileSystem::folderExists(folder) && !FileSystem::subfolders(folder).isEmpty();
}

// The properties file of the first P-Series subfolder, in listing order; empty when
// there is none.
QString philipsProperties(const QString &drive)
{
    const QString series = drive + "P-Series";
    if (!FileSystem::folderExists(series))
        return {};
    const QStringList devices = FileSystem::subfolders(series);
    if (devices.isEmpty())
        return {};
    const QString properties = series + '/' + devices.first() + "/properties.txt";
    return FileSystem::fileExists(properties) ? properties : QString();
}

QString identify(const QString &drive)
{
    if (const QString tgt = drive + "Identification.tgt"; FileSystem::fileExists(tgt))
        return serialFrom(tgt, resMedSerial);
    if (const QString set1 = drive + "SL/SET1"; FileSystem::fileExists(set1))
        return serialFrom(set1, deVilbissSerial);
    if (const QString properties = philipsProperties(drive); !properties.isEmpty())
        return serialFrom(properties, philipsSerial);
    if (hasSubfolder(drive + "APAPDATA"))
        return "APEX";
    if (hasSubfolder(drive + "DATAFILE"))
        return "HYPNUS";
    return {};
}

} // namespace

QString IdentificaEquipamento(const QString &drive)
{
    if (drive.isEmpty())
        return {};
    try {
        return identify(drive);
    } catch (const std::exception &) {
        return {};
    }
}
