/*
 * Drives the window's send button (Picture1) and parameters button (Picture2) end to end through
 * WindowFixture. Each test builds a card with the `card` helper and scripts the service replies
 * through `stand`. It scripts FTP faults through the options given to start() or ftp(), then
 * clicks controls. Afterwards it checks the boxes Dialogs collected, the server's Uploads and
 * Configuracoes trees, and the service calls `stand` recorded. Several tests poll the window from
 * a QTimer while click() runs, so they rely on click() processing events until the action has
 * ended.
 */
#include "WindowFixture.h"

#include "support/PaintCounter.h"

#include <QProgressBar>

// Empty subclass so these cases form their own gtest suite while sharing all of WindowFixture's
// setup.
class Actions : public WindowFixture {};

TEST_F(Actions, ClientCardIsSentWholeAndTheServiceTold)
{
    // The card mixes a system folder, non-ASCII names with '#' and '%', and an empty folder, so
    // the server tree is compared with cardWithoutSystemFolders() rather than with the card
    // itself.
    card.resMed(serial.toLatin1())
        .file("System Volume Information/WPSettings.dat", "w")
        .file("DATALOG/Old System Versions/a", "old")
        .file("Pasta com acentuação/relatório #1 100%.txt", "x")
        .folder("EMPTY");
    // The serial is accepted and a customer name returned, which the window shows as "name -
    // serial" in lblCliente.
    stand.answer({{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "Ana Souza"}});
    // A server that takes its time, as over a real line, so that every line of the status
    // stays up long enough to be seen.
    start({"--delay-ms", "40"});
    EXPECT_EQ(label("lblCliente"), "Ana Souza - " + serial);

    // Watch the window while the action runs.
    QStringList statuses;
    // Latched with |= so that a single tick seeing the button enabled during a status line fails
    // the test, even if later ticks see it disabled.
    bool everEnabledWhileBusy = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Keeps each distinct status line once, in the order first seen.
        if (!statuses.contains(label("Label1")))
            statuses << label("Label1");
        // From the first status line on, the action's controls take no input.
        everEnabledWhileBusy |= control("Picture1")->isEnabled() && !label("Label1").isEmpty();
    });
    // A 1 ms interval together with the server's delay makes even short-lived status lines likely
    // to be sampled.
    watch.start(1);
    // Taken before the click so the minute stamped into the upload folder's name can be compared
    // with it.
    const QDateTime before = QDateTime::currentDateTime();
    click("Picture1");
    watch.stop();

    expectOneBox("Velora", successText, Dialogs::Icon::None);
    expectIdleAfterAction();
    EXPECT_FALSE(everEnabledWhileBusy);
    const auto expected = cardWithoutSystemFolders();
    // treeContents marks folders with the value "<dir>", so only files are counted; with three
    // files and one empty folder, files is 3 and the status must run from "1 de 3" to "3 de 3".
    const int files = int(std::count_if(expected.begin(), expected.end(),
                                        [](const QByteArray &v) { return v != "<dir>"; }));
    EXPECT_TRUE(statuses.contains(QString("Enviando arquivo 1 de %1").arg(files)));
    EXPECT_TRUE(statuses.contains(QString("Enviando arquivo %1 de %1").arg(files)));

    ASSERT_EQ(uploads().size(), 1);
    const QString folder = uploads().first();
    // The folder name is the serial, an underscore and twelve digits.
    EXPECT_TRUE(QRegularExpression("^" + serial + "_\\d{12}$").match(folder).hasMatch())
        << qPrintable(folder);
    // Skips the serial and the underscore and reads the twelve digits as ddMMyyyyHHmm; minute
    // resolution is why a 60-second tolerance is allowed.
    const QDateTime stamp = QDateTime::fromString(folder.mid(serial.size() + 1), "ddMMyyyyHHmm");
    EXPECT_LE(qAbs(stamp.secsTo(before)), 60);
    EXPECT_EQ(treeContents(serverPath("Uploads/" + folder)), expected);
    // The service is told exactly once, with the serial and the folder's full path built from
    // base.
    EXPECT_EQ(
        stand.calls("EnviaEmailS9"),
        (QList<QStringList>{{"NumeroSerie=" + serial, "Path=" + base + "Uploads/" + folder}}));
}

