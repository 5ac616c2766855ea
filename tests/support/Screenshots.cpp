// Writes pictures of the splash and of the main window in each idle state, so the
// artwork can be looked at without a display: kivo_screenshots OUTPUT_FOLDER SUFFIX.
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/SvgPicture.h"

#include "support/RecordingPlatform.h"
#include "support/TempCard.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <functional>

int main(int argc, char **argv)
{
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

    const auto save = [&](QWidget &w, const QString &name) {
        const QString file = out.filePath(name + suffix + ".png");
        if (!w.grab().save(file))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    };

    {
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
    for (const auto &[name, lay] : states) {
        TempCard card;
        lay(card);
        drives.set({card.root()});
        MainWindow w(settings, state, drives, platform);
        w.Form_Load();
        w.show();
        save(w, name);
    }
    return 0;
}
