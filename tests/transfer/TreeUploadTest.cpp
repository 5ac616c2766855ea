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
    Upload(FtpServer &server, const TempCard &source, int connectionCount,
           const QString &uploadName = "SERIAL_090220231405")
        : settings(server.settings(site)), session(ftp, settings), card(source), name(uploadName),
          connections(connectionCount)
    {
        QDir().mkpath(server.root() + uploads);
    }

    bool run(bool resume = false)
    {
        TotalArquivos = 0;
        ArquivoAtual = 0;
        ContaArquivos(card.root(), card.root(), TotalArquivos);
        session.ConectaFtp();
        session.ftp.createRemoteFolder(session.layout.uploadsFolder + name);
        session.DesconectaFtp();
        TreeUpload upload{session, card.root(), name, ArquivoAtual,
                          [this] { progress << ArquivoAtual.value(); }};
        upload.connections = connections;
        upload.resume = resume;
        const bool sent = upload.EnviaPasta(card.root());
        filesDone = upload.filesDone();
        failure = upload.lastFailure;
        return sent;
    }

    FtpSettings settings;
    FtpClient ftp;
    FtpSession session;
    const TempCard &card;
    QString name;
    Int16 TotalArquivos;
    Int16 ArquivoAtual;
    QList<int> progress;
    int connections;
    int filesDone = 0;
    QString failure;
};

int fileCount(const QMap<QString, QByteArray> &tree)
{
    return int(std::count_if(tree.begin(), tree.end(), [](const QByteArray &v) { return v != "<dir>"; }));
}

// Every behaviour of the upload holds for one connection and for several.
class TreeUploadTest : public ::testing::TestWithParam<int> {
protected:
    int connections() const { return GetParam(); }
    bool oneByOne() const { return GetParam() == 1; }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Connections, TreeUploadTest, ::testing::Values(1, 4),
                         [](const auto &test) { return std::to_string(test.param) + "_connections"; });

TEST_P(TreeUploadTest, CardArrivesWholeLessTheSystemFolders)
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
    Upload upload(server, card, connections());
    ASSERT_TRUE(upload.run());

    auto expected = treeContents(card.root());
    for (const char *skipped : {"System Volume Information", "DATALOG/Old System Versions",
                                   "DATALOG/20230210/deeper/SYSTEM VOLUME information"})
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().startsWith(skipped) ? expected.erase(it) : std::next(it);
    EXPECT_EQ(treeContents(server.root() + uploads + upload.name), expected);

    const int files = fileCount(expected);
    EXPECT_EQ(upload.TotalArquivos.value(), files);
    EXPECT_EQ(upload.filesDone, files);
    if (oneByOne()) {
        EXPECT_EQ(upload.ArquivoAtual.value(), files);
        QList<int> oneToTotal;
        for (int i = 1; i <= files; ++i)
            oneToTotal << i;
        EXPECT_EQ(upload.progress, oneToTotal);
    }
    // One login for each connection: the one that creates the folders sends files too.
    EXPECT_EQ(server.stopAndCount()["logins"].toInt(), connections());
}

TEST_P(TreeUploadTest, EmptyCardCreatesOnlyTheUploadFolder)
{
    FtpServer server;
    TempCard card;
    Upload upload(server, card, connections());
    EXPECT_TRUE(upload.run());
    EXPECT_EQ(upload.TotalArquivos.value(), 0);
    EXPECT_TRUE(upload.progress.isEmpty());
    EXPECT_TRUE(QDir(server.root() + uploads + upload.name).exists());
    EXPECT_TRUE(treeContents(server.root() + uploads + upload.name).isEmpty());
}

TEST_P(TreeUploadTest, FileFailingThreeTimesIsStoredOnTheFourth)
{
    FtpServer server({"--fail-stor", "3", "--fail-stor-path", "STR.edf"});
    TempCard card;
    card.resMed();
    Upload upload(server, card, connections());
    ASSERT_TRUE(upload.run());
    EXPECT_EQ(upload.filesDone, upload.TotalArquivos.value());
    EXPECT_EQ(treeContents(server.root() + uploads + upload.name), treeContents(card.root()));
}

