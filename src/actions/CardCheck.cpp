/*
 * Decides whether the inserted card holds an identified device, first hiding the parameters offer
 * and clearing the caption, then locating, repairing and identifying the card. APEX and HYPNUS get
 * a fixed caption with no client validation or parameter check.
 */
#include "actions/CardCheck.h"

#include "actions/ParametersDownload.h"
#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"
#include "card/SettingsFolder.h"

CardCheck::CardCheck(ActionContext &context, ParametersDownload &parameters)
    : c_(context), parameters_(parameters)
{
}

bool CardCheck::VerificaCartao()
{
    c_.patient.offerNewParameters(false);
    c_.patient.showCardCaption({});
    bool ok = false;

    const QString drive = LocalizaCartao(c_.drives);
    if (!drive.isEmpty())
        repairSettingsFolder(drive); // an exchange of parameters may have been cut short
    // With no drive the serial stays empty, so `ok` stays false and the insert-card panel shows.
    const QString serial = drive.isEmpty() ? QString() : IdentificaEquipamento(drive);
    if (serial == "APEX") {
        c_.patient.showCardCaption("CPAP APEX detectado");
        ok = true;
    } else if (serial == "HYPNUS") {
        c_.patient.showCardCaption("CPAP Hypnus detectado");
        ok = true;
    } else if (!serial.isEmpty()) {
        c_.clients.ValidaEquipamento(serial);
        ok = true;
        parameters_.VerificaParametros(serial);
        if (const auto caption = c_.clients.MostraNomeCliente(serial))
            c_.patient.showCardCaption(*caption);
    }

    c_.patient.showCardFound(ok);
    return ok;
}
