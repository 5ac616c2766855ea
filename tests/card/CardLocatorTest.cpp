/*
 * Checks which drive LocalizaCartao picks from a fixed list, returning an empty string when no
 * drive has a card. The kind of marker found ranks first, and the drive's place in the list
 * second. Drives that do not exist are skipped. A marker counts only when it is of its own kind,
 * file or folder.
 */
#include "card/CardLocator.h"

#include "support/TempCard.h"

#include <gtest/gtest.h>

namespace {

// Runs the locator over exactly the given drive roots, in the given order.
QString locate(const QStringList &drives)
{
    return LocalizaCartao(FixedDriveList(drives));
}

// A path no test creates, standing for a reader with no medium.
const QString missingDrive = "/nonexistent-card-reader/";

} // namespace

TEST(CardLocator, NoMarkerAnywhereGivesEmptyText)
{
    TempCard plain;
    plain.file("notes.txt", "x").folder("SETTINGS");
    EXPECT_EQ(locate({}), "");
    EXPECT_EQ(locate({plain.root(), missingDrive}), "");
}

TEST(CardLocator, DriveThatIsNotReadyIsPassedOver)
{
    TempCard card;
    card.resMed();
    EXPECT_EQ(locate({missingDrive, card.root()}), card.root());
}

TEST(CardLocator, MarkerOrderRanksBeforeDriveOrder)
{
    TempCard d, f;
    d.hypnus();
    f.resMed();
    // The ResMed card wins from the later drive, and DeVilbiss's SL/SET1 file outranks APEX's
    // marker in the same way.
    EXPECT_EQ(locate({d.root(), f.root()}), f.root());

    TempCard apex, deVilbiss;
    apex.apex();
    deVilbiss.file("SL/SET1", "Sn  ABCDEFGH");
    EXPECT_EQ(locate({apex.root(), deVilbiss.root()}), deVilbiss.root());
}

TEST(CardLocator, LowestDriveWinsAmongEqualMarkers)
{
    TempCard e, g;
    e.apex();
    g.apex();
    EXPECT_EQ(locate({e.root(), g.root()}), e.root());
    EXPECT_EQ(locate({g.root(), e.root()}), g.root());
}

TEST(CardLocator, MarkerMustBeOfItsKind)
{
    TempCard folderNamedLikeFile, fileNamedLikeFolder;
    // Identification.tgt and SL/SET1 laid as folders, APAPDATA and DATAFILE laid as files: none of
    // them counts.
    folderNamedLikeFile.folder("Identification.tgt").folder("SL/SET1");
    fileNamedLikeFolder.file("APAPDATA", "x").file("DATAFILE", "x");
    EXPECT_EQ(locate({folderNamedLikeFile.root(), fileNamedLikeFolder.root()}), "");
}

TEST(CardLocator, FolderMarkerNeedsNoSubfolder)
{
    TempCard card;
    card.folder("APAPDATA");
    EXPECT_EQ(locate({card.root()}), card.root());
}

TEST(CardLocator, DriveWithSeveralMarkersIsFound)
{
    TempCard other, both;
    other.apex();
    both.resMed().hypnus();
    EXPECT_EQ(locate({other.root(), both.root()}), both.root());
}

TEST(CardLocator, NewerFamiliesAreFoundAfterTheOlderMarkers)
{
    TempCard philips, resMed11, hypnus;
    philips.dreamStation();
    resMed11.airSense11();
    hypnus.hypnus();
    EXPECT_EQ(locate({philips.root()}), philips.root());
    EXPECT_EQ(locate({resMed11.root()}), resMed11.root());
    // Hypnus outranks both newer families, and the last line shows DreamStation ranking before
    // AirSense 11.
    EXPECT_EQ(locate({philips.root(), resMed11.root(), hypnus.root()}), hypnus.root());
    EXPECT_EQ(locate({resMed11.root(), philips.root()}), philips.root());

    TempCard jsonFolder;
    jsonFolder.folder("Identification.json");
    // A folder named Identification.json is not taken for a card.
    EXPECT_EQ(locate({jsonFolder.root()}), "");
}
