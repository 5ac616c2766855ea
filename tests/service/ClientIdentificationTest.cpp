/*
 * Tests ClientIdentification, which checks a device serial against the service, asks non-clients
 * for a contact and builds the name shown for the device. The fixture points a ServiceClient at a
 * local SOAP service. It replaces the contact prompt with a queue of typed answers and records
 * each value the prompt was offered as its starting text. The contact string is shared across
 * calls, so a later card in the same run is offered the earlier answer, and a cancel empties it.
 * Tests read back the requests the service logged to check which operations ran and with which
 * parameters.
 */
#include "service/ClientIdentification.h"

#include "support/ClientSetting.h"
#include "support/SoapService.h"

#include <gtest/gtest.h>

namespace {

class ClientIdentificationTest : public ::testing::Test {
protected:
    ClientIdentificationTest()
    {
        // Requests go to state.EnderecoServico, so it is set to the primary endpoint here.
        // Clearing the client setting removes any name a previous test left.
        state.EnderecoServico = settings.primaryEndpoint;
        setClientSetting("");
    }

    // The contact prompt answers from this queue; a null QString stands for Cancel.
    QString ask(const QString &current)
    {
        offered << current;
        return typed.isEmpty() ? QString() : typed.takeFirst();
    }

    SoapService stand;
    // Members are built in declaration order: stand must exist before its settings are copied, and
    // service and id take members declared above them.
    ServiceSettings settings = stand.settings();
    ProgramState state;
    ServiceClient service{settings, state};
    QString contact;
    QStringList typed;
    QStringList offered;
    ClientIdentification id{service, contact, [this](const QString &c) { return ask(c); }};
};

} // namespace

TEST_F(ClientIdentificationTest, UnreachableServiceIsNeverAsked)
{
    state.ServicoDisponivel = false;
    contact = "earlier";
    // With the service marked unavailable, the device is accepted without a request or a prompt,
    // and no name is built even though a contact is stored.
    EXPECT_TRUE(id.ValidaEquipamento("111"));
    EXPECT_EQ(id.MostraNomeCliente("111"), std::nullopt);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_TRUE(stand.requests().isEmpty());
}

TEST_F(ClientIdentificationTest, ClientWithAndWithoutAName)
{
    stand.answer({{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "Ana Souza"}});
    EXPECT_TRUE(id.ValidaEquipamento("111"));
    EXPECT_EQ(id.MostraNomeCliente("111"), "Ana Souza - 111");
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_TRUE(stand.calls("EnviaEmailNaoCliente").isEmpty());
    EXPECT_EQ(stand.calls("BuscaNomeCliente"), (QList<QStringList>{{"NumeroSerie=111"}}));

    stand.answer({{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", ""}});
    EXPECT_EQ(id.MostraNomeCliente("111"), std::nullopt);
}

TEST_F(ClientIdentificationTest, NonClientWhoAnswers)
{
    setClientSetting("Clínica Boa Noite");
    stand.answer({{"VerificaNumeroSerie", "false"}});
    typed << "ana@exemplo.com.br";
    EXPECT_TRUE(id.ValidaEquipamento("111"));
    EXPECT_EQ(contact, "ana@exemplo.com.br");
    EXPECT_EQ(offered, QStringList{""});
    EXPECT_EQ(stand.calls("EnviaEmailNaoCliente"),
              (QList<QStringList>{
                  {"NumeroSerie=111 - ana@exemplo.com.br", "Cliente=Clínica Boa Noite"}}));
    EXPECT_EQ(id.MostraNomeCliente("111"), "111 - ana@exemplo.com.br");

    // A second non-client card in the same run is offered the earlier answer.
    typed << "(11) 5555-0000";
    id.ValidaEquipamento("222");
    EXPECT_EQ(offered.last(), "ana@exemplo.com.br");
    stand.answer({{"VerificaNumeroSerie", "false"}, {"BuscaNomeCliente", "Bruno"}});
    EXPECT_EQ(id.MostraNomeCliente("222"), "Bruno - 222");
}

TEST_F(ClientIdentificationTest, NonClientWhoCancels)
{
    // The answer "0" counts as not a client, the same as "false".
    stand.answer({{"VerificaNumeroSerie", "0"}});
    contact = "old answer";
    EXPECT_TRUE(id.ValidaEquipamento("111"));
    EXPECT_EQ(contact, "");
    EXPECT_EQ(stand.calls("EnviaEmailNaoCliente"),
              (QList<QStringList>{{"NumeroSerie=111 - ", "Cliente="}}));
    EXPECT_EQ(id.MostraNomeCliente("111"), std::nullopt);
}

TEST_F(ClientIdentificationTest, FailedCallsLeaveTheDeviceUsable)
{
    stand.answer(
        {{"fail", QJsonObject{{"VerificaNumeroSerie", "fault"}, {"BuscaNomeCliente", "drop"}}}});
    contact = "earlier";
    // Failed calls are absorbed: the device is accepted, no prompt appears, and the name falls
    // back to the serial plus the stored contact, "111 - earlier".
    EXPECT_TRUE(id.ValidaEquipamento("111"));
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(id.MostraNomeCliente("111"), "111 - earlier");

    stand.answer({{"VerificaNumeroSerie", "false"},
                  {"fail", QJsonObject{{"EnviaEmailNaoCliente", "http500"}}}});
    typed << "x";
    EXPECT_TRUE(id.ValidaEquipamento("111"));
}
