// A card or a server that tries to make the program write, send or show what it must not.
#include "WindowFixture.h"

#include "transfer/FtpSession.h"

#include <QTemporaryDir>

// Uses WindowFixture's card, server, service stand and helpers unchanged.
class HostileInput : public WindowFixture {};

TEST_F(HostileInput, SerialThatIsNoSerialMakesNoUsableCard)
{
    // Serials that climb out of a folder, name the current or parent folder, carry HTML or hold a
    // space.
    for (const QByteArray bad : {"../../x", "..", ".", "<b style='color:red'>1</b>", "12 34"}) {
        SCOPED_TRACE(bad.constData());
        // The bad serial is written where the identification file carries #SRN.
        card.file("Identification.tgt", "#SRN " + bad + " #PNA AirSense_10\r\n\n");
        start();
        EXPECT_TRUE(shown("imgInsiraCartao"));
        EXPECT_FALSE(shown("Picture1"));
        click("Picture1"); // hidden, but a stale click must send nothing either
        EXPECT_TRUE(uploads().isEmpty());
        const auto stored = treeContents(ftp().root());
        // Every stored entry is the "<dir>" marker, so the server holds folders only and not a
        // single file.
        EXPECT_EQ(std::count(stored.begin(), stored.end(), "<dir>"), stored.size()); // no file
        // The service is never asked about a serial that was refused.
        EXPECT_TRUE(stand.calls("VerificaNumeroSerie").isEmpty());
    }
}

TEST_F(HostileInput, ClientsNameIsShownAsPlainText)
{
    card.resMed(serial.toLatin1());
    stand.answer(
        {{"VerificaNumeroSerie", "true"}, {"BuscaNomeCliente", "<font color=red>Ana</font>"}});
    start();
    auto *name = window->findChild<QLabel *>("lblCliente");
    // PlainText makes the name's markup show as characters instead of being rendered.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), "<font color=red>Ana</font> - " + serial);
}

TEST_F(HostileInput, InterruptedParametersExchangeIsRepairedByTheCardCheck)
{
    card.resMed(serial.toLatin1());
    // Leaves the card as an interrupted exchange would: the old settings renamed aside and a new
    // folder beside them.
    QDir(card.path("SETTINGS")).rename(card.path("SETTINGS"), card.path("SETTINGS.kivo-old"));
    card.file("SETTINGS.kivo-new/p.set", "n");
    const auto oldSettings = treeContents(card.path("SETTINGS.kivo-old"));
    start();
    EXPECT_TRUE(shown("Picture1"));
    // Of all SETTINGS* folders only SETTINGS itself is left after the card check.
    EXPECT_EQ(QDir(card.root()).entryList({"SETTINGS*"}, QDir::Dirs), QStringList{"SETTINGS"});
    // Its contents equal the old settings, so the old folder was restored and the new one dropped.
    EXPECT_EQ(treeContents(card.path("SETTINGS")), oldSettings);
}

TEST_F(HostileInput, NamesThatDifferOnlyInCaseFailTheParametersDownload)
{
    const QString remote = "Configuracoes/" + serial + "/SETTINGS/";
    // One pair collides at file level, the other at folder level; each pair differs only in case.
    const QStringList collisions[] = {{"a.set", "A.SET"}, {"dir1/x", "DIR1/y"}};
    card.resMed(serial.toLatin1()).file("SETTINGS/old.set", "old");
    for (const QStringList &names : collisions) {
        SCOPED_TRACE(names.join(", ").toStdString());
        server.reset();
        QDir().mkpath(serverPath(remote));
        // Sent through the server: where the test's own files ignore case, as on Windows,
        // they could not hold both names.
        FtpClient client;
        FtpSession session(client, ftp().settings());
        session.ConectaFtp();
        QTemporaryDir local;
        writeFile(local.filePath("p"), "p");
        for (const QString &name : names) {
            // The folder is created on the server before a file is put into it.
            if (name.contains('/'))
                client.createRemoteFolder(base + remote + name.section('/', 0, 0));
            // The test requires putFile to return 1 for each name before going on.
            ASSERT_EQ(client.putFile(local.filePath("p"), base + remote + name), 1);
        }
        session.DesconectaFtp();
        start();
        // The parameters button must be offered, so the failure comes from the download itself.
        ASSERT_TRUE(shown("Picture2"));
        expectParametersDownloadFailsLeavingTheCard();
    }
}

TEST_F(HostileInput, NamesWindowsWouldMapOrRefuseFailTheParametersDownload)
{
    const QString remote = base + "Configuracoes/" + serial + "/SETTINGS/";
    card.resMed(serial.toLatin1()).file("SETTINGS/old.set", "old");
    // Device names, a trailing dot or space, characters Windows forbids in names, and a
    // right-to-left override that makes the name read backwards.
    for (const QString &name : QStringList{"CON", "nul.txt", "COM1.txt", "AUX", "lpt9", "trailing.",
                                           "trailing ", "a<b", "why?", "star*", "pipe|", "quote\"",
                                           QString::fromUtf16(u"cod\u202Etxt.exe")}) {
        SCOPED_TRACE(name.toStdString());
        server.reset();
        QDir().mkpath(serverPath("Configuracoes/" + serial + "/SETTINGS"));
        // A valid good.set sits beside the bad name, so only the bad name can make the download
        // fail.
        writeFile(serverPath("Configuracoes/" + serial + "/SETTINGS/good.set"), "good");
        // Sent through the server, which holds any name, where the test's own files may not.
        FtpClient client;
        FtpSession session(client, ftp().settings());
        session.ConectaFtp();
        QTemporaryDir local;
        writeFile(local.filePath("p"), "p");
        ASSERT_EQ(client.putFile(local.filePath("p"), remote + name), 1);
        session.DesconectaFtp();
        start();
        ASSERT_TRUE(shown("Picture2"));
        expectParametersDownloadFailsLeavingTheCard();
    }
}

TEST_F(HostileInput, ParametersPast64MiBAreRefused)
{
    card.resMed(serial.toLatin1()).file("SETTINGS/old.set", "old");
    placeParameters();
    QFile big(serverPath("Configuracoes/" + serial + "/SETTINGS/zz.set"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // (64LL << 20) - 10 is 67108854 bytes, 10 short of 64 MiB; the files from placeParameters take
    // the total past it.
    big.resize((64LL << 20) - 10); // with the other two files, just past the limit
    big.close();
    start();
    expectParametersDownloadFailsLeavingTheCard();
}
