#pragma once

#include "actions/ActionContext.h"

#include <functional>

// The version check at start-up and the update to a newer version from the file server.
class SelfUpdate {
public:
    explicit SelfUpdate(ActionContext &context);

    // Removes the private folders that earlier runs filled with an update program.
    void removeLeftUpdateFolders();
    // Asks the service for the current version; offers a later one, and on "Sim" fetches
    // the update program that the signed manifest vouches for and starts it.
    void VerificaAtualizacao();
    // An update program was started: it will start Kivo again, and this one ends.
    bool started() const { return AtualizacaoIniciada; }

    // The update program is about to start, and will start Kivo again: this one gives up
    // being the running Kivo. Then, if it could not be started after all, the opposite.
    std::function<void()> handingOver, handOverFailed;

private:
    // Fetches the signed manifest of `version`, then the program it vouches for, into a
    // private folder; the program's path when everything checks out, or empty.
    QString downloadUpdateProgram(const QString &version);

    ActionContext &c_;
    bool AtualizacaoIniciada = false;
};
