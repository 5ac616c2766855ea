// New device parameters: offered when the file server holds a copy for this serial number,
// and written onto the card as its "SETTINGS" folder on request.
#include "ui/MainWindow.h"

#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "card/SettingsFolder.h"
#include "common/Int16.h"
#include "transfer/TreeDownload.h"
#include "ui/Dialogs.h"
#include "ui/ArtPicture.h"

#include <QApplication>
#include <QLabel>

namespace {

constexpr qint64 maxParametersBytes = 64LL * 1024 * 1024;

} // namespace

bool MainWindow::parametersListed(const QString &serial)
{
    const Int16 count = ChilkatFTP1.entryCount();
    for (int i = 0; i < count; ++i) {
        if (ChilkatFTP1.entryName(i) == serial) {
            ChilkatFTP1.changeRemoteFolder(ftp_.layout.parametersFolder + serial + "/SETTINGS/");
            return true;
        }
    }
    return false;
}

void MainWindow::VerificaParametros(QString serial)
{
    Picture2->hide();
    if (serial.isEmpty())
        serial = IdentificaEquipamento(LocalizaCartao(drives_));
    if (!state_.ServicoDisponivel)
        return;
    try {
        ftp_.ConectaFtp();
        ChilkatFTP1.changeRemoteFolder(ftp_.layout.parametersFolder);
        const bool found = parametersListed(serial);
        ftp_.DesconectaFtp();
        if (found)
            Picture2->show();
    } catch (...) {
        // The button simply stays hidden.
    }
}

void MainWindow::Picture2_Click()
{
    if (!VerificaCartao())
        return;
    FailureReport failure{"procura de novos parâmetros", {}};
    const auto errorEnding = [this, &failure] {
        failure.add(ChilkatFTP1.lastFailure());
        endActionWithError("Ocorreu um erro ao baixar novos parâmetros. Por favor, tente novamente.",
                           failure);
    };

    QString drive, serial;
    try {
        Label1->clear();
        beginAction();
        QCoreApplication::processEvents();
        drive = LocalizaCartao(drives_);
        serial = IdentificaEquipamento(drive);
        setStatus("Localizando downloads disponíveis");
        ftp_.ConectaFtp();
        if (ChilkatFTP1.changeRemoteFolder(ftp_.layout.parametersFolder) != 1)
            return errorEnding();
        if (!parametersListed(serial)) {
            Dialogs::message(this, "Velora", "Nenhum download de parâmetros disponível.",
                             Dialogs::Icon::None);
            return endAction();
        }
        if (!Dialogs::askYesNo(this, QApplication::applicationDisplayName(),
                               "Sobrescrever os parâmetros do equipamento?"))
            return endAction();
        setStatus("Baixando novos parâmetros");
    } catch (...) {
        failure.addCurrentException();
        return errorEnding();
    }

    // The old parameters stay on the card until the new ones have arrived in full. The
    // session stays open, as the next connection replaces it.
    const QString source = ftp_.layout.parametersFolder + serial + "/SETTINGS/";
    failure.phase = "download de novos parâmetros";
    failure.add("Pasta: " + source);
    const bool replaced = replaceSettingsFolder(drive, [&](const QString &staging) {
        qint64 bytesLeft = maxParametersBytes; // far more than any device's settings
        return BaixaPasta(ChilkatFTP1, source, staging, bytesLeft);
    });
    if (!replaced) {
        failure.add("O cartão ficou como estava: um arquivo não pôde ser baixado ou gravado, dois nomes "
                    "diferem só em maiúsculas, um nome é impróprio, ou o total passa de 64 MiB");
        return errorEnding();
    }
    unfinishedUpload_.reset(); // the card has changed: a new sending starts afresh
    Dialogs::message(this, "Velora", "Novos parâmetros salvos.", Dialogs::Icon::None);
    endAction();
}
