/*
 * Tests how Settings::load merges the shipped defaults file with the user-scope and system-scope
 * INI settings. Each test clears the user store first and again at the end, because QSettings
 * keeps its files between runs and a leftover key would change the next test's result. A user
 * value replaces only its own key. The signing public key is read from system scope alone, so a
 * user entry for it is ignored. The last test checks that the client name written by the platform
 * helper is read back from the Dados section.
 */
#include "common/Settings.h"

#include "support/ClientSetting.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

// These are the same organization and application names as the program's, so keys written here are
// the ones Settings::load reads, as the override test shows.
QSettings userSettings()
{
    return {QSettings::IniFormat, QSettings::UserScope, "Kivo", "kivo"};
}

} // namespace

TEST(Settings, ShippedDefaultsHoldTheServiceAndServerValues)
{
    userSettings().clear();
    const Settings s = Settings::load(KIVO_DEFAULTS_FILE);
    EXPECT_EQ(s.ftp.user, "lunvik");
    EXPECT_FALSE(s.ftp.password.isEmpty());
    EXPECT_TRUE(s.ftp.host.endsWith(".example"));
    EXPECT_TRUE(s.service.primaryEndpoint.endsWith("/kivo/ws/VazudideVeroz.asmx"));
    EXPECT_TRUE(s.service.backupEndpoint.endsWith("/Kivo/ws/VazudideVeroz.asmx"));
    EXPECT_TRUE(s.service.namespaceUri.endsWith("/kivo/ws/VazudideVeroz"));
    EXPECT_FALSE(s.productPage.isEmpty());
    EXPECT_TRUE(s.extraDrives.isEmpty());
    EXPECT_TRUE(s.ftp.reuseConnection);
    EXPECT_FALSE(s.ftp.requireTls);
}

TEST(Settings, UserFileOverridesEachKey)
{
    {
        // The inner scope destroys this QSettings, which writes its changes to disk before load
        // reads them.
        QSettings user = userSettings();
        user.clear();
        user.setValue("ftp/host", "127.0.0.1");
        user.setValue("ftp/port", 2121);
        user.setValue("ftp/reuse_connection", false);
        user.setValue("program/extra_drives", QStringList{"/srv/card", "/mnt/other"});
    }
    const Settings s = Settings::load(KIVO_DEFAULTS_FILE);
    EXPECT_EQ(s.ftp.host, "127.0.0.1");
    EXPECT_EQ(s.ftp.port, 2121);
    EXPECT_FALSE(s.ftp.reuseConnection);
    EXPECT_EQ(s.ftp.user, "lunvik"); // not overridden
    EXPECT_EQ(s.extraDrives, (QStringList{"/srv/card", "/mnt/other"}));
    userSettings().clear();
}

TEST(Settings, SigningKeyComesOnlyFromTheInstallation)
{
    QSettings machine(QSettings::IniFormat, QSettings::SystemScope, "Kivo", "kivo");
    QSettings user = userSettings();
    user.clear();
    user.setValue("update/public_key", "a key of the user's choosing");
    user.sync();
    EXPECT_EQ(Settings::load(KIVO_DEFAULTS_FILE).signingPublicKey, ""); // the shipped default
    machine.setValue("update/public_key", "the installation's key");
    machine.sync();
    EXPECT_EQ(Settings::load(KIVO_DEFAULTS_FILE).signingPublicKey, "the installation's key");
    machine.clear();
    user.clear();
}

TEST(Settings, ClientSettingIsReadFromTheDadosSection)
{
    setClientSetting("");
    EXPECT_EQ(readClientSetting(), "");
    setClientSetting("Clínica Sono Bom");
    EXPECT_EQ(readClientSetting(), "Clínica Sono Bom");
    setClientSetting("");
}
