/*
 * Tests FtpClient through FtpSession against a local FtpServer started with options that make it
 * misbehave in one chosen way. Connecting and disconnecting go through the session, while folder
 * changes, listings and transfers go through the client, which reports 1 for success and another
 * value, mostly 0, for failure. Each test builds a Connected, which owns the server, its settings,
 * the client, the session and a local scratch folder. Several tests then read the server's counts
 * of logins to see how many connections a run of sessions opened.
 */
#include "transfer/FtpClient.h"
#include "common/Errors.h"
#include "transfer/FtpSession.h"

#include "support/FtpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as "<missing>", which differs from any content the tests
    // write.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QStringList names(const FtpClient &ftp)
{
    QStringList result;
    for (int i = 0; i < ftp.entryCount(); ++i)
        result << ftp.entryName(i) + (ftp.entryIsFolder(i) == 1 ? "/" : "");
    result.sort();
    return result;
}

struct Connected {
    // Members are built in declaration order, so the server exists before its settings are read;
    // the session is made last, in the body, once reuseConnection is set, and is destroyed before
    // the client and the server.
    explicit Connected(const QStringList &options = {}, bool reuse = true) : server(options)
    {
        settings = server.settings();
        settings.reuseConnection = reuse;
        session = std::make_unique<FtpSession>(ftp, settings);
    }
    FtpServer server;
    FtpSettings settings;
    FtpClient ftp;
    std::unique_ptr<FtpSession> session;
    QTemporaryDir local;
};

} // namespace

TEST(FtpClient, NamesMakeTheRoundTripIntact)
{
    Connected c;
    c.session->ConectaFtp();
    // Each file's content is its own name, so a name altered on the way shows as a content or
    // listing mismatch.
    QStringList awkward = {"with space.edf", "hash#1.txt", "100%.crc", "ação ü.json", "semi;colon"};
#ifndef Q_OS_WIN
    awkward << "question?.txt"; // a name Windows' own files cannot have
#endif
    ASSERT_EQ(c.ftp.createRemoteFolder("/Pasta de teste #1"), 1);
    for (const QString &name : awkward) {
        const QString local = c.local.filePath(name);
        write(local, name.toUtf8());
        EXPECT_EQ(c.ftp.putFile(local, "/Pasta de teste #1/" + name), 1) << qPrintable(name);
        EXPECT_EQ(readAll(c.server.root() + "/Pasta de teste #1/" + name), name.toUtf8());
    }
    ASSERT_EQ(c.ftp.changeRemoteFolder("/Pasta de teste #1/"), 1);
    QStringList expected = awkward;
    expected.sort();
    EXPECT_EQ(names(c.ftp), expected);
    for (const QString &name : awkward) {
        const QString back = c.local.filePath("back-" + name);
        EXPECT_EQ(c.ftp.getFile("/Pasta de teste #1/" + name, back), 1);
        EXPECT_EQ(readAll(back), name.toUtf8());
    }
}

TEST(FtpClient, ListingDescribesTheCurrentFolder)
{
    Connected c;
    write(c.server.root() + "/base/envio.exe", "new version");
    write(c.server.root() + "/base/Uploads/old/x", "x");
    QDir().mkpath(c.server.root() + "/base/Configuracoes");
    c.session->ConectaFtp();
    EXPECT_EQ(c.ftp.currentRemoteFolder(), "/");

    ASSERT_EQ(c.ftp.changeRemoteFolder("/base/"), 1);
    EXPECT_EQ(names(c.ftp), (QStringList{"Configuracoes/", "Uploads/", "envio.exe"}));
    ASSERT_EQ(c.ftp.changeRemoteFolder("/base/Uploads/"), 1);
    EXPECT_EQ(names(c.ftp), QStringList{"old/"});

    // A folder that is not there fails and leaves the session usable.
    EXPECT_NE(c.ftp.changeRemoteFolder("/base/missing/"), 1);
    // A file given as a folder fails just as a missing folder does.
    EXPECT_NE(c.ftp.changeRemoteFolder("/base/envio.exe/"), 1);
    EXPECT_EQ(c.ftp.changeRemoteFolder("/base/"), 1);

    // A bare name is fetched from the current folder, not the login folder.
    const QString local = c.local.filePath("envio.exe");
    EXPECT_EQ(c.ftp.getFile("envio.exe", local), 1);
    EXPECT_EQ(readAll(local), "new version");
    // The listing of /base/ has three entries, so index 99 is out of range.
    EXPECT_THROW(c.ftp.entryName(99), FtpError);
}

