#pragma once

#include "service/ServiceClient.h"

#include <QString>

#include <functional>
#include <optional>

// Whether a card's device belongs to a client, the non-client's contact, and the caption
// that says whose card it is. Nothing here shows an error.
class ClientIdentification {
public:
    // Asks a non-client for an e-mail or telephone, offering `current`; the empty text
    // when the question is cancelled.
    using AskContact = std::function<QString(const QString &current)>;

    ClientIdentification(ServiceClient &service, QString &contatoNaoCliente, AskContact ask);

    // Checks the serial with the service; for a non-client asks for a contact and sends
    // it. True on every path.
    bool ValidaEquipamento(const QString &serial);
    // Sends "serial - contact" with the per-user setting "Cliente"; failures are ignored.
    void EnviaContatoNaoCliente(const QString &serialAndContact);
    // The caption of the card status line: "name - serial", "serial - contact", or nothing
    // when the line stays as it is.
    std::optional<QString> MostraNomeCliente(const QString &serial);

private:
    ServiceClient &service_;
    QString &ContatoNaoCliente;
    AskContact ask_;
};
