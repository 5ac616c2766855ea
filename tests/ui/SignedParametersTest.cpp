/*
 * These tests check that when a signing public key is set, a parameters download writes the card's
 * SETTINGS only from a server folder whose manifest was signed for this device's serial. SetUp
 * makes a key pair, gives the card an old settings file and places parameters on the server.
 * sign() then runs the signing tool over the server's SETTINGS folder. The first test checks the
 * manifest header and a write that succeeds. The second breaks signing in one way per case and
 * expects the card untouched. The last shows that without a key, unsigned settings are still
 * written.
 */
#include "WindowFixture.h"

#include "support/SigningTool.h"

#include <QDate>

// With the service's key installed, a parameters download writes the card only with the
// settings that the service signed for that very device.
class SignedParameters : public WindowFixture {
public:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The key pair is made before any parameters are placed, because sign() reads secretKey
        // and the public half must already be in the settings the window is started with.
        settings.signingPublicKey = makeReleaseKeys(secretKey);
        ASSERT_FALSE(settings.signingPublicKey.isEmpty());
        // The card holds SETTINGS content of its own before any download, so a refused download
        // has something to leave in place.
        card.resMed(serial.toLatin1()).file("SETTINGS/old.set", "old");
        placeParameters();
    }

    QString serverSettings() { return serverPath("Configuracoes/" + serial + "/SETTINGS"); }
    QString serverManifest()
    {
        return serverPath("Configuracoes/" + serial + "/SETTINGS.manifest");
    }
    // Defaults to the fixture's serial. Passing another serial yields a manifest that names a
    // different device. The result is whether the signing tool succeeded.
    bool sign(const QString &forSerial = serial)
    {
        return bool(signingTool({"sign-settings", secretKey, serverSettings(), forSerial}));
    }

    using WindowFixture::settings;
    // The temporary folder holding every private key the tests make. The loop below points
    // secretKey at a new file in it for each case.
    QTemporaryDir keys;
    QString secretKey = keys.filePath("service.key");
};

TEST_F(SignedParameters, SettingsSignedForThisDeviceAreWritten)
{
    ASSERT_TRUE(sign());
    QFile manifest(serverManifest());
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    // The manifest's header is three lines: a fixed first line, the serial, and the issue date as
    // today's ISO date.
    EXPECT_EQ(manifest.readLine(), "Kivo settings manifest 1\n");
    EXPECT_EQ(manifest.readLine(), "serial: " + serial.toLatin1() + "\n");
    EXPECT_EQ(manifest.readLine(),
              "issued: " + QDate::currentDate().toString(Qt::ISODate).toLatin1() + "\n");
    start();
    // Yes is queued for the question, and Picture2 starts the parameters download. The second box
    // shown carries the outcome.
    Dialogs::answerNext(true);
    click("Picture2");
    EXPECT_EQ(Dialogs::takeShown().value(1).text, "Novos parâmetros salvos.");
    // The card's SETTINGS tree must end up identical to the server's, file for file.
    EXPECT_EQ(treeContents(card.path("SETTINGS")), treeContents(serverSettings()));
}

TEST_F(SignedParameters, SettingsTheServiceDidNotSignForThisDeviceLeaveTheCard)
{
    struct Case {
        const char *what;
        std::function<void(SignedParameters &)> arrange;
    };
    const Case cases[] = {
        {"signed for another serial",
         [](SignedParameters &t) { ASSERT_TRUE(t.sign("23222849099")); }},
        {"no signature",
         [](SignedParameters &t) {
             ASSERT_TRUE(t.sign());
             QFile::remove(t.serverManifest() + ".sig");
         }},
        {"no manifest",
         [](SignedParameters &t) {
             ASSERT_TRUE(t.sign());
             QFile::remove(t.serverManifest());
         }},
        {"a listed file missing",
         [](SignedParameters &t) {
             ASSERT_TRUE(t.sign());
             QFile::remove(t.serverSettings() + "/sub/deep.set");
         }},
        {"a file the manifest does not list",
         [](SignedParameters &t) {
             ASSERT_TRUE(t.sign());
             writeFile(t.serverSettings() + "/sub/planted.set", "planted");
         }},
        {"one byte changed",
         [](SignedParameters &t) {
             ASSERT_TRUE(t.sign());
             writeFile(t.serverSettings() + "/new.set", "new parameterz");
         }},
        {"a signed manifest that lists nothing",
         [](SignedParameters &t) {
             // A manifest with a valid header but no file entries is written by hand and signed
             // with the plain "sign" command. The server folder is then emptied, so a correct
             // signature over an empty list must still not write the card.
             writeFile(t.serverManifest(), "Kivo settings manifest 1\nserial: " +
                                               serial.toLatin1() + "\nissued: 2026-12-13\n");
             ASSERT_TRUE(signingTool({"sign", t.secretKey, t.serverManifest()}));
             QDir(t.serverSettings()).removeRecursively();
             QDir().mkpath(t.serverSettings());
         }},
        {"signed with another key",
         [](SignedParameters &t) {
             ASSERT_TRUE(t.sign());
             // The public key is swapped after signing, so the signature no longer matches the
             // installed key.
             t.settings.signingPublicKey = makeReleaseKeys(t.keys.filePath("other.key"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh server and a new key pair named by the case's index, so
        // the third case uses key-2. placeParameters then restores whatever the previous case
        // removed or planted.
        server.reset();
        settings.signingPublicKey =
            makeReleaseKeys(secretKey = keys.filePath(QString("key-%1").arg(&c - cases)));
        placeParameters();
        c.arrange(*this);
        start();
        expectParametersDownloadFailsLeavingTheCard();
        expectIdleAfterAction();
    }
}

// With the key cleared, the download needs no manifest and writes as it did before signing
// existed.
TEST_F(SignedParameters, WithoutAKeyUnsignedSettingsAreWrittenAsBefore)
{
    settings.signingPublicKey.clear();
    start();
    Dialogs::answerNext(true);
    click("Picture2");
    EXPECT_EQ(Dialogs::takeShown().value(1).text, "Novos parâmetros salvos.");
    EXPECT_EQ(treeContents(card.path("SETTINGS")), treeContents(serverSettings()));
}
