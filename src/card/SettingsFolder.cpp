#include "card/SettingsFolder.h"

#include "card/FileSystem.h"

#include <QDir>

namespace {

void removeQuietly(const QString &folder)
{
    if (FileSystem::folderExists(folder))
        QDir(folder).removeRecursively();
}

} // namespace

bool replaceSettingsFolder(const QString &drive, const std::function<bool(const QString &)> &fill)
{
    const QString settings = drive + "SETTINGS";
    const QString staging = drive + "SETTINGS.kivo-new";
    const QString old = drive + "SETTINGS.kivo-old";
    removeQuietly(staging); // left by a run that was cut short
    removeQuietly(old);

    bool filled = false;
    try {
        FileSystem::createFolder(staging);
        filled = fill(staging);
    } catch (...) {
        filled = false;
    }
    if (!filled) {
        removeQuietly(staging);
        return false;
    }

    QDir card(drive);
    const bool hadSettings = FileSystem::folderExists(settings);
    if (hadSettings && !card.rename("SETTINGS", "SETTINGS.kivo-old")) {
        removeQuietly(staging);
        return false;
    }
    if (!card.rename("SETTINGS.kivo-new", "SETTINGS")) {
        if (hadSettings)
            card.rename("SETTINGS.kivo-old", "SETTINGS");
        removeQuietly(staging);
        return false;
    }
    removeQuietly(old);
    return true;
}
