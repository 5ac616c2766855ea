/*
 * Tests ServiceClient and its SOAP helpers against a local test service. It covers the shape of
 * each request, how answers are read, which failures map to which ServiceErrors codes, and how
 * SelecionaServidor picks between the primary and backup endpoints. failureCode runs a call and
 * returns the code of the ServiceError it throws, or 0 when nothing is thrown, so tests compare
 * codes directly. The EndpointSelection fixture builds a fresh ServiceClient for each selection,
 * leaving the chosen endpoint and availability in the shared ProgramState. It then reads the paths
 * the service logged to see which endpoints were tried.
 */
#include "service/ServiceClient.h"
#include "common/Errors.h"
#include "service/ServiceErrors.h"

#include "support/SoapService.h"

#include <QJsonArray>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Only ServiceError is caught; any other exception leaves the lambda and fails the test.
std::uint32_t failureCode(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ServiceError &e) {
        return e.code;
    }
    return 0;
}

struct Client {
    // settings and state are declared before service, so both are fully built when service
    // receives them.
    explicit Client(const ServiceSettings &s) : settings(s), service(settings, state)
    {
        state.EnderecoServico = settings.primaryEndpoint;
    }
    ServiceSettings settings;
    ProgramState state;
    ServiceClient service;
};

} // namespace

TEST(ServiceClient, RequestsAreWhatAnAsmxServiceReads)
{
    SoapService stand;
    Client c(stand.settings());
    c.service.NotificaEnvio("23222849021", "/Lunvik/x/Uploads/23222849021_090220231405");
    // The client name holds <, > and &, so it arrives unchanged only if the request escapes it as
    // XML text.
    c.service.EnviaEmailNaoCliente("23222849021 - ana@exemplo.com.br", "Clínica <Sono> & Cia");
    EXPECT_TRUE(c.service.VerificaNumeroSerie("23222849021"));

    const QList<QJsonObject> requests = stand.requests();
    ASSERT_EQ(requests.size(), 3);
    // Each request must carry the SOAP 1.1 text/xml content type, a quoted SOAPAction made of
    // namespace and method, and namespace-qualified parameter elements.
    for (const QJsonObject &r : requests) {
        EXPECT_EQ(r["content_type"].toString(), "text/xml; charset=utf-8");
        EXPECT_EQ(r["soapaction"].toString(),
                  QString("\"%1/%2\"").arg(SoapService::namespaceUri, r["method"].toString()));
        for (const QJsonValue &p : r["parameters"].toArray())
            EXPECT_TRUE(p["qualified"].toBool()) << qPrintable(p["name"].toString());
    }
    EXPECT_EQ(stand.calls("EnviaEmailS9"),
              (QList<QStringList>{
                  {"NumeroSerie=23222849021", "Path=/Lunvik/x/Uploads/23222849021_090220231405"}}));
    EXPECT_EQ(stand.calls("EnviaEmailNaoCliente"),
              (QList<QStringList>{{"NumeroSerie=23222849021 - ana@exemplo.com.br",
                                   "Cliente=Clínica <Sono> & Cia"}}));
    EXPECT_EQ(stand.calls("VerificaNumeroSerie"),
              (QList<QStringList>{{"NumeroSerie=23222849021"}}));
}

TEST(ServiceClient, SerialCheckReadsAnXmlSchemaBoolean)
{
    SoapService stand;
    Client c(stand.settings());
    // Only "false" and "0", after surrounding whitespace is trimmed, mean not a client. Every
    // other answer counts as a client, including an empty or null value and "False", which the XML
    // Schema boolean form does not accept because it is case-sensitive.
    const std::pair<QJsonValue, bool> cases[] = {
        {"false", false}, {"0", false},    {" false ", false}, {"true", true},          {"1", true},
        {"", true},       {"False", true}, {"sim", true},      {QJsonValue::Null, true}};
    for (const auto &[answer, client] : cases) {
        stand.answer({{"VerificaNumeroSerie", answer}});
        EXPECT_EQ(c.service.VerificaNumeroSerie("1"), client) << qPrintable(answer.toString());
    }
}

