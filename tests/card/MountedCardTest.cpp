/*
 * Checks SystemDriveList and LocalizaCartao against real mounts. A FAT image, formatted and
 * mounted through FUSE under /media, stands for a card reader: it must appear among the system's
 * drives, be located, and have its serial read. Extra folders given to the drive list must come
 * after the real drives. Outside Windows, folders anyone may write, such as / and /tmp, are left
 * out. removableMediaVolumes is also checked against a sample mount table.
 */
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

// True only when the program finishes within 30 seconds, exits normally and returns code 0.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A small FAT image mounted through FUSE where the desktop mounts a card reader's volume
// ("/media/<user>/SD CARD"); fusefat reports the volume's size as 0.
class MountedFatCard {
public:
    // The template makes a uniquely named folder directly under /media. The mount point "SD CARD"
    // has a space, as a desktop's mount would. Each step runs only if the one before it succeeded,
    // and `mounted_` records whether all of them did.
    MountedFatCard() : media_("/media/kivo-test-XXXXXX")
    {
        image_ = work_.filePath("card.img");
        mountPoint_ = media_.filePath("SD CARD");
        mounted_ = media_.isValid() && QDir().mkpath(mountPoint_) &&
                   run("mkfs.fat", {"-C", "-n", "SD CARD", image_, "8192"}) &&
                   run("fusefat", {"-o", "rw+", image_, mountPoint_});
    }
    ~MountedFatCard()
    {
        // The unmount runs in the destructor's body, before the members' temporary folders are
        // destroyed.
        if (mounted_)
            run("fusermount", {"-u", mountPoint_});
    }
    bool mounted() const { return mounted_; }
    // driveRoot gives the form in which the drive list holds its entries, which the contains check
    // in the test relies on.
    QString root() const { return driveRoot(mountPoint_); }

private:
    QTemporaryDir work_;
    QTemporaryDir media_;
    QString image_;
    QString mountPoint_;
    bool mounted_ = false;
};

} // namespace

TEST(MountedCard, FoundThroughThePlatformsListOfVolumes)
{
    // Skips rather than fails on machines without FUSE or without a writable /media.
    if (!QFileInfo::exists("/dev/fuse"))
        GTEST_SKIP() << "this machine offers no FUSE device";
    QDir().mkpath("/media");
    if (!QFileInfo("/media").isWritable())
        GTEST_SKIP() << "only an administrator can make a mount point under /media";
    MountedFatCard card;
    ASSERT_TRUE(card.mounted()) << "mkfs.fat and fusefat must be installed";

    QFile tgt(card.root() + "Identification.tgt");
    ASSERT_TRUE(tgt.open(QIODevice::WriteOnly));
    tgt.write(TempCard::resMedIdentification("23222849021", "\r\n\n"));
    tgt.close();

    const SystemDriveList drives;
    // The mounted volume must be in the system's list, picked by the locator and identified by its
    // serial.
    EXPECT_TRUE(drives.drives().contains(card.root()));
    EXPECT_EQ(LocalizaCartao(drives), card.root());
    EXPECT_EQ(IdentificaEquipamento(LocalizaCartao(drives)), "23222849021");
}

TEST(MountedCard, ExtraFoldersFollowTheRealDrives)
{
    TempCard folder;
    // A folder passed at construction must be the last entry of the list.
    const SystemDriveList drives({folder.root()});
    const QStringList list = drives.drives();
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.last(), folder.root());
}

// Windows offers drive letters only; the Windows tests look at those.
#ifndef Q_OS_WIN
TEST(MountedCard, FoldersEveryoneMayWriteAreNoDrives)
{
    TempCard planted; // in the shared temporary folder
    planted.resMed("23222849021");
    const QStringList list = SystemDriveList().drives();
    // The planted card sits under /tmp, which anyone may write, so it must not be found. This also
    // assumes no real card is attached to the machine.
    EXPECT_FALSE(list.contains("/"));
    EXPECT_FALSE(list.contains("/tmp/"));
    EXPECT_EQ(LocalizaCartao(SystemDriveList()), "");
}
#endif

TEST(MountedCard, MountTableGivesTheRemovableMediaVolumes)
{
    const QByteArray table = "/dev/sda1 / ext4 rw,relatime 0 0\n"
                             "tmpfs /tmp tmpfs rw 0 0\n"
                             "/dev/sdc1 /run/media/ana/CARTAO vfat rw 0 0\n"
                             "fusefat /media/ana/SD\\040CARD fuse.fusefat rw 0 0\n"
                             "/dev/sdd1 /mnt/leitor vfat rw 0 0\n"
                             "/dev/sde1 /mnt vfat rw 0 0\n"
                             "/dev/sdf1 /media vfat rw 0 0\n"
                             "/dev/sdg1 /home/ana/media/x vfat rw 0 0\n"
                             "/dev/sdh1 /mediax/y vfat rw 0 0\n"
                             "broken-line\n";
    // Only folders below /media, /mnt and /run/media count, and /media or /mnt themselves do not.
    // Look-alike paths such as /mediax/y and /home/ana/media/x are left out, \040 is decoded to a
    // space and a trailing slash is added. The root filesystem, tmpfs and the broken line are all
    // skipped. The expected list is in sorted order, not the table's order.
    EXPECT_EQ(removableMediaVolumes(table),
              (QStringList{"/media/ana/SD CARD/", "/mnt/leitor/", "/run/media/ana/CARTAO/"}));
}
