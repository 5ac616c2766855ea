/*
 * Tests IdentificaEquipamento, which looks through a card's identification files family by family.
 * It returns the device's serial, the family name for APEX and Hypnus cards, or an empty string
 * when nothing usable is found. The cases cover each family's text rule and the 32767 offset limit
 * for keys. They also cover the cap on how much of a file is read, files that cannot be read
 * (folders, pipes, dangling links) and the SerialRules::usable filter applied to serials. Each
 * helper lays a single identification file on a fresh temporary card and identifies it.
 */
#include "card/DeviceIdentification.h"
#include "card/CardText.h"
#include "card/SerialRules.h"

#include "support/TempCard.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QString identifyResMedText(const QByteArray &text)
{
    TempCard card;
    card.file("Identification.tgt", text);
    return IdentificaEquipamento(card.root());
}

QString identifyPhilipsText(const QByteArray &text)
{
    TempCard card;
    card.file("P-Series/P1/properties.txt", text);
    return IdentificaEquipamento(card.root());
}

QString identifyDeVilbissText(const QByteArray &text)
{
    TempCard card;
    card.file("SL/SET1", text);
    return IdentificaEquipamento(card.root());
}

} // namespace

// Every line-end form must give the whole 11-digit serial, with no line-end character left
// attached to it.
class ResMedLineEnds : public ::testing::TestWithParam<const char *> {};

TEST_P(ResMedLineEnds, RealIdentificationFileGivesTheWholeSerial)
{
    TempCard card;
    card.resMed("23222849021", GetParam());
    EXPECT_EQ(IdentificaEquipamento(card.root()), "23222849021");
}

INSTANTIATE_TEST_SUITE_P(AllKnownForms, ResMedLineEnds,
                         ::testing::Values("\r\n\n", "\n\r\n", "\r\n", "\n"));

TEST(DeviceIdentification, ResMedS9File)
{
    // A full S9 file with "\r\n\n" line ends: only the value of the #SRN entry is taken.
    const QByteArray s9 = "#VRN 0002\r\n\n#VPC 0001\r\n\n#NID 0001\r\n\n#VID 0012\r\n\n"
                          "#SRN 22121234567\r\n\n#SID SX553-0306\r\n\n#RID 0012\r\n\n"
                          "#PNA S9_AutoSet\r\n\n#PCD 36003\r\n\n";
    EXPECT_EQ(identifyResMedText(s9), "22121234567");
}

TEST(DeviceIdentification, ResMedRuleCases)
{
    // The serial is the text between #SRN and the next entry, with the key matched in any case. A
    // serial with no entry after it ("#SRN 123" alone) gives an empty result, and so does a
    // megabyte of zero bytes.
    EXPECT_EQ(identifyResMedText("#SRN 123 #PNA x"), "123");
    EXPECT_EQ(identifyResMedText("#srn 123 #PNA x"), "123");
    EXPECT_EQ(identifyResMedText("#PNA AirSense #PCD 1"), ""); // no serial entry
    EXPECT_EQ(identifyResMedText("#SRN 123"), "");             // nothing after it
    EXPECT_EQ(identifyResMedText(""), "");
    EXPECT_EQ(identifyResMedText(QByteArray(1 << 20, '\0')), ""); // binary
}

TEST(DeviceIdentification, PhilipsRuleCases)
{
    // The Philips value runs from "SerialNumber=" up to "Model". In "P123Model 560P" that gives
    // "P123" even with no line break between them. With no "Model" after the key, the result is
    // empty.
    EXPECT_EQ(identifyPhilipsText("SerialNumber=P123Model 560P and more"), "P123");
    EXPECT_EQ(identifyPhilipsText("SerialNumber=P12345678\r\nModelNumber=560P\r\nProductType=0x35"),
              "P12345678");
    EXPECT_EQ(identifyPhilipsText("ModelNumber=560P"), "");       // no serial key
    EXPECT_EQ(identifyPhilipsText("SerialNumber=P12345678"), ""); // no "model" after it
}

TEST(DeviceIdentification, DeVilbissRuleCases)
{
    // DeVilbiss takes the eight characters starting four places after "Sn". For "Sn  ABCDEFGH"
    // that is ABCDEFGH. For "Sn ABCDEFGHIJ" the count starts at B, giving BCDEFGHI.
    EXPECT_EQ(identifyDeVilbissText("Sn  ABCDEFGH"), "ABCDEFGH");
    EXPECT_EQ(identifyDeVilbissText("Sn ABCDEFGHIJ"), "BCDEFGHI");
    EXPECT_EQ(identifyDeVilbissText("Model 123\r\nSn  AB12CD34\r\n"), "AB12CD34");
    EXPECT_EQ(identifyDeVilbissText("no key here"), "");
}

