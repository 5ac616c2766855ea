// What a patient's computer and network really do to an action, and how each one ends.
#include "WindowFixture.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include <windows.h>

#include <psapi.h> // after windows.h, which it needs
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Fixture for the failure cases, adding one helper that sends and checks the single resulting box
// and one that acts in the middle of an upload.
class Faults : public WindowFixture {
protected:
    // Clicks the send picture, hands the expected box to expectOneBox and then checks the window
    // is idle again, so each call covers a whole send from click to rest.
    void sendAndExpect(const QString &text, Dialogs::Icon icon)
    {
        click("Picture1");
        expectOneBox("Velora", text, icon);
        expectIdleAfterAction();
    }

    // Runs `action` once the status line shows the upload of file `number` or a later one
    // (with several connections the line can pass a number between two looks).
    void whenSendingFile(int number, std::function<void()> action)
    {
        // Parented to the window, so the timer is destroyed with it even if the status line never
        // reaches `number`.
        auto *poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, [this, poll, number, action] {
            // Static, so it is compiled once for all ticks; for "Enviando arquivo 4 de 20" the
            // capture gives 4, which satisfies a wait for file 3.
            static const QRegularExpression sending("^Enviando arquivo (\\d+) de");
            const QRegularExpressionMatch match = sending.match(label("Label1"));
            if (match.hasMatch() && match.captured(1).toInt() >= number) {
                action();
                // deleteLater rather than delete because this runs inside the timer's own timeout;
                // stopping the timer this way is what keeps `action` from running a second time.
                poll->deleteLater();
            }
        });
        // A 1 ms interval so the check runs on nearly every turn of the event loop while the
        // upload moves the status line.
        poll->start(1);
    }
};

// The most memory this process has held at once, in KiB.
long peakMemoryKiB()
{
#ifdef Q_OS_WIN
    // Zero-initialised so a failed query leaves a peak of 0 rather than garbage.
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    // On Windows the peak working set comes in bytes, hence the division by 1024; on the other
    // branch ru_maxrss is taken as already in KiB.
    return long(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

// True only when the program starts, ends within 30 s and exits with 0; a program that hangs or
// cannot start counts as failure.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

} // namespace

// Each of three server behaviours must end in the send-error box with no EnviaEmailS9 call to the
// service stand.
TEST_F(Faults, ServerClosingTheConnection)
{
    struct Case {
        const char *what;
        QStringList options;
    };
    const Case cases[] = {
        {"during a large file", {"--drop-on", "big.bin"}},
        {"during a folder creation", {"--drop-on", "/DATALOG"}},
        {"answering 552 (disk full)", {"--full-disk", "STR.edf"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Called at the start of each case so the server state left by one case does not reach the
        // next.
        server.reset();
        // 8 << 20 makes an 8 MiB big.bin, the file the first case drops the connection on, large
        // enough for the drop to land mid-transfer.
        card.resMed(serial.toLatin1()).file("big.bin", QByteArray(8 << 20, 'b'));
        start(c.options);
        sendAndExpect(sendError, Dialogs::Icon::Error);
        EXPECT_TRUE(stand.calls("EnviaEmailS9").isEmpty());
    }
}

TEST_F(Faults, ServerThatNeverAnswers)
{
    card.hypnus();
    // One second keeps the wait for a server that never answers short.
    ftpTimeoutSeconds = 1;
    start({"--silent"});
    int paintsWhileWaiting = 0;
    QTimer repaint;
    // Every 100 ms, while a task is busy, forces a repaint of the status line and counts it; the
    // count can only grow if the event loop keeps turning during the wait.
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        if (AsyncTask::busy()) {
            control("Label1")->repaint();
            ++paintsWhileWaiting;
        }
    });
    repaint.start(100);
    sendAndExpect(sendError, Dialogs::Icon::Error);
    // More than 5 ticks means at least half a second of waiting with the window still painting.
    EXPECT_GT(paintsWhileWaiting, 5);
}

TEST_F(Faults, CardPulledOutDuringTheUpload)
{
    // Held in a unique_ptr so the card's folder can be deleted in the middle of the upload.
    auto removable = std::make_unique<TempCard>();
    removable->resMed(serial.toLatin1());
    // Twenty files of 100000 bytes make the upload last well past file 3.
    for (int i = 0; i < 20; ++i)
        removable->file(QString("DATALOG/20230301/f%1.edf").arg(i), QByteArray(100000, 'x'));
    start();
    drives.set({removable->root()});
    // The card is only listed after start, so OK runs the card check again and finds it.
    click("imgOK");
    // Registered before the click, so the card disappears once file 3 or a later one is being
    // sent.
    whenSendingFile(3, [&] { removable.reset(); });
    click("Picture1");
    const auto boxes = Dialogs::takeShown();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, sendError);
    // The card is named as the cause, not the server nor the patient.
    EXPECT_TRUE(boxes[0].details.contains("Cartão: não foi possível ler"))
        << qPrintable(boxes[0].details);
    // OK runs the card check again, which now finds no card and shows the insert-card panel.
    click("imgOK");
    EXPECT_TRUE(shown("imgInsiraCartao"));
}

