#include "transfer/FtpListing.h"

#include <QRegularExpression>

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
                size = fact.mid(eq + 1).toLongLong(nullptr, 10);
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
            entries.append(FtpEntry{name, m.captured(1) == "d", m.captured(2).toLongLong()});
        } else if (const auto d = dosForm.match(s); d.hasMatch()) {
            const bool folder = d.captured(1) == "<DIR>";
            entries.append(FtpEntry{d.captured(2), folder, folder ? -1 : d.captured(1).toLongLong()});
        }
    }
    return entries;
}
