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

    // A clock that stands where a test puts it; the real one while it is not set.
    QDateTime now() const override
    {
        return clock.isValid() ? clock : QDateTime::currentDateTime();
    }

    QStringList openedUrls;
    QDateTime clock;
    QStringList startedPrograms;
    bool startSucceeds = true;
};
