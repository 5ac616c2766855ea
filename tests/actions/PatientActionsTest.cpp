// The actions through the patient's interface alone, with no window: what each asks and
// shows, in order, against the real file server and the service's stand-in.
#include "actions/PatientActions.h"

#include "support/FtpServer.h"
#include "support/RecordingPlatform.h"
#include "support/SoapService.h"
#include "support/TempCard.h"
#include "support/TreeCompare.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Folder on the file server under which the fixture makes Uploads and Configuracoes. The
// parameters test puts its files below Configuracoes/<serial>.
const QString base = "/Lunvik/velora.example/wwwroot/VazudideVeroz/";
// The ResMed serial laid on the cards. It comes back in the captions and in the name of the
// server's parameter folder.
const QString serial = "23222849021";

// Records each thing asked or shown as a line; answers Yes/No questions from a queue (their
// default when it is empty) and the contact question with `contact`.
class RecordingPatient : public Patient {
public:
    // A recorded message holds the title and text, plus " (error)" for the error icon. The last
    // argument is not recorded.
    void message(const QString &title, const QString &text, Icon icon, const QString &) override
    {
        seen << QString("message %1: %2%3").arg(title, text, icon == Icon::Error ? " (error)" : "");
    }
    bool askYesNo(const QString &, const QString &text, Default byDefault) override
    {
        seen << "question: " + text;
        // Queued answers are used in order. Once the queue is empty, the question's own default is
        // returned, so a test that queues nothing accepts every question whose default is Yes.
        return answers.isEmpty() ? byDefault == Default::Yes : answers.takeFirst();
    }
    QString askContact(const QString &) override
    {
        seen << "contact asked";
        return contact;
    }
    void setStatus(const QString &text) override { seen << "status: " + text; }
    void showFileProgress(int fileNumber, int fileCount) override
    {
        // For example "file 2 of 5".
        seen << QString("file %1 of %2").arg(fileNumber).arg(fileCount);
    }
    void startByteProgress() override { seen << "bytes from nothing"; }
    void showBytesSent(int) override { seen << "bytes"; }
    void showAllBytesSent() override { seen << "all bytes"; }
    void showCardCaption(const QString &caption) override { seen << "caption: " + caption; }
    void showCardFound(bool found) override { seen << (found ? "card found" : "no card"); }
    void offerNewParameters(bool offered) override
    {
        seen << (offered ? "parameters offered" : "parameters not offered");
    }
    // Start-up display is not recorded, so it never appears in any expected list.
    void showStartUp(bool) override {}
    void showUpdateDownload() override { seen << "update download"; }

    QStringList seen;
    QList<bool> answers;
    QString contact;
};

class PatientActionsTest : public ::testing::Test {
protected:
    PatientActionsTest()
    {
        // The server's folders must exist before the actions write beneath them.
        QDir().mkpath(server.root() + base + "Uploads");
        QDir().mkpath(server.root() + base + "Configuracoes");
        settings.ftp = server.settings();
        // A single connection unless a test sets another count; the sending test does.
        settings.ftp.connections = 1;
        settings.service = stand.settings();
        state.EnderecoServico = stand.endpoint(); // as the start-up would choose
        drives.set({card.root()});
    }

    // Built on first use, so a test can change settings, drives or answers beforehand. Reset
    // `made` to rebuild the object after such a change.
    PatientActions &actions()
    {
        if (!made)
            made = std::make_unique<PatientActions>(settings, state, drives, platform, patient);
        return *made;
    }

    FtpServer server;
    SoapService stand;
    TempCard card;
    Settings settings;
    ProgramState state;
    FixedDriveList drives;
    RecordingPlatform platform;
    RecordingPatient patient;
    std::unique_ptr<PatientActions> made;
};

} // namespace