// Here the whole card tree is expected on the server and the serial check is never called; the
// folder takes a prefix named after the card type instead of a serial.
TEST_F(Actions, ApexCardIsSentWithoutValidation)
{
    card.apex();
    start();
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_TRUE(uploads().first().startsWith("APEX_"));
    EXPECT_EQ(treeContents(serverPath("Uploads/" + uploads().first())), treeContents(card.root()));
    EXPECT_TRUE(stand.calls("VerificaNumeroSerie").isEmpty());
}

TEST_F(Actions, HypnusCardIsSentWithoutValidation)
{
    card.hypnus();
    start();
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_TRUE(uploads().first().startsWith("HYPNUS_"));
    EXPECT_TRUE(stand.calls("VerificaNumeroSerie").isEmpty());
}

// The service says the serial is not a client, so the window asks for a contact address; each
// queued answer is consumed by one prompt.
TEST_F(Actions, NonClientsContactIsSentAgainAndTheDataSent)
{
    card.resMed(serial.toLatin1());
    stand.answer({{"VerificaNumeroSerie", "false"}});
    Dialogs::answerNext(QString("ana@exemplo.com.br"));
    start();
    // Discards the boxes of start-up so that only the click's boxes are counted: the prompt and
    // the success box.
    Dialogs::takeShown();
    Dialogs::answerNext(QString("ana@exemplo.com.br")); // the check of the click asks again
    click("Picture1");
    const auto boxes = Dialogs::takeShown();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, successText);
    // Start-up check, click's check, and the workflow's own second sending.
    const QStringList expected = {"NumeroSerie=" + serial + " - ana@exemplo.com.br", "Cliente="};
    EXPECT_EQ(stand.calls("EnviaEmailNaoCliente"),
              (QList<QStringList>{expected, expected, expected}));
    EXPECT_EQ(uploads().size(), 1);
}

// With the primary endpoint refusing and VersaoAtual failing, start-up marks the service
// unavailable; the upload still runs, but the failed notification turns the result into sendError.
TEST_F(Actions, ServiceUnreachableSinceStartUpStillSendsButDoesNotClaimSuccess)
{
    card.resMed(serial.toLatin1());
    settings.service = stand.settings();
    settings.service.primaryEndpoint = refusingEndpoint();
    stand.answer({{"fail", QJsonObject{{"VersaoAtual", "http500"}, {"EnviaEmailS9", "http500"}}}});
    start();
    ASSERT_FALSE(state.ServicoDisponivel);
    click("Picture1");
    expectOneBox("Velora", sendError, Dialogs::Icon::Error);
    EXPECT_EQ(uploads().size(), 1);
    EXPECT_TRUE(stand.calls("VerificaNumeroSerie").isEmpty());
    // Each notification attempt gets HTTP 500, so the retry limit shows as exactly three recorded
    // calls.
    EXPECT_EQ(stand.calls("EnviaEmailS9").size(), 3); // tried three times, never told
}

TEST_F(Actions, ValidationFailureSendsNothing)
{
    card.resMed(serial.toLatin1());
    stand.answer({{"fail", QJsonObject{{"VerificaNumeroSerie", "fault"}}}});
    start();
    click("Picture1");
    expectOneBox("Velora", validationError, Dialogs::Icon::Error);
    expectIdleAfterAction();
    EXPECT_TRUE(uploads().isEmpty());
}

