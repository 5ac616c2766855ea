/*
 * Tests BaixaPasta, which copies a remote folder and everything under it into a local folder and
 * reports whether all of it arrived. Download connects a session to a local FtpServer at
 * construction, aims at a local SETTINGS folder, and maps relative names to the server's disk
 * under R. The tests compare trees by path and bytes, and check that a failure stops the copy
 * where it happened and that a listed name never leaves the target.
 */
#include "transfer/TreeDownload.h"
#include "transfer/FtpSession.h"

#include "support/FtpServer.h"
#include "support/TreeCompare.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
}

struct Download {
    explicit Download(const QStringList &options = {})
        : server(options), settings(server.settings()), session(ftp, settings)
    {
        session.ConectaFtp();
        target = local.filePath("SETTINGS");
    }
    QString remote(const QString &relative) const { return server.root() + "/R/" + relative; }
    bool run(const QString &r = "/R/") { return BaixaPasta(ftp, r, target); }

    FtpServer server;
    FtpSettings settings;
    FtpClient ftp;
    FtpSession session;
    QTemporaryDir local;
    QString target;
};

} // namespace

TEST(TreeDownload, TreeArrivesWholeOnEveryKindOfServer)
{
    for (const char *form : {"mlsd", "unix", "dos12", "dos24"}) {
        SCOPED_TRACE(form);
        Download d({"--listing", form});
        d.server.root(); // the tree: two files, a subfolder with one, an empty subfolder
        write(d.remote("a"), "A");
        write(d.remote("b c.set"), "B");
        write(d.remote("S1/c"), "C");
        write(d.remote("S2/deep/d"), "D");
        QDir().mkpath(d.remote("EMPTY"));
        ASSERT_TRUE(d.run());
        // Comparing whole trees also requires the empty folder EMPTY to be made locally.
        EXPECT_EQ(treeContents(d.target), treeContents(d.server.root() + "/R"));
    }
}

TEST(TreeDownload, EmptyAndMissingRemoteFolders)
{
    Download d;
    QDir().mkpath(d.remote(""));
    EXPECT_TRUE(d.run());
    // An empty remote folder succeeds and still creates the target.
    EXPECT_TRUE(QDir(d.target).exists());

    Download missing;
    EXPECT_FALSE(missing.run("/nowhere/"));
    // A missing remote folder fails, yet the target exists and is empty.
    EXPECT_TRUE(QDir(missing.target).exists());
    EXPECT_TRUE(treeContents(missing.target).isEmpty());
}

TEST(TreeDownload, FailedFileStopsTheDownloadThere)
{
    Download d({"--listing", "unix", "--fail-retr-path", "/R/2"}); // listed in name order
    write(d.remote("1"), "one");
    write(d.remote("2"), "two");
    write(d.remote("3"), "three");
    EXPECT_FALSE(d.run());
    // Only the file before the failing one arrives: 3 is never fetched and nothing of 2 stays.
    EXPECT_EQ(treeContents(d.target), (QMap<QString, QByteArray>{{"1", "one"}}));
}

TEST(TreeDownload, FailureInASubfolderSkipsTheParentsFiles)
{
    Download d({"--drop-on", "S/last"});
    write(d.remote("S/first"), "f");
    write(d.remote("S/last"), QByteArray(1 << 20, 'x'));
    write(d.remote("top"), "t");
    EXPECT_FALSE(d.run());
    // The subfolder S is fetched before the top-level file, so the failure there means top never
    // arrives, while S/first, fetched before S/last, stays.
    EXPECT_FALSE(QFile::exists(d.target + "/top"));
    EXPECT_FALSE(QFile::exists(d.target + "/S/last"));
    EXPECT_EQ(QDir(d.target + "/S").entryList(QDir::Files | QDir::Hidden), QStringList{"first"});
}

TEST(TreeDownload, HostileNamesAreNeverUsedLocally)
{
    for (const char *name : {"../x", "a/b", "c:evil", "back\\slash"}) {
        SCOPED_TRACE(name);
        for (const char *form : {"unix", "dos12"}) {
            Download d({"--listing", form, "--hostile-in", "/R", "--hostile-name", name});
            write(d.remote("good"), "g");
            // A listing with one unsafe name fails the whole download.
            EXPECT_FALSE(d.run());
            EXPECT_EQ(QDir(d.local.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                      QStringList{"SETTINGS"});
            // "../x" must not create x beside the target.
            EXPECT_FALSE(QFile::exists(d.local.path() + "/x"));
        }
    }
}

TEST(TreeDownload, OnlyNamesThatMeanOneEntryOnAnyCardAreUsedLocally)
{
    // COM10 and a leading dot are allowed; only device names such as CON, NUL, AUX, PRN, COM1 and
    // LPT1 are refused, in any case and with any extension.
    for (const char *name :
         {"SETTINGS", "a.set", "x y.json", ".hidden", "CONFIG", "nulo.txt", "COM10", "árvore"})
        EXPECT_TRUE(safeLocalName(QString::fromUtf8(name))) << name;
    // Also refused: empty, . and .., path separators and a colon, names ending in a dot or space,
    // the characters < > ? * | and the quote, and control characters.
    for (const char *name :
         {"",        ".",         "..",       "a/b",      "a\\b", "c:d", "CON",
          "con.txt", "Nul",       "nul .txt", "COM1.txt", "lpt1", "AUX", "PRN.log",
          "end.",    "end ",      "a<b",      "a>b",      "q?",   "s*",  "p|",
          "d\"q",    "tab\tname", "bell\x07", "del\x7f"})
        EXPECT_FALSE(safeLocalName(QString::fromUtf8(name))) << name;
    // A name with a directional formatting mark inside is refused, since the mark can make the
    // name display in another order.
    for (const char16_t mark : {u'\u202E', u'\u202A', u'\u2066', u'\u200F', u'\u061C'})
        EXPECT_FALSE(safeLocalName(QString("cod") + QChar(mark) + "txt.exe")) << int(mark);
}
