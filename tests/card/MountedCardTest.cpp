#include "card/CardLocator.h"
#include "card/DeviceIdentification.h"

#include "support/TempCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A small FAT image mounted through FUSE, as a card reader's volume would be.
class MountedFatCard {
public:
    MountedFatCard()
    {
        image_ = work_.filePath("card.img");
        mountPoint_ = work_.filePath("CARTAO");
        QDir().mkpath(mountPoint_);
        mounted_ = run("mkfs.fat", {"-C", "-n", "CARTAO", image_, "8192"}) &&
                   run("fusefat", {"-o", "rw+", image_, mountPoint_});
    }
    ~MountedFatCard()
    {
        if (mounted_)
            run("fusermount", {"-u", mountPoint_});
    }
    bool mounted() const { return mounted_; }
    QString root() const { return driveRoot(mountPoint_); }

private:
    QTemporaryDir work_;
    QString image_;
    QString mountPoint_;
    bool mounted_ = false;
};

} // namespace

TEST(MountedCard, FoundThroughThePlatformsListOfVolumes)
{
    if (!QFileInfo::exists("/dev/fuse"))
        GTEST_SKIP() << "this machine offers no FUSE device";
    MountedFatCard card;
    ASSERT_TRUE(card.mounted()) << "mkfs.fat and fusefat must be installed";

    QFile tgt(card.root() + "Identification.tgt");
    ASSERT_TRUE(tgt.open(QIODevice::WriteOnly));
    tgt.write(TempCard::resMedIdentification("23222849021", "\r\n\n"));
    tgt.close();

    const SystemDriveList drives;
    EXPECT_TRUE(drives.drives().contains(card.root()));
    EXPECT_EQ(LocalizaCartao(drives), card.root());
    EXPECT_EQ(IdentificaEquipamento(LocalizaCartao(drives)), "23222849021");
}

TEST(MountedCard, ExtraFoldersFollowTheRealDrives)
{
    TempCard folder;
    const SystemDriveList drives({folder.root()});
    const QStringList list = drives.drives();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.last(), folder.root());
    EXPECT_TRUE(list.contains("/"));
}
