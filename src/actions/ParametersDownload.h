#pragma once

#include "actions/ActionContext.h"
#include "service/SettingsManifest.h"

#include <functional>
#include <optional>

// New device parameters: offered when the file server holds a copy for this serial number,
// and written onto the card as its "SETTINGS" folder on request.
class ParametersDownload {
public:
    explicit ParametersDownload(ActionContext &context);

    // Offers "Baixe novos parâmetros" when the server holds parameters for `serial` (the
    // card's own when empty).
    void VerificaParametros(QString serial);
    // Asks, then writes the server's parameters onto the card, the old ones kept until the
    // new have arrived in full; says how it went.
    void download();

    // Called once the card was written.
    std::function<void()> cardWritten;

private:
    // Looks for the serial's entry in the current listing and changes into its SETTINGS.
    bool parametersListed(const QString &serial);
    // The service's signed manifest of `serial`'s new settings, fetched beside the
    // "SETTINGS" folder; nothing unless it is signed by the configured key and made for
    // that serial.
    std::optional<SettingsManifest> signedSettingsManifest(const QString &serial);

    ActionContext &c_;
};
