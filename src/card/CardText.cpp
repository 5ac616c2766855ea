/*
 * Reads a card's text file into one string and finds keys and slices in it by 1-based positions.
 * Reading goes in 4096-byte chunks and stops at end of file or once cardTextLimit is reached, so
 * the text can overrun the limit by up to one chunk. Commas and line breaks are dropped, and each
 * byte is taken as Latin-1.
 */
#include "card/CardText.h"

#include "common/Int16.h"

#include <QFile>

std::optional<QString> readCardText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    QString text;
    char buffer[4096];
    while (text.size() < cardTextLimit) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        appendFields(text, buffer, got);
    }
    return text;
}

void appendFields(QString &text, const char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i)
        if (data[i] != ',' && data[i] != '\r' && data[i] != '\n')
            text += QChar::fromLatin1(data[i]);
}

int findKey(const QString &text, const QString &key, int from)
{
    if (from < 1)
        throw OverflowError();
    const qsizetype index = text.indexOf(key, from - 1, Qt::CaseInsensitive);
    // A key at index 4 gives 5, and no match gives 0, which a found key never returns.
    return index < 0 ? 0 : Int16(index + 1).value();
}

QString sliceTrimmed(const QString &text, int first, int count)
{
    if (count < 0 || first < 1)
        throw OverflowError();
    QString slice = text.mid(Int16(first).value() - 1, Int16(count).value());
    qsizetype start = 0, end = slice.size();
    while (start < end && slice[start] == ' ')
        ++start;
    while (end > start && slice[end - 1] == ' ')
        --end;
    return slice.sliced(start, end - start);
}
