#pragma once

#include "actions/ActionContext.h"
#include "actions/CardCheck.h"
#include "actions/ParametersDownload.h"
#include "actions/SelfUpdate.h"
#include "actions/SendCard.h"

// Everything Kivo does for the patient, without a widget: the start-up, the card check,
// sending the card, the new parameters and the update. The window starts them and shows
// what they report through the Patient it implements.
class PatientActions {
public:
    PatientActions(const Settings &settings, ProgramState &state, const DriveList &drives,
                   Platform &platform, Patient &patient);

    // The start-up sequence: the service's endpoint, the version, the card status. False
    // when an update program was started and this Kivo is to end.
    bool startUp();
    // What every action of the patient's starts and ends with: no stop left pending.
    void beginAction();
    void endAction();

    // "Saiba mais": the product's page.
    void openProductPage();

private:
    ActionContext context_;

public:
    ParametersDownload parameters{context_};
    CardCheck card{context_, parameters};
    SendCard sending{context_, parameters};
    SelfUpdate update{context_};
};
