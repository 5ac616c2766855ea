/*
 * These tests check the start-up update check. The service's VersaoAtual reply is compared with
 * the running version, which the tests treat as 2.9. Only a later version brings the Yes/No
 * question. On Yes, the program, its manifest and the manifest's signature are fetched from the
 * FTP server and checked against the settings' public key. A program that passes is put in a fresh
 * private folder and started through the recording platform, after the single-instance lock is
 * handed over. The fixture wires MainWindow's handingOver and handOverFailed signals to the lock
 * as the program does. placeNewVersion signs with secretKey, so the key must be set up first.
 */
#include "common/TempFolder.h"
#include "service/UpdateManifest.h"
#include "ui/ArtPicture.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"
#include "ui/SingleInstance.h"

#include "support/FtpServer.h"
#include "support/RecordingPlatform.h"
#include "support/SigningTool.h"
#include "support/SoapService.h"
#include "support/TempCard.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// The server folder that holds the release. ftp() creates it on every new server.
const QString base = "/Lunvik/velora.example/wwwroot/VazudideVeroz/";
// The update question's text. questions() counts boxes by it.
const QString question = "Existe uma nova versão disponível para download. Deseja atualizar agora?";

class Update : public ::testing::Test {
public:
    // The tests script dialog answers with answerNext and read the boxes shown with takeShown.
    void SetUp() override
    {
        Dialogs::setAnsweringMode(true);
        card.resMed("23222849021");
        drives.set({card.root()});
        // This first call to ftp() creates the server with no options. A test that needs options
        // resets the server first.
        settings.ftp = ftp().settings();
        settings.service = stand.settings();
        settings.signingPublicKey = makeKeys(secretKey);
    }

    // A key pair made with the signing tool; the public key as the settings hold it.
    QString makeKeys(const QString &secretFile)
    {
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only return from a function
        // returning void.
        const QString key = makeReleaseKeys(secretFile);
        EXPECT_FALSE(key.isEmpty()) << "the signing tool made no key";
        return key;
    }

    // The server is created lazily, and options apply only at creation. Later calls ignore them
    // and return the same server.
    FtpServer &ftp(const QStringList &options = {})
    {
        if (!server) {
            server = std::make_unique<FtpServer>(options);
            QDir().mkpath(server->root() + base);
        }
        return *server;
    }

    QString serverProgram() { return ftp().root() + base + "envio.exe"; }

    // The signature sits beside the manifest with ".sig" appended.
    QString serverManifest() { return serverProgram() + ".manifest"; }

    // Places a release on the server with its manifest, signed with the installation's key.
    void placeNewVersion(const QByteArray &program = "#!/bin/sh\necho new version\n",
                         const QString &version = "3.0",
                         const QString &forPlatform = thisPlatform())
    {
        QFile f(serverProgram());
        f.open(QIODevice::WriteOnly);
        f.write(program);
        f.close();
        // sign-update binds the program to a version and a platform and writes the manifest and
        // its signature. Running it again, as some cases do, overwrites both.
        ASSERT_TRUE(signingTool({"sign-update", secretKey, serverProgram(), version, forPlatform}));
    }

    void start()
    {
        // Each start builds a new window and drops the previous one, so one test can go through
        // start-up several times.
        window = std::make_unique<MainWindow>(settings, state, drives, platform);
        // As the program does: the running Kivo steps aside for the update program.
        QObject::connect(window.get(), &MainWindow::handingOver, &instance, [this] {
            // This records how many programs had been started when the lock was let go. A value of
            // 0 proves the release came before the launch, and -1 means no handover happened.
            startedWhenHandedOver = int(platform.startedPrograms.size());
            instance.release();
        });
        // If starting the new program fails, the lock is taken back so this process stays the
        // running instance.
        QObject::connect(window.get(), &MainWindow::handOverFailed, &instance,
                         &SingleInstance::askRunningInstance);
        // The tests read every result right after start returns.
        window->Form_Load();
    }

    // The card check is seen through the service receiving VerificaNumeroSerie.
    bool cardChecked() { return !stand.calls("VerificaNumeroSerie").isEmpty(); }
    QList<Dialogs::Shown> questions()
    {
        QList<Dialogs::Shown> found;
        // Only boxes with the update question are kept. Any other box is dropped with them.
        for (const auto &box : Dialogs::takeShown())
            if (box.text == question)
                found << box;
        return found;
    }