// STR.edf is refused four times, which exhausts the per-file retries and makes the whole send
// fail.
TEST_F(Actions, FileFailingFourTimesIsASendingFailure)
{
    card.resMed(serial.toLatin1());
    start({"--fail-stor", "4", "--fail-stor-path", "STR.edf"});
    // Parameters appear while the upload runs: only a successful upload would look again.
    placeParametersOnceSending();
    click("Picture1");
    expectOneBox("Velora", sendError, Dialogs::Icon::Error);
    expectIdleAfterAction();
    EXPECT_TRUE(stand.calls("EnviaEmailS9").isEmpty());
    EXPECT_FALSE(shown("Picture2"));
    EXPECT_EQ(uploads().size(), 1); // what was sent stays on the server
}

TEST_F(Actions, SuccessfulUploadLooksForParametersAgain)
{
    card.resMed(serial.toLatin1());
    start();
    EXPECT_FALSE(shown("Picture2"));
    placeParametersOnceSending();
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    EXPECT_TRUE(shown("Picture2"));
}

// Neither a folder named with the lowercase serial plus "X" nor one with an unrelated number
// counts as a match; imgOK makes the window look again.
TEST_F(Actions, ParametersOfferedOnlyForAnExactEntry)
{
    card.resMed(serial.toLatin1());
    start();
    EXPECT_FALSE(shown("Picture2")); // empty parameters folder
    QDir().mkpath(serverPath("Configuracoes/" + serial.toLower() + "X"));
    QDir().mkpath(serverPath("Configuracoes/2322284902"));
    click("imgOK");
    EXPECT_FALSE(shown("Picture2"));
    placeParameters();
    click("imgOK");
    EXPECT_TRUE(shown("Picture2"));
    EXPECT_TRUE(Dialogs::takeShown().isEmpty());
}

// Answering no to the overwrite question must leave every byte of the card as it was.
TEST_F(Actions, ParametersAnsweredNoLeaveTheCardAlone)
{
    card.resMed(serial.toLatin1()).file("SETTINGS/old.set", "old");
    placeParameters();
    start();
    const auto before = treeContents(card.root());
    Dialogs::answerNext(false);
    click("Picture2");
    const auto boxes = Dialogs::takeShown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, Dialogs::Shown::Kind::YesNo);
    EXPECT_EQ(boxes[0].title, "Kivo");
    EXPECT_EQ(boxes[0].text, "Sobrescrever os parâmetros do equipamento?");
    EXPECT_EQ(treeContents(card.root()), before);
    expectIdleAfterAction();
}

// Both the old file and the nested old2.set must disappear, so the download replaces SETTINGS
// wholesale rather than merging into it.
TEST_F(Actions, ParametersDownloadedReplaceTheSettings)
{
    card.resMed(serial.toLatin1())
        .file("SETTINGS/old.set", "old")
        .file("SETTINGS/more/old2.set", "old2");
    placeParameters();
    start();
    Dialogs::answerNext(true);
    click("Picture2");
    const auto boxes = Dialogs::takeShown();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].title, "Velora");
    EXPECT_EQ(boxes[1].text, "Novos parâmetros salvos.");
    EXPECT_EQ(boxes[1].icon, Dialogs::Icon::None);
    EXPECT_EQ(treeContents(card.path("SETTINGS")),
              treeContents(serverPath("Configuracoes/" + serial + "/SETTINGS")));
    EXPECT_TRUE(shown("Picture2"));
    expectIdleAfterAction();
    // The root listing shows that nothing was added beside SETTINGS, including hidden files.
    QStringList root =
        QDir(card.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    root.sort();
    EXPECT_EQ(root, (QStringList{"DATALOG", "Identification.crc", "Identification.tgt", "SETTINGS",
                                 "STR.edf"}));

    // A card without SETTINGS gets the folder.
    QDir(card.path("SETTINGS")).removeRecursively();
    Dialogs::answerNext(true);
    click("Picture2");
    EXPECT_EQ(Dialogs::takeShown().value(1).text, "Novos parâmetros salvos.");
    // When SETTINGS is absent, the download creates it with its subfolders, which is the same path
    // as replacing it.
    EXPECT_TRUE(QFile::exists(card.path("SETTINGS/sub/deep.set")));
}

