/*
 * Uses the service to decide whether a device's serial belongs to a client, asks non-clients for a
 * contact, and builds the card caption. The contact lives in a string the caller owns. Every
 * ServiceError is swallowed, and no call is made while the shared state marks the service
 * unavailable.
 */
#include "service/ClientIdentification.h"

#include "common/Errors.h"

ClientIdentification::ClientIdentification(ServiceClient &service, QString &contatoNaoCliente,
                                           AskContact ask)
    : service_(service), ContatoNaoCliente(contatoNaoCliente), ask_(std::move(ask))
{
}

bool ClientIdentification::ValidaEquipamento(const QString &serial)
{
    if (!service_.state().ServicoDisponivel)
        return true;
    try {
        if (!service_.VerificaNumeroSerie(serial)) {
            // Writes through the reference, so the contact entered here is the one the caller
            // keeps and the one MostraNomeCliente shows later.
            ContatoNaoCliente = ask_(ContatoNaoCliente);
            EnviaContatoNaoCliente(serial + " - " + ContatoNaoCliente);
        }
    } catch (const ServiceError &) {
        // The device stays usable; nothing is asked.
    }
    return true;
}

void ClientIdentification::EnviaContatoNaoCliente(const QString &serialAndContact)
{
    try {
        service_.EnviaEmailNaoCliente(serialAndContact, readClientSetting());
    } catch (const ServiceError &) {
    }
}

std::optional<QString> ClientIdentification::MostraNomeCliente(const QString &serial)
{
    if (!service_.state().ServicoDisponivel)
        return std::nullopt;
    try {
        const QString name = service_.BuscaNomeCliente(serial);
        if (!name.isEmpty())
            return name + " - " + serial;
    } catch (const ServiceError &) {
    }
    // Also reached when the lookup threw or returned an empty name.
    if (!ContatoNaoCliente.isEmpty())
        return serial + " - " + ContatoNaoCliente;
    return std::nullopt;
}