    std::unique_ptr<FtpServer> server;
    SoapService stand;
    QTemporaryDir keys;
    QString secretKey = keys.filePath("release.key");
    TempCard card;
    Settings settings;
    ProgramState state;
    FixedDriveList drives;
    RecordingPlatform platform;
    // instanceFolder is declared before instance, so its path exists when instance is built. The
    // same holds for keys before secretKey.
    QTemporaryDir instanceFolder;
    SingleInstance instance{instanceFolder.path()};
    int startedWhenHandedOver = -1;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(Update, SameVersionOffersNothing)
{
    // A release is on the server, but the version announced equals the running one, so nothing is
    // offered.
    stand.answer({{"VersaoAtual", "2.9"}});
    placeNewVersion();
    start();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(cardChecked());
    EXPECT_FALSE(window->isClosed());
    EXPECT_FALSE(window->frmSplash().isVisible());
}

TEST_F(Update, OnlyALaterVersionIsOffered)
{
    // The table shows comparison by numeric parts against 2.9. "2.10" and "2.90" are later because
    // 10 and 90 exceed 9, and "2.9.1" is later, while "2.9.0" counts as equal. Empty, suffixed,
    // prefixed and doubled-dot strings offer nothing.
    const std::pair<const char *, bool> announced[] = {
        {"3.0", true},  {"2.10", true},      {"2.9.1", true},  {"10", true},
        {"2.90", true}, {"2.8", false},      {"2.9.0", false}, {"2", false},
        {"", false},    {"3.0-beta", false}, {"v3.0", false},  {"3..0", false}};
    for (const auto &[offered, later] : announced) {
        SCOPED_TRACE(offered);
        stand.answer({{"VersaoAtual", offered}});
        // No is queued in case a question comes, so no download starts.
        Dialogs::answerNext(false);
        start();
        const auto boxes = questions();
        ASSERT_EQ(boxes.size(), later ? 1 : 0);
        if (later) {
            EXPECT_EQ(boxes[0].kind, Dialogs::Shown::Kind::YesNo);
            EXPECT_EQ(boxes[0].title, "Velora");
        }
        // No, or nothing to offer: nothing downloaded, the start-up goes on with the card check.
        EXPECT_TRUE(platform.startedPrograms.isEmpty());
        EXPECT_FALSE(window->isClosed());
        EXPECT_FALSE(window->frmSplash().isVisible());
    }
    EXPECT_TRUE(cardChecked());
}

TEST_F(Update, OlderSignedReleaseIsNeitherOfferedNorStarted)
{
    stand.answer({{"VersaoAtual", "2.8"}});
    // Both the release and the announcement are 2.8, which is not later. The server's count shows
    // nothing was even fetched.
    placeNewVersion("the old release", "2.8");
    Dialogs::answerNext(true);
    start();
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_TRUE(platform.startedPrograms.isEmpty());
    EXPECT_TRUE(ftp().stopAndCount()["retrieved"].toArray().isEmpty());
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
    // The lock is taken first, so the handover has something to release.
    ASSERT_FALSE(instance.askRunningInstance());
    Dialogs::answerNext(true);
    start();
    // The running Kivo let go before the new version started, which then finds none.
    EXPECT_EQ(startedWhenHandedOver, 0);
    EXPECT_FALSE(SingleInstance(instanceFolder.path()).askRunningInstance());

    ASSERT_EQ(platform.startedPrograms.size(), 1);
    const QString program = platform.startedPrograms.first();
    const QFileInfo info(program);
    EXPECT_EQ(info.fileName(), "envio.exe");
    // The private folder's name starts with a fixed 12-character prefix and lies directly under
    // PastaTemporaria.
    EXPECT_EQ(info.dir().dirName().left(12), "kivo-update-");
    EXPECT_EQ(QDir::cleanPath(info.dir().absolutePath() + "/.."),
              QDir::cleanPath(PastaTemporaria()));
#ifdef Q_OS_UNIX // on Windows the user's own temporary folder keeps others out
    // On Unix, the private folder must grant group and others no permission of any kind.
    const QFileDevice::Permissions othersAndGroup =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_FALSE(QFileInfo(info.path()).permissions() & othersAndGroup);
#endif
    EXPECT_TRUE(info.isExecutable());
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "new version's bytes");
    f.close(); // Windows removes no open file
    // The manifest is copied beside the program.
    EXPECT_TRUE(QFile::exists(program + ".manifest"));