TEST(ServiceClient, FailuresBecomeCodes)
{
    SoapService stand;
    Client c(stand.settings());
    const std::pair<const char *, std::uint32_t> cases[] = {
        {"fault", ServiceErrors::SoapFault},       {"http500", ServiceErrors::HttpStatus},
        {"garbage", ServiceErrors::BadAnswer},     {"nochild", ServiceErrors::EmptyAnswer},
        {"drop", ServiceErrors::ConnectionBroken}, {"huge", ServiceErrors::AnswerTooLarge},
    };
    for (const auto &[failure, code] : cases) {
        // Each case makes the service fail BuscaNomeCliente in one named way that its script
        // understands.
        stand.answer({{"fail", QJsonObject{{"BuscaNomeCliente", failure}}}});
        EXPECT_EQ(failureCode([&] { c.service.BuscaNomeCliente("1"); }), code) << failure;
    }

    // A null answer for VersaoAtual yields no version rather than an error.
    stand.answer({{"VersaoAtual", QJsonValue::Null}});
    EXPECT_EQ(c.service.VersaoAtual(), std::nullopt);

    // A path the service does not serve gives an HTTP status error, not a connection error.
    c.state.EnderecoServico = stand.endpoint("/elsewhere.asmx");
    EXPECT_EQ(failureCode([&] { c.service.VersaoAtual(); }), ServiceErrors::HttpStatus);
    c.state.EnderecoServico = unresolvableEndpoint();
    EXPECT_EQ(failureCode([&] { c.service.VersaoAtual(); }), ServiceErrors::HostNotFound);
    c.state.EnderecoServico = refusingEndpoint();
    EXPECT_EQ(failureCode([&] { c.service.VersaoAtual(); }), ServiceErrors::ConnectionRefused);
}

TEST(ServiceClient, ServerThatNeverAnswersTimesOut)
{
    // A listening socket that nobody reads from: the connection is made, no answer comes.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString endpoint =
        QString("http://127.0.0.1:%1/kivo/ws/VazudideVeroz.asmx").arg(silent.serverPort());

    const auto code = failureCode([&] {
        // callSoap is called directly with its own request fields rather than through
        // ServiceClient.
        callSoap({endpoint, SoapService::namespaceUri, "VersaoAtual", {}, 300});
    });
    EXPECT_EQ(code, ServiceErrors::ConnectionTimedOut);
}

TEST(ServiceClient, UnusableAnswersAreErrorsNotCrashes)
{
    const QByteArray head = "<?xml version=\"1.0\"?>";
    const QByteArray envelopeStart =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>";
    const QByteArray envelopeEnd = "</soap:Body></soap:Envelope>";
    const auto wrapped = [&](const QByteArray &body) {
        return head + envelopeStart + body + envelopeEnd;
    };

    // The input nests 100000 elements to check that very deep nesting is rejected with a
    // ServiceError instead of exhausting the parser.
    QByteArray nested = "<R><V>";
    for (int i = 0; i < 100000; ++i)
        nested += "<a>";
    // Every case must throw ServiceError: empty input, bytes that are not UTF-8, a Latin-1 byte,
    // an entity declared in a DOCTYPE, a result without a value, deep nesting, a cut-off body and
    // a SOAP fault.
    const QByteArray cases[] = {
        "",
        "\xff\xfe\x00<",
        wrapped("<R><V>caf\xe9</V></R>"), // Latin-1 byte where UTF-8 is declared
        "<!DOCTYPE e [<!ENTITY x \"boom\">]>" + envelopeStart + "<R><V>&x;</V></R>" + envelopeEnd,
        wrapped("<R></R>"),
        wrapped(nested),
        envelopeStart + "<R><V>cut off",
        wrapped("<soap:Fault><faultstring>no</faultstring></soap:Fault>"),
    };
    for (const QByteArray &answer : cases)
        EXPECT_THROW(readSoapAnswer(answer), ServiceError) << answer.left(60).constData();

    // The value is the text of the result's first child whatever its namespace; later siblings are
    // ignored and predefined entities are unescaped.
    EXPECT_EQ(readSoapAnswer(wrapped("<R xmlns=\"n\"><V>2.9</V><W>x</W></R>")), "2.9");
    EXPECT_EQ(readSoapAnswer(wrapped("<R><V>a &amp; b</V></R>")), "a & b");
}

