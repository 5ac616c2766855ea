#include "ui/MainWindow.h"
#include "ui/ArtPicture.h"
#include "ui/Dialogs.h"

#include "common/AsyncTask.h"
#include "support/PaintCounter.h"
#include "support/RecordingPlatform.h"
#include "support/SoapService.h"
#include "support/TempCard.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Answering mode lets the tests read boxes through takeShown and queue answers through
        // answerNext instead of facing real modal boxes.
        Dialogs::setAnsweringMode(true);
        settings.productPage = "https://produto.example/kivo";
    }

    MainWindow &start()
    {
        // A fresh window each call, built from the fixture's settings, state, drives and platform;
        // replacing the pointer destroys any earlier window.
        window = std::make_unique<MainWindow>(settings, state, drives, platform);
        // Form_Load runs before show, so the first card check is done before the window appears.
        window->Form_Load();
        window->show();
        return *window;
    }

    template <typename T = QWidget> T *control(const char *name)
    {
        auto *found = window->findChild<T *>(name);
        // A missing control is reported by name and null is returned.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Visibility relative to the window, so the answer does not depend on whether the window is on
    // screen.
    bool shown(const char *name) { return control(name)->isVisibleTo(window.get()); }
    QString clientText() { return control<QLabel>("lblCliente")->text(); }
    void click(const char *name) { QTest::mouseClick(control(name), Qt::LeftButton); }

    // insertPanel stands for both the insert-card panel and its OK button, which are checked
    // together.
    struct Idle {
        bool insertPanel, send, parameters;
        QString client;
    };
    void expectIdle(const Idle &expected)
    {
        EXPECT_EQ(shown("imgInsiraCartao"), expected.insertPanel);
        EXPECT_EQ(shown("imgOK"), expected.insertPanel);
        EXPECT_EQ(shown("Picture1"), expected.send);
        EXPECT_EQ(shown("Picture2"), expected.parameters);
        EXPECT_EQ(clientText(), expected.client);
        // Whatever the card, an idle window has an empty status line and always shows the link and
        // the close button.
        EXPECT_EQ(control<QLabel>("Label1")->text(), "");
        EXPECT_TRUE(shown("Label2"));
        EXPECT_TRUE(shown("imgUnload"));
    }

    Settings settings;
    ProgramState state;
    FixedDriveList drives;
    RecordingPlatform platform;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(MainWindowTest, ControlsStandWhereTheCardPictureExpectsThem)
{
    MainWindow &w = start();
    // The same size as the background Image2 in the table below, which covers the whole window.
    EXPECT_EQ(w.size(), QSize(455, 593));
    EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.windowTitle(), "Kivo");
    EXPECT_FALSE(w.windowIcon().isNull());

    struct Expected {
        const char *name;
        QRect geometry;
        bool hand;
    };
    // Each control's geometry and whether it shows a pointing hand; only the clickable ones do.
    const Expected table[] = {
        {"Image2", {0, 0, 455, 593}, false},    {"imgUnload", {424, 16, 17, 17}, true},
        {"Picture1", {48, 161, 127, 41}, true}, {"Picture2", {280, 149, 125, 55}, true},
        {"Label2", {184, 152, 89, 17}, true},   {"lblCliente", {48, 225, 361, 16}, false},
        {"Label1", {48, 248, 353, 17}, false},  {"imgInsiraCartao", {18, 221, 415, 158}, false},
        {"imgOK", {180, 120, 49, 33}, true},
    };
    for (const Expected &e : table) {
        QWidget *c = control(e.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->geometry(), e.geometry) << e.name;
        EXPECT_EQ(c->cursor().shape() == Qt::PointingHandCursor, e.hand) << e.name;
    }
    // OK is a child of the insert-card panel, so it hides and shows with it.
    EXPECT_EQ(control("imgOK")->parentWidget(), control("imgInsiraCartao"));
    EXPECT_EQ(control("imgUnload")->toolTip(), "Sair");

    auto *link = control<QLabel>("Label2");
    EXPECT_EQ(link->text(), "Saiba mais");
    EXPECT_TRUE(link->font().bold());
    EXPECT_EQ(link->font().pixelSize(), 12);
    // The link takes the Highlight colour as its text colour.
    EXPECT_EQ(link->palette().color(QPalette::WindowText),
              link->palette().color(QPalette::Highlight));

    // The pictures lie above the labels, so the insert-card panel covers the status lines.
    const QObjectList order = w.children();
    // Children later in the list lie above earlier ones.
    EXPECT_GT(order.indexOf(control("imgInsiraCartao")), order.indexOf(control("lblCliente")));
    EXPECT_GT(order.indexOf(control("imgInsiraCartao")), order.indexOf(control("Label1")));

    // The splash window exists from start-up but stays hidden.
    SplashWindow &splash = w.frmSplash();
    EXPECT_EQ(splash.size(), QSize(521, 101));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.windowType(), Qt::SplashScreen); // no taskbar button
    EXPECT_FALSE(splash.isVisible());
    EXPECT_FALSE(splash.imgAtualizacao()->isVisibleTo(&splash));
}

