#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <optional>

// One SOAP 1.1 call, as ASP.NET .asmx services read it: the method element in the
// service's namespace, each parameter a child element in that same namespace, in order.
using SoapParameters = QList<QPair<QString, QString>>;

struct SoapRequest {
    QString endpoint;
    QString namespaceUri;
    QString method;
    SoapParameters parameters;
    int timeoutMs = 90000;
    // Set from any thread to end the call within a second or so.
    const std::atomic<bool> *stop = nullptr;
};

// Posts the request and returns the text of the first element inside the response element,
// or nothing when that element is nil. Throws ServiceError with a code of ServiceErrors
// for every failure. One request and one transport per call, released when it ends; the
// wait runs off the window thread (AsyncTask).
std::optional<QString> callSoap(const SoapRequest &request);

// The request document (exposed for tests of its form).
QByteArray soapEnvelope(const SoapRequest &request);
// Reads an answer document; throws ServiceError (BadAnswer, EmptyAnswer, SoapFault).
std::optional<QString> readSoapAnswer(const QByteArray &document);