class EndpointSelection : public ::testing::Test {
protected:
    SoapService stand;
    ServiceSettings settings = stand.settings();
    ProgramState state;

    // A new ServiceClient is made for each selection, so only what SelecionaServidor writes into
    // state carries over.
    void select()
    {
        ServiceClient service(settings, state);
        service.SelecionaServidor(false);
    }
    QStringList paths()
    {
        QStringList result;
        for (const QJsonObject &r : stand.requests())
            result << r["path"].toString();
        return result;
    }
};

TEST_F(EndpointSelection, FirstEndpointAnswering)
{
    stand.answer({{"VersaoAtual", ""}});
    select();
    EXPECT_EQ(state.EnderecoServico, settings.primaryEndpoint);
    EXPECT_TRUE(state.ServicoDisponivel);
    EXPECT_EQ(paths(), QStringList{SoapService::primaryPath});
    EXPECT_EQ(stand.requests().first()["soapaction"].toString(),
              QString("\"%1/VersaoAtual\"").arg(SoapService::namespaceUri));
}

TEST_F(EndpointSelection, UnresolvableFirstHostMovesToTheSecond)
{
    settings.primaryEndpoint = unresolvableEndpoint();
    select();
    EXPECT_EQ(state.EnderecoServico, settings.backupEndpoint);
    EXPECT_TRUE(state.ServicoDisponivel);
    // The host that cannot be resolved never reaches the service, so both logged requests, the
    // selection and this later call, went to the backup path.
    ServiceClient(settings, state).BuscaNomeCliente("1");
    EXPECT_EQ(paths(), (QStringList{SoapService::backupPath, SoapService::backupPath}));
}

TEST_F(EndpointSelection, BothRefusingLeavesTheServiceUnavailable)
{
    settings.primaryEndpoint = refusingEndpoint();
    settings.backupEndpoint = unresolvableEndpoint();
    select();
    EXPECT_FALSE(state.ServicoDisponivel);
    // When both endpoints fail, EnderecoServico is left on the backup, the last one tried.
    EXPECT_EQ(state.EnderecoServico, settings.backupEndpoint);
}

TEST_F(EndpointSelection, OtherFailureOfTheFirstDoesNotFallBack)
{
    // A SOAP fault means the primary host answered, so it is kept and the service counts as
    // available.
    stand.answer({{"fail", QJsonObject{{"VersaoAtual", "fault"}}}});
    select();
    EXPECT_EQ(state.EnderecoServico, settings.primaryEndpoint);
    EXPECT_TRUE(state.ServicoDisponivel);
    EXPECT_EQ(paths(), QStringList{SoapService::primaryPath});
}

TEST_F(EndpointSelection, AnyFailureOfTheSecondLeavesTheServiceUnavailable)
{
    settings.primaryEndpoint = refusingEndpoint();
    stand.answer({{"fail", QJsonObject{{"VersaoAtual", "http500"}}}});
    select();
    EXPECT_FALSE(state.ServicoDisponivel);
    EXPECT_EQ(paths(), QStringList{SoapService::backupPath});
}

TEST_F(EndpointSelection, AnswerWithoutAValueCountsAsAnAnswer)
{
    settings.primaryEndpoint = refusingEndpoint();
    // An envelope without a value still shows the backup is reachable.
    stand.answer({{"fail", QJsonObject{{"VersaoAtual", "nochild"}}}});
    select();
    EXPECT_TRUE(state.ServicoDisponivel);
    EXPECT_EQ(state.EnderecoServico, settings.backupEndpoint);
}
