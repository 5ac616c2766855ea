#include "card/SettingsFolder.h"

#include "support/TempCard.h"
#include "support/TreeCompare.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_TRUE(replaceSettingsFolder(card.root(), [](const QString &s) { return writeInto(s, "new.set"); }));
    EXPECT_EQ(treeContents(card.path("SETTINGS")), (QMap<QString, QByteArray>{{"new.set", "new"}}));
    EXPECT_FALSE(QFile::exists(card.path("SETTINGS.kivo-new")));
    EXPECT_FALSE(QFile::exists(card.path("SETTINGS.kivo-old")));

    TempCard bare;
    bare.apex();
    EXPECT_TRUE(replaceSettingsFolder(bare.root(), [](const QString &s) { return writeInto(s, "a"); }));
    EXPECT_TRUE(QFile::exists(bare.path("SETTINGS/a")));
}

TEST(SettingsFolder, FailedCopyLeavesTheCardAsItWas)
{
    const std::function<bool(const QString &)> failures[] = {
        [](const QString &s) { writeInto(s, "half.set"); return false; },
        [](const QString &s) -> bool { writeInto(s, "half.set"); throw std::runtime_error("gone"); },
    };
    for (const auto &fill : failures) {
        TempCard card;
        card.resMed().file("SETTINGS/old.set", "old").folder("SETTINGS.kivo-new/leftover");
        const auto before = [&] {
            auto tree = treeContents(card.root());
            tree.remove("SETTINGS.kivo-new");
            tree.remove("SETTINGS.kivo-new/leftover");
            return tree;
        }();
        EXPECT_FALSE(replaceSettingsFolder(card.root(), fill));
        EXPECT_EQ(treeContents(card.root()), before);
    }
}
