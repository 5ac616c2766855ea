#pragma once

#include "transfer/CardReader.h"

#include <QSaveFile>
#include <QString>

#include <cstddef>

// What libcurl reads from and writes to, each with its callback: a card file read on a
// reader of its own, a downloaded file bounded in size, and a listing bounded in size.

// A card file being sent. While no bytes are ready the transfer pauses; the loop that
// drives it resumes it once they are. A read that fails ends the transfer and keeps its
// cause, so the failure names the card, not the server.
struct CardFile {
    CardReader reader;
    bool paused = false;
    QString readFailure;
};
size_t readFromCard(char *data, size_t size, size_t count, void *cardFile);

// A download that may not pass `limit` bytes; every attempt writes from its first byte.
struct BoundedFile {
    QSaveFile file;
    qint64 bytesLeft;
    qint64 limit;

    void restart();
};
size_t writeToFile(char *data, size_t size, size_t count, void *boundedFile);

// Appends to a QByteArray, up to the largest listing the program can use.
size_t appendToListing(char *data, size_t size, size_t count, void *byteArray);
