#include "transfer/CurlStreams.h"

#include <curl/curl.h>

namespace {

// A listing larger than this is not a listing the program can use.
constexpr qsizetype maxListingBytes = 16 * 1024 * 1024;

} // namespace

size_t readFromCard(char *data, size_t size, size_t count, void *cardFile)
{
    auto *card = static_cast<CardFile *>(cardFile);
    size_t taken = 0;
    switch (card->reader.take(data, size * count, taken)) {
    case CardReader::Status::Data:
        return taken;
    case CardReader::Status::End:
        return 0;
    case CardReader::Status::NotYet:
        card->paused = true;
        return CURL_READFUNC_PAUSE;
    case CardReader::Status::Failed:
        break;
    }
    card->readFailure = card->reader.failure();
    return CURL_READFUNC_ABORT;
}

void BoundedFile::restart()
{
    bytesLeft = limit;
    file.seek(0);
    file.resize(0);
}

size_t writeToFile(char *data, size_t size, size_t count, void *boundedFile)
{
    auto *bounded = static_cast<BoundedFile *>(boundedFile);
    const qint64 bytes = qint64(size * count);
    if (bytes > bounded->bytesLeft)
        return 0; // more than the caller accepts: ends the transfer with an error
    bounded->bytesLeft -= bytes;
    const qint64 put = bounded->file.write(data, bytes);
    return put < 0 ? 0 : size_t(put);
}

size_t appendToListing(char *data, size_t size, size_t count, void *byteArray)
{
    auto *buffer = static_cast<QByteArray *>(byteArray);
    if (buffer->size() + qsizetype(size * count) > maxListingBytes)
        return 0; // ends the transfer with an error
    buffer->append(data, qsizetype(size * count));
    return size * count;
}