TEST(FtpClient, ServersWithoutMlsd)
{
    for (const char *form : {"unix", "dos12", "dos24"}) {
        SCOPED_TRACE(form);
        Connected c({"--listing", form});
        write(c.server.root() + "/p/SETTINGS/a.set", "a");
        write(c.server.root() + "/p/file name.txt", "b");
        c.session->ConectaFtp();
        ASSERT_EQ(c.ftp.changeRemoteFolder("/p/"), 1);
        QStringList expected = {"SETTINGS/", "file name.txt"};
        // This server's unix listings include . and .., which names() shows as "../" and "./";
        // both sort before "SETTINGS/" since '.' comes before 'S', and "../" before "./" since '.'
        // comes before '/'.
        if (QByteArray(form) == "unix")
            expected = QStringList{"../", "./"} + expected;
        EXPECT_EQ(names(c.ftp), expected);
        EXPECT_NE(c.ftp.changeRemoteFolder("/nowhere/"), 1);
    }
}

TEST(FtpClient, SessionRules)
{
    Connected c;
    c.session->DesconectaFtp(); // nothing open: quiet
    EXPECT_EQ(c.ftp.changeRemoteFolder("/"), 0);
    c.session->ConectaFtp();
    // A second connect on an open session leaves it usable.
    c.session->ConectaFtp();
    EXPECT_EQ(c.ftp.changeRemoteFolder("/"), 1);
    c.session->DesconectaFtp();
    EXPECT_EQ(c.ftp.changeRemoteFolder("/"), 0);
}

TEST(FtpClient, RefusedLoginShowsAsFailedResults)
{
    Connected c({"--refuse-login"});
    const QString local = c.local.filePath("f");
    write(local, "x");
    c.session->ConectaFtp();
    // A refused login makes every operation report 0 rather than throw.
    EXPECT_EQ(c.ftp.createRemoteFolder("/a"), 0);
    EXPECT_EQ(c.ftp.changeRemoteFolder("/"), 0);
    EXPECT_EQ(c.ftp.putFile(local, "/f"), 0);
    EXPECT_EQ(c.ftp.getFile("/f", c.local.filePath("g")), 0);
}

TEST(FtpClient, ConnectionIsKeptFromOneSessionToTheNext)
{
    for (bool reuse : {true, false}) {
        SCOPED_TRACE(reuse ? "reuse on" : "reuse off");
        Connected c({}, reuse);
        const QString local = c.local.filePath("f");
        write(local, "data");
        for (int i = 0; i < 5; ++i) {
            c.session->ConectaFtp();
            ASSERT_EQ(c.ftp.putFile(local, "/f" + QString::number(i)), 1);
            c.session->DesconectaFtp();
        }
        // With reuse on, the five sessions share one login; with it off, each session logs in.
        EXPECT_EQ(c.server.stopAndCount()["logins"].toInt(), reuse ? 1 : 5);
    }
}

TEST(FtpClient, FailedPutIsRetriedOnAFreshConnection)
{
    Connected c({"--fail-stor", "1"});
    const QString local = c.local.filePath("f");
    write(local, "data");
    c.session->ConectaFtp();
    EXPECT_EQ(c.ftp.putFile(local, "/f"), 0);
    c.session->ConectaFtp();
    EXPECT_EQ(c.ftp.putFile(local, "/f"), 1);
    // Two logins: the second session opened a new connection instead of using the one whose store
    // failed.
    EXPECT_EQ(c.server.stopAndCount()["logins"].toInt(), 2);
}

TEST(FtpClient, FailedGetLeavesNoFileBehind)
{
    Connected c({"--drop-on", "dropped"});
    write(c.server.root() + "/dropped.bin", QByteArray(1 << 20, 'x'));
    c.session->ConectaFtp();
    const QString target = c.local.filePath("target");
    write(target, "old content");
    EXPECT_EQ(c.ftp.getFile("/missing", target), 0);
    EXPECT_EQ(c.ftp.getFile("/dropped.bin", target), 0);
    // Neither a missing file nor a dropped transfer touches the existing target, and the folder
    // holds no partial or extra file.
    EXPECT_EQ(readAll(target), "old content");
    EXPECT_EQ(QDir(c.local.path()).entryList(QDir::Files), QStringList{"target"});
}

TEST(FtpClient, DownloadCutPartWayIsNeverRetriedOntoItsHalf)
{
    // The server knows no SIZE, so only its closing reply could tell the file is short.
    Connected c({"--cut-retr", "large.set", "--no-size"});
    const QByteArray content(200000, 'p');
    write(c.server.root() + "/large.set", content);
    c.session->ConectaFtp();
    ASSERT_EQ(c.ftp.changeRemoteFolder("/"), 1); // the connection is a pooled one now
    const QString target = c.local.filePath("large.set");
    EXPECT_EQ(c.ftp.getFile("/large.set", target), 0);
    // The cut download leaves no target at all, and the failure text keeps the server's 421 reply.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(c.ftp.lastFailure().contains("421")) << qPrintable(c.ftp.lastFailure());
    c.session->ConectaFtp();
    // A new session then fetches the file whole.
    EXPECT_EQ(c.ftp.getFile("/large.set", target), 1);
    EXPECT_EQ(readAll(target), content);
}

