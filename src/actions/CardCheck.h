#pragma once

#include "actions/ActionContext.h"

class ParametersDownload;

// The card status check: which card is in the computer, whose device it is, and whether new
// parameters wait for it on the server.
class CardCheck {
public:
    CardCheck(ActionContext &context, ParametersDownload &parameters);

    // True when a card with an identified device is there.
    bool VerificaCartao();

private:
    ActionContext &c_;
    ParametersDownload &parameters_;
};