TEST_F(Actions, FailedParametersDownloadLeavesTheOldSettingsWhole)
{
    // Two ways to break the download of one named file: the connection is dropped, or RETR is cut
    // with a 421 reply while SIZE is disabled, so only that reply reveals the short file.
    const QStringList faults[] = {{"--drop-on", "zz-large.set"},
                                  // Cut half way with 421; without SIZE only that reply tells.
                                  {"--cut-retr", "zz-large.set", "--no-size"}};
    for (const QStringList &fault : faults) {
        SCOPED_TRACE(fault.join(' ').toStdString());
        card.resMed(serial.toLatin1()).file("SETTINGS/old.set", "old");
        // A fresh server per case, restarted by ftp() with this case's fault plus a failing
        // STR.edf store.
        server.reset();
        ftp(fault + QStringList{"--fail-stor", "9", "--fail-stor-path", "STR.edf"});
        placeParameters();
        writeFile(serverPath("Configuracoes/" + serial + "/SETTINGS/zz-large.set"),
                  QByteArray(200000, 'p'));
        start();
        // The failed send leaves its own error behind, and the download's details must name
        // zz-large.set and not carry STR.edf over.
        click("Picture1"); // a sending that fails first: its cause is not the download's
        expectOneBox("Velora", sendError, Dialogs::Icon::Error);
        const auto before = treeContents(card.root());
        Dialogs::answerNext(true);
        click("Picture2");
        const auto boxes = Dialogs::takeShown();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[1].text, parametersError);
        // Whatever part of the download arrived before the fault, the card must still equal its
        // earlier state.
        EXPECT_EQ(treeContents(card.root()), before);
        EXPECT_TRUE(boxes[1].details.contains("zz-large.set")) << qPrintable(boxes[1].details);
        EXPECT_FALSE(boxes[1].details.contains("STR.edf")) << qPrintable(boxes[1].details);
        expectIdleAfterAction();
    }
}

// The button appears because an entry exists, but the entry is a file, so the download must fail
// and leave the card untouched.
TEST_F(Actions, ParametersThatAreAFileCannotBeDownloaded)
{
    card.resMed(serial.toLatin1()).file("SETTINGS/old.set", "old");
    writeFile(serverPath("Configuracoes/" + serial), "not a folder");
    start();
    EXPECT_TRUE(shown("Picture2"));
    expectParametersDownloadFailsLeavingTheCard();
}

// The folder vanishes between the check and the click: the window reports that nothing is
// available and hides the button.
TEST_F(Actions, ParametersRemovedAfterTheButtonAppeared)
{
    card.resMed(serial.toLatin1());
    placeParameters();
    start();
    ASSERT_TRUE(shown("Picture2"));
    QDir(serverPath("Configuracoes/" + serial)).removeRecursively();
    click("Picture2");
    expectOneBox("Velora", "Nenhum download de parâmetros disponível.", Dialogs::Icon::None);
    EXPECT_FALSE(shown("Picture2"));
    expectIdleAfterAction();
}

TEST_F(Actions, CardRemovedBeforeEitherClick)
{
    // Held in a unique_ptr so reset() deletes the card mid-test; drives.set and imgOK make the
    // window pick it up first.
    auto removable = std::make_unique<TempCard>();
    removable->resMed(serial.toLatin1());
    placeParameters();
    start();
    drives.set({removable->root()});
    click("imgOK");
    ASSERT_TRUE(shown("Picture2"));
    removable.reset();
    // Each button, clicked with no card present, returns the window to the insert-card state
    // silently and with the window enabled.
    for (const char *button : {"Picture2", "Picture1"}) {
        click(button);
        EXPECT_TRUE(shown("imgInsiraCartao"));
        EXPECT_FALSE(shown("Picture1"));
        EXPECT_FALSE(shown("Picture2"));
        EXPECT_EQ(label("lblCliente"), "");
        EXPECT_TRUE(window->isEnabled());
        EXPECT_TRUE(Dialogs::takeShown().isEmpty());
    }
    EXPECT_TRUE(uploads().isEmpty());
}

