#pragma once

#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <limits>

// What the server's replies mean, and what one operation exchanged with the server.

// The meaning of a reply that ends an operation, in Portuguese, for a failure's details.
QString replyMeaning(long reply);

// What one operation exchanged with the server, so a failure can tell whether the server
// had closed an idle connection before the operation began.
struct Exchange {
    int commandsSent = 0;
    int repliesReceived = 0; // that answered a command: a parting 421 answers none
    qint64 dataBytes = 0;
    // The quickest answer to a command: the line's round trip, and the server's own time.
    qint64 fastestReplyNs = std::numeric_limits<qint64>::max();
    std::chrono::steady_clock::time_point commandSentAt{};
};

// libcurl's debug callback, on the thread of the transfer: counts into an Exchange.
int countExchange(CURL *, curl_infotype type, char *data, size_t size, void *exchange);
