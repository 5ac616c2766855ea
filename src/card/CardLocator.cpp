#include "card/CardLocator.h"

#include "card/FileSystem.h"

namespace {

enum class Kind { File, Folder };

struct Marker {
    const char *path;
    Kind kind;
};

// Each device family leaves one of these at the card's root.
constexpr Marker markers[] = {
    {"Identification.tgt", Kind::File},  // ResMed
    {"SL/SET1", Kind::File},             // DeVilbiss
    {"APAPDATA", Kind::Folder},          // APEX
    {"DATAFILE", Kind::Folder},          // Hypnus
    {"P-Series", Kind::Folder},          // Philips System One and DreamStation
    {"Identification.json", Kind::File}, // ResMed AirSense 11 and AirCurve 11
};

bool carries(const QString &drive, const Marker &marker)
{
    const QString path = drive + marker.path;
    return marker.kind == Kind::File ? FileSystem::fileExists(path)
                                     : FileSystem::folderExists(path);
}

} // namespace

QString LocalizaCartao(const DriveList &driveList)
{
    const QStringList drives = driveList.drives();
    for (const Marker &marker : markers)
        for (const QString &drive : drives)
            if (carries(drive, marker))
                return drive;
    return {};
}
