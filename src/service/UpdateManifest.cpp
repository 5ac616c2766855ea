/*
 * Writes and reads the update manifest and compares version strings. The manifest is a fixed
 * five-line text naming a program's version, platform, size and SHA-256. parse takes only that
 * exact layout: a dotted numeric version, a known platform, a non-negative size in canonical form,
 * and a lowercase digest. describe builds a manifest from a program file and passes it through
 * parse. isLaterVersion compares dotted versions part by part, as numbers of any length.
 */
#include "service/UpdateManifest.h"

#include "service/FileDigest.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QByteArray formatLine = "Kivo update manifest 1";

bool isVersion(const QString &text)
{
    // One to eight dot-separated parts of 1 to 20 digits each; "1.2.10" passes, while "1..2" and
    // "v1" do not.
    static const QRegularExpression pattern("^\\d{1,20}(\\.\\d{1,20}){0,7}$");
    return pattern.match(text).hasMatch();
}

bool isSha256(const QByteArray &hex)
{
    static const QRegularExpression pattern("^[0-9a-f]{64}$");
    return pattern.match(QString::fromLatin1(hex)).hasMatch();
}

// Compares two runs of decimal digits as numbers of any length.
int compareNumbers(QString a, QString b)
{
    // Removes leading zeros but keeps one digit, so "007" becomes "7" and "000" becomes "0".
    while (a.size() > 1 && a.startsWith('0'))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith('0'))
        b.remove(0, 1);
    // Once leading zeros are gone, the longer run is the larger number, so "10" beats "9". Runs of
    // equal length compare digit by digit.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

QByteArray UpdateManifest::text() const
{
    return formatLine + "\nversion: " + version.toLatin1() + "\nplatform: " + platform.toLatin1() +
           "\nsize: " + QByteArray::number(size) + "\nsha256: " + sha256 + "\n";
}

std::optional<UpdateManifest> UpdateManifest::parse(const QByteArray &text)
{
    const QList<QByteArray> lines = text.split('\n');
    // Five lines, each ended by a line feed: the split leaves one empty piece after the last.
    if (lines.size() != 6 || lines[0] != formatLine || !lines[5].isEmpty())
        return std::nullopt;
    const auto field = [&](int line, const QByteArray &name) -> std::optional<QByteArray> {
        const QByteArray prefix = name + ": ";
        if (!lines[line].startsWith(prefix))
            return std::nullopt;
        return lines[line].mid(prefix.size());
    };
    const auto version = field(1, "version"), platform = field(2, "platform"),
               size = field(3, "size"), sha256 = field(4, "sha256");
    if (!version || !platform || !size || !sha256)
        return std::nullopt;
    UpdateManifest m;
    m.version = QString::fromLatin1(*version);
    m.platform = QString::fromLatin1(*platform);
    bool sizeOk = false;
    m.size = size->toLongLong(&sizeOk);
    m.sha256 = *sha256;
    // Writing the size back and comparing rejects forms such as "05", which toLongLong reads as 5.
    if (!isVersion(m.version) || !isKnownPlatform(m.platform) || !sizeOk || m.size < 0 ||
        *size != QByteArray::number(m.size) || !isSha256(m.sha256))
        return std::nullopt;
    return m;
}

std::optional<UpdateManifest> UpdateManifest::describe(const QString &programFile,
                                                       const QString &version,
                                                       const QString &platform)
{
    // When the file cannot be read the digest is empty, so there is no manifest.
    UpdateManifest m{version, platform, QFileInfo(programFile).size(), sha256Of(programFile)};
    if (m.sha256.isEmpty())
        return std::nullopt;
    return parse(m.text()); // the same checks as on the way in
}

bool isKnownPlatform(const QString &platform)
{
    return platform == "windows-x64" || platform == "linux-x64";
}

QString thisPlatform()
{
#if defined(Q_OS_WIN) && defined(Q_PROCESSOR_X86_64)
    return "windows-x64";
#elif defined(Q_OS_LINUX) && defined(Q_PROCESSOR_X86_64)
    return "linux-x64";
#else
    // Any other platform gets the empty text, which isKnownPlatform rejects.
    return {};
#endif
}

bool isLaterVersion(const QString &offered, const QString &running)
{
    // If either version cannot be read, the offer is never later.
    if (!isVersion(offered) || !isVersion(running))
        return false;
    QStringList a = offered.split('.'), b = running.split('.');
    // Padding with zeros makes "1.2" equal to "1.2.0". "1.10" is later than "1.9" because 10 > 9.
    while (a.size() < b.size())
        a << "0";
    while (b.size() < a.size())
        b << "0";
    for (int i = 0; i < a.size(); ++i)
        if (const int order = compareNumbers(a[i], b[i]); order != 0)
            return order > 0;
    return false;
}
