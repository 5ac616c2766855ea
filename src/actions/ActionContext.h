#pragma once

#include "actions/FailureReport.h"
#include "actions/Patient.h"
#include "common/Platform.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "service/ClientIdentification.h"
#include "service/ServiceClient.h"
#include "transfer/FtpClient.h"
#include "transfer/FtpSession.h"

class DriveList;

// What the actions share for the whole run: the settings and the program's state, the
// drives, the desktop and the patient, the service, and the file server's client with its
// session.
struct ActionContext {
    ActionContext(const Settings &s, ProgramState &programState, const DriveList &driveList,
                  Platform &desktop, Patient &person)
        : settings(s), state(programState), drives(driveList), platform(desktop), patient(person),
          service(s.service, programState),
          clients(service, contact, [&person](const QString &c) { return person.askContact(c); }),
          ftp(fileServer, s.ftp)
    {
    }
    ActionContext(const ActionContext &) = delete;
    ActionContext &operator=(const ActionContext &) = delete;

    // An action's error box with the failure's details, kept in the failure log too.
    void reportFailure(const QString &sentence, const FailureReport &failure)
    {
        appendToFailureLog(settings.logFile, sentence, failure);
        patient.message("Velora", sentence, Patient::Icon::Error, failure.text());
    }

    const Settings &settings;
    ProgramState &state;
    const DriveList &drives;
    Platform &platform;
    Patient &patient;
    ServiceClient service;
    QString contact; // a non-client's e-mail or telephone, asked once a run
    ClientIdentification clients;
    FtpClient fileServer;
    FtpSession ftp;
};
