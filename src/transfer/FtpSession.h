#pragma once

#include "common/Settings.h"
#include "transfer/FtpClient.h"
#include "transfer/ServerLayout.h"

// The program's one FTP session with the service's file server: ConectaFtp applies the
// account from the settings and connects; DesconectaFtp closes. Neither looks at the
// outcome: a failed connection shows as the failed results of what the caller does next.
class FtpSession {
public:
    FtpSession(FtpClient &client, const FtpSettings &settings)
        : ftp(client), layout(settings.siteFolder), settings_(settings)
    {
        ftp.configure(settings);
    }

    void ConectaFtp()
    {
        ftp.setUser(settings_.user);
        ftp.setPassword(settings_.password);
        ftp.setHost(settings_.host);
        ftp.usePassiveDataConnections(true);
        ftp.connect();
    }

    void DesconectaFtp() { ftp.disconnect(); }

    const FtpSettings &settings() const { return settings_; }

    FtpClient &ftp;
    const ServerLayout layout;

private:
    const FtpSettings &settings_;
};
