/*
 * Wraps each service operation in one SOAP call made through ChamaServico. That call targets the
 * endpoint held in the shared ProgramState and refuses to start once a stop is requested.
 * SelecionaServidor sets that endpoint and may clear ServicoDisponivel, which callers check before
 * calling, so it has to run before the operations. The stop flag also reaches callSoap, so a stop
 * ends a transfer already under way.
 */
#include "service/ServiceClient.h"

#include "common/AsyncTask.h"
#include "common/Errors.h"
#include "service/ServiceErrors.h"

#include <chrono>
#include <thread>

ServiceClient::ServiceClient(const ServiceSettings &settings, ProgramState &state)
    : settings_(settings), state_(state)
{
}

std::optional<QString> ServiceClient::ChamaServico(const QString &method,
                                                   const SoapParameters &parameters, int timeoutMs)
{
    if (stopRequested_)
        throw ServiceError(ServiceErrors::TransportFailed,
                           "chamada interrompida a pedido do usuário");
    return callSoap({state_.EnderecoServico, settings_.namespaceUri, method, parameters, timeoutMs,
                     &stopRequested_});
}

void ServiceClient::SelecionaServidor(bool repeat)
{
    // A first call starts from the primary endpoint; the repeat keeps the backup set just before
    // it.
    if (!repeat)
        state_.EnderecoServico = settings_.primaryEndpoint;
    try {
        ChamaServico("VersaoAtual", {}, endpointTestTimeoutMs);
    } catch (const ServiceError &e) {
        if (e.code == ServiceErrors::EmptyAnswer)
            return; // the endpoint answered: that is all this test asks
        // Only the second attempt marks the service unavailable. A first failure that is not a
        // connection failure leaves both the endpoint and availability as they were.
        if (repeat) {
            state_.ServicoDisponivel = false;
        } else if (ServiceErrors::isConnectionFailure(e.code)) {
            state_.EnderecoServico = settings_.backupEndpoint;
            SelecionaServidor(true);
        }
    }
}

std::optional<QString> ServiceClient::VersaoAtual()
{
    return ChamaServico("VersaoAtual", {});
}

bool isFalse(const std::optional<QString> &answer)
{
    // A nil answer is not false, so VerificaNumeroSerie counts it as a client.
    if (!answer)
        return false;
    const QString value = answer->trimmed();
    return value == "false" || value == "0";
}

bool ServiceClient::VerificaNumeroSerie(const QString &serial)
{
    return !isFalse(ChamaServico("VerificaNumeroSerie", {{"NumeroSerie", serial}}));
}

QString ServiceClient::BuscaNomeCliente(const QString &serial)
{
    return ChamaServico("BuscaNomeCliente", {{"NumeroSerie", serial}}).value_or(QString());
}

void ServiceClient::EnviaEmailNaoCliente(const QString &serialAndContact, const QString &client)
{
    ChamaServico("EnviaEmailNaoCliente", {{"NumeroSerie", serialAndContact}, {"Cliente", client}});
}

void ServiceClient::NotificaEnvio(const QString &serial, const QString &uploadPath)
{
    // With notifyAttempts 3, attempts 1 and 2 each fail and pause about 2000 ms, and a failure on
    // attempt 3 is rethrown.
    for (int attempt = 1;; ++attempt) {
        try {
            ChamaServico("EnviaEmailS9", {{"NumeroSerie", serial}, {"Path", uploadPath}});
            return;
        } catch (const ServiceError &e) {
            // The answer is not read: an empty one (a method that returns nothing) is as
            // good as any.
            if (e.code == ServiceErrors::EmptyAnswer)
                return;
            if (attempt == notifyAttempts)
                throw;
        }
        // The windows keep repainting during the pause, which a stop ends at once.
        AsyncTask::run([this] {
            // Sleeps in 20 ms steps, so a stop is seen within one step; 2000 ms is 100 steps.
            for (int waited = 0; waited < notifyPauseMs && !stopRequested_; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        });
    }
}
