#pragma once

#include "common/ProgramState.h"
#include "common/Settings.h"
#include "service/SoapCall.h"

#include <QString>

#include <atomic>
#include <optional>

// The service's web operations, each one call through ChamaServico to the endpoint that
// the start-up selection chose.
class ServiceClient {
public:
    static constexpr int callTimeoutMs = 90000;
    static constexpr int endpointTestTimeoutMs = 60000;

    ServiceClient(const ServiceSettings &settings, ProgramState &state);

    // The one way to call an operation: the first value of the answer, nothing for a nil
    // value. Throws ServiceError with the failure's code.
    std::optional<QString> ChamaServico(const QString &method, const SoapParameters &parameters,
                                        int timeoutMs = callTimeoutMs);

    // Chooses the endpoint: the first one unless it fails to connect, then the second;
    // when that fails too, the service counts as unreachable for the rest of the run.
    void SelecionaServidor(bool repeat);

    std::optional<QString> VersaoAtual();
    // False only when the service says the serial belongs to no client.
    bool VerificaNumeroSerie(const QString &serial);
    QString BuscaNomeCliente(const QString &serial);
    void EnviaEmailNaoCliente(const QString &serialAndContact, const QString &client);
    // Tells the service about a finished upload: up to three attempts, a few seconds apart.
    // Throws the last attempt's ServiceError when none succeeds, as the service must not be
    // thought told when it was not.
    void NotificaEnvio(const QString &serial, const QString &uploadPath);
    static constexpr int notifyAttempts = 3;
    static constexpr int notifyPauseMs = 2000;

    ProgramState &state() { return state_; }

    // Ends the call under way within a second or so, and the pauses between attempts at
    // once; later calls fail until clearStop(). Safe from any thread.
    void requestStop() { stopRequested_ = true; }
    void clearStop() { stopRequested_ = false; }

private:
    std::atomic<bool> stopRequested_ = false;
    const ServiceSettings &settings_;
    ProgramState &state_;
};

// Reads an answer as an XML Schema boolean: "false" and "0" (blanks around them ignored)
// are false; anything else, an empty answer included, is not.
bool isFalse(const std::optional<QString> &answer);
