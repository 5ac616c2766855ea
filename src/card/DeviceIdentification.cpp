/*
 * Recognises which device family wrote the card by probing fixed paths under the drive root in a
 * set order, then cuts the serial out of the first identification file found. `identify` holds
 * that order: the first file that is present decides the outcome, even when its serial turns out
 * empty. `serialFrom` and `readSmallFile` read the file, and `SerialRules` does the parsing.
 * `IdentificaEquipamento` wraps it all, turning any `std::exception` and any serial that `usable`
 * rejects into empty text.
 */
#include "card/DeviceIdentification.h"

#include "card/CardText.h"
#include "card/FileSystem.h"
#include "card/SerialRules.h"
#include "common/Errors.h"

#include <QFile>

#include <exception>
#include <functional>

namespace {

using Extractor = std::function<QString(const QString &cardText)>;

QString serialFrom(const QString &file, const Extractor &extract)
{
    const std::optional<QString> text = readCardText(file);
    // When `readCardText` cannot open or read the file, the extractor is not run and the result is
    // empty text.
    return text ? extract(*text) : QString();
}

bool hasSubfolder(const QString &folder)
{
    // `folderExists` comes first because `subfolders` throws `FileSystemError` for a folder it
    // cannot open.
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
    // The listing is unsorted, so with several device folders the one chosen depends on the file
    // system's order.
    const QString properties = series + '/' + devices.first() + "/properties.txt";
    return FileSystem::fileExists(properties) ? properties : QString();
}

// A small text file whole, or nothing when it is missing, unreadable or too large to be
// what the device wrote.
std::optional<QByteArray> readSmallFile(const QString &path)
{
    constexpr qint64 limit = 1024 * 1024;
    QFile file(path);
    // `QFile` is built before the existence check, but it is only opened after `fileExists`
    // accepts a regular file.
    if (!FileSystem::fileExists(path) || !file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    return file.read(limit);
}

QString resMed11Serial(const QString &path)
{
    const std::optional<QByteArray> text = readSmallFile(path);
    return text ? SerialRules::resMed11(*text) : QString();
}

// DreamStation: "P-Series/last.txt" names the device's folder, whose PROP.TXT holds the
// serial under the key "SN=".
QString dreamStationSerial(const QString &drive)
{
    const std::optional<QByteArray> last = readSmallFile(drive + "P-Series/last.txt");
    const QString folder = last ? QString::fromLatin1(*last).trimmed() : QString();
    // Refusing ".", "..", "/" and "\\" keeps the named folder a direct child of P-Series; "../x",
    // for instance, contains "/" and yields no serial.
    if (folder.isEmpty() || folder == "." || folder == ".." || folder.contains('/') ||
        folder.contains('\\'))
        return {};
    const std::optional<QByteArray> properties =
        readSmallFile(drive + "P-Series/" + folder + "/PROP.TXT");
    return properties ? SerialRules::dreamStation(*properties) : QString();
}

QString identify(const QString &drive)
{
    // The order decides between families. A card with both Identification.tgt and SL/SET1 counts
    // as ResMed, and an empty ResMed serial is returned as it is, with no later family tried.
    if (const QString tgt = drive + "Identification.tgt"; FileSystem::fileExists(tgt))
        return serialFrom(tgt, SerialRules::resMed);
    if (const QString json = drive + "Identification.json"; FileSystem::fileExists(json))
        return resMed11Serial(json);
    if (const QString set1 = drive + "SL/SET1"; FileSystem::fileExists(set1))
        return serialFrom(set1, SerialRules::deVilbiss);
    if (const QString properties = philipsProperties(drive); !properties.isEmpty())
        return serialFrom(properties, SerialRules::philips);
    // Only reached when the first P-Series subfolder has no properties.txt; an empty DreamStation
    // serial falls through to the APEX and Hypnus checks.
    if (FileSystem::folderExists(drive + "P-Series"))
        if (const QString serial = dreamStationSerial(drive); !serial.isEmpty())
            return serial;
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
    // The `SerialRules` cuts throw `OverflowError` and the `FileSystem` listings throw
    // `FileSystemError`; both derive from `std::exception` and end up here as "no card".
    try {
        const QString serial = identify(drive);
        // The markers "APEX" and "HYPNUS" consist of letters only, so they pass `usable` too.
        return SerialRules::usable(serial) ? serial : QString();
    } catch (const std::exception &) {
        return {};
    }
}
