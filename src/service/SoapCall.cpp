/*
 * Builds a SOAP 1.1 request, posts it with libcurl and reads the value of the answer. callSoap
 * sets up one easy handle with the headers, an answer buffer capped in size, and a progress
 * callback that polls the caller's stop flag. It runs the transfer through AsyncTask, maps libcurl
 * results to ServiceErrors codes, and hands the body to readSoapAnswer. readSoapAnswer uses a
 * streaming reader to walk Envelope, Body, the response element and its first child, refuses DTDs
 * and deep nesting, and reports nil as no value. Every failure leaves as a ServiceError thrown by
 * fail.
 */
#include "service/SoapCall.h"

#include "common/AsyncTask.h"
#include "common/Errors.h"
#include "service/ServiceErrors.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <curl/curl.h>

#include <memory>

namespace {

constexpr const char *soapNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char *xsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
// The 1 MiB cap that AnswerTooLarge names; collect enforces it as data arrives.
constexpr qsizetype maxAnswerBytes = 1024 * 1024;

[[noreturn]] void fail(std::uint32_t code, const std::string &what)
{
    throw ServiceError(code, what);
}

std::uint32_t codeFor(CURLcode result)
{
    // The connection-failure codes decide whether SelecionaServidor switches to the backup
    // endpoint, so which libcurl results map to them matters.
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ServiceErrors::HostNotFound;
    case CURLE_COULDNT_CONNECT:
        return ServiceErrors::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return ServiceErrors::ConnectionTimedOut;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
        return ServiceErrors::ConnectionBroken;
    // collect returns 0 once the cap would be passed, and libcurl reports that as a write error.
    case CURLE_WRITE_ERROR:
        return ServiceErrors::AnswerTooLarge;
    default:
        return ServiceErrors::TransportFailed;
    }
}

size_t collect(char *data, size_t size, size_t count, void *target)
{
    auto *answer = static_cast<QByteArray *>(target);
    // Example: with 1,048,000 bytes held, a 1,000-byte chunk makes 1,049,000 > 1,048,576, so the
    // chunk is refused.
    if (answer->size() + qsizetype(size * count) > maxAnswerBytes)
        return 0; // ends the transfer: CURLE_WRITE_ERROR
    answer->append(data, qsizetype(size * count));
    return size * count;
}

// libcurl's progress report, about once a second even while nothing moves: ends the call
// when it is to stop.
int stopWhenAsked(void *stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer; with a null flag the call is never stopped.
    return stop && static_cast<const std::atomic<bool> *>(stop)->load() ? 1 : 0;
}

// One deleter serves both libcurl handle types, chosen by overload.
struct CurlDeleter {
    void operator()(CURL *c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist *l) const { curl_slist_free_all(l); }
};

// Skips to the next start element at the current depth or below; false at the end of the
// element that contains the reader's position.
bool nextChildElement(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::EndElement)
            return false;
        // An answer that declares a document type is refused outright, so no declared entities are
        // ever processed.
        if (token == QXmlStreamReader::DTD)
            fail(ServiceErrors::BadAnswer, "a resposta declara um DTD");
    }
    return false;
}

// The text inside the current element, read without recursion (Qt's own reader of element
// text recurses once per level and a deeply nested answer would exhaust the stack).
QString elementText(QXmlStreamReader &xml)
{
    constexpr int maxDepth = 32;
    QString text;
    // depth starts at 1 for the current element, and the loop ends after its matching end element.
    // Nested elements add only their text, so "<a>x<b>y</b></a>" gives "xy".
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += xml.text();
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                fail(ServiceErrors::BadAnswer, "a resposta aninha elementos demais");
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace

QByteArray soapEnvelope(const SoapRequest &request)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.writeStartDocument();
    xml.writeNamespace(soapNamespace, "soap");
    xml.writeNamespace("http://www.w3.org/2001/XMLSchema", "xsd");
    xml.writeNamespace(xsiNamespace, "xsi");
    xml.writeStartElement(soapNamespace, "Envelope");
    xml.writeStartElement(soapNamespace, "Body");
    // Making the service namespace the default on Body lets the method and parameter elements be
    // written without a prefix.
    xml.writeDefaultNamespace(request.namespaceUri);
    xml.writeStartElement(request.namespaceUri, request.method);
    for (const auto &[name, value] : request.parameters)
        xml.writeTextElement(request.namespaceUri, name, value);
    // writeEndDocument closes every open element, so the method, Body and Envelope need no
    // separate end calls.
    xml.writeEndDocument();
    return document;
}

