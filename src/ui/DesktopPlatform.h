#pragma once

#include "common/Platform.h"

// The real desktop: the default browser, and programs started detached.
class DesktopPlatform : public Platform {
public:
    void openUrl(const QString &url) override;
    bool startProgram(const QString &path) override;
#ifdef Q_OS_WIN
    // Starts a program through the shell with the "runas" verb, so that Windows asks for
    // administrator rights, minimized; false when it could not be started or the user said no.
    static bool startAskingForRights(const QString &path);
#endif
};