TEST(DeviceIdentification, KeyBeyondPosition32767GivesEmptyResult)
{
    // A key starting at zero-based offset 32767 is not found, while one starting at 32700 is.
    const QByteArray padding(32767, 'x');
    EXPECT_EQ(identifyResMedText(padding + "#SRN 123 #PNA"), "");
    EXPECT_EQ(identifyResMedText(QByteArray(32700, 'x') + "#SRN 123 #PNA"), "123");
    EXPECT_EQ(identifyDeVilbissText(padding + "Sn  ABCDEFGH"), "");
}

TEST(DeviceIdentification, FamiliesAndTheirOrder)
{
    // ResMed ranks before Hypnus and Philips before APEX. APEX and Hypnus cards give their family
    // name. A bare APAPDATA folder is enough for the locator, but identification gives an empty
    // result for it.
    TempCard resMedAndHypnus;
    resMedAndHypnus.resMed("11111111111").hypnus();
    EXPECT_EQ(IdentificaEquipamento(resMedAndHypnus.root()), "11111111111");

    TempCard philipsAndApex;
    philipsAndApex.philips("P7").apex();
    EXPECT_EQ(IdentificaEquipamento(philipsAndApex.root()), "P7");

    TempCard apex, hypnus;
    apex.apex();
    hypnus.hypnus();
    EXPECT_EQ(IdentificaEquipamento(apex.root()), "APEX");
    EXPECT_EQ(IdentificaEquipamento(hypnus.root()), "HYPNUS");

    TempCard emptyApex;
    emptyApex.folder("APAPDATA");
    EXPECT_EQ(IdentificaEquipamento(emptyApex.root()), "");
}

TEST(DeviceIdentification, OnlyTheFirstPhilipsSubfolderIsExamined)
{
    TempCard card;
    card.folder("P-Series/A").folder("P-Series/B").apex();
    // Which subfolder comes first is the file system's own order.
    const QString first = QDir(card.path("P-Series"))
                              .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)
                              .first();
    const QString second = first == "A" ? "B" : "A";
    card.file("P-Series/" + second + "/properties.txt", "SerialNumber=P1\r\nModelNumber=1");
    EXPECT_EQ(IdentificaEquipamento(card.root()), "APEX");
}

TEST(DeviceIdentification, UnusableIdentificationFilesGiveEmptyResult)
{
    TempCard folderInstead;
    folderInstead.folder("Identification.tgt/inner");
    EXPECT_EQ(IdentificaEquipamento(folderInstead.root()), "");

#ifdef Q_OS_UNIX
    TempCard fifo; // opening a pipe for reading would wait for a writer forever
    ASSERT_EQ(mkfifo(fifo.path("Identification.tgt").toLocal8Bit(), 0600), 0);
    EXPECT_EQ(IdentificaEquipamento(fifo.root()), "");
#endif

    TempCard dangling;
    // A symbolic link to a target that does not exist.
    ASSERT_TRUE(
        QFile::link("/nonexistent/Identification.tgt", dangling.path("Identification.tgt")));
    EXPECT_EQ(IdentificaEquipamento(dangling.root()), "");

    // A drive that does not exist and an empty root both give an empty result.
    EXPECT_EQ(IdentificaEquipamento("/nonexistent-drive/"), "");
    EXPECT_EQ(IdentificaEquipamento(""), "");
}

TEST(DeviceIdentification, HugeFileIsReadOnlyAsFarAsUseful)
{
    TempCard card;
    QByteArray text = TempCard::resMedIdentification("23222849021", "\r\n\n");
    // Appends 64 MiB after a real identification text. The serial is still found, and readCardText
    // returns at most cardTextLimit plus 4096 bytes.
    text += QByteArray(64 << 20, 'z');
    card.file("Identification.tgt", text);
    EXPECT_EQ(IdentificaEquipamento(card.root()), "23222849021");
    EXPECT_LE(readCardText(card.path("Identification.tgt"))->size(), cardTextLimit + 4096);
}

TEST(DeviceIdentification, CardPathWithAccentsAndSpaces)
{
    TempCard card;
    card.folder("Cartão de dados");
    const QString root = card.path("Cartão de dados/");
    TempCard inner; // lay a ResMed card out inside the accented folder
    // The identification file is copied from a default ResMed layout, whose serial the expectation
    // below gives, into a folder whose name has accents and spaces.
    QFile::copy(inner.resMed().path("Identification.tgt"), root + "Identification.tgt");
    EXPECT_EQ(IdentificaEquipamento(root), "23222849021");
}