std::optional<QString> readSoapAnswer(const QByteArray &document)
{
    QXmlStreamReader xml(document);
    // Envelope, then Body, then the response element, then its first child.
    if (!nextChildElement(xml) || xml.name() != QLatin1String("Envelope"))
        fail(ServiceErrors::BadAnswer, "a resposta não tem envelope SOAP");
    // Skips a Header, or any other element, that comes before Body.
    while (nextChildElement(xml) && xml.name() != QLatin1String("Body"))
        xml.skipCurrentElement();
    // If the loop ran out without finding Body, the current name is something else and the answer
    // is refused.
    if (xml.name() != QLatin1String("Body") || !nextChildElement(xml))
        fail(ServiceErrors::BadAnswer, "a resposta não tem corpo SOAP");
    // Only a Fault in the SOAP namespace counts; a response element named Fault in another
    // namespace does not.
    if (xml.name() == QLatin1String("Fault") && xml.namespaceUri() == QLatin1String(soapNamespace))
        fail(ServiceErrors::SoapFault, "o serviço respondeu com uma falha");
    // A response element with no child, such as an empty self-closed response element, is the null
    // result of an .asmx method.
    if (!nextChildElement(xml))
        fail(ServiceErrors::EmptyAnswer, "o elemento da resposta não tem valor");

    // Read before elementText moves the reader off this element and its attributes.
    const bool nil = xml.attributes().value(xsiNamespace, "nil") == QLatin1String("true");
    const QString value = elementText(xml);
    // The rest must be well-formed too: a document that breaks off is not an answer.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            fail(ServiceErrors::BadAnswer, "a resposta declara um DTD");
    }
    // A document that breaks off ends the loop at atEnd with the error set, and it is caught here.
    if (xml.hasError())
        fail(ServiceErrors::BadAnswer,
             "a resposta não é XML bem formado: \"" + xml.errorString().toStdString() + '"');
    // A nil value must still be well-formed before it counts as nothing.
    if (nil)
        return std::nullopt;
    return value;
}

std::optional<QString> callSoap(const SoapRequest &request)
{
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        fail(ServiceErrors::TransportFailed, "não foi possível criar o transporte");

    const QByteArray body = soapEnvelope(request);
    const QByteArray url = request.endpoint.toUtf8();
    const QByteArray action =
        "SOAPAction: \"" + (request.namespaceUri + '/' + request.method).toUtf8() + '"';
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, action.constData());
    // The empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting before
    // the body.
    headers = curl_slist_append(headers, "Expect:");
    const std::unique_ptr<curl_slist, CurlDeleter> headerList(headers);

    QByteArray answer;
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Only HTTP and HTTPS URLs are followed.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Without signals, libcurl's timeouts work on the worker thread that AsyncTask uses.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.timeoutMs));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy POSTFIELDS, so body has to outlive curl_easy_perform; it does, within
    // this scope.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
    // Progress reports must be on, or the stop callback never runs.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(request.stop));

    // The handle stays owned by curl here; the lambda only uses it while the call is under way.
    const CURLcode result = AsyncTask::run([c] { return curl_easy_perform(c); });
    if (result != CURLE_OK)
        fail(codeFor(result),
             std::string("a chamada falhou: \"") + curl_easy_strerror(result) + '"');
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Example: status 500 with a soap:Fault body rethrows SoapFault, while status 500 with an HTML
    // page falls through to HttpStatus.
    if (status == 500) {
        // A fault travels with status 500; anything else with 500 is an HTTP failure.
        try {
            readSoapAnswer(answer);
        } catch (const ServiceError &e) {
            if (e.code == ServiceErrors::SoapFault)
                throw;
        }
    }
    if (status != 200)
        fail(ServiceErrors::HttpStatus, "status HTTP " + std::to_string(status));
    // A status 200 answer can still throw EmptyAnswer here; SelecionaServidor and NotificaEnvio
    // treat that as success.
    return readSoapAnswer(answer);
}
