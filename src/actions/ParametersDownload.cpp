/*
 * Looks for and installs new device settings kept on the file server in the serial number's
 * folder. VerificaParametros only lists the parameters folder and toggles the offer, swallowing
 * any error. download connects, lists and asks, then lets replaceSettingsFolder fill a staging
 * folder, which replaces the card's SETTINGS only when the callback succeeds. With a signing key
 * configured, the callback verifies a signed manifest first and checks the download against it
 * afterwards.
 */
#include "actions/ParametersDownload.h"

#include "actions/FailureReport.h"
#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "card/SettingsFolder.h"
#include "common/Int16.h"
#include "service/UpdateSignature.h"
#include "transfer/TreeDownload.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Budget for the whole settings folder, handed to BaixaPasta as bytesLeft.
constexpr qint64 maxParametersBytes = 64LL * 1024 * 1024;

} // namespace

ParametersDownload::ParametersDownload(ActionContext &context) : c_(context) {}

std::optional<SettingsManifest> ParametersDownload::signedSettingsManifest(const QString &serial)
{
    // The temporary folder and its files go away on return; only the parsed manifest leaves.
    const QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString remote =
        c_.ftp.layout.parametersFolder + serial + "/" + SettingsManifest::fileName;
    const QString local = folder.filePath(SettingsManifest::fileName);
    const QString signature = local + UpdateSignature::suffix;
    // The signature comes first, and the manifest is fetched only if the signature arrived. Both
    // downloads are size-capped, and any result but 1 means no manifest.
    if (c_.fileServer.getFile(remote + UpdateSignature::suffix, signature,
                              UpdateSignature::maxBytes) != 1 ||
        c_.fileServer.getFile(remote, local, SettingsManifest::maxBytes) != 1)
        return std::nullopt;
    const auto text =
        UpdateSignature::verifiedContents(local, signature, c_.settings.signingPublicKey);
    if (!text)
        return std::nullopt;
    auto manifest = SettingsManifest::parse(*text);
    // The serial test binds the manifest to this device: a valid signature over another serial's
    // manifest is refused.
    if (!manifest || manifest->serial != serial)
        return std::nullopt;
    return manifest;
}

// Scans the listing the server last gave, so the caller must first change into the parameters
// folder, and the match is exact. On a hit the session is left inside the serial's SETTINGS
// folder.
bool ParametersDownload::parametersListed(const QString &serial)
{
    const Int16 count = c_.fileServer.entryCount();
    for (int i = 0; i < count; ++i) {
        if (c_.fileServer.entryName(i) == serial) {
            c_.fileServer.changeRemoteFolder(c_.ftp.layout.parametersFolder + serial +
                                             "/SETTINGS/");
            return true;
        }
    }
    return false;
}

void ParametersDownload::VerificaParametros(QString serial)
{
    c_.patient.offerNewParameters(false);
    if (serial.isEmpty())
        serial = IdentificaEquipamento(LocalizaCartao(c_.drives));
    if (!c_.state.ServicoDisponivel)
        return;
    try {
        c_.ftp.ConectaFtp();
        c_.fileServer.changeRemoteFolder(c_.ftp.layout.parametersFolder);
        const bool found = parametersListed(serial);
        c_.ftp.DesconectaFtp();
        if (found)
            c_.patient.offerNewParameters(true);
    } catch (...) {
        // The button simply stays hidden.
    }
}

void ParametersDownload::download()
{
    FailureReport failure{"procura de novos parâmetros", {}};
    // Takes the file server's last failure at reporting time, so the reply that stopped the action
    // lands in the details; `return errorEnding()` ends download.
    const auto errorEnding = [this, &failure] {
        failure.add(c_.fileServer.lastFailure());
        c_.reportFailure("Ocorreu um erro ao baixar novos parâmetros. Por favor, tente novamente.",
                         failure);
    };

    QString drive, serial;
    try {
        drive = LocalizaCartao(c_.drives);
        serial = IdentificaEquipamento(drive);
        c_.patient.setStatus("Localizando downloads disponíveis");
        c_.ftp.ConectaFtp();
        if (c_.fileServer.changeRemoteFolder(c_.ftp.layout.parametersFolder) != 1)
            return errorEnding();
        // A missing serial folder gets a plain notice, not a failure box; answering No below also
        // leaves quietly.
        if (!parametersListed(serial)) {
            c_.patient.message("Velora", "Nenhum download de parâmetros disponível.",
                               Patient::Icon::None);
            return;
        }
        if (!c_.patient.askYesNo(QCoreApplication::applicationName(),
                                 "Sobrescrever os parâmetros do equipamento?"))
            return;
        c_.patient.setStatus("Baixando novos parâmetros");
    } catch (...) {
        // Errors while locating, identifying or connecting are reported under the search phase.
        failure.addCurrentException();
        return errorEnding();
    }

    // The old parameters stay on the card until the new ones have arrived in full. The
    // session stays open, as the next connection replaces it.
    const QString source = c_.ftp.layout.parametersFolder + serial + "/SETTINGS/";
    failure.phase = "download de novos parâmetros";
    failure.add("Pasta: " + source);
    // Once the installation holds the service's key, only settings that it signed for this
    // very device reach the card: they set a breathing device's pressure, and the account
    // that serves them is shared.
    const bool signatureRequired = !c_.settings.signingPublicKey.isEmpty();
    std::optional<SettingsManifest> manifest;
    bool notSigned = false;
    const bool replaced = replaceSettingsFolder(drive, [&](const QString &staging) {
        // The manifest is fetched inside the callback, before any settings byte is downloaded; the
        // assignment sets it, and the test fails when it is empty.
        if (signatureRequired && !(manifest = signedSettingsManifest(serial))) {
            notSigned = true;
            return false;
        }
        qint64 bytesLeft = maxParametersBytes; // far more than any device's settings
        if (!BaixaPasta(c_.fileServer, source, staging, bytesLeft))
            return false;
        // After the download the staging folder must match the manifest; notSigned tells this
        // refusal apart from a failed download for the message below.
        notSigned = signatureRequired && !manifest->matches(staging);
        return !notSigned;
    });
    if (!replaced) {
        if (notSigned)
            failure.add("O cartão ficou como estava: os parâmetros do servidor não são os que a "
                        "Velora assinou para este equipamento");
        else
            failure.add("O cartão ficou como estava: um arquivo não pôde ser baixado ou gravado, "
                        "dois nomes diferem só em maiúsculas, um nome é impróprio, ou o total "
                        "passa de 64 MiB");
        return errorEnding();
    }
    // cardWritten is optional and runs only after a successful replacement.
    if (cardWritten)
        cardWritten();
    c_.patient.message("Velora", "Novos parâmetros salvos.", Patient::Icon::None);
}
