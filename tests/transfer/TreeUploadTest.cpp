#include "transfer/TreeUpload.h"

#include "support/FtpServer.h"
#include "support/TempCard.h"
#include "support/TreeCompare.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

    // Resuming goes on with what the earlier runs stored whole; otherwise all starts afresh.
    bool run(bool resume = false)
    {
        if (!resume)
            stored.clear();
        TotalArquivos = 0;
        ArquivoAtual = 0;
        ContaArquivos(card.root(), card.root(), TotalArquivos);
        session.ConectaFtp();
        session.ftp.createRemoteFolder(session.layout.uploadsFolder + name);
        session.DesconectaFtp();
        TreeUpload upload{session, card.root(), name, ArquivoAtual,
                          [this] { progress << ArquivoAtual.value(); }};
        upload.connections = connections;
        upload.stored = &stored;
        const bool sent = upload.EnviaPasta(card.root());
        filesDone = upload.filesDone();
        bytesMoved = upload.bytesMoved();
        failure = upload.lastFailure;
        connectionsUsed = upload.connectionsUsed();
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
    qint64 bytesMoved = 0;
    QString failure;
    int connectionsUsed = 0;
    StoredFiles stored;
};

int fileCount(const QMap<QString, QByteArray> &tree)
{
    return int(
        std::count_if(tree.begin(), tree.end(), [](const QByteArray &v) { return v != "<dir>"; }));
}

// Every behaviour of the upload holds for one connection and for several.
class TreeUploadTest : public ::testing::TestWithParam<int> {
protected:
    int connections() const { return GetParam(); }
    bool oneByOne() const { return GetParam() == 1; }
};

} // namespace

// One file after another, and the default: a sending that may grow its connections.
INSTANTIATE_TEST_SUITE_P(Connections, TreeUploadTest,
                         ::testing::Values(1, FtpSettings().connections), [](const auto &test) {
                             return std::to_string(test.param) + "_connections";
                         });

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
    EXPECT_EQ(upload.bytesMoved, countBytes(card.root(), card.root())); // each file's bytes once
    if (oneByOne()) {
        EXPECT_EQ(upload.ArquivoAtual.value(), files);
        QList<int> oneToTotal;
        for (int i = 1; i <= files; ++i)
            oneToTotal << i;
        EXPECT_EQ(upload.progress, oneToTotal);
    }
    // One login for each connection that took part: the session's own sends files too.
    EXPECT_EQ(server.stopAndCount()["logins"].toInt(), upload.connectionsUsed);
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
    card.file("A/a.edf", "a")
        .file("A/b.edf", "b")
        .file("A/c.edf", "c")
        .file("Z/z.edf", "z")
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

TEST_P(TreeUploadTest, FileTheServerKeptShortIsSentAgainWithinItsAttempts)
{
    struct Case {
        const char *what;
        QString keep, times;
        bool arrives;
        int stores;
    };
    for (const Case &c :
         {Case{"emptied once", "0", "1", true, 2}, Case{"shortened thrice", "100", "3", true, 4},
          Case{"always empty", "0", "9", false, 4}}) {
        SCOPED_TRACE(c.what);
        FtpServer server({"--short-stor", "STR.edf", "--short-stor-keep", c.keep,
                          "--short-stor-times", c.times});
        TempCard card;
        card.resMed();
        Upload upload(server, card, connections());
        EXPECT_EQ(upload.run(), c.arrives) << qPrintable(upload.failure);
        const QString sent = server.root() + uploads + upload.name;
        if (c.arrives) {
            EXPECT_EQ(treeContents(sent), treeContents(card.root()));
        } else {
            EXPECT_TRUE(upload.failure.contains("guarda 0 dos 2048 bytes"))
                << qPrintable(upload.failure);
        }
        // STR.edf's stores beside one for each of the other files.
        EXPECT_EQ(server.stopAndCount()["stores"].toInt(),
                  c.stores + upload.TotalArquivos.value() - 1);
    }
}

