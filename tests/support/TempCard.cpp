/*
 * Builds a throwaway folder that tests treat as a memory card and fills it through chained calls,
 * each returning the same card. The folder lasts as long as the object, since QTemporaryDir
 * removes it on destruction by default, and every relative path is joined onto root(), so all
 * files land under it. The device-family helpers are fixed layouts built from file(), and
 * rewriteAtTheSameSize changes an existing file without changing its length.
 */
#include "TempCard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

TempCard::TempCard()
{
    // A folder that could not be made is reported at once, rather than letting every later write
    // fail.
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary card folder");
}

QString TempCard::root() const
{
    return driveRoot(dir_.path());
}

QString TempCard::path(const QString &relative) const
{
    // No separator is added, so relative paths are given without a leading slash; "STR.edf"
    // becomes the root followed directly by STR.edf.
    return root() + relative;
}

TempCard &TempCard::file(const QString &relative, const QByteArray &content)
{
    const QString full = path(relative);
    // The parent folders are made first, so a path like "DATALOG/20230209/x.edf" works on an empty
    // card.
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    // A failed open or a short write throws, so a test never goes on with a card laid out only in
    // part.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        throw std::runtime_error("cannot write " + full.toStdString());
    return *this;
}

TempCard &TempCard::folder(const QString &relative)
{
    QDir().mkpath(path(relative));
    return *this;
}

QByteArray TempCard::resMedIdentification(const QByteArray &serial, const QByteArray &lineEnd)
{
    const QList<QByteArray> lines = {"#IMF 0001",
                                     "#VIR 0064",
                                     "#RIR 0064",
                                     "#PVR 0064",
                                     "#PVD 001A",
                                     "#CID CX036-001-001-001-101-101-100",
                                     "#RID 0027",
                                     "#VID 0027",
                                     "#SRN " + serial,
                                     "#SID SX567-0401",
                                     "#PNA AirSense_10_AutoSet",
                                     "#PCD 37028",
                                     "#PCB (90)R370-7224(91)T1(21)" + serial,
                                     "#MID 0024",
                                     "#FGT 24_M19_V26",
                                     "#BID SX577-0200"};
    QByteArray text;
    // Every line, the last included, is followed by lineEnd; with the default three-byte end each
    // line grows by three bytes.
    for (const QByteArray &line : lines)
        text += line + lineEnd;
    return text;
}

TempCard &TempCard::rewriteAtTheSameSize(const QString &relative)
{
    QFile f(path(relative));
    // A file that cannot be opened is left as it is, and no error is reported.
    if (f.open(QIODevice::ReadWrite)) {
        const QByteArray old = f.readAll();
        QByteArray other = old;
        // Inverting each byte gives a different byte at every position, because ~c never equals c,
        // while the length stays the same.
        for (char &c : other)
            c = char(~c);
        // Writing from the start over the same number of bytes replaces the whole content with no
        // truncation needed.
        f.seek(0);
        f.write(other);
        // The time is set two minutes ahead, so it is later than the time the file got when it was
        // written just before.
        f.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime);
    }
    return *this;
}

TempCard &TempCard::resMed(const QByteArray &serial, const QByteArray &lineEnd)
{
    // STR.edf is 2048 bytes, the size the upload tests expect in their failure text.
    return file("Identification.tgt", resMedIdentification(serial, lineEnd))
        .file("Identification.crc", "\x12\x34\x56\x78")
        .file("STR.edf", QByteArray(2048, 'S'))
        .file("SETTINGS/CurrentSettings.json", "{}")
        .file("DATALOG/20230209/20230209_230000_EVE.edf", QByteArray(1000, 'E'))
        .file("DATALOG/20230209/20230209_230000_EVE.crc", "12345678");
}

TempCard &TempCard::philips(const QByteArray &serial)
{
    return file("P-Series/" + serial + "/properties.txt",
                "SerialNumber=" + serial + "\r\nModelNumber=560P\r\nProductType=0x35")
        .file("P-Series/last.txt", serial);
}

TempCard &TempCard::airSense11(const QByteArray &serial)
{
    return file(
               "Identification.json",
               R"({"FlowGenerator":{"IdentificationProfiles":{"Product":{"UniversalIdentifier":"b8d2c5a0",)"
               R"("SerialNumber":")" +
                   serial +
                   R"(","ProductCode":"39517","ProductName":"AirSense 11 AutoSet"},)"
                   R"("Software":{"PlatformName":"SX585"}}}})")
        .file("Identification.crc", "\x01\x02\x03\x04")
        .file("STR.edf", QByteArray(2048, 'S'))
        .file("SETTINGS/CurrentSettings.json", "{}")
        .file("DATALOG/20260101/20260101_220000_BRP.edf", QByteArray(4096, 'B'))
        .file("DATALOG/20260101/20260101_220000_BRP.crc", "12345678");
}

TempCard &TempCard::dreamStation(const QByteArray &serial)
{
    // Two folders beside the serial's own folder hold no properties file, and last.txt names only
    // the one that does.
    return file("P-Series/C0/readme.txt", "c0")
        .file("P-Series/Clear0/x.bin", "x")
        .file("P-Series/4A5B6C7D/PROP.TXT", "SN=" + serial + "\r\nMN=500G150\r\nPT=0x35")
        .file("P-Series/4A5B6C7D/SET1/0000.005", "d")
        .file("P-Series/last.txt", "4A5B6C7D");
}

TempCard &TempCard::apex()
{
    return file("APAPDATA/00000000/00000000.APF", "apf")
        .file("APAPDATA/00000000/00000000.APE", "ape");
}

TempCard &TempCard::hypnus()
{
    return file("DATAFILE/20230209/20230209_BRP.edf", "edf").file("CONFIG/config.bin", "cfg");
}
