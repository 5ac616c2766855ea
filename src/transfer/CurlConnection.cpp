#include "transfer/CurlConnection.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// The longest a closing connection waits for the server's answer to QUIT.
constexpr long quitWaitSeconds = 2;

#ifdef _WIN32
constexpr int shutBoth = SD_BOTH;
#else
constexpr int shutBoth = SHUT_RDWR;
#endif

} // namespace

void CurlSockets::attach(CURL *curl)
{
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, close);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
}

void CurlSockets::shutDownAll()
{
    const std::lock_guard guard(lock_);
    for (const curl_socket_t s : open_)
        shutdown(s, shutBoth);
}

curl_socket_t CurlSockets::open(void *sockets, curlsocktype, curl_sockaddr *address)
{
    const curl_socket_t s = socket(address->family, address->socktype, address->protocol);
    if (s != CURL_SOCKET_BAD) {
        auto *self = static_cast<CurlSockets *>(sockets);
        const std::lock_guard guard(self->lock_);
        self->open_.insert(s);
    }
    return s;
}

int CurlSockets::close(void *sockets, curl_socket_t s)
{
    auto *self = static_cast<CurlSockets *>(sockets);
    {
        const std::lock_guard guard(self->lock_);
        self->open_.erase(s);
    }
#ifdef _WIN32
    return closesocket(s);
#else
    return ::close(s);
#endif
}

CurlConnection::~CurlConnection()
{
    // The cache closes its connections with a handle of its own, which waits for the
    // reply to QUIT as long as the last handle added to the cache would wait for any
    // reply: that handle, briefly added, bounds the wait.
    curl_easy_reset(curl.get());
    curl_easy_setopt(curl.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT, quitWaitSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    if (curl_multi_add_handle(multi.get(), curl.get()) == CURLM_OK)
        curl_multi_remove_handle(multi.get(), curl.get());
}

// curl_easy_perform (libcurl 7.88) can sit in a poll for up to a second when a reply it
// waits for is already buffered; driving the transfer here bounds every wait to a few
// milliseconds.
CURLcode CurlConnection::perform(const std::function<bool()> &goOn)
{
    constexpr int longestPollMs = 2;
    CURL *easy = curl.get();
    CURLM *m = multi.get();
    if (curl_multi_add_handle(m, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    int running = 1;
    while (running > 0) {
        if (!goOn()) {
            curl_multi_remove_handle(m, easy);
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (curl_multi_perform(m, &running) != CURLM_OK)
            break;
        if (running > 0) {
            long due = -1;
            curl_multi_timeout(m, &due);
            const int wait = due < 0 || due > longestPollMs ? longestPollMs : int(due);
            curl_multi_poll(m, nullptr, 0, wait, nullptr);
        }
    }
    CURLcode result = CURLE_FAILED_INIT;
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;
    curl_multi_remove_handle(m, easy);
    return result;
}
