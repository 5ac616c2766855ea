#include "common/TempFolder.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/SvgPicture.h"

#include "support/FtpServer.h"
#include "support/RecordingPlatform.h"
#include "support/SoapService.h"
#include "support/TempCard.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

const QString base = "/Lunvik/velora.example/wwwroot/VazudideVeroz/";
const QString question = "Existe uma nova versão disponível para download. Deseja atualizar agora?";

class Update : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dialogs::setAnsweringMode(true);
        card.resMed("23222849021");
        drives.set({card.root()});
        settings.ftp = ftp.settings();
        settings.service = stand.settings();
        QDir().mkpath(ftp.root() + base);
    }

    void placeNewVersion(const QByteArray &program = "#!/bin/sh\necho new version\n")
    {
        QFile f(ftp.root() + base + "envio.exe");
        f.open(QIODevice::WriteOnly);
        f.write(program);
    }

    void start()
    {
        window = std::make_unique<MainWindow>(settings, state, drives, platform);
        window->Form_Load();
    }

    bool cardChecked() { return !stand.calls("VerificaNumeroSerie").isEmpty(); }
    QList<Dialogs::Shown> questions()
    {
        QList<Dialogs::Shown> found;
        for (const auto &box : Dialogs::takeShown())
            if (box.text == question)
                found << box;
        return found;
    }

    FtpServer ftp;
    SoapService stand;
    TempCard card;
    Settings settings;
    ProgramState state;
    FixedDriveList drives;
    RecordingPlatform platform;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(Update, SameVersionOffersNothing)
{
    stand.answer({{"VersaoAtual", "2.9"}});
    placeNewVersion();
    start();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(cardChecked());
    EXPECT_FALSE(window->isClosed());
    EXPECT_FALSE(window->frmSplash().isVisible());
}

TEST_F(Update, AnyOtherVersionIsOffered)
{
    for (const char *offered : {"2.8", "", "2.90", "3.0"}) {
        SCOPED_TRACE(offered);
        stand.answer({{"VersaoAtual", offered}});
        Dialogs::answerNext(false);
        start();
        const auto boxes = questions();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].kind, Dialogs::Shown::Kind::YesNo);
        EXPECT_EQ(boxes[0].title, "Velora");
        // No: nothing downloaded, the start-up goes on with the card check.
        EXPECT_TRUE(platform.startedPrograms.isEmpty());
        EXPECT_FALSE(window->isClosed());
        EXPECT_FALSE(window->frmSplash().isVisible());
    }
    EXPECT_TRUE(cardChecked());
}

TEST_F(Update, NilVersionOffersNothing)
{
    stand.answer({{"VersaoAtual", QJsonValue::Null}});
    start();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(cardChecked());
}

TEST_F(Update, DownloadedVersionIsStartedFromAPrivateFolder)
{
    stand.answer({{"VersaoAtual", "3.0"}});
    placeNewVersion("new version's bytes");
    Dialogs::answerNext(true);
    start();

    ASSERT_EQ(platform.startedPrograms.size(), 1);
    const QString program = platform.startedPrograms.first();
    const QFileInfo info(program);
    EXPECT_EQ(info.fileName(), "envio.exe");
    EXPECT_EQ(info.dir().dirName().left(12), "kivo-update-");
    EXPECT_EQ(QDir::cleanPath(info.dir().absolutePath() + "/.."), QDir::cleanPath(PastaTemporaria()));
    const QFileDevice::Permissions othersAndGroup = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(info.path()).permissions() & othersAndGroup);
    EXPECT_TRUE(info.isExecutable());
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new version's bytes");

    EXPECT_TRUE(window->AtualizacaoIniciada);
    EXPECT_TRUE(window->isClosed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->frmSplash().isVisible());
    EXPECT_FALSE(cardChecked());
    QDir(info.path()).removeRecursively();
}

TEST_F(Update, FailedDownloadStartsNothingEvenWithAnOldCopyAround)
{
    stand.answer({{"VersaoAtual", "3.0"}});
    const QString stale = PastaTemporaria() + "envio.exe";
    QFile old(stale);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("someone else's program");
    old.close();
    const QStringList before = QDir(PastaTemporaria()).entryList({"kivo-update-*"}, QDir::Dirs);

    Dialogs::answerNext(true);
    start(); // no envio.exe on the server
    EXPECT_TRUE(platform.startedPrograms.isEmpty());
    EXPECT_FALSE(window->AtualizacaoIniciada);
    EXPECT_FALSE(window->isClosed());
    EXPECT_TRUE(cardChecked());
    EXPECT_FALSE(window->frmSplash().isVisible());
    EXPECT_EQ(QDir(PastaTemporaria()).entryList({"kivo-update-*"}, QDir::Dirs), before);
    QFile::remove(stale);
}

TEST_F(Update, ProgramThatCannotStartLetsTheStartUpGoOn)
{
    stand.answer({{"VersaoAtual", "3.0"}});
    placeNewVersion();
    platform.startSucceeds = false;
    Dialogs::answerNext(true);
    start();
    EXPECT_EQ(platform.startedPrograms.size(), 1);
    EXPECT_FALSE(window->isClosed());
    EXPECT_TRUE(cardChecked());
    QDir(QFileInfo(platform.startedPrograms.first()).path()).removeRecursively();
}

TEST_F(Update, UnreachableServiceMakesNoVersionCall)
{
    settings.service.primaryEndpoint = refusingEndpoint();
    stand.answer({{"fail", QJsonObject{{"VersaoAtual", "http500"}}}});
    start();
    EXPECT_FALSE(state.ServicoDisponivel);
    EXPECT_EQ(stand.calls("VersaoAtual").size(), 1); // the endpoint test alone
    EXPECT_TRUE(questions().isEmpty());
}
