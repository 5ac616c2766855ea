/*
 * Tests the exchange of a card's SETTINGS folder. replaceSettingsFolder fills a staging copy
 * through a callback and swaps it in with SETTINGS.kivo-new and SETTINGS.kivo-old only when
 * filling succeeds. A false return or a thrown exception leaves the card as it was.
 * repairSettingsFolder completes or undoes an exchange that was interrupted at any step.
 */
#include "card/SettingsFolder.h"

#include "support/TempCard.h"
#include "support/TreeCompare.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// True only when the file opens and all three bytes are written.
bool writeInto(const QString &staging, const QString &name)
{
    QFile f(staging + '/' + name);
    return f.open(QIODevice::WriteOnly) && f.write("new") == 3;
}

} // namespace

TEST(SettingsFolder, NewCopyReplacesTheOld)
{
    TempCard card;
    card.resMed().file("SETTINGS/old.set", "old");
    EXPECT_TRUE(replaceSettingsFolder(card.root(),
                                      [](const QString &s) { return writeInto(s, "new.set"); }));
    // After the exchange, SETTINGS holds only the new file, and neither the staging folder nor the
    // old copy is left behind.
    EXPECT_EQ(treeContents(card.path("SETTINGS")), (QMap<QString, QByteArray>{{"new.set", "new"}}));
    EXPECT_FALSE(QFile::exists(card.path("SETTINGS.kivo-new")));
    EXPECT_FALSE(QFile::exists(card.path("SETTINGS.kivo-old")));

    TempCard bare;
    bare.apex();
    // A card with no SETTINGS folder gets one.
    EXPECT_TRUE(
        replaceSettingsFolder(bare.root(), [](const QString &s) { return writeInto(s, "a"); }));
    EXPECT_TRUE(QFile::exists(bare.path("SETTINGS/a")));
}

TEST(SettingsFolder, FailedCopyLeavesTheCardAsItWas)
{
    // The two ways filling can fail: returning false, and throwing after a partial write.
    const std::function<bool(const QString &)> failures[] = {
        [](const QString &s) {
            writeInto(s, "half.set");
            return false;
        },
        [](const QString &s) -> bool {
            writeInto(s, "half.set");
            throw std::runtime_error("gone");
        },
    };
    for (const auto &fill : failures) {
        TempCard card;
        // A staging folder left from an earlier run is present beforehand. It is removed from the
        // expected tree, so the failed call must clear it while leaving everything else identical.
        card.resMed().file("SETTINGS/old.set", "old").folder("SETTINGS.kivo-new/leftover");
        const auto before = [&] {
            auto tree = treeContents(card.root());
            tree.remove("SETTINGS.kivo-new");
            tree.remove("SETTINGS.kivo-new/leftover");
            return tree;
        }();
        // Expecting false from the throwing fill also checks that the exception does not escape
        // the call.
        EXPECT_FALSE(replaceSettingsFolder(card.root(), fill));
        EXPECT_EQ(treeContents(card.root()), before);
    }
}

// What the card holds when the program is killed at each step of an exchange, and what
// the repair must leave: one complete "SETTINGS" and nothing else of the program's own.
TEST(SettingsFolder, RepairAfterAKillAtEachStep)
{
    struct Case {
        const char *step;
        QStringList folders; // each holds one file named after its folder's content
        QByteArray expected; // the content left in SETTINGS
    };
    // A new copy without both renames done is dropped and the old copy restored. After both
    // renames, the new copy is kept and the old one dropped. A lone staging folder on a card with
    // no SETTINGS is dropped, leaving no SETTINGS at all.
    const Case cases[] = {
        {"while filling the new copy", {"SETTINGS=old", "SETTINGS.kivo-new=half"}, "old"},
        {"after filling it", {"SETTINGS=old", "SETTINGS.kivo-new=new"}, "old"},
        {"between the two renames", {"SETTINGS.kivo-old=old", "SETTINGS.kivo-new=new"}, "old"},
        {"after both renames", {"SETTINGS=new", "SETTINGS.kivo-old=old"}, "new"},
        {"on a card that had no SETTINGS", {"SETTINGS.kivo-new=new"}, ""},
        {"never: nothing to repair", {"SETTINGS=old"}, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        TempCard card;
        card.apex();
        for (const QString &folder : c.folders)
            card.file(folder.section('=', 0, 0) + "/p.set", folder.section('=', 1).toUtf8());

        repairSettingsFolder(card.root());
        // The expected tree is the repaired card's tree with every SETTINGS-prefixed entry
        // removed, then SETTINGS/p.set added back when content is expected. The comparison
        // therefore checks only the program's own folders.
        auto expected = treeContents(card.root());
        for (auto it = expected.begin(); it != expected.end();)
            it = it.key().startsWith("SETTINGS") ? expected.erase(it) : std::next(it);
        if (!c.expected.isEmpty()) {
            expected["SETTINGS"] = "<dir>";
            expected["SETTINGS/p.set"] = c.expected;
        }
        EXPECT_EQ(treeContents(card.root()), expected);
    }
}

TEST(SettingsFolder, DownloadAfterAnInterruptedExchangeKeepsTheOldCopyWhenItFails)
{
    TempCard card;
    card.apex().file("SETTINGS.kivo-old/p.set", "old").file("SETTINGS.kivo-new/p.set", "new");
    // An interrupted exchange left both an old and a new copy. A failing replace must still
    // restore the old copy as SETTINGS and leave neither of the program's other folders behind.
    EXPECT_FALSE(replaceSettingsFolder(card.root(), [](const QString &) { return false; }));
    EXPECT_EQ(treeContents(card.path("SETTINGS")), (QMap<QString, QByteArray>{{"p.set", "old"}}));
    EXPECT_FALSE(QFile::exists(card.path("SETTINGS.kivo-new")));
    EXPECT_FALSE(QFile::exists(card.path("SETTINGS.kivo-old")));
}