TEST_F(Actions, TwoSendsInTheSameMinuteShareTheFolder)
{
    card.hypnus();
    start();
    // Waits until the second is at most 45 so that both sends can finish in the same minute; at
    // second 50 it polls every 500 ms until the next minute starts.
    while (QTime::currentTime().second() > 45)
        QTest::qWait(500);
    click("Picture1");
    click("Picture1");
    const auto boxes = Dialogs::takeShown();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].text, successText);
    // The second send goes into the same minute-stamped folder, so there is still one upload.
    EXPECT_EQ(uploads().size(), 1);
}

TEST_F(Actions, NothingStartsASecondActionWhileOneRuns)
{
    card.resMed(serial.toLatin1());
    placeParameters();
    start();
    PaintCounter counter(control("Label1"));
    bool clicked = false;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, [&] {
        // Fires once, only while a task is busy and the status is already sending, then clicks
        // every action control together.
        if (clicked || !AsyncTask::busy() || !label("Label1").startsWith("Enviando"))
            return;
        clicked = true;
        for (const char *name : {"Picture1", "Picture2", "imgOK", "imgUnload", "Label2"})
            click(name);
    });
    poke.start(5);
    // imgUnload is among the clicks and asks whether to stop; answering no lets the upload finish.
    Dialogs::answerNext(false); // the close mark asks whether to stop: no
    click("Picture1");
    poke.stop();
    EXPECT_TRUE(clicked);
    // Label1 must keep repainting while busy, so the event loop was not blocked.
    EXPECT_GT(counter.paintsWhileBusy, 0);
    EXPECT_FALSE(window->isClosed());
    // Label2 opened no URL during the action.
    EXPECT_TRUE(platform.openedUrls.isEmpty());
    const auto boxes = Dialogs::takeShown();
    ASSERT_EQ(boxes.size(), 2); // no overwrite question, no second send
    EXPECT_EQ(boxes[0].text, "Deseja interromper o envio dos arquivos?");
    EXPECT_EQ(boxes[1].text, successText);
    EXPECT_EQ(uploads().size(), 1);
}

TEST_F(Actions, AirSense11CardIsSentLikeAnyOther)
{
    card.airSense11("23243570851");
    stand.answer({{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "Ana Souza"}});
    start();
    EXPECT_EQ(label("lblCliente"), "Ana Souza - 23243570851");
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_TRUE(uploads().first().startsWith("23243570851_"));
    EXPECT_EQ(treeContents(serverPath("Uploads/" + uploads().first())), treeContents(card.root()));
    // The last serial check carries the serial read from this card type.
    EXPECT_EQ(stand.calls("VerificaNumeroSerie").last(), QStringList{"NumeroSerie=23243570851"});
}

TEST_F(Actions, CardChangedBeforeTheSecondReadingSendsNothing)
{
    card.resMed(serial.toLatin1());
    start();
    // An interval of 0 fires on every pass of the event loop, so the file goes as soon as the
    // "Localizando" line shows.
    QTimer swap; // the patient swaps the card as the action begins
    QObject::connect(&swap, &QTimer::timeout, [&] {
        if (label("Label1").startsWith("Localizando"))
            QFile::remove(card.path("Identification.tgt"));
    });
    swap.start(0);
    click("Picture1");
    // The card is read again at the start of the action; without Identification.tgt that reading
    // fails validation, and nothing is uploaded or notified.
    expectOneBox("Velora", validationError, Dialogs::Icon::Error);
    EXPECT_TRUE(uploads().isEmpty());
    EXPECT_TRUE(stand.calls("EnviaEmailS9").isEmpty());
    expectIdleAfterAction();
}

