// One Kivo per user, which nobody else can keep from starting.
#include "ui/SingleInstance.h"

#include <QLocalServer>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The user's own folder for the lock, fresh for each test.
class SingleInstanceTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString lockPath() const { return folder.filePath("kivo.lock"); }
};

} // namespace

TEST_F(SingleInstanceTest, SecondStartBringsTheFirstForwardOnceItsWindowIsShown)
{
    SingleInstance first(folder.path());
    ASSERT_FALSE(first.askRunningInstance());
    QWidget window;
    bringForwardOnActivation(first, window);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++activations; });

    // During start-up: remembered, the window not shown early.
    SingleInstance second(folder.path());
    EXPECT_TRUE(second.askRunningInstance());
    QTRY_COMPARE_WITH_TIMEOUT(activations, 1, 5000);
    QTest::qWait(50);
    EXPECT_FALSE(window.isVisible());
    window.show();
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible());

    window.hide(); // later requests bring it straight back
    SingleInstance third(folder.path());
    EXPECT_TRUE(third.askRunningInstance());
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
}

TEST_F(SingleInstanceTest, KivoThatIsEndingIsWaitedFor)
{
    QLockFile ending(lockPath());
    ASSERT_TRUE(ending.tryLock(0));
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ending.unlock();
    });
    SingleInstance next(folder.path());
    EXPECT_FALSE(next.askRunningInstance()); // it is the running Kivo now
    letGo.join();
}

TEST_F(SingleInstanceTest, NothingButALiveKivoKeepsAnotherFromStarting)
{
    // A lock left by a Kivo that crashed, and a listener that is not Kivo where the
    // activation channel would be.
    {
        QFile stale(lockPath());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("999999999\nKivo\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    QLocalServer squatter;
#ifdef Q_OS_UNIX
    squatter.listen(folder.filePath("kivo.socket"));
#endif
    SingleInstance afterACrash(folder.path());
    EXPECT_FALSE(afterACrash.askRunningInstance());
    afterACrash.release();

    // A folder that cannot hold the lock: Kivo starts all the same.
    SingleInstance nowhere(folder.filePath("kivo.lock/not-a-folder"));
    QFile(lockPath()).open(QIODevice::WriteOnly);
    EXPECT_FALSE(nowhere.askRunningInstance());
}

TEST_F(SingleInstanceTest, ReleasedLockLetsTheNextVersionStart)
{
    SingleInstance old(folder.path());
    ASSERT_FALSE(old.askRunningInstance());
    old.release(); // handing over to the update program
    SingleInstance next(folder.path());
    EXPECT_FALSE(next.askRunningInstance());
}