TEST(FtpClient, ControlCharactersNeverReachTheServer)
{
    Connected c;
    QDir().mkpath(c.server.root() + "/keep");
    c.session->ConectaFtp();
    EXPECT_EQ(c.ftp.createRemoteFolder("/x\r\nRMD /keep"), 0);
    EXPECT_EQ(c.ftp.changeRemoteFolder("/x\r\nRMD /keep/"), 0);
    // The CR LF would have ended the command and begun an RMD; keep still existing shows none
    // reached the server.
    EXPECT_TRUE(QDir(c.server.root() + "/keep").exists());
}

TEST(FtpClient, RequiredTlsNeverFallsBackToPlainText)
{
    Connected c;
    c.settings.requireTls = true;
    FtpSession session(c.ftp, c.settings);
    session.ConectaFtp();
    // With requireTls set on the settings, a new session over the same client leaves nothing
    // usable.
    EXPECT_EQ(c.ftp.changeRemoteFolder("/"), 0);
    EXPECT_EQ(c.server.stopAndCount()["logins"].toInt(), 0); // the password was never sent
}

TEST(FtpClient, ConnectionTheServerClosedWhileIdleIsReplaced)
{
    Connected c({"--idle-timeout", "1"});
    write(c.server.root() + "/a.txt", "a");
    c.session->ConectaFtp();
    ASSERT_EQ(c.ftp.changeRemoteFolder("/"), 1);
    c.session->DesconectaFtp();
    QThread::msleep(2500); // the server says 421 and closes
    c.session->ConectaFtp();
    // The pooled connection the server closed is replaced, and both a command and a transfer work
    // on the new one.
    EXPECT_EQ(c.ftp.changeRemoteFolder("/"), 1);
    EXPECT_EQ(c.ftp.getFile("/a.txt", c.local.filePath("a")), 1);
}

TEST(FtpClient, ClosingAwaitsTheGoodbyeBrieflyAndNotAtAllAfterAStop)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "after a stop" : "at the end");
        FtpServer server({"--silent-quit"});
        FtpSettings settings = server.settings();
        auto ftp = std::make_unique<FtpClient>();
        FtpSession session(*ftp, settings);
        session.ConectaFtp();
        ASSERT_EQ(ftp->changeRemoteFolder("/"), 1);
        session.DesconectaFtp(); // the connection stays pooled until the client goes
        if (stopped)
            ftp->requestAbort();
        QElapsedTimer closing;
        closing.start();
        // Destroying the client closes its pooled connection; the server never answers QUIT, so
        // this times how long the goodbye is awaited.
        ftp.reset();
        EXPECT_LT(closing.elapsed(), stopped ? 500 : 2500); // the reply time-out is 10 s
    }
}

TEST(FtpClient, StopEndsAnOperationThatWaitsForASlowServer)
{
    FtpServer server({"--delay-ms", "3000"}); // each reply 3 s late
    FtpClient ftp;
    FtpSession session(ftp, server.settings());
    QElapsedTimer stopping;
    std::thread stop([&] {
        QThread::msleep(300);
        stopping.start();
        // The stop comes from another thread 300 ms into a connect whose every reply is 3 s late.
        ftp.requestAbort();
    });
    session.ConectaFtp();
    stop.join();
    EXPECT_FALSE(ftp.isConnected());
    // The connect ended within 2 s of the stop instead of waiting out the late replies.
    EXPECT_LT(stopping.elapsed(), 2000);
}

#ifdef Q_OS_UNIX // a named pipe with no writer stands for a card whose reads hang
TEST(FtpClient, CardReadThatHangsEndsAtTheStallLimitOrAtOnceOnAStop)
{
    Connected c;
    c.settings.stallTimeoutSeconds = 1;
    c.session = std::make_unique<FtpSession>(c.ftp, c.settings);
    const QString hanging = c.local.filePath("hanging.edf");
    // A FIFO opened for reading blocks until a writer appears, so reading this file hangs the
    // send.
    ASSERT_EQ(mkfifo(QFile::encodeName(hanging).constData(), 0600), 0);
    QElapsedTimer sending;

    c.session->ConectaFtp();
    sending.start();
    EXPECT_EQ(c.ftp.putFile(hanging, "/hanging.edf"), 0);
    EXPECT_LT(sending.elapsed(), 3000);
    // The failure text is in Portuguese because the test program installs those texts.
    EXPECT_TRUE(c.ftp.lastFailure().startsWith("Cartão: não foi possível ler"))
        << qPrintable(c.ftp.lastFailure());

    c.session->ConectaFtp();
    std::thread stop([&] {
        QThread::msleep(300);
        c.ftp.requestAbort();
    });
    sending.start();
    EXPECT_EQ(c.ftp.putFile(hanging, "/hanging.edf"), 0);
    stop.join();
    // The send ends soon after the stop at 300 ms, below the 1 s stall limit.
    EXPECT_LT(sending.elapsed(), 1000);

    // The readers given up end once their reads return.
    for (int i = 0; i < 2; ++i)
        if (const int writer =
                ::open(QFile::encodeName(hanging).constData(), O_WRONLY | O_NONBLOCK);
            writer >= 0)
            ::close(writer);
}
#endif
