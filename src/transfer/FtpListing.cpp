#include "transfer/FtpListing.h"

#include <algorithm>
#include <optional>

namespace {

QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> result;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            result << line;
    }
    return result;
}

// A size in plain decimal digits, or -1 (unknown) for anything else: a sign, hex, or a
// number past what a file can hold.
qint64 sizeOf(QByteArrayView digits)
{
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok, 10);
    const bool plain = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    return ok && plain ? size : -1;
}

// Listings are read by hand rather than with QRegularExpression: they are read on the
// sending's worker threads, and a regular expression gives each such thread a JIT stack
// held in a thread_local. On Windows, MinGW's emulated thread-local storage frees that
// storage before the destructor runs when the thread ends, and the program crashed there.

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool digitsOnly(QByteArrayView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), isDigit);
}

// A run of characters between white space, and where it ends in its line.
struct Word {
    QByteArrayView text;
    qsizetype end = 0;
};

// The line's words: the runs between white space, each with where it ends.
QList<Word> words(QByteArrayView line)
{
    QList<Word> result;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i]))
            ++i;
        const qsizetype begin = i;
        while (i < line.size() && !isSpace(line[i]))
            ++i;
        if (i > begin)
            result.append(Word{line.sliced(begin, i - begin), i});
    }
    return result;
}

bool startsAtZero(QByteArrayView line)
{
    return !line.isEmpty() && !isSpace(line[0]);
}

// "d", "-", "l"...; nine permission marks; then an ACL or SELinux mark at most.
bool isUnixMode(QByteArrayView w)
{
    const QByteArrayView permissions = "-rwxsStTlL";
    if (w.size() != 10 && w.size() != 11)
        return false;
    if (!QByteArrayView("-dlcbps").contains(w[0]))
        return false;
    for (qsizetype i = 1; i < 10; ++i) {
        if (!permissions.contains(w[i]))
            return false;
    }
    return w.size() == 10 || QByteArrayView("+.@").contains(w[10]);
}

// "13:05" or "9:05".
bool isClock(QByteArrayView w)
{
    const qsizetype colon = w.indexOf(':');
    return (colon == 1 || colon == 2) && w.size() == colon + 3 && digitsOnly(w.first(colon)) &&
           digitsOnly(w.sliced(colon + 1));
}

// Whether the words from `i` on are a size and a date ("Dec 13 10:00" or "Jan  3  2025"),
// with one space and the name after it.
bool sizeAndDateAt(QByteArrayView line, const QList<Word> &w, qsizetype i)
{
    if (i + 3 >= w.size())
        return false;
    const QByteArrayView month = w[i + 1].text, day = w[i + 2].text;
    const Word &time = w[i + 3];
    return digitsOnly(w[i].text) && month.size() == 3 &&
           std::all_of(month.begin(), month.end(), isLetter) && day.size() <= 2 &&
           digitsOnly(day) &&
           (isClock(time.text) || (time.text.size() == 4 && digitsOnly(time.text))) &&
           time.end < line.size() && line[time.end] == ' ';
}

// Unix: the mode, then links, owner and group in whatever number of columns the server
// gives, the size, the date, then one space and the name. The size is the first number
// after the second column that a date follows, or else the second column itself: a name
// may hold something like a date too.
std::optional<FtpEntry> unixEntry(QByteArrayView line)
{
    const QList<Word> w = words(line);
    if (!startsAtZero(line) || w.size() < 5 || !isUnixMode(w[0].text))
        return std::nullopt;
    qsizetype size = 2;
    while (size < w.size() && !sizeAndDateAt(line, w, size))
        ++size;
    if (size == w.size())
        size = 1;
    if (!sizeAndDateAt(line, w, size))
        return std::nullopt;
    QString name = QString::fromUtf8(line.sliced(w[size + 3].end + 1));
    const char type = w[0].text[0];
    if (type == 'l' && name.contains(" -> "))
        name = name.left(name.indexOf(" -> "));
    return FtpEntry{name, type == 'd', sizeOf(w[size].text)};
}

// "12-13-26" or "12-13-2026".
bool isDosDate(QByteArrayView w)
{
    if (w.size() != 8 && w.size() != 10)
        return false;
    for (qsizetype i = 0; i < w.size(); ++i) {
        if (i == 2 || i == 5 ? w[i] != '-' : !isDigit(w[i]))
            return false;
    }
    return true;
}

// "10:00", "7:30", "10:00AM" or "10:00pm".
bool isDosTime(QByteArrayView w)
{
    if (isClock(w))
        return true;
    return w.size() > 2 && QByteArrayView("AaPp").contains(w[w.size() - 2]) &&
           QByteArrayView("Mm").contains(w.back()) && isClock(w.chopped(2));
}

// MS-DOS, as IIS writes it: date, time, "<DIR>" or a size, then the name after the spaces.
std::optional<FtpEntry> dosEntry(QByteArrayView line)
{
    const QList<Word> w = words(line);
    if (!startsAtZero(line) || w.size() < 3 || !isDosDate(w[0].text) || !isDosTime(w[1].text))
        return std::nullopt;
    const bool folder = w[2].text == "<DIR>";
    if ((!folder && !digitsOnly(w[2].text)) || w[2].end >= line.size())
        return std::nullopt;
    qsizetype name = w[2].end;
    while (name < line.size() && isSpace(line[name]))
        ++name;
    return FtpEntry{QString::fromUtf8(line.sliced(name)), folder, folder ? -1 : sizeOf(w[2].text)};
}

} // namespace

QList<FtpEntry> parseMlsd(const QByteArray &text)
{
    QList<FtpEntry> entries;
    for (const QByteArray &line : lines(text)) {
        const qsizetype space = line.indexOf(' ');
        if (space < 0)
            continue;
        QByteArray type;
        qint64 size = -1;
        for (const QByteArray &fact : line.left(space).split(';')) {
            const qsizetype eq = fact.indexOf('=');
            if (eq <= 0)
                continue;
            const QByteArray name = fact.left(eq).toLower();
            if (name == "type")
                type = fact.mid(eq + 1).toLower();
            else if (name == "size")
                size = sizeOf(fact.mid(eq + 1));
        }
        if (type == "cdir" || type == "pdir")
            continue;
        entries.append(FtpEntry{QString::fromUtf8(line.mid(space + 1)), type == "dir", size});
    }
    return entries;
}

QList<FtpEntry> parseList(const QByteArray &text)
{
    QList<FtpEntry> entries;
    for (const QByteArray &line : lines(text)) {
        if (const auto entry = unixEntry(line))
            entries.append(*entry);
        else if (const auto dos = dosEntry(line))
            entries.append(*dos);
    }
    return entries;
}
