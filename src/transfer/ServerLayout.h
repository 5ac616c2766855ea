#pragma once

#include <QDateTime>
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

// PastaEnvio: the serial number, "_" and the local time as "ddMMyyyyHHmm". Two sendings of
// one device within the same minute share the folder.
inline QString PastaEnvio(const QString &serial, const QDateTime &when)
{
    return serial + '_' + when.toString("ddMMyyyyHHmm");
}