TEST_F(Actions, NotificationIsTriedAgainBeforeTheSuccessIsShown)
{
    card.resMed(serial.toLatin1());
    // The first two notifications get HTTP 500 and the third succeeds, so the success box comes
    // only after three calls.
    stand.answer({{"fail", QJsonObject{{"EnviaEmailS9", "http500"}}},
                  {"fail_times", QJsonObject{{"EnviaEmailS9", 2}}}});
    start();
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    EXPECT_EQ(stand.calls("EnviaEmailS9").size(), 3);
}

TEST_F(Actions, ErrorBoxTellsTheCauseAndTheLogKeepsItOnlyWhenAsked)
{
    // Removed first so that the run without logging can assert that the file does not exist.
    const QString log = QDir(card.root()).filePath("../kivo-failures.log");
    QFile::remove(log);
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging);
        card.resMed(serial.toLatin1());
        server.reset();
        // An empty logFile turns logging off; the first iteration must create no file and the
        // second must create one.
        settings.logFile = logging ? log : QString();
        start({"--fail-stor", "9", "--fail-stor-path", "STR.edf"});
        click("Picture1");
        const auto boxes = Dialogs::takeShown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, sendError);
        const QString details = boxes[0].details;
        // Details name the phase, the file and the server's 451 reply, and never the FTP password.
        EXPECT_TRUE(details.contains("Fase: envio dos arquivos")) << qPrintable(details);
        EXPECT_TRUE(details.contains("Arquivo: STR.edf")) << qPrintable(details);
        EXPECT_TRUE(details.contains("451")) << qPrintable(details);
        EXPECT_FALSE(details.contains(settings.ftp.password));
        EXPECT_EQ(QFile::exists(log), logging);
    }
    QFile written(log);
#ifdef Q_OS_UNIX
    // The log is unreadable by group and others on Unix.
    EXPECT_EQ(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
#endif
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(sendError) && text.contains("Arquivo: STR.edf"));
    EXPECT_FALSE(text.contains(settings.ftp.password));
    written.remove();
}

TEST_F(Actions, CloseMarkStopsALongUpload)
{
    // A 4 MiB file keeps the upload running long enough to press the close mark during it.
    card.resMed(serial.toLatin1()).file("big.bin", QByteArray(4 << 20, 'b'));
    start({"--delay-ms", "20"});
    bool asked = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        // Presses imgUnload once, when the second file starts; Dialogs then answers yes to the
        // stop question.
        if (!asked && label("Label1").startsWith("Enviando arquivo 2 ")) {
            asked = true;
            click("imgUnload");
        }
    });
    press.start(1);
    Dialogs::answerNext(true); // Sim: stop
    click("Picture1");
    const auto boxes = Dialogs::takeShown();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, "Deseja interromper o envio dos arquivos?");
    EXPECT_EQ(boxes[1].text, "O envio dos arquivos foi interrompido.");
    // Fewer entries than a full card prove that the stop cut the upload short; nothing is notified
    // and the window stays open.
    EXPECT_LT(treeContents(serverPath("Uploads/" + uploads().value(0))).size(),
              cardWithoutSystemFolders().size());
    EXPECT_TRUE(stand.calls("EnviaEmailS9").isEmpty());
    expectIdleAfterAction();
    EXPECT_FALSE(window->isClosed());
}

