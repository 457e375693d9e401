#pragma once
// What an HTTP client holds: its rule and options, the share handle, the trust store, the loopback
// routes and the pool of idle curl handles.

#include <curl/curl.h>
#include <openssl/x509.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "platform/http.hpp"

namespace varuno::platform {

namespace http_detail {

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Status slist_append(Slist& list, const std::string& line);

}  // namespace http_detail

struct HttpClient::Impl {
    RedirectRule rule;
    HttpOptions options;
    std::shared_ptr<base::Clock> clock;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks;
    http_detail::Slist connect_to;
    // The authorities every connection trusts, built once (see build_trust_store).
    X509_STORE* trust = nullptr;
    std::mutex pool_mutex;
    // Each idle handle with the origin ("https://host:port") of its last request, newest last.
    struct Idle {
        CURL* handle;
        std::string origin;
    };
    std::vector<Idle> idle;

    ~Impl();
    // An idle handle with its open connections and every option at its default, or a new one:
    // the newest that last talked to `url`'s origin, so a connection already held to that host
    // carries the request (no new TCP and TLS round trips), else the newest of any.
    CURL* acquire(std::string_view url);
    void release(CURL* h, std::string_view url);
};

}  // namespace varuno::platform
