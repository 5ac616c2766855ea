#pragma once

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>

// Every socket libcurl opens for one client, so that a stop can cut them all at once: a
// reply or a QUIT that would be awaited then fails at once instead.
class CurlSockets {
public:
    // Makes `curl` open and close its sockets through this registry.
    void attach(CURL *curl);
    void shutDownAll();

private:
    static curl_socket_t open(void *sockets, curlsocktype, curl_sockaddr *address);
    static int close(void *sockets, curl_socket_t s);

    std::mutex lock_;
    std::set<curl_socket_t> open_;
};

// One easy handle driven through a multi handle of its own, whose connection cache keeps
// the logged-in connection from one operation to the next. Destroying it closes that
// connection, waiting at most a couple of seconds for the server's answer to QUIT.
struct CurlConnection {
    struct EasyCleanup {
        void operator()(CURL *c) const { curl_easy_cleanup(c); }
    };
    struct MultiCleanup {
        void operator()(CURLM *m) const { curl_multi_cleanup(m); }
    };
    // Declared first, so the connections it holds are closed last.
    std::unique_ptr<CURLM, MultiCleanup> multi{curl_multi_init()};
    std::unique_ptr<CURL, EasyCleanup> curl{curl_easy_init()};

    ~CurlConnection();

    // Runs the transfer set on `curl` to its end, or until `goOn` says no.
    CURLcode perform(const std::function<bool()> &goOn);
};