TEST_P(TreeUploadTest, ListingWithoutSizesIsCheckedFileByFile)
{
    for (const bool knowsSize : {true, false}) {
        SCOPED_TRACE(knowsSize ? "SIZE known" : "no size anywhere");
        const QStringList mlsdWithoutSizes{"--listing", "mlsd", "--no-listed-sizes"};
        FtpServer server(knowsSize ? mlsdWithoutSizes
                                   : mlsdWithoutSizes + QStringList{"--no-size"});
        TempCard card;
        card.resMed();
        Upload upload(server, card, connections());
        // Nothing tells the sizes: the files are never taken as sent.
        EXPECT_EQ(upload.run(), knowsSize) << qPrintable(upload.failure);
        if (!knowsSize) {
            EXPECT_TRUE(upload.failure.contains("não informa o tamanho"))
                << qPrintable(upload.failure);
        }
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

TEST_P(TreeUploadTest, FailedUploadResumesWithWhatItDidNotStoreWholeOrTheCardChanged)
{
    // STR.edf fails four times, then the server takes it.
    FtpServer server({"--fail-stor", "4", "--fail-stor-path", "STR.edf"});
    TempCard card;
    card.resMed();
    for (int i = 0; i < 8; ++i) // sent before STR.edf: a folder's subfolders come first
        card.file(QString("DATALOG/2026121%1/night.edf").arg(i), QByteArray(1000, 'n'));
    Upload upload(server, card, connections());
    ASSERT_FALSE(upload.run());

    // What arrived is marked with an old time, so a file sent again shows.
    const QString folder = server.root() + uploads + upload.name;
    const QDateTime marked = QDateTime::currentDateTime().addDays(-1);
    markFiles(folder, marked);
    // Those stored whole; a file under way when the failure came may be there too, but it was
    // abandoned, so it goes again.
    QStringList arrived = upload.stored.keys();
    arrived.sort();
    ASSERT_GE(arrived.size(), 2);
    // One of them changes on the card at the same size, as a device rewrites its settings.
    const QString rewritten = arrived.takeFirst();
    card.rewriteAtTheSameSize(rewritten);

    ASSERT_TRUE(upload.run(true)) << qPrintable(upload.failure);
    EXPECT_EQ(treeContents(folder), treeContents(card.root()));
    for (const QString &path : arrived) // not sent again
        EXPECT_EQ(QFileInfo(folder + '/' + path).lastModified(), marked) << qPrintable(path);
    EXPECT_NE(QFileInfo(folder + '/' + rewritten).lastModified(), marked) << qPrintable(rewritten);
    EXPECT_EQ(upload.filesDone, upload.TotalArquivos.value());
}

// The server keeps an old copy of a file, at the card's size, and refuses each store of the
// new one (451 before any data): the old copy is no sign that this sending stored the file,
// so the next sending stores it.
TEST_P(TreeUploadTest, AFileThatFailedIsSentAgainThoughTheServerHoldsACopyOfItsSize)
{
    FtpServer server({"--fail-stor", "4", "--fail-stor-path", "SETTINGS/x.set"});
    TempCard card;
    card.resMed().file("SETTINGS/x.set", "new!");
    Upload upload(server, card, connections());
    const QString folder = server.root() + uploads + upload.name;
    QDir().mkpath(folder + "/SETTINGS");
    QFile old(folder + "/SETTINGS/x.set");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old!");
    old.close();

    ASSERT_FALSE(upload.run());
    EXPECT_FALSE(upload.stored.contains("SETTINGS/x.set"));
    ASSERT_TRUE(upload.run(true)) << qPrintable(upload.failure);
    EXPECT_EQ(treeContents(folder), treeContents(card.root()));
}

// A server whose listings leave out dot files, as vsftpd's do by default: the check asks
// SIZE for a file the listing does not show before it counts as missing.
TEST_P(TreeUploadTest, FilesAListingHidesAreAskedForByName)
{
    for (const char *form : {"mlsd", "unix"}) {
        SCOPED_TRACE(form);
        FtpServer server({"--hide-dot-files", "--listing", form});
        TempCard card;
        card.resMed().file("._STR.edf", "mac").file("DATALOG/._night.edf", "mac");
        Upload upload(server, card, connections());
        ASSERT_TRUE(upload.run()) << qPrintable(upload.failure);
        EXPECT_EQ(treeContents(server.root() + uploads + upload.name), treeContents(card.root()));
        EXPECT_EQ(server.stopAndCount()["stores"].toInt(), fileCount(treeContents(card.root())));
    }
}

// A listing that fails is tried again as a listing, never answered by storing whole files
// again; one that fails every time fails the sending, and the failure names the listing.
TEST_P(TreeUploadTest, ListingsThatDropAreTriedAgainAsListings)
{
    struct Case {
        const char *droppedPerFolder;
        bool sent;
    };
    for (const Case c : {Case{"1", true}, Case{"100", false}}) {
        SCOPED_TRACE(c.droppedPerFolder);
        FtpServer server({"--drop-list", c.droppedPerFolder, "--listing", "dos12"});
        TempCard card;
        card.resMed();
        Upload upload(server, card, connections());
        EXPECT_EQ(upload.run(), c.sent) << qPrintable(upload.failure);
        const int files = fileCount(treeContents(card.root()));
        const int stores = server.stopAndCount()["stores"].toInt();
        // No file is sent again; a failure stops the files not yet sent.
        EXPECT_TRUE(c.sent ? stores == files : stores <= files) << stores << " of " << files;
        if (!c.sent) {
            EXPECT_TRUE(upload.failure.contains("não foi possível listar a pasta"))
                << qPrintable(upload.failure);
        }
    }
}

// A file that the device rewrites while it is sent (same size, new bytes) is sent again as
// one more attempt, so the server never keeps a file the card never held; one that keeps
// changing fails the sending, and the details say so.
TEST_P(TreeUploadTest, AFileThatChangesWhileItIsSentGoesAgain)
{
    for (const int rewrites : {1, 1000}) {
        SCOPED_TRACE(rewrites);
        FtpServer server({"--delay-ms", "40"}); // each reply late: the store takes its time
        TempCard card;
        card.resMed().file("big.edf", QByteArray(3 << 20, 'A'));
        Upload upload(server, card, connections());
        const QString onServer = server.root() + uploads + upload.name + "/big.edf";
        std::atomic<bool> done = false;
        std::thread device([&] {
            for (int i = 0; i < rewrites && !done; ++i) {
                while (!QFile::exists(onServer) && !done)
                    QThread::msleep(2);
                QThread::msleep(20);
                card.rewriteAtTheSameSize("big.edf");
            }
        });
        const bool sent = upload.run();
        done = true;
        device.join();
        if (rewrites == 1) {
            ASSERT_TRUE(sent) << qPrintable(upload.failure);
            EXPECT_EQ(treeContents(server.root() + uploads + upload.name),
                      treeContents(card.root()));
        } else {
            EXPECT_FALSE(sent);
            EXPECT_TRUE(upload.failure.contains("estava mudando durante o envio"))
                << qPrintable(upload.failure);
        }
    }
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

TEST_P(TreeUploadTest, ConnectionsTheServerNeverGreetsDoNotHoldTheEnd)
{
    if (oneByOne())
        GTEST_SKIP() << "one connection only";
    FtpServer server({"--greet-only", "1"}); // the session's own connection is greeted
    TempCard card;
    card.resMed();
    Upload upload(server, card, connections());
    QElapsedTimer sending;
    sending.start();
    EXPECT_TRUE(upload.run()) << qPrintable(upload.failure);
    EXPECT_LT(sending.elapsed(), 5000); // the connect time-out is 10 s
    EXPECT_EQ(treeContents(server.root() + uploads + upload.name), treeContents(card.root()));
}

// The folders go over the connections like the files: each made after its parent, each file
// sent after its folder is made, and files go while folders are still being made; the check
// lists a folder as soon as its files are stored, while others are still being sent.
TEST(TreeUploadInParallel, FoldersAreMadeAndCheckedAlongsideTheFilesParentsFirst)
{
    FtpServer server({"--threaded", "--delay-ms", "5"});
    TempCard card;
    card.resMed();
    for (int i = 0; i < 20; ++i)
        card.file(QString("DATALOG/202612%1/night.edf").arg(10 + i), "n");
    Upload upload(server, card, 4);
    ASSERT_TRUE(upload.run()) << qPrintable(upload.failure);
    const QString root = uploads + upload.name;
    QHash<QString, qsizetype> made;
    qsizetype lastFolder = -1, firstFile = -1, lastFile = -1, firstListing = -1;
    const QJsonArray sequence = server.stopAndCount()["sequence"].toArray();
    for (qsizetype k = 0; k < sequence.size(); ++k) {
        const QString command = sequence[k].toString().section(' ', 0, 0);
        const QString path = sequence[k].toString().section(' ', 1);
        const QString parent = path.section('/', 0, -2);
        if (parent.startsWith(root)) {
            EXPECT_TRUE(made.contains(parent) && made[parent] < k)
                << qPrintable(command + " " + path);
        }
        if (command == "MKD") {
            made.insert(path, k);
            lastFolder = k;
        } else if (command == "STOR") {
            firstFile = firstFile < 0 ? k : firstFile;
            lastFile = k;
        } else if (firstListing < 0) {
            firstListing = k;
        }
    }
    EXPECT_EQ(made.size(), 1 + 1 + 21 + 1) << "the root, DATALOG, its 21 nights and SETTINGS";
    EXPECT_LT(firstFile, lastFolder);
    EXPECT_GE(firstListing, 0);
    EXPECT_LT(firstListing, lastFile);
}

// Over a line far away (the server answers late) the sending goes from the two it starts with
// to the setting, and no further, whether or not the pace rises with each one at first (on a
// home line whose upload is the limit it rises little, yet each connection's wait for its
// replies is another's time to send). Near a server that answers one reply at a time, one
// more is tried and no further.
TEST(TreeUploadInParallel, ConnectionsGoToTheSettingOverAFarLineAndNearOnlyWhileThePaceRises)
{
    struct Case {
        const char *server;
        QStringList options;
        int fewestLogins, mostLogins;
    };
    const Case cases[] = {{"far away", {"--threaded", "--delay-ms", "20"}, 6, 6},
                          {"far away, one reply at a time", {"--delay-ms", "6"}, 6, 6},
                          {"near, one reply at a time", {"--delay-ms", "1"}, 2, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server);
        FtpServer server(c.options);
        TempCard card;
        card.resMed();
        for (int i = 0; i < 150; ++i)
            card.file(QString("DATALOG/20261210/%1.edf").arg(i), "n");
        Upload upload(server, card, 6);
        ASSERT_TRUE(upload.run()) << qPrintable(upload.failure);
        const int logins = server.stopAndCount()["logins"].toInt();
        EXPECT_GE(logins, c.fewestLogins);
        EXPECT_LE(logins, c.mostLogins);
        EXPECT_EQ(logins, upload.connectionsUsed);
    }
}

// A far server that never answers QUIT: each extra connection's goodbye is awaited 2 s at
// most, all of them at once, so the end costs 2 s however many connections there were; and
// a stop during that end cuts it at once.
TEST(TreeUploadInParallel, TheEndAwaitsTheGoodbyesAtOnceAndAStopCutsThem)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped at the end" : "to the end");
        FtpServer server({"--threaded", "--delay-ms", "20", "--silent-quit"});
        QDir().mkpath(server.root() + uploads);
        TempCard card;
        card.resMed();
        for (int i = 0; i < 60; ++i)
            card.file(QString("DATALOG/20261210/%1.edf").arg(i), "n");
        const int files = fileCount(treeContents(card.root()));
        const FtpSettings settings = server.settings(site);
        FtpClient ftp;
        FtpSession session(ftp, settings);
        Int16 current;
        TreeUpload upload{session, card.root(), "SERIAL_090220231405", current, [] {}};
        upload.connections = 6;
        std::atomic<bool> stopped = false;
        upload.stopped = [&] { return bool(stopped); };
        session.ConectaFtp();
        ASSERT_EQ(ftp.createRemoteFolder(session.layout.uploadsFolder + upload.uploadName), 1);
        session.DesconectaFtp();

        // Every file is stored and checked once the server has listed every folder; what is
        // left is the end.
        QElapsedTimer sinceStop;
        std::thread stopper([&] {
            while (upload.filesDone() < files && !stopped)
                QThread::msleep(5);
            QThread::msleep(500);
            if (stop) {
                sinceStop.start();
                stopped = true;
                upload.abortTransfers();
            }
        });
        QElapsedTimer sending;
        sending.start();
        const bool sent = upload.EnviaPasta(card.root());
        const qint64 took = sending.elapsed();
        stopper.join();
        EXPECT_EQ(upload.connectionsUsed(), 6);
        if (stop) {
            EXPECT_LT(sinceStop.elapsed(), 1000);
            continue;
        }
        EXPECT_TRUE(sent) << qPrintable(upload.lastFailure);
        // Five goodbyes one after another would cost 10 s by themselves.
        EXPECT_LT(took, 8000);
    }
}