TEST_F(MainWindowTest, IdleStateForEachCardFound)
{
    struct Case {
        const char *what;
        std::function<void(TempCard &)> lay;
        Idle idle;
    };
    // A ResMed card shows the send button but an empty client line here, as this fixture sets no
    // service; APEX and Hypnus cards name their device on it.
    const Case cases[] = {
        {"no card", [](TempCard &) {}, {true, false, false, ""}},
        {"unrecognised device",
         [](TempCard &c) { c.folder("APAPDATA"); },
         {true, false, false, ""}},
        {"APEX", [](TempCard &c) { c.apex(); }, {false, true, false, "CPAP APEX detectado"}},
        {"Hypnus", [](TempCard &c) { c.hypnus(); }, {false, true, false, "CPAP Hypnus detectado"}},
        {"serial number", [](TempCard &c) { c.resMed(); }, {false, true, false, ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop, so each round's card folder is gone before the next one.
        TempCard card;
        c.lay(card);
        drives.set({card.root()});
        start();
        expectIdle(c.idle);
        EXPECT_FALSE(window->frmSplash().isVisible());
        EXPECT_TRUE(Dialogs::takeShown().isEmpty());
    }
}

TEST_F(MainWindowTest, InsertingTheCardThenOkOffersTheSendButton)
{
    // The drive list is still empty, so the window starts on the insert-card panel.
    start();
    expectIdle({true, false, false, ""});
    TempCard card;
    card.apex();
    drives.set({card.root()});
    click("imgOK");
    expectIdle({false, true, false, "CPAP APEX detectado"});
}

TEST_F(MainWindowTest, CardRemovedWhileSendIsShownIsNoticedOnTheClick)
{
    auto card = std::make_unique<TempCard>();
    card->hypnus();
    drives.set({card->root()});
    start();
    expectIdle({false, true, false, "CPAP Hypnus detectado"});

    card.reset(); // the card is pulled out: its folder is gone
    // Nothing watches the drive: the window still offers sending after the folder is gone.
    expectIdle({false, true, false, "CPAP Hypnus detectado"}); // nothing noticed yet
    click("Picture1");
    // The click finds no card and goes back to the insert-card panel with no box and the window
    // enabled.
    expectIdle({true, false, false, ""});
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(Dialogs::takeShown().isEmpty());
}

TEST_F(MainWindowTest, CloseButtonClosesBothWindows)
{
    MainWindow &w = start();
    w.frmSplash().show();
    click("imgUnload");
    // Closing the main window also hides the splash shown beside it.
    EXPECT_TRUE(w.isClosed());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.frmSplash().isVisible());
}

TEST_F(MainWindowTest, SaibaMaisOpensTheProductPage)
{
    start();
    click("Label2");
    EXPECT_EQ(platform.openedUrls, QStringList{"https://produto.example/kivo"});
}

namespace {

// The main window against the service's stand-in.
class MainWindowWithService : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Service calls go to the stand and the one drive holds a ResMed card with serial
        // 23222849021.
        settings.service = stand.settings();
        card.resMed("23222849021");
        drives.set({card.root()});
    }

    SoapService stand;
    TempCard card;
};

} // namespace

