#pragma once

#include "PeerProcess.h"
#include "common/Settings.h"

#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>

// The service's stand-in (tests/support/soap_service.py) on a free loopback port. Tests
// say what each operation answers and read back every request it received.
class SoapService {
public:
    SoapService();

    static constexpr const char *primaryPath = "/kivo/ws/VazudideVeroz.asmx";
    static constexpr const char *backupPath = "/Kivo/ws/VazudideVeroz.asmx";
    static constexpr const char *namespaceUri = "http://velora.example/kivo/ws/VazudideVeroz";

    QString endpoint(const QString &path = primaryPath) const;
    // Both endpoints on this stand-in (they differ in the first path segment's case).
    ServiceSettings settings() const;

    // Replaces what the operations answer; see the script for the form.
    void answer(const QJsonObject &answers);
    QList<QJsonObject> requests() const;
    // The requests for one method, each as "name=value" pairs in order.
    QList<QStringList> calls(const QString &method) const;

private:
    QTemporaryDir work_;
    PeerProcess peer_;
};

// Endpoints that fail in the ways the selection tells apart.
QString unresolvableEndpoint();
QString refusingEndpoint();
