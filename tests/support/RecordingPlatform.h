#pragma once

#include "common/Platform.h"

#include <QStringList>

// Records what the program asks of the desktop instead of doing it.
class RecordingPlatform : public Platform {
public:
    void openUrl(const QString &url) override { openedUrls << url; }
    bool startProgram(const QString &path) override
    {
        startedPrograms << path;
        return startSucceeds;
    }

    QStringList openedUrls;
    QStringList startedPrograms;
    bool startSucceeds = true;
};