TEST_F(MainWindowWithService, ServiceUnreachableSinceStartUp)
{
    // The primary endpoint refuses connections, and the stand answers VersaoAtual with an HTTP
    // 500.
    settings.service.primaryEndpoint = refusingEndpoint();
    stand.answer({{"fail", QJsonObject{{"VersaoAtual", "http500"}}}});
    start();
    // With both failing, the window marks the service unavailable yet still offers sending.
    EXPECT_FALSE(state.ServicoDisponivel);
    expectIdle({false, true, false, ""});
    QStringList methods;
    for (const QJsonObject &r : stand.requests())
        methods << r["method"].toString();
    EXPECT_EQ(methods, QStringList{"VersaoAtual"}); // the endpoint test alone
    EXPECT_TRUE(Dialogs::takeShown().isEmpty());
}

TEST_F(MainWindowWithService, ClientsNameIsShown)
{
    stand.answer({{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "Ana Souza"}});
    start();
    // The primary endpoint answered, so it becomes the service address.
    EXPECT_EQ(state.EnderecoServico, settings.service.primaryEndpoint);
    // The client line joins the name and the serial as "name - serial".
    expectIdle({false, true, false, "Ana Souza - 23222849021"});
    EXPECT_TRUE(Dialogs::takeShown().isEmpty());
}

TEST_F(MainWindowWithService, NonClientIsAskedForAContact)
{
    stand.answer({{"VerificaNumeroSerie", "false"}});
    // Queued before start, as the contact question comes during start-up.
    Dialogs::answerNext(QString("ana@exemplo.com.br"));
    start();
    const auto shown = Dialogs::takeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].kind, Dialogs::Shown::Kind::Text);
    EXPECT_EQ(shown[0].title, "Velora - Adaptação");
    EXPECT_EQ(shown[0].text,
              "Verificamos que você ainda não é cliente Velora. Por favor, insira seu "
              "e-mail ou telefone para que possamos entrar em contato.");
    EXPECT_EQ(shown[0].defaultText, "");
    // For a non-client the line reads "serial - contact".
    expectIdle({false, true, false, "23222849021 - ana@exemplo.com.br"});

    // Asked again on the next check, the earlier answer offered; Cancel empties it.
    Dialogs::answerNext(QVariant());
    click("imgOK");
    EXPECT_EQ(Dialogs::takeShown().value(0).defaultText, "ana@exemplo.com.br");
    expectIdle({false, true, false, ""});
    // The contact goes to the service both times; after Cancel it is sent empty, after
    // "NumeroSerie=23222849021 - ".
    EXPECT_EQ(stand.calls("EnviaEmailNaoCliente").size(), 2);
    EXPECT_EQ(stand.calls("EnviaEmailNaoCliente").last().first(), "NumeroSerie=23222849021 - ");
}

TEST_F(MainWindowWithService, WindowRepaintsAndTakesNoClickDuringASlowCall)
{
    start();
    // BuscaNomeCliente is held back 1500 ms, leaving room for the clicks below.
    stand.answer(
        {{"delay_ms", QJsonObject{{"BuscaNomeCliente", 1500}}}, {"BuscaNomeCliente", "Ana Souza"}});
    // The baseline counts the check that start() already ran.
    const int checksBefore = stand.calls("VerificaNumeroSerie").size();

    PaintCounter counter(control("Label1"));

    // At 400 ms the slow call is still running, so these clicks arrive while the window is busy.
    QTimer::singleShot(400, [&] {
        control("Label1")->update();
        click("imgOK");     // dropped: it must not start a second check
        click("imgUnload"); // dropped: the window stays open
    });
    // Returns only after the slow check ends, so the expectations below see its end.
    click("imgOK");
    EXPECT_GT(counter.paintsWhileBusy, 0);
    EXPECT_FALSE(window->isClosed());
    // Gives any queued click a chance to run before the checks are counted.
    QTest::qWait(100);
    // Exactly one more check: the second OK click started none.
    EXPECT_EQ(stand.calls("VerificaNumeroSerie").size(), checksBefore + 1);
    expectIdle({false, true, false, "Ana Souza - 23222849021"});
}
