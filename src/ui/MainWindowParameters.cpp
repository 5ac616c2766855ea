// New device parameters: offered when the file server holds a copy for this serial number,
// and written onto the card as its "SETTINGS" folder on request.
#include "ui/MainWindow.h"

#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "card/SettingsFolder.h"
#include "common/Int16.h"
#include "service/SettingsManifest.h"
#include "service/UpdateSignature.h"
#include "transfer/TreeDownload.h"
#include "ui/Dialogs.h"
#include "ui/ArtPicture.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace {

constexpr qint64 maxParametersBytes = 64LL * 1024 * 1024;
constexpr qint64 signatureBytes = 64;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

std::optional<SettingsManifest> MainWindow::signedSettingsManifest(const QString &serial)
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString remote = ftp_.layout.parametersFolder + serial + "/" + SettingsManifest::fileName;
    const QString local = folder.filePath(SettingsManifest::fileName);
    const QString signature = local + UpdateSignature::suffix;
    if (fileServer_.getFile(remote + UpdateSignature::suffix, signature, signatureBytes) != 1 ||
        fileServer_.getFile(remote, local, SettingsManifest::maxBytes) != 1)
        return std::nullopt;
    const QByteArray text = readAll(local);
    if (!UpdateSignature::verifyBytes(text, readAll(signature), settings_.signingPublicKey))
        return std::nullopt;
    auto manifest = SettingsManifest::parse(text);
    if (!manifest || manifest->serial != serial)
        return std::nullopt;
    return manifest;
}

bool MainWindow::parametersListed(const QString &serial)
{
    const Int16 count = fileServer_.entryCount();
    for (int i = 0; i < count; ++i) {
        if (fileServer_.entryName(i) == serial) {
            fileServer_.changeRemoteFolder(ftp_.layout.parametersFolder + serial + "/SETTINGS/");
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
        fileServer_.changeRemoteFolder(ftp_.layout.parametersFolder);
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
        failure.add(fileServer_.lastFailure());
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
        if (fileServer_.changeRemoteFolder(ftp_.layout.parametersFolder) != 1)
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
    // Once the installation holds the service's key, only settings that it signed for this
    // very device reach the card: they set a breathing device's pressure, and the account
    // that serves them is shared.
    const bool signatureRequired = !settings_.signingPublicKey.isEmpty();
    std::optional<SettingsManifest> manifest;
    bool notSigned = false;
    const bool replaced = replaceSettingsFolder(drive, [&](const QString &staging) {
        if (signatureRequired && !(manifest = signedSettingsManifest(serial))) {
            notSigned = true;
            return false;
        }
        qint64 bytesLeft = maxParametersBytes; // far more than any device's settings
        if (!BaixaPasta(fileServer_, source, staging, bytesLeft))
            return false;
        notSigned = signatureRequired && !manifest->matches(staging);
        return !notSigned;
    });
    if (!replaced) {
        if (notSigned)
            failure.add("O cartão ficou como estava: os parâmetros do servidor não são os que a Velora "
                        "assinou para este equipamento");
        else
            failure.add("O cartão ficou como estava: um arquivo não pôde ser baixado ou gravado, dois nomes "
                        "diferem só em maiúsculas, um nome é impróprio, ou o total passa de 64 MiB");
        return errorEnding();
    }
    unfinishedUpload_.reset(); // the card has changed: a new sending starts afresh
    Dialogs::message(this, "Velora", "Novos parâmetros salvos.", Dialogs::Icon::None);
    endAction();
}