#ifdef Q_OS_UNIX // pipes, links and names of any bytes are what Unix cards can hold
TEST_F(Faults, SpecialFilesAndLinksOnTheCard)
{
    card.resMed(serial.toLatin1());
    ASSERT_EQ(mkfifo(card.path("DATALOG/pipe").toLocal8Bit(), 0600), 0); // never opened
    ASSERT_TRUE(QFile::link("..", card.path("DATALOG/loop")));           // never followed
    ASSERT_TRUE(QFile::link("/etc/passwd", card.path("outside")));       // never followed
    start();
    sendAndExpect(successText, Dialogs::Icon::None);
    // The server's copy of the single upload is listed entry by entry.
    const auto sent = treeContents(serverPath("Uploads/" + uploads().first()));
    EXPECT_FALSE(sent.contains("DATALOG/loop"));
    EXPECT_FALSE(sent.contains("DATALOG/pipe"));
    EXPECT_FALSE(sent.contains("outside"));
    // The identification file proves an upload did happen, so the missing entries were skipped and
    // not lost with an empty upload.
    EXPECT_TRUE(sent.contains("Identification.tgt"));
}

TEST_F(Faults, NamesAServerWouldSplitEndAsASendingFailure)
{
    for (const QString name : {"back\\slash.edf", "drive:stream.edf"}) {
        SCOPED_TRACE(name.toStdString());
        // The card folder is emptied and remade so only this round's odd name is on it.
        QDir(card.root()).removeRecursively();
        QDir().mkpath(card.root());
        card.resMed(serial.toLatin1()).file("DATALOG/" + name, "x");
        server.reset();
        start();
        click("Picture1");
        const auto boxes = Dialogs::takeShown();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].text, sendError);
        EXPECT_TRUE(boxes[0].details.contains("Cartão: o nome")) << qPrintable(boxes[0].details);
        // Nothing reaches the uploads folder: the bad name stops the send before any file goes
        // out.
        EXPECT_TRUE(uploads().isEmpty());
    }
}

TEST_F(Faults, NamesThatAreNotUtf8EndAsASendingFailure)
{
    card.resMed(serial.toLatin1());
    // Built as raw bytes because a QString path could not hold it: \xf3 followed by "r" is not
    // valid UTF-8.
    const QByteArray raw = QFile::encodeName(card.path("DATALOG/")) + "relat\xf3rio.edf";
    // Created with POSIX open so the bytes reach the file system unchanged.
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    start();
    sendAndExpect(sendError, Dialogs::Icon::Error); // never a file silently left out
    EXPECT_TRUE(uploads().isEmpty());
    ::unlink(raw.constData());
}
#endif

TEST_F(Faults, HugeSparseFileIsStreamed)
{
    card.hypnus();
    {
        QFile huge(card.path("DATAFILE/huge.bin"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // 5LL << 30 is 5 GiB; the LL keeps the shift out of 32-bit int range, where 5 << 30 would
        // overflow.
        ASSERT_TRUE(huge.resize(5LL << 30)); // 5 GB, no blocks on disk
    }
    start({"--discard", "huge.bin"});
    const long before = peakMemoryKiB();
    sendAndExpect(successText, Dialogs::Icon::None);
    // 100 * 1024 KiB is 100 MiB, a small fraction of the 5 GiB file, so reading it whole into
    // memory would fail this.
    EXPECT_LT(peakMemoryKiB() - before, 100 * 1024) << "KiB more at the peak";
    EXPECT_EQ(window->actions().sending.fileCount(), 3); // counted once, beside the card's two
}

TEST_F(Faults, CardFileSystemFullDuringTheParametersDownload)
{
    // Mounting needs privileges most runs lack, so the case is skipped instead of failing.
    if (!run("mount", {"-t", "tmpfs", "-o", "size=96k", "tmpfs", card.root()}))
        GTEST_SKIP() << "cannot mount a small file system here";
    card.file("Identification.tgt", TempCard::resMedIdentification(serial.toLatin1(), "\r\n\n"))
        .file("SETTINGS/old.set", QByteArray(20000, 'o'));
    placeParameters();
    writeFile(serverPath("Configuracoes/" + serial + "/SETTINGS/large.set"),
              QByteArray(200000, 'n'));
    start();
    expectParametersDownloadFailsLeavingTheCard();
    // The window is destroyed first so it holds nothing on the mount when it is unmounted.
    window.reset();
    run("umount", {card.root()});
}

TEST_F(Faults, TooManyFilesFailBeforeAnythingIsSent)
{
    card.hypnus();
    // 33 folders of 1000 empty files each give 33000 files.
    for (int folder = 0; folder < 33; ++folder) {
        card.folder(QString("DATAFILE/%1").arg(folder));
        for (int i = 0; i < 1000; ++i)
            QFile(card.path(QString("DATAFILE/%1/%2").arg(folder).arg(i)))
                .open(QIODevice::WriteOnly);
    }
    start();
    sendAndExpect(sendError, Dialogs::Icon::Error);
    EXPECT_TRUE(uploads().isEmpty());
    // The count reads 32767 although 33000 files were made: counting stops there and the send
    // fails before any file is put.
    EXPECT_EQ(window->actions().sending.fileCount(), 32767);
}