TEST_F(PatientActionsTest, CardCheckSaysWhoseCardItIs)
{
    struct Case {
        const char *what;
        std::function<void(TempCard &)> lay;
        QJsonObject answers;
        QStringList expected;
    };
    // Every expected list starts by withdrawing the parameters offer and blanking the caption. A
    // client's card is then captioned with the client's name and serial. A non-client's card is
    // captioned with the serial and the contact the patient was asked for.
    const QList<Case> cases = {
        {"no card", [](TempCard &) {}, {}, {"parameters not offered", "caption: ", "no card"}},
        {"APEX",
         [](TempCard &c) { c.apex(); },
         {},
         {"parameters not offered", "caption: ", "caption: CPAP APEX detectado", "card found"}},
        {"a client's ResMed",
         [](TempCard &c) { c.resMed(serial.toLatin1()); },
         {{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "Ana Souza"}},
         {"parameters not offered", "caption: ", "parameters not offered",
          "caption: Ana Souza - " + serial, "card found"}},
        {"a non-client's ResMed",
         [](TempCard &c) { c.resMed(serial.toLatin1()); },
         {{"VerificaNumeroSerie", "false"}},
         {"parameters not offered", "caption: ", "contact asked", "parameters not offered",
          "caption: " + serial + " - ana@example.com", "card found"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh card, and the drive list is set to that card alone; the fixture's
        // own card is not used here.
        TempCard fresh;
        c.lay(fresh);
        drives.set({fresh.root()});
        stand.answer(c.answers);
        patient.seen.clear();
        // Only the non-client case asks for the contact, but setting it every time keeps the cases
        // independent of their order.
        patient.contact = "ana@example.com";
        // Drops the previous actions object, so the next call builds one against this case's drive
        // list and answers.
        made.reset();
        actions().card.VerificaCartao();
        EXPECT_EQ(patient.seen, c.expected);
    }
}

TEST_F(PatientActionsTest, SendingShowsEachStepAndEndsOnTheLastFileOfAll)
{
    card.resMed(serial.toLatin1()).file("DATALOG/a.edf", "a").file("DATALOG/b.edf", "bb");
    stand.answer({{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "Ana Souza"}});
    const auto tree = treeContents(card.root());
    // Files are counted across the card's whole tree, leaving out folders ("<dir>"). With three
    // files the expected line is "file 3 of 3".
    const auto files =
        std::count_if(tree.begin(), tree.end(), [](auto &v) { return v != "<dir>"; });
    const QString allFiles = QString("file %1 of %1").arg(files);
    // Runs once with one connection and once with FtpSettings' default count, so the order of the
    // shown lines is checked under both.
    for (const int connections : {1, FtpSettings().connections}) {
        SCOPED_TRACE(connections);
        settings.ftp.connections = connections;
        made.reset();
        patient.seen.clear();
        actions().sending.send();
        const QStringList &seen = patient.seen;
        // Ensures the list is long enough for the first two lines to be compared.
        ASSERT_GE(seen.size(), 4);
        EXPECT_EQ(seen.mid(0, 2), (QStringList{"status: Localizando número de série do equipamento",
                                               "status: Validando seu equipamento na Velora"}));
        // Whatever the order in which the files completed, the line ends on all of them,
        // and then the bar on all the bytes, before the service is told.
        const qsizetype all = seen.indexOf("all bytes");
        ASSERT_GT(all, 0);
        // The file line reaches the total just before the byte bar completes, and shows it again
        // after the service is told. value() returns an empty string past the end, so a short list
        // fails the comparison instead of reading out of range.
        EXPECT_EQ(seen[all - 1], allFiles);
        EXPECT_EQ(seen[all + 1], "status: Avisando a Velora sobre o envio");
        EXPECT_EQ(seen.value(all + 2), allFiles);
        EXPECT_EQ(seen.value(all + 3),
                  "message Velora: Concluído com sucesso!\r\nSeu relatório será enviado em até 2 "
                  "dias úteis.");
        // Sending ends by withdrawing the parameters offer.
        EXPECT_EQ(seen.last(), "parameters not offered");
    }
}

TEST_F(PatientActionsTest, ParametersAreOfferedAskedForAndWritten)
{
    card.resMed(serial.toLatin1()).file("SETTINGS/old.set", "old");
    stand.answer({{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "Ana Souza"}});
    // The parameters the server offers for this serial are read from
    // Configuracoes/<serial>/SETTINGS.
    const QString folder = server.root() + base + "Configuracoes/" + serial + "/SETTINGS/";
    QDir().mkpath(folder);
    QFile file(folder + "new.set");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new parameters");
    file.close();

    // Checking the card finds the server's parameters for this serial and offers them.
    actions().card.VerificaCartao();
    EXPECT_TRUE(patient.seen.contains("parameters offered"));

    patient.seen.clear();
    // Declining the overwrite question ends the download on that question and leaves the card's
    // old settings in place.
    patient.answers = {false};
    actions().parameters.download();
    EXPECT_EQ(patient.seen.last(), "question: Sobrescrever os parâmetros do equipamento?");
    EXPECT_TRUE(QFile::exists(card.root() + "SETTINGS/old.set"));

    patient.seen.clear();
    // The answer queue is now empty, so the question's own default is used. For the download to go
    // on, that default must be Yes.
    actions().parameters.download();
    EXPECT_EQ(patient.seen, (QStringList{"status: Localizando downloads disponíveis",
                                         "question: Sobrescrever os parâmetros do equipamento?",
                                         "status: Baixando novos parâmetros",
                                         "message Velora: Novos parâmetros salvos."}));
    // The old file is gone: SETTINGS holds exactly the downloaded file.
    EXPECT_EQ(treeContents(card.root() + "SETTINGS"),
              (QMap<QString, QByteArray>{{"new.set", "new parameters"}}));
}
