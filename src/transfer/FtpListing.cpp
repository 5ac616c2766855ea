#include "transfer/FtpListing.h"

#include <QRegularExpression>

#include <algorithm>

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
    // Unix: type and permissions, then links, owner and group in whatever number of columns
    // the server gives, the size, the date, then one space and the name.
    static const QRegularExpression unixForm(
        R"(^([-dlcbps])[-rwxsStTlL]{9}[+.@]?\s+(?:.*?\s)?(\d+)\s+[A-Za-z]{3}\s+\d{1,2}\s+(?:\d{1,2}:\d{2}|\d{4}) (.*)$)");
    // MS-DOS: date, time, "<DIR>" or a size, then the name.
    static const QRegularExpression dosForm(
        R"(^\d{2}-\d{2}-\d{2}(?:\d{2})?\s+\d{1,2}:\d{2}(?:[AaPp][Mm])?\s+(<DIR>|\d+)\s+(.*)$)");

    QList<FtpEntry> entries;
    for (const QByteArray &line : lines(text)) {
        const QString s = QString::fromUtf8(line);
        if (const auto m = unixForm.match(s); m.hasMatch()) {
            QString name = m.captured(3);
            const bool link = m.captured(1) == "l";
            if (link && name.contains(" -> "))
                name = name.left(name.indexOf(" -> "));
            entries.append(FtpEntry{name, m.captured(1) == "d", sizeOf(m.captured(2).toLatin1())});
        } else if (const auto d = dosForm.match(s); d.hasMatch()) {
            const bool folder = d.captured(1) == "<DIR>";
            entries.append(
                FtpEntry{d.captured(2), folder, folder ? -1 : sizeOf(d.captured(1).toLatin1())});
        }
    }
    return entries;
}
