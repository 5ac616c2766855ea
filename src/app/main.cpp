#include "card/DriveList.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "ui/Artwork.h"
#include "ui/DesktopPlatform.h"
#include "ui/MainWindow.h"
#include "ui/SingleInstance.h"
#include "ui/Translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include <curl/curl.h>

namespace {

// --help and --version answer and end the program here, before any window system is
// needed. Other arguments (Qt's own, such as -platform) are left to the application.
void answerCommandLine(int argc, char *argv[])
{
    QCoreApplication probe(argc, argv);
    QCoreApplication::setApplicationName("Kivo");
    QCoreApplication::setApplicationVersion(KIVO_VERSION);
    installPortugueseTexts(); // Qt's own words of the help, "Uso:" and "Opções:"
    QCommandLineParser options;
    options.setApplicationDescription("Envia o cartão de memória do seu CPAP ou APAP à Velora.");
    const QCommandLineOption help({"h", "help"}, "Mostra esta ajuda e termina.");
    const QCommandLineOption version({"v", "version"}, "Mostra a versão do programa e termina.");
    options.addOption(help);
    options.addOption(version);
    options.parse(probe.arguments());
    if (options.isSet(help))
        options.showHelp(0);
    if (options.isSet(version))
        options.showVersion();
}

} // namespace

int main(int argc, char *argv[])
{
    answerCommandLine(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kivo");
    QApplication::setApplicationVersion(KIVO_VERSION);
    QApplication::setDesktopFileName("example.velora.Kivo"); // the desktop entry's name
    QApplication::setWindowIcon(Artwork::icon("kivo"));
    installPortugueseTexts();

    SingleInstance instance;
    if (instance.askRunningInstance())
        return 0; // the running Kivo comes to the front instead

    const Settings settings = Settings::load();
    ProgramState state;
    const SystemDriveList drives(settings.extraDrives);
    DesktopPlatform platform;

    MainWindow frmMain(settings, state, drives, platform);
    bringForwardOnActivation(instance, frmMain);
    QObject::connect(&frmMain, &MainWindow::handingOver, &instance, &SingleInstance::release);
    QObject::connect(&frmMain, &MainWindow::handOverFailed, &instance,
                     &SingleInstance::askRunningInstance);
    frmMain.Form_Load();
    if (frmMain.isClosed())
        return 0; // a new version has taken over
    frmMain.show();
    return app.exec();
}