TEST_F(Actions, ProgressBarFollowsTheBytes)
{
    // One large file among small ones: the bar must move while it goes, the line standing.
    // It is large beside the socket buffers, which take a few MiB at once.
    card.resMed(serial.toLatin1()).file("zz-big.bin", QByteArray(32 << 20, 'b'));
    start({"--trickle", QString::number(8 << 20)}); // a few seconds for the big file
    QList<int> seen;
    QMap<QString, QList<int>> seenPerLine;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *bar = window->findChild<QProgressBar *>("uploadProgress");
        if (bar->isVisible() && label("Label1").startsWith("Enviando arquivo")) {
            // Converts to a percentage, with qMax guarding a zero maximum; value 50 of maximum 200
            // gives 25.
            seen << bar->value() * 100 / qMax(1, bar->maximum());
            seenPerLine[label("Label1")] << seen.last();
        }
    });
    watch.start(20);
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    ASSERT_FALSE(seen.isEmpty());
    // The bar never moves backward across the whole sending.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The card's small files are a few percent of its bytes; the big one is the rest, and
    // the bar crosses most of its width while the line names that one file.
    EXPECT_TRUE(std::any_of(seenPerLine.begin(), seenPerLine.end(), [](const QList<int> &values) {
        // At least one status line saw the bar cross 40 points while it stayed on that file, which
        // only the big file can give.
        return values.last() - values.first() >= 40;
    }));
}

TEST_F(Actions, StatusLineEndsOnTheLastFileAndSaysWhenTheServiceIsTold)
{
    // Four parallel connections finish files out of order, yet the last line seen must still be "N
    // de N".
    connections = 4;
    card.resMed(serial.toLatin1());
    for (int i = 0; i < 12; ++i)
        card.file(QString("DATALOG/202301%1/night.edf").arg(10 + i), QByteArray(1000, 'n'));
    start({"--delay-ms", "5"});
    const auto tree = treeContents(card.root());
    const int files = int(
        std::count_if(tree.begin(), tree.end(), [](const QByteArray &v) { return v != "<dir>"; }));
    QString last;
    bool serviceToldInWords = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString line = label("Label1");
        // The line for notifying the service must appear at some point during the action.
        serviceToldInWords |= line == "Avisando a Velora sobre o envio";
        if (!line.startsWith("Enviando arquivo"))
            return;
        last = line;
    });
    watch.start(1);
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    EXPECT_TRUE(serviceToldInWords);
    EXPECT_EQ(last, QString("Enviando arquivo %1 de %1").arg(files)); // behind the success box
}

TEST_F(Actions, ServerThatKeepsAFileShortIsNeverASuccess)
{
    // The same check with one connection and with four.
    for (const int count : {1, 4}) {
        SCOPED_TRACE(count);
        connections = count;
        card.resMed(serial.toLatin1());
        server.reset();
        // The server keeps only the first 1000 bytes of STR.edf while answering as if the store
        // succeeded; the client must detect the short size itself.
        start({"--short-stor", "STR.edf", "--short-stor-keep", "1000"});
        click("Picture1");
        const auto boxes = Dialogs::takeShown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, sendError);
        EXPECT_TRUE(boxes[0].details.contains("Arquivo: STR.edf")) << qPrintable(boxes[0].details);
        // The details report how many bytes the server kept out of how many were sent.
        EXPECT_TRUE(boxes[0].details.contains("guarda 1000 dos 2048 bytes"))
            << qPrintable(boxes[0].details);
        EXPECT_TRUE(stand.calls("EnviaEmailS9").isEmpty());
    }
}

TEST_F(Actions, NotificationAnsweredWithoutAValueIsAnAnswer)
{
    card.resMed(serial.toLatin1());
    // The notification reply carries no value; it still counts as an answer, so there is exactly
    // one call and no retry.
    stand.answer(
        {{"fail", QJsonObject{{"EnviaEmailS9", "nochild"}}}}); // a method that returns nothing
    start();
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    EXPECT_EQ(stand.calls("EnviaEmailS9").size(), 1);
}

