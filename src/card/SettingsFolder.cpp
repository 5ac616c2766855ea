/*
 * Replaces the card's SETTINGS folder using two sibling names. The new copy is built in
 * SETTINGS.kivo-new, the current folder is renamed to SETTINGS.kivo-old, the new one is renamed
 * into place, and the old one is deleted. `repairSettingsFolder` runs first, so leftovers from a
 * swap that was cut short cannot block these renames or be mistaken for a finished copy.
 */
#include "card/SettingsFolder.h"

#include "card/FileSystem.h"

#include <QDir>

namespace {

// Failures are ignored here: a folder that cannot be removed stays on the card without any error
// being raised.
void removeQuietly(const QString &folder)
{
    if (FileSystem::folderExists(folder))
        QDir(folder).removeRecursively();
}

} // namespace

void repairSettingsFolder(const QString &drive)
{
    const QString settings = drive + "SETTINGS";
    const QString old = drive + "SETTINGS.kivo-old";
    // Cut short between the two renames: the old copy is the only one known complete.
    if (!FileSystem::folderExists(settings) && FileSystem::folderExists(old))
        QDir(drive).rename("SETTINGS.kivo-old", "SETTINGS");
    // A leftover staging folder may hold a copy that `fill` never finished, so it is never kept.
    removeQuietly(drive + "SETTINGS.kivo-new");
    // If the rename back did not happen, SETTINGS is still missing and the old copy survives.
    if (FileSystem::folderExists(settings))
        removeQuietly(old);
}

bool replaceSettingsFolder(const QString &drive, const std::function<bool(const QString &)> &fill)
{
    const QString settings = drive + "SETTINGS";
    const QString staging = drive + "SETTINGS.kivo-new";
    const QString old = drive + "SETTINGS.kivo-old";
    repairSettingsFolder(drive); // never removes the only complete copy

    bool filled = false;
    try {
        FileSystem::createFolder(staging);
        filled = fill(staging);
    } catch (...) {
        // An exception from `createFolder` or from `fill` counts as a failed fill.
        filled = false;
    }
    if (!filled) {
        removeQuietly(staging);
        return false;
    }

    QDir card(drive);
    const bool hadSettings = FileSystem::folderExists(settings);
    // When SETTINGS cannot be moved aside, only the staging folder has been added, and it is
    // removed again.
    if (hadSettings && !card.rename("SETTINGS", "SETTINGS.kivo-old")) {
        removeQuietly(staging);
        return false;
    }
    if (!card.rename("SETTINGS.kivo-new", "SETTINGS")) {
        // Puts the previous folder back under its own name before the staging copy is dropped.
        if (hadSettings)
            card.rename("SETTINGS.kivo-old", "SETTINGS");
        removeQuietly(staging);
        return false;
    }
    removeQuietly(old);
    return true;
}
