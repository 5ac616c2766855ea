#include "transfer/TreeUpload.h"

#include "support/FtpServer.h"
#include "support/TempCard.h"
#include "support/TreeCompare.h"

#include <gtest/gtest.h>

namespace {

const QString site = "velora.example";
const QString uploads = "/Lunvik/velora.example/wwwroot/VazudideVeroz/Uploads/";

// Uploads `card` the way the send action does: count, create the upload folder, send.
struct Upload {
    Upload(FtpServer &server, const TempCard &source, const QString &uploadName = "SERIAL_090220231405")
        : settings(server.settings(site)), session(ftp, settings), card(source), name(uploadName)
    {
        QDir().mkpath(server.root() + uploads);
    }

    bool run()
    {
        ContaArquivos(card.root(), card.root(), TotalArquivos);
        session.ConectaFtp();
        session.ftp.createRemoteFolder(session.layout.uploadsFolder + name);
        session.DesconectaFtp();
        TreeUpload upload{session, card.root(), name, ArquivoAtual,
                          [this] { progress << ArquivoAtual.value(); }};
        return upload.EnviaPasta(card.root());
    }

    FtpSettings settings;
    FtpClient ftp;
    FtpSession session;
    const TempCard &card;
    QString name;
    Int16 TotalArquivos;
    Int16 ArquivoAtual;
    QList<int> progress;
};

} // namespace

TEST(TreeUpload, CardArrivesWholeLessTheSystemFolders)
{
    FtpServer server;
    TempCard card;
    card.resMed()
        .file("System Volume Information/IndexerVolumeGuid", "guid")
        .file("DATALOG/Old System Versions/x.bin", "old")
        .file("DATALOG/20230210/deeper/SYSTEM VOLUME information/y", "y")
        .folder("EMPTY")
        .file(".fseventsd/fseventsd-uuid", "mac")
        .file("._STR.edf", "mac");
    Upload upload(server, card);
    ASSERT_TRUE(upload.run());

    auto expected = treeContents(card.root());
    for (const char *skipped : {"System Volume Information", "DATALOG/Old System Versions",
                                   "DATALOG/20230210/deeper/SYSTEM VOLUME information"})
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().startsWith(skipped) ? expected.erase(it) : std::next(it);
    EXPECT_EQ(treeContents(server.root() + uploads + upload.name), expected);

    const int files = int(std::count_if(expected.begin(), expected.end(),
                                         [](const QByteArray &v) { return v != "<dir>"; }));
    EXPECT_EQ(upload.TotalArquivos.value(), files);
    EXPECT_EQ(upload.ArquivoAtual.value(), files);
    QList<int> oneToTotal;
    for (int i = 1; i <= files; ++i)
        oneToTotal << i;
    EXPECT_EQ(upload.progress, oneToTotal);
    EXPECT_EQ(server.stopAndCount()["logins"].toInt(), 1); // one login for the whole tree
}

TEST(TreeUpload, EmptyCardCreatesOnlyTheUploadFolder)
{
    FtpServer server;
    TempCard card;
    Upload upload(server, card);
    EXPECT_TRUE(upload.run());
    EXPECT_EQ(upload.TotalArquivos.value(), 0);
    EXPECT_TRUE(upload.progress.isEmpty());
    EXPECT_TRUE(QDir(server.root() + uploads + upload.name).exists());
    EXPECT_TRUE(treeContents(server.root() + uploads + upload.name).isEmpty());
}

TEST(TreeUpload, FileFailingThreeTimesIsStoredOnTheFourth)
{
    FtpServer server({"--fail-stor", "3", "--fail-stor-path", "STR.edf"});
    TempCard card;
    card.resMed();
    Upload upload(server, card);
    ASSERT_TRUE(upload.run());
    EXPECT_EQ(upload.ArquivoAtual.value(), upload.TotalArquivos.value());
    EXPECT_EQ(treeContents(server.root() + uploads + upload.name), treeContents(card.root()));
}

TEST(TreeUpload, FileFailingFourTimesStopsTheUpload)
{
    FtpServer server({"--fail-stor", "4", "--fail-stor-path", "A/b.edf"});
    TempCard card;
    card.file("A/a.edf", "a").file("A/b.edf", "b").file("A/c.edf", "c").file("Z/z.edf", "z")
        .file("root.txt", "r");
    Upload upload(server, card);
    EXPECT_FALSE(upload.run());
    const QString sent = server.root() + uploads + upload.name;
    EXPECT_FALSE(QFile::exists(sent + "/A/b.edf"));
    EXPECT_FALSE(QFile::exists(sent + "/root.txt"));
    EXPECT_EQ(server.stopAndCount()["stores"].toInt(), upload.ArquivoAtual.value() - 1 + 4);
}

TEST(TreeUpload, DroppedConnectionDuringATransferEndsAsAFailure)
{
    FtpServer server({"--drop-on", "STR.edf"});
    TempCard card;
    card.resMed();
    Upload upload(server, card);
    EXPECT_FALSE(upload.run());
}

TEST(TreeUpload, MoreThan32767FilesCannotBeCounted)
{
    TempCard card;
    for (int folder = 0; folder < 33; ++folder) {
        card.folder(QString::number(folder));
        for (int i = 0; i < (folder < 32 ? 1000 : 768); ++i)
            QFile(card.path(QString("%1/%2").arg(folder).arg(i))).open(QIODevice::WriteOnly);
    }
    Int16 total;
    EXPECT_THROW(ContaArquivos(card.root(), card.root(), total), OverflowError);
    EXPECT_EQ(total.value(), 32767);
}
