/*
 * Writes, reads and checks the settings manifest text. describe walks a folder, hashes each file
 * in sorted path order, and passes the result through parse, so a manifest written here meets the
 * same checks as one read from the server. parse takes only the exact line layout, a valid serial
 * and date, well-formed file lines, and plain paths that are unique ignoring case. matches
 * compares a folder on disk with the list: the same file count, each size and hash, and no folder
 * without a listed file beneath it.
 */
#include "service/SettingsManifest.h"

#include "service/FileDigest.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

const QByteArray formatLine = "Kivo settings manifest 1";

bool isSerial(const QString &text)
{
    // Accepts 1 to 64 letters, digits, '_' or '-'; any other serial makes parse refuse the whole
    // manifest.
    static const QRegularExpression pattern("^[0-9A-Za-z_-]{1,64}$");
    return pattern.match(text).hasMatch();
}

// A relative path that names a file inside the folder and nowhere else.
bool isPlainPath(const QString &path)
{
    // Rejects absolute, backslash and drive-style paths here. Below it rejects control characters
    // and empty, '.' or '..' segments; for example "a//b" splits into an empty part.
    if (path.isEmpty() || path.startsWith('/') || path.contains('\\') || path.contains(':'))
        return false;
    for (const QChar c : path)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    const QStringList parts = path.split('/');
    return std::none_of(parts.begin(), parts.end(),
                        [](const QString &p) { return p.isEmpty() || p == "." || p == ".."; });
}

struct FolderContents {
    QStringList files;   // relative paths
    QStringList folders; // relative paths
};

FolderContents contentsOf(const QString &folder)
{
    FolderContents contents;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = root.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink())
            contents.folders << relative;
        else
            contents.files << relative; // anything else must be a listed, plain file
    }
    return contents;
}

} // namespace

QByteArray SettingsManifest::text() const
{
    QByteArray out = formatLine + "\nserial: " + serial.toLatin1() +
                     "\nissued: " + issued.toString(Qt::ISODate).toLatin1() + "\n";
    for (const File &f : files)
        out +=
            "file: " + f.sha256 + ' ' + QByteArray::number(f.size) + ' ' + f.path.toUtf8() + '\n';
    return out;
}

std::optional<SettingsManifest> SettingsManifest::parse(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    // Needs at least five pieces: the format line, serial, issued, one file line, and the empty
    // piece after the final line feed, which must be there and is then dropped.
    if (lines.size() < 5 || lines[0] != formatLine || !lines.last().isEmpty())
        return std::nullopt;
    lines.removeLast();
    if (!lines[1].startsWith("serial: ") || !lines[2].startsWith("issued: "))
        return std::nullopt;
    SettingsManifest m;
    m.serial = QString::fromLatin1(lines[1].mid(8));
    m.issued = QDate::fromString(QString::fromLatin1(lines[2].mid(8)), Qt::ISODate);
    if (!isSerial(m.serial) || !m.issued.isValid())
        return std::nullopt;
    // The size has no leading zeros and at most 16 digits, so toLongLong cannot overflow.
    static const QRegularExpression fileLine("^file: ([0-9a-f]{64}) (0|[1-9][0-9]{0,15}) (.+)$");
    QSet<QString> seen;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const auto match = fileLine.match(QString::fromUtf8(lines[i]));
        if (!match.hasMatch())
            return std::nullopt;
        // Captures map to File's fields in order: path (3), size (2), digest (1).
        File f{match.captured(3), match.captured(2).toLongLong(), match.captured(1).toLatin1()};
        if (!isPlainPath(f.path) || seen.contains(f.path.toLower()))
            return std::nullopt;
        seen << f.path.toLower(); // a card's file system does not tell case apart
        m.files << f;
    }
    return m;
}

std::optional<SettingsManifest>
SettingsManifest::describe(const QString &folder, const QString &serial, const QDate &issued)
{
    SettingsManifest m{serial, issued, {}};
    FolderContents contents = contentsOf(folder);
    // Sorting makes the text independent of directory iteration order and keeps the files sorted
    // by path.
    contents.files.sort();
    for (const QString &path : std::as_const(contents.files)) {
        const QFileInfo info(QDir(folder).filePath(path));
        const QByteArray digest = sha256Of(info.filePath());
        if (!info.isFile() || digest.isEmpty())
            return std::nullopt;
        m.files << File{path, info.size(), digest};
    }
    // This also turns an empty folder into nothing, since parse needs at least one file line.
    return parse(m.text()); // the same checks as on the way in
}

bool SettingsManifest::matches(const QString &folder) const
{
    const FolderContents contents = contentsOf(folder);
    // An extra unlisted file, or a symbolic link counted among files, changes the count and fails
    // here.
    if (contents.files.size() != files.size())
        return false;
    QSet<QString> needed; // every folder on the way to a listed file
    for (const File &f : files) {
        const QFileInfo info(QDir(folder).filePath(f.path));
        if (!info.isFile() || info.isSymLink() || info.size() != f.size ||
            sha256Of(info.filePath()) != f.sha256)
            return false;
        // For "a/b/c.txt" this adds "a" and "a/b".
        for (qsizetype slash = f.path.indexOf('/'); slash >= 0;
             slash = f.path.indexOf('/', slash + 1))
            needed << f.path.left(slash);
    }
    // Any folder with no listed file beneath it, an empty one included, fails the match.
    return std::all_of(contents.folders.begin(), contents.folders.end(),
                       [&](const QString &f) { return needed.contains(f); });
}