    // A started update closes the window before the card is ever checked.
    EXPECT_TRUE(window->actions().update.started());
    EXPECT_TRUE(window->isClosed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->frmSplash().isVisible());
    EXPECT_FALSE(cardChecked());
    QDir(info.path()).removeRecursively();
}

TEST_F(Update, FailedDownloadStartsNothingEvenWithAnOldCopyAround)
{
    stand.answer({{"VersaoAtual", "3.0"}});
    // A program left loose in the temporary folder must not be started in place of a download that
    // failed.
    const QString stale = PastaTemporaria() + "envio.exe";
    QFile old(stale);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("someone else's program");
    old.close();
    const QStringList before = QDir(PastaTemporaria()).entryList({"kivo-update-*"}, QDir::Dirs);

    Dialogs::answerNext(true);
    start(); // no envio.exe on the server
    EXPECT_TRUE(platform.startedPrograms.isEmpty());
    EXPECT_FALSE(window->actions().update.started());
    EXPECT_FALSE(window->isClosed());
    EXPECT_TRUE(cardChecked());
    EXPECT_FALSE(window->frmSplash().isVisible());
    // A failed download leaves no new private folder behind.
    EXPECT_EQ(QDir(PastaTemporaria()).entryList({"kivo-update-*"}, QDir::Dirs), before);
    QFile::remove(stale);
}

TEST_F(Update, ProgramThatCannotStartLetsTheStartUpGoOn)
{
    stand.answer({{"VersaoAtual", "3.0"}});
    placeNewVersion();
    // When the start fails, handOverFailed takes the lock back, and start-up carries on to the
    // card check.
    platform.startSucceeds = false;
    ASSERT_FALSE(instance.askRunningInstance());
    Dialogs::answerNext(true);
    start();
    EXPECT_EQ(platform.startedPrograms.size(), 1);
    EXPECT_TRUE(
        SingleInstance(instanceFolder.path()).askRunningInstance()); // still the running Kivo
    EXPECT_FALSE(window->isClosed());
    EXPECT_TRUE(cardChecked());
    QDir(QFileInfo(platform.startedPrograms.first()).path()).removeRecursively();
}

TEST_F(Update, UnreachableServiceMakesNoVersionCall)
{
    settings.service.primaryEndpoint = refusingEndpoint();
    // The service fails VersaoAtual, and the primary endpoint refuses connections. The single call
    // counted is the endpoint test, after which no version is asked.
    stand.answer({{"fail", QJsonObject{{"VersaoAtual", "http500"}}}});
    start();
    EXPECT_FALSE(state.ServicoDisponivel);
    EXPECT_EQ(stand.calls("VersaoAtual").size(), 1); // the endpoint test alone
    EXPECT_TRUE(questions().isEmpty());
}

