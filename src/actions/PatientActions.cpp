/*
 * Drives the patient's actions over one shared context: a written card makes the sending forget
 * its unfinished upload, start-up runs cleanup, server choice, the update check and the card check
 * in order, and each action clears pending stops and aborts at its start and end.
 */
#include "actions/PatientActions.h"

PatientActions::PatientActions(const Settings &settings, ProgramState &state,
                               const DriveList &drives, Platform &platform, Patient &patient)
    : context_(settings, state, drives, platform, patient)
{
    parameters.cardWritten = [this] { sending.forgetUnfinished(); };
}

bool PatientActions::startUp()
{
    context_.state.ServicoDisponivel = true;
    update.removeLeftUpdateFolders();
    context_.patient.showStartUp(true);
    if (context_.state.ServicoDisponivel)
        context_.service.SelecionaServidor(false);
    if (context_.state.ServicoDisponivel)
        update.VerificaAtualizacao();
    // Once an update program has started, start-up stops here: there is no card check, and the
    // start-up view stays shown.
    if (update.started())
        return false;
    card.VerificaCartao();
    context_.patient.showStartUp(false);
    return true;
}

void PatientActions::beginAction()
{
    sending.actionStarts();
    context_.fileServer.clearAbort();
    context_.service.clearStop();
}

void PatientActions::endAction()
{
    context_.fileServer.clearAbort();
    context_.service.clearStop();
    sending.actionEnds();
}

void PatientActions::openProductPage()
{
    context_.platform.openUrl(context_.settings.productPage);
}
