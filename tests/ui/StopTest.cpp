// The window never waits for the server, the service or the card, and the close mark's
// stop ends a sending in every phase within two seconds, whatever the peers do.
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace {

// Ticks on the window's thread and keeps the longest time it could not tick.
class WindowTicker {
public:
    WindowTicker()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = qMax(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start(10);
    }
    qint64 longestBlockMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

// The threads of this process, where the system tells (Linux).
int threadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class Stopping : public WindowFixture {
protected:
    // Presses Sim on the close mark's question once `when` holds, then sends the card and
    // returns how long the action went on after the stop.
    qint64 sendAndStopWhen(const std::function<bool()> &when)
    {
        QElapsedTimer sinceStop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (sinceStop.isValid() || !when())
                return;
            Dialogs::answerNext(true);
            sinceStop.start();
            click("imgUnload");
        });
        poll.start(5);
        sinceClick.start();
        click("Picture1");
        return sinceStop.isValid() ? sinceStop.elapsed() : -1;
    }
    void expectStopped()
    {
        const auto boxes = Dialogs::takeShown();
        ASSERT_EQ(boxes.size(), 2);
        EXPECT_EQ(boxes[0].text, "Deseja interromper o envio dos arquivos?");
        EXPECT_EQ(boxes[1].text, "O envio dos arquivos foi interrompido.");
        expectIdleAfterAction();
    }

    QElapsedTimer sinceClick;
};

} // namespace

TEST_F(Stopping, EveryPhaseEndsWithinTwoSecondsAndTheWindowNeverWaits)
{
    struct Case {
        const char *phase;
        QStringList ftpOptions;
        QJsonObject service;
        std::function<bool()> when;
    };
    const Case cases[] = {
        {"creating the folders, each reply 3 s late",
         {"--delay-ms", "3000"},
         {},
         [&] { return sinceClick.elapsed() > 700; }},
        {"sending a file that trickles",
         {"--trickle", "20000"},
         {},
         [&] { return label("Label1").startsWith("Enviando arquivo"); }},
        {"telling the service, which answers late",
         {},
         {{"delay_ms", QJsonObject{{"EnviaEmailS9", 60000}}}},
         [&] { return label("Label1") == "Avisando a Velora sobre o envio"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phase);
        QDir(card.root()).removeRecursively();
        QDir().mkpath(card.root());
        card.resMed(serial.toLatin1()).file("big.bin", QByteArray(1 << 20, 'b'));
        server.reset();
        stand.answer(c.service);
        // The slow server is met only by the sending: the card check at start-up does not
        // look for parameters while the service is away.
        settings.service = c.ftpOptions.contains("--delay-ms")
                               ? ServiceSettings{stand.settings().namespaceUri, refusingEndpoint(),
                                                 refusingEndpoint()}
                               : stand.settings();
        start(c.ftpOptions);
        const int threadsBefore = threadCount();
        WindowTicker ticker;
        const qint64 stopTook = sendAndStopWhen(c.when);
        expectStopped();
        EXPECT_GE(stopTook, 0);
        EXPECT_LT(stopTook, 2000);
        EXPECT_LT(ticker.longestBlockMs(), 200);
        // A card reader given up ends on its own, at once.
        for (int waited = 0; waited < 2000 && threadCount() > threadsBefore; waited += 20)
            QThread::msleep(20);
        EXPECT_EQ(threadCount(), threadsBefore) << "a thread of the sending still runs";
    }
    // Stopped while the service was being told: every file is there and checked, so the
    // next sending tells the service and sends nothing again.
    const QString folder = serverPath("Uploads/" + uploads().first());
    const QDateTime marked = QDateTime::currentDateTime().addDays(-1);
    const QStringList sent = markFiles(folder, marked);
    stand.answer({});
    click("Picture1");
    expectOneBox("Velora", successText, Dialogs::Icon::None);
    for (const QString &path : sent)
        EXPECT_EQ(QFileInfo(folder + '/' + path).lastModified(), marked) << qPrintable(path);
    EXPECT_FALSE(stand.calls("EnviaEmailS9").isEmpty());
}

TEST_F(Stopping, QuestionLeftUnansweredGoesOn)
{
    card.resMed(serial.toLatin1()).file("big.bin", QByteArray(1 << 20, 'b'));
    start({"--trickle", "2000000"});
    bool asked = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (!asked && label("Label1").startsWith("Enviando arquivo")) {
            asked = true;
            click("imgUnload"); // Return on the question: its default, Não
        }
    });
    press.start(1);
    click("Picture1");
    const auto boxes = Dialogs::takeShown();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0].text, "Deseja interromper o envio dos arquivos?");
    EXPECT_EQ(boxes[1].text, successText);
}

#ifdef Q_OS_LINUX // a FUSE file system stands for a failing card reader
namespace {

// The card's files seen through a file system whose reads of one file never return.
class HangingCard {
public:
    explicit HangingCard(const QString &source)
    {
        if (!QFileInfo::exists("/dev/fuse"))
            return;
        daemon_.start("/usr/bin/python3", {KIVO_SOURCE_DIR "/tests/support/hanging_card.py", source,
                                           mountPoint_.path(), "--hang", ".hang"});
        for (int i = 0; i < 100 && !mounted(); ++i)
            QThread::msleep(50);
    }
    ~HangingCard()
    {
        daemon_.kill(); // the reads that hang fail then, and whoever waited for them ends
        daemon_.waitForFinished(5000);
        QProcess::execute("fusermount", {"-u", "-z", mountPoint_.path()});
    }
    bool mounted() const { return QFileInfo::exists(mountPoint_.path() + "/Identification.tgt"); }
    QString root() const { return mountPoint_.path() + '/'; }

private:
    QTemporaryDir mountPoint_;
    QProcess daemon_;
};

} // namespace

TEST_F(Stopping, CardWhoseReadsHangIsGivenUpAtTheStallLimitOrTheStop)
{
    card.resMed(serial.toLatin1()).file("DATALOG/20230209/night.hang", QByteArray(100000, 'h'));
    for (const bool patientStops : {true, false}) {
        SCOPED_TRACE(patientStops ? "the patient stops" : "the stall limit");
        HangingCard hanging(card.root());
        if (!hanging.mounted())
            GTEST_SKIP() << "no FUSE here (it needs /dev/fuse, fusermount and python3-fusepy)";
        server.reset();
        ftpTimeoutSeconds = 1; // the stall limit too
        start();
        drives.set({hanging.root()});
        click("imgOK");
        WindowTicker ticker;
        if (patientStops) {
            // The sending waits for the card's hanging file a while before the patient stops.
            const qint64 stopTook = sendAndStopWhen([&] { return sinceClick.elapsed() > 1500; });
            expectStopped();
            EXPECT_LT(stopTook, 2000);
        } else {
            click("Picture1");
            const auto boxes = Dialogs::takeShown();
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].text, sendError);
            EXPECT_TRUE(boxes[0].details.contains("Cartão: não foi possível ler"))
                << qPrintable(boxes[0].details);
        }
        EXPECT_LT(ticker.longestBlockMs(), 200);
        window.reset();
    }
}
#endif
