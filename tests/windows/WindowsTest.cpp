// What only Windows has: drive letters, its temporary folder, paths written with drive letters
// and backslashes, and how a program is started. ("Cliente" from the registry is read in the
// settings tests, which write it where each platform keeps it.)
#include "card/CardLocator.h"
#include "card/DriveList.h"
#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/TempFolder.h"
#include "transfer/TreeUpload.h"
#include "ui/DesktopPlatform.h"
#include "ui/Dialogs.h"
#include "ui/MainWindow.h"

#include "support/FtpServer.h"
#include "support/SigningTool.h"
#include "support/SoapService.h"
#include "support/TempCard.h"
#include "support/TreeCompare.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <windows.h>

namespace {

const QString base = "/Lunvik/velora.example/wwwroot/VazudideVeroz/";

// The drive the test run links to a ResMed card ("E:"), or nothing outside that run.
QString cardDrive()
{
    return qEnvironmentVariable("KIVO_TEST_CARD_DRIVE");
}

} // namespace

TEST(WindowsDrives, EveryLetterInOrderThenTheExtraFolders)
{
    if (cardDrive().isEmpty())
        GTEST_SKIP() << "KIVO_TEST_CARD_DRIVE names no drive linked to a card";
    QStringList letters;
    const DWORD present = GetLogicalDrives();
    for (int i = 0; i < 26; ++i)
        if (present & (1u << i))
            letters << QString("%1:/").arg(QChar('A' + i));
    ASSERT_TRUE(letters.contains(cardDrive() + "/"));

    const SystemDriveList drives({R"(Z:\tmp\leitor de cartao\\)", "D:"});
    EXPECT_EQ(drives.drives(), (letters + QStringList{"Z:/tmp/leitor de cartao/", "D:/"}));
    EXPECT_EQ(LocalizaCartao(SystemDriveList()), cardDrive() + "/");
}

TEST(WindowsPaths, DriveLettersAndBackslashes)
{
    struct Case {
        QString path, root;
    };
    for (const Case &c : {Case{R"(E:\)", "E:/"}, Case{"E:/", "E:/"}, Case{"e:", "e:/"},
                          Case{R"(D:\Leitor\SD\)", "D:/Leitor/SD/"},
                          Case{R"(\\servidor\cartao)", "//servidor/cartao/"}}) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(driveRoot(c.path), c.root);
    }
    EXPECT_EQ(relativeToCard("E:/", "E:/DATALOG/20230210/x.edf"), "DATALOG/20230210/x.edf");
}

// A card at the root of a drive letter arrives whole, every remote name with "/" only.
TEST(WindowsPaths, CardAtADriveRootArrivesWhole)
{
    if (cardDrive().isEmpty())
        GTEST_SKIP() << "KIVO_TEST_CARD_DRIVE names no drive linked to a card";
    const QString root = cardDrive() + "/";
    FtpServer server;
    QDir().mkpath(server.root() + base + "Uploads/CARD");
    const FtpSettings settings = server.settings();
    FtpClient ftp;
    FtpSession session(ftp, settings);
    Int16 total;
    Int16 current;
    ContaArquivos(root, root, total);
    TreeUpload upload{session, root, "CARD", current, [] {}};
    ASSERT_TRUE(upload.EnviaPasta(root)) << upload.lastFailure.toStdString();
    EXPECT_EQ(treeContents(server.root() + base + "Uploads/CARD"), treeContents(root));
    EXPECT_EQ(total.value(), upload.filesDone());
}

TEST(WindowsPaths, TemporaryFolderIsTheUsersOwn)
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    ASSERT_GT(length, 0u);
    const QString expected =
        QDir::fromNativeSeparators(QString::fromWCharArray(buffer, int(length)));
    EXPECT_EQ(PastaTemporaria().toLower(), driveRoot(expected).toLower());
    EXPECT_TRUE(PastaTemporaria().endsWith('/'));
}

// What the recording stand-in for the update program wrote about its start.
static QMap<QString, QString> readStartRecord(const QString &record)
{
    QFile file(record);
    QMap<QString, QString> started;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        for (const QString &line : QString::fromLocal8Bit(file.readAll()).split('\n'))
            started[line.section('=', 0, 0)] = line.section('=', 1);
    return started;
}

// The update program starts from a private folder under the temporary folder, minimized.
TEST(WindowsUpdate, ProgramStartsMinimizedFromItsOwnFolder)
{
    SoapService stand;
    stand.answer({{"VersaoAtual", "3.0"}});
    FtpServer server;
    QDir().mkpath(server.root() + base);
    const QString served = server.root() + base + "envio.exe";
    ASSERT_TRUE(QFile::copy(KIVO_SHOW_RECORDER, served));
    QTemporaryDir keys;
    const QString secret = keys.filePath("release.key");
    const QString publicKey = makeReleaseKeys(secret);
    ASSERT_TRUE(signingTool({"sign-update", secret, served, "3.0", "windows-x64"}));

    Settings settings;
    settings.ftp = server.settings();
    settings.service = stand.settings();
    settings.signingPublicKey = publicKey;
    ProgramState state;
    FixedDriveList drives;
    DesktopPlatform platform;
    Dialogs::setAnsweringMode(true);
    Dialogs::answerNext(true); // "Deseja atualizar agora?"
    MainWindow window(settings, state, drives, platform);
    window.Form_Load();
    EXPECT_TRUE(window.isClosed());

    const QDir temporary(PastaTemporaria());
    QString record;
    const QDeadlineTimer deadline(20000);
    while (record.isEmpty() && !deadline.hasExpired()) {
        for (const QString &folder : temporary.entryList({"kivo-update-*"}, QDir::Dirs))
            if (QFile::exists(temporary.filePath(folder + "/started.txt")))
                record = temporary.filePath(folder + "/started.txt");
        QTest::qWait(50);
    }
    ASSERT_FALSE(record.isEmpty()) << "the update program did not run";
    const auto started = readStartRecord(record);
    EXPECT_EQ(started["show"].toInt(), SW_SHOWMINIMIZED);
    EXPECT_EQ(started["uses_show_window"].toInt(), 1);
    EXPECT_EQ(QDir::fromNativeSeparators(started["program"]).toLower(),
              (QFileInfo(record).absolutePath() + "/envio.exe").toLower());
    QDir(QFileInfo(record).absolutePath()).removeRecursively();
}

// An update program that needs administrator rights is started through the shell, which asks
// the user for them, still minimized.
TEST(WindowsUpdate, ProgramThatNeedsRightsIsStartedThroughTheShell)
{
    QTemporaryDir folder;
    const QString program = folder.filePath("envio.exe");
    ASSERT_TRUE(QFile::copy(KIVO_SHOW_RECORDER, program));
    ASSERT_TRUE(DesktopPlatform::startAskingForRights(program));
    const QString record = folder.filePath("started.txt");
    const QDeadlineTimer deadline(20000);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QTest::qWait(50);
    QTest::qWait(200); // the record is written whole
    const auto started = readStartRecord(record);
    EXPECT_EQ(started["show"].toInt(), SW_SHOWMINIMIZED);
    EXPECT_EQ(QDir::fromNativeSeparators(started["program"]).toLower(),
              QDir::fromNativeSeparators(program).toLower());
}
