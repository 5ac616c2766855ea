#pragma once

#include <QString>

#include <optional>

// The text of a device's identification file, read as comma-and-line separated fields
// joined with nothing between them: commas, carriage returns and line feeds are dropped,
// so "CR LF", "CR LF LF", "LF CR LF" and "LF" files all give the same text. Bytes are
// read as Latin-1, so any file gives some text. Reading stops a little past the 32767th
// character: nothing beyond it can be used, and a huge file costs no more than that.
// Empty when the file cannot be opened or read.
std::optional<QString> readCardText(const QString &path);

// Appends the fields of `size` bytes of an identification file to `text`: every byte as
// Latin-1, commas and line ends left out.
void appendFields(QString &text, const char *data, qint64 size);

// Where reading stops; searches that reach past position 32767 fail anyway.
constexpr int cardTextLimit = 32767 + 64;

// 1-based position of `key` in `text` at or after `from`, letter case ignored; 0 when
// absent. Throws OverflowError when `from` is below 1 or the position exceeds 32767.
int findKey(const QString &text, const QString &key, int from);

// The `count` characters of `text` from 1-based position `first` (fewer at the end),
// with spaces (only spaces) trimmed at both ends. Throws OverflowError for a negative
// count or a position out of range.
QString sliceTrimmed(const QString &text, int first, int count);