#ifdef Q_OS_LINUX // counted in /proc, which a Windows program under Wine sees as Wine's own
TEST(DeviceIdentification, NoFileStaysOpen)
{
    // Counts the process's open descriptors before and after one failing and one succeeding
    // identification, so neither path may leave a file open.
    const auto openFiles = [] {
        return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
    };
    TempCard card;
    card.file("Identification.tgt", "#SRN 123");
    const auto before = openFiles();
    EXPECT_EQ(IdentificaEquipamento(card.root()), "");
    card.file("Identification.tgt", "#SRN 123 #PNA");
    EXPECT_EQ(IdentificaEquipamento(card.root()), "123");
    EXPECT_EQ(openFiles(), before);
}
#endif

TEST(DeviceIdentification, ResMed11ReadsTheJsonDocument)
{
    TempCard card;
    card.airSense11("23243570851");
    EXPECT_EQ(IdentificaEquipamento(card.root()), "23243570851");

    TempCard both; // an older card reused without formatting keeps the older rule
    // With both files on the card, the serial from Identification.tgt is returned.
    both.airSense11("99999999999").resMed("23222849021");
    EXPECT_EQ(IdentificaEquipamento(both.root()), "23222849021");

    // Each entry breaks one need of the document: it is cut short, the serial is a number, the
    // IdentificationProfiles level is missing, the top is an array, the file is empty, or it is 2
    // MiB of spaces.
    const QByteArray unusable[] = {
        "{\"FlowGenerator\":{\"IdentificationProfiles\":{\"Product\":{\"SerialNumber\":",
        "{\"FlowGenerator\":{\"IdentificationProfiles\":{\"Product\":{\"SerialNumber\":23243570851}"
        "}}}",
        "{\"FlowGenerator\":{\"Product\":{\"SerialNumber\":\"1\"}}}",
        "[1,2,3]",
        "",
        QByteArray(2 << 20, ' '),
    };
    for (const QByteArray &json : unusable) {
        TempCard broken;
        broken.file("Identification.json", json);
        // A failing case is reported by its first 60 bytes.
        EXPECT_EQ(IdentificaEquipamento(broken.root()), "") << json.left(60).constData();
    }
}

TEST(DeviceIdentification, DreamStationNamesItsFolderInLastTxt)
{
    TempCard card;
    card.dreamStation("J34718904AA3C");
    EXPECT_EQ(IdentificaEquipamento(card.root()), "J34718904AA3C");

    TempCard systemOne; // properties.txt in the first folder still wins
    systemOne.philips("P12345678");
    EXPECT_EQ(IdentificaEquipamento(systemOne.root()), "P12345678");

    struct Case {
        const char *what;
        QByteArray last;
        QByteArray prop;
    };
    // last.txt names the folder under P-Series whose PROP.TXT holds the SN entry. Each case breaks
    // one link in that chain: the key is missing, the value is empty, the folder named does not
    // exist, the name climbs out with "../..", or last.txt is empty.
    const Case unreadable[] = {
        {"no key", "4A5B6C7D", "MN=500G150\r\nPT=0x35"},
        {"empty value", "4A5B6C7D", "SN=\r\nMN=500G150"},
        {"folder missing", "DEADBEEF", "SN=J1"},
        {"climbing out", "../..", "SN=J1"},
        {"empty last.txt", "", "SN=J1"},
    };
    for (const Case &c : unreadable) {
        TempCard broken;
        broken.file("P-Series/4A5B6C7D/PROP.TXT", c.prop).file("P-Series/last.txt", c.last);
        EXPECT_EQ(IdentificaEquipamento(broken.root()), "") << c.what;
        broken.apex(); // recognition goes on with the later families
        // Once the APEX markers are added, the card is identified as APEX, so a failed
        // DreamStation read does not stop the later families.
        EXPECT_EQ(IdentificaEquipamento(broken.root()), "APEX") << c.what;
    }
}

TEST(DeviceIdentification, OnlySerialsThatAreSafeToUseAreUsable)
{
    for (const char *real : {"23222849021", "22121234567", "23243570851", "P12345678",
                             "J34718904AA3C", "ABCDEFGH", "AB12CD34", "APEX", "HYPNUS", "SN-1_2"})
        EXPECT_TRUE(SerialRules::usable(real)) << real;
    // Rejected serials include the empty string, dot names, both path separators, a space, markup,
    // a non-ASCII character, a tab and a 41-character string.
    for (const char *bad : {"", ".", "..", "../../x", "a/b", "a\\b", "12 34", "<b>1</b>", "nº1",
                            "a\tb", "12345678901234567890123456789012345678901"})
        EXPECT_FALSE(SerialRules::usable(QString::fromUtf8(bad))) << bad;

    TempCard dreamStation, airSense11;
    dreamStation.dreamStation("../J1");
    airSense11.airSense11("<i>2</i>");
    // A serial read from the card that fails those rules also gives an empty result.
    EXPECT_EQ(IdentificaEquipamento(dreamStation.root()), "");
    EXPECT_EQ(IdentificaEquipamento(airSense11.root()), "");
}
