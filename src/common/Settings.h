#pragma once

#include <QString>
#include <QStringList>

// The program's configuration. Defaults ship in kivo.ini beside the program (or in
// share/kivo once installed); a system-wide and then a per-user kivo.ini override any key.
// Host names, the FTP account and its password live only there, never in the code.

struct FtpSettings {
    QString host;
    int port = 21;
    QString user;
    QString password;
    QString siteFolder; // names the site's folder inside the account's "Lunvik" folder
    bool reuseConnection = true;
    bool requireTls = false; // explicit FTPS, for a server that offers it
    int connectTimeoutSeconds = 20;
    int replyTimeoutSeconds = 60;
    // A transfer averaging under stallBytesPerSecond over stallTimeoutSeconds is dropped.
    int stallTimeoutSeconds = 60;
    int stallBytesPerSecond = 1024;
    // The most logged-in connections that send a card at once; a sending starts with two
    // and adds more while they raise its pace. 1: one file after another.
    int connections = 8;
};

struct ServiceSettings {
    QString namespaceUri;    // UriServico
    QString primaryEndpoint; // EnderecoPrincipal
    QString backupEndpoint;  // EnderecoReserva
};

struct Settings {
    FtpSettings ftp;
    ServiceSettings service;
    QString productPage;
    // Base64 of the service's Ed25519 public key ("update/public_key"), taken from the
    // shipped defaults or the system-wide file only. It signs the update program's manifest
    // (without it no update program is ever started) and, once set, every device's new
    // settings (without it they are written unsigned).
    QString signingPublicKey;
    QStringList extraDrives; // folders searched for a card after the real drives
    QString logFile;         // where failures are logged; empty: nothing is written

    // Reads the shipped defaults, then the system-wide and per-user overrides.
    static Settings load();
    // The same, with the defaults taken from the given file.
    static Settings load(const QString &defaultsFile);
    // Where the shipped defaults are looked for: beside the program, then share/kivo.
    static QString defaultsFile();
};

// The per-user setting "Cliente" (application "Kivo", section "Dados"); empty when absent.
QString readClientSetting();
