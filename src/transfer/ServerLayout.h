#pragma once

#include <QString>

// Where things live on the service's file server, as absolute folder paths ending in "/".
struct ServerLayout {
    explicit ServerLayout(const QString &siteFolder)
        : baseFolder("/Lunvik/" + siteFolder + "/wwwroot/VazudideVeroz/"),
          uploadsFolder(baseFolder + "Uploads/"), parametersFolder(baseFolder + "Configuracoes/")
    {
    }

    QString baseFolder;       // holds the update program and the two working folders
    QString uploadsFolder;    // one folder per upload
    QString parametersFolder; // one folder per device with new parameters waiting

    static constexpr const char *updateProgram = "envio.exe";
};
