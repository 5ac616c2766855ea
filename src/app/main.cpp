#include "card/DriveList.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "ui/DesktopPlatform.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QIcon>

#include <curl/curl.h>

int main(int argc, char *argv[])
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kivo");
    QApplication::setWindowIcon(QIcon(":/art/kivo.svg"));

    const Settings settings = Settings::load();
    ProgramState state;
    const SystemDriveList drives(settings.extraDrives);
    DesktopPlatform platform;

    MainWindow frmMain(settings, state, drives, platform);
    frmMain.Form_Load();
    if (frmMain.isClosed())
        return 0; // a new version has taken over
    frmMain.show();
    return app.exec();
}
