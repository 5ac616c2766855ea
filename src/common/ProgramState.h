#pragma once

#include <QString>

// The service's reachability and the endpoint in use, chosen once at start-up and read by
// every caller of the service for the rest of the run.
struct ProgramState {
    bool ServicoDisponivel = true;
    QString EnderecoServico;
};