TEST_P(TreeUploadTest, FileFailingFourTimesStopsTheUpload)
{
    FtpServer server({"--fail-stor", "4", "--fail-stor-path", "A/b.edf"});
    TempCard card;
    card.file("A/a.edf", "a").file("A/b.edf", "b").file("A/c.edf", "c").file("Z/z.edf", "z")
        .file("root.txt", "r");
    // Later files, which the other connections would reach while b.edf fails.
    for (int i = 0; i < 40; ++i)
        card.file(QString("later/%1.edf").arg(i), QByteArray(64 << 10, 'l'));
    Upload upload(server, card, connections());
    EXPECT_FALSE(upload.run());
    const QString sent = server.root() + uploads + upload.name;
    EXPECT_FALSE(QFile::exists(sent + "/A/b.edf"));
    EXPECT_LT(upload.filesDone, upload.TotalArquivos.value() - 1);
    const int stores = server.stopAndCount()["stores"].toInt();
    if (oneByOne()) {
        EXPECT_FALSE(QFile::exists(sent + "/root.txt"));
        EXPECT_EQ(stores, upload.ArquivoAtual.value() - 1 + 4);
    } else {
        EXPECT_GE(stores, 4); // b.edf's four attempts among them
    }
}

TEST_P(TreeUploadTest, DroppedConnectionDuringATransferEndsAsAFailure)
{
    FtpServer server({"--drop-on", "STR.edf"});
    TempCard card;
    card.resMed();
    Upload upload(server, card, connections());
    EXPECT_FALSE(upload.run());
}

TEST_P(TreeUploadTest, FailedUploadResumesWithTheFilesNotThereWhole)
{
    // STR.edf fails four times, then the server takes it.
    FtpServer server({"--fail-stor", "4", "--fail-stor-path", "STR.edf"});
    TempCard card;
    card.resMed();
    for (int i = 0; i < 8; ++i) // sent before STR.edf: a folder's subfolders come first
        card.file(QString("DATALOG/2026121%1/night.edf").arg(i), QByteArray(1000, 'n'));
    Upload upload(server, card, connections());
    ASSERT_FALSE(upload.run());

    // What arrived is marked with an old time; one file the line cut short is not whole.
    const QString folder = server.root() + uploads + upload.name;
    const QDateTime marked = QDateTime::currentDateTime().addDays(-1);
    QStringList whole;
    bool cut = false;
    const auto arrived = treeContents(folder);
    for (const auto &[path, content] : arrived.asKeyValueRange()) {
        if (content == "<dir>")
            continue;
        QFile f(folder + '/' + path);
        if (!cut && content.size() > 1) {
            cut = f.resize(1); // the cut one: sent again
            continue;
        }
        f.open(QIODevice::ReadWrite);
        f.setFileTime(marked, QFileDevice::FileModificationTime);
        whole << path;
    }
    ASSERT_TRUE(cut && !whole.isEmpty());

    ASSERT_TRUE(upload.run(true));
    EXPECT_EQ(treeContents(folder), treeContents(card.root()));
    for (const QString &path : whole) // not sent again
        EXPECT_EQ(QFileInfo(folder + '/' + path).lastModified(), marked) << qPrintable(path);
    EXPECT_EQ(upload.filesDone, upload.TotalArquivos.value());
}

TEST_P(TreeUploadTest, ConnectionsTheServerRefusesAreDoneWithout)
{
    FtpServer server({"--max-connections", "2"});
    TempCard card;
    card.resMed();
    Upload upload(server, card, connections());
    ASSERT_TRUE(upload.run()) << qPrintable(upload.failure);
    EXPECT_EQ(treeContents(server.root() + uploads + upload.name), treeContents(card.root()));
    EXPECT_EQ(server.stopAndCount()["logins"].toInt(), qMin(connections(), 2));
}