// Whatever cannot be shown to come from the service's key, for this version and this
// platform, is never started: no message, and the start-up goes on as after any failed update.
TEST_F(Update, ProgramThatTheSignedManifestDoesNotVouchForIsNeverStarted)
{
    // This overwrites one byte at offset 20 in place, keeping the size. Only a content check
    // catches it, unlike the append case below that changes the size.
    const auto changeByte = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadWrite);
        f.seek(20);
        f.write("X");
    };
    struct Case {
        const char *what;
        std::function<void(Update &)> arrange;
    };
    const Case cases[] = {
        {"no key in the settings", [](Update &t) { t.settings.signingPublicKey.clear(); }},
        {"a key that is not one", [](Update &t) { t.settings.signingPublicKey = "bm90IGEga2V5"; }},
        {"no manifest on the server", [](Update &t) { QFile::remove(t.serverManifest()); }},
        {"no signature of the manifest",
         [](Update &t) { QFile::remove(t.serverManifest() + ".sig"); }},
        {"the manifest changed after signing", [&](Update &t) { changeByte(t.serverManifest()); }},
        {"the program changed after signing", [&](Update &t) { changeByte(t.serverProgram()); }},
        {"a program of another size",
         [](Update &t) {
             QFile f(t.serverProgram());
             f.open(QIODevice::Append);
             f.write("more");
         }},
        {"signed with another key",
         [](Update &t) { t.settings.signingPublicKey = t.makeKeys(t.keys.filePath("other.key")); }},
        {"a manifest for another version",
         [](Update &t) { t.placeNewVersion("#!/bin/sh\necho planted\n", "3.1"); }},
        {"a manifest for another platform",
         [](Update &t) {
             t.placeNewVersion("#!/bin/sh\necho planted\n", "3.0",
                               thisPlatform() == "linux-x64" ? "windows-x64" : "linux-x64");
         }},
        {"the program's own signature without a manifest",
         [](Update &t) {
             QFile::remove(t.serverManifest());
             QFile::remove(t.serverManifest() + ".sig");
             // The program alone is signed, so no manifest vouches for its version or platform.
             signingTool({"sign", t.secretKey, t.serverProgram()});
         }},
        {"a program past 256 MiB",
         [](Update &t) {
             QFile f(t.serverProgram());
             f.open(QIODevice::ReadWrite);
             // 257 MiB is 269,484,032 bytes, just past the limit in the test's name. The file is
             // properly signed, so its size alone must refuse it.
             f.resize(257LL << 20); // sparse: costs no disk on the server
             f.close();
             signingTool({"sign-update", t.secretKey, t.serverProgram(), "3.0", thisPlatform()});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own key file named by index, so the fourth case uses release-3.key.
        // The release is then signed with it, and arrange breaks exactly one thing.
        secretKey = keys.filePath(QString("release-%1.key").arg(&c - cases));
        settings.signingPublicKey = makeKeys(secretKey);
        stand.answer({{"VersaoAtual", "3.0"}});
        placeNewVersion("#!/bin/sh\necho planted\n");
        c.arrange(*this);
        const QStringList before = QDir(PastaTemporaria()).entryList({"kivo-update-*"}, QDir::Dirs);
        Dialogs::answerNext(true);
        start();
        EXPECT_TRUE(platform.startedPrograms.isEmpty());
        EXPECT_FALSE(window->actions().update.started());
        EXPECT_FALSE(window->isClosed());
        EXPECT_TRUE(cardChecked());
        // The only box shown is the question: a refused program brings no message.
        EXPECT_EQ(Dialogs::takeShown().size(), 1); // the question alone
        EXPECT_EQ(QDir(PastaTemporaria()).entryList({"kivo-update-*"}, QDir::Dirs), before);
    }
}

// A signature file of any size is never fetched beyond the 64 bytes of a signature, and
// nothing else is fetched after it.
TEST_F(Update, HugeSignatureIsNotDownloaded)
{
    stand.answer({{"VersaoAtual", "3.0"}});
    placeNewVersion();
    QFile sig(serverManifest() + ".sig");
    ASSERT_TRUE(sig.open(QIODevice::ReadWrite));
    // 200 MiB is 209,715,200 bytes. The retrieved list must stay empty, so neither the signature
    // nor the program is fetched.
    ASSERT_TRUE(sig.resize(200LL << 20)); // sparse
    sig.close();
    Dialogs::answerNext(true);
    start();
    EXPECT_TRUE(platform.startedPrograms.isEmpty());
    EXPECT_TRUE(cardChecked());
    EXPECT_EQ(ftp().stopAndCount()["retrieved"].toArray(), QJsonArray()); // refused on its size
}

TEST_F(Update, PrivateFolderOfAnEarlierRunIsRemovedAtTheNextStart)
{
    stand.answer({{"VersaoAtual", "3.0"}});
    placeNewVersion();
    Dialogs::answerNext(true);
    start();
    ASSERT_EQ(platform.startedPrograms.size(), 1);
    const QString folder = QFileInfo(platform.startedPrograms.first()).path();
    ASSERT_TRUE(QFileInfo(folder).isDir());

    // The second start announces no newer version, yet still removes the private folder from the
    // first run.
    stand.answer({{"VersaoAtual", "2.9"}});
    start();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(Update, TricklingServerCannotHoldTheStartUp)
{
    // The server is rebuilt with the trickle option, and a stall limit of 2 seconds is set. The 64
    // KiB download must be given up without starting anything, and start-up goes on.
    server.reset();
    settings.ftp = ftp({"--trickle", "2"}).settings();
    settings.ftp.stallTimeoutSeconds = 2;
    stand.answer({{"VersaoAtual", "3.0"}});
    placeNewVersion(QByteArray(64 * 1024, 'x'));
    Dialogs::answerNext(true);
    start();
    EXPECT_TRUE(platform.startedPrograms.isEmpty());
    EXPECT_TRUE(cardChecked());
    EXPECT_FALSE(window->frmSplash().isVisible());
}
