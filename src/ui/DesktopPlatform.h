#pragma once

#include "common/Platform.h"

// The real desktop: the default browser, and programs started detached.
class DesktopPlatform : public Platform {
public:
    void openUrl(const QString &url) override;
    bool startProgram(const QString &path) override;
};