TEST_F(Actions, SendingAgainAfterAFailureGoesOnIntoTheSameFolder)
{
    connections = 4;
    card.resMed(serial.toLatin1());
    platform.clock = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    start({"--fail-stor", "4", "--fail-stor-path", "STR.edf"}); // then the server takes it
    click("Picture1");
    expectOneBox("Velora", sendError, Dialogs::Icon::Error);
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_TRUE(stand.calls("EnviaEmailS9").isEmpty());

    // What arrived is marked with an old time, so a file sent again shows.
    const QString folder = serverPath("Uploads/" + uploads().first());
    const QDateTime marked = QDateTime::currentDateTime().addDays(-1);
    // Gives everything that arrived an old timestamp, so any file sent again gets a newer one.
    QStringList arrived = markFiles(folder, marked);
    // Only those stored whole count: a store that the failure abandoned may have left part
    // of a file, which rightly goes again.
    const auto onServer = treeContents(folder), onCard = treeContents(card.root());
    // Drops any file the server holds with content that differs from the card, because a partly
    // stored file is expected to be sent again.
    arrived.removeIf([&](const QString &path) { return onServer[path] != onCard[path]; });
    ASSERT_FALSE(arrived.isEmpty());
    // The device rewrote one of them at the same size meanwhile (which files arrived before
    // the failure depends on the connections' pace).
    const QString rewritten = arrived.takeFirst();
    // Same size, new content: a resumed send must not skip a file on size alone.
    card.rewriteAtTheSameSize(rewritten);

    // Five minutes later the current stamp no longer matches the folder's name, yet the failed
    // folder is reused (still one upload).
    platform.clock =
        platform.clock.addSecs(5 * 60); // another minute: the folder's name no longer fits
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    ASSERT_EQ(uploads().size(), 1);
    EXPECT_EQ(treeContents(folder), cardWithoutSystemFolders());
    // Files stored whole before the failure keep their mark, so they were not sent again.
    for (const QString &path : arrived) // not sent again
        EXPECT_EQ(QFileInfo(folder + '/' + path).lastModified(), marked) << qPrintable(path);
    EXPECT_NE(QFileInfo(folder + '/' + rewritten).lastModified(), marked) << qPrintable(rewritten);
    EXPECT_EQ(stand.calls("EnviaEmailS9"),
              (QList<QStringList>{
                  {"NumeroSerie=" + serial, "Path=" + base + "Uploads/" + uploads().first()}}));
}

TEST_F(Actions, UnfinishedSendingEndsAfterAnHourOrWhenParametersAreWritten)
{
    // Each case is something done between a failed send and a retry that must make the retry start
    // a new folder.
    struct Case {
        const char *what;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"an hour later", [&] { platform.clock = platform.clock.addSecs(61 * 60); }},
        {"parameters written",
         [&] {
             placeParameters();
             Dialogs::answerNext(true);
             click("Picture2");
             EXPECT_EQ(Dialogs::takeShown().value(1).text, "Novos parâmetros salvos.");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Wipes and recreates the card root so each case starts from a fresh card.
        QDir(card.root()).removeRecursively();
        QDir().mkpath(card.root());
        card.resMed(serial.toLatin1());
        server.reset();
        platform.clock = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
        // The fault applies only to STR.edf inside the folder named for the set clock, so a send
        // into any other folder succeeds.
        start({"--fail-stor", "4", "--fail-stor-path",
               serial + "_131220261000/STR.edf"}); // that folder's only
        click("Picture1");
        expectOneBox("Velora", sendError, Dialogs::Icon::Error);
        c.meanwhile();
        // One more minute gives the retry a folder name different from the failed one.
        platform.clock = platform.clock.addSecs(60);
        click("Picture1");
        expectOneBox("Velora", successText, Dialogs::Icon::None);
        EXPECT_EQ(uploads().size(), 2); // a new folder, the whole card in it
        EXPECT_EQ(treeContents(serverPath("Uploads/" + uploads().last())),
                  cardWithoutSystemFolders());
    }
}
