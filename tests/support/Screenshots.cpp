// Writes pictures of the splash and of the main window in each idle state, so the
// artwork can be looked at without a display: kivo_screenshots OUTPUT_FOLDER SUFFIX.
#include "ui/ArtPicture.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"

#include "support/FtpServer.h"
#include "support/RecordingPlatform.h"
#include "support/SoapService.h"
#include "support/TempCard.h"

#include <QApplication>
#include <QDir>
#include <QJsonObject>

#include <cstdio>

#include <curl/curl.h>
#include <functional>

int main(int argc, char **argv)
{
    // libcurl's global setup has to run before any other curl call.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kivo_screenshots OUTPUT_FOLDER [SUFFIX]\n");
        return 2;
    }
    const QDir out(argv[1]);
    const QString suffix = argc > 2 ? argv[2] : "";
    Dialogs::setAnsweringMode(true);

    Settings settings;
    ProgramState state;
    FixedDriveList drives;
    RecordingPlatform platform;

    // Each picture goes to OUTPUT_FOLDER/name+SUFFIX.png. A failed write is reported but neither
    // stops the run nor changes the exit code.
    const auto save = [&](QWidget &w, const QString &name) {
        const QString file = out.filePath(name + suffix + ".png");
        if (!w.grab().save(file))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    };

    {
        // Scoped so this window is destroyed before the next ones are built.
        MainWindow w(settings, state, drives, platform);
        w.frmSplash().show();
        save(w.frmSplash(), "splash");
        w.frmSplash().imgAtualizacao()->show();
        save(w.frmSplash(), "splash-updating");
    }

    const std::pair<const char *, std::function<void(TempCard &)>> states[] = {
        {"main-no-card", [](TempCard &) {}},
        {"main-apex", [](TempCard &c) { c.apex(); }},
        {"main-hypnus", [](TempCard &c) { c.hypnus(); }},
        {"main-serial", [](TempCard &c) { c.resMed(); }},
    };
    // The states that need the service: a client's name, and new parameters waiting.
    FtpServer files;
    SoapService service;
    // Creates the SETTINGS folder for serial 23222849021 under the FTP root, which is the new
    // parameters waiting for that card.
    QDir().mkpath(
        files.root() +
        "/Lunvik/velora.example/wwwroot/VazudideVeroz/Configuracoes/23222849021/SETTINGS");
    // The service answers that the serial belongs to a client and gives a name for it.
    service.answer({{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "Ana Souza"}});
    Settings online;
    online.ftp = files.settings();
    online.service = service.settings();
    {
        TempCard card;
        card.resMed("23222849021");
        // Each window sees only the current card's folder as its drive list.
        drives.set({card.root()});
        MainWindow w(online, state, drives, platform);
        w.Form_Load();
        w.show();
        save(w, "main-client-with-parameters");
    }

    // Each state gets a fresh card and window, built with the default Settings rather than the
    // online ones.
    for (const auto &[name, lay] : states) {
        TempCard card;
        lay(card);
        drives.set({card.root()});
        MainWindow w(settings, state, drives, platform);
        w.Form_Load();
        w.show();
        save(w, name);
    }
    // Returns 0 even when some pictures could not be written.
    return 0;
}
