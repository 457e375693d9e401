// The HTTP client's making: curl's set-up, the share handle, the trust store and the handle pool.
#include "platform/http_handles.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "platform/http_failures.hpp"
#include "platform/http_trust_store.hpp"

namespace varuno::platform {

namespace http_detail {

Status slist_append(Slist& list, const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) return fail(kOutOfMemory);
    list.release();
    list.reset(next);
    return {};
}

}  // namespace http_detail

namespace {

// Idle handles kept for their open connections; more than this are closed when returned.
constexpr std::size_t kMaxIdleHandles = 16;

std::once_flag g_curl_init;
CURLcode g_curl_init_result = CURLE_OK;

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    auto* impl = static_cast<HttpClient::Impl*>(user);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) impl->share_locks[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) {
    auto* impl = static_cast<HttpClient::Impl*>(user);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST) impl->share_locks[data].unlock();
}

}  // namespace

HttpClient::Impl::~Impl() {
    for (const Idle& h : idle) curl_easy_cleanup(h.handle);
    if (share) curl_share_cleanup(share);
    if (trust) X509_STORE_free(trust);
}

namespace {

// "https://host:port" of a URL: what a connection is held to.
std::string_view url_origin(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return url;
    return url.substr(0, url.find_first_of("/?#", scheme + 3));
}

}  // namespace

CURL* HttpClient::Impl::acquire(std::string_view url) {
    {
        std::lock_guard lock(pool_mutex);
        if (!idle.empty()) {
            auto it = std::find_if(idle.rbegin(), idle.rend(),
                                   [&](const Idle& h) { return h.origin == url_origin(url); });
            auto chosen = it == idle.rend() ? idle.end() - 1 : std::prev(it.base());
            CURL* h = chosen->handle;
            idle.erase(chosen);
            // Keeps the handle's open connections; every option goes back to its default.
            curl_easy_reset(h);
            return h;
        }
    }
    return curl_easy_init();
}

void HttpClient::Impl::release(CURL* h, std::string_view url) {
    {
        std::lock_guard lock(pool_mutex);
        if (idle.size() < kMaxIdleHandles) {
            idle.push_back({h, std::string(url_origin(url))});
            return;
        }
    }
    curl_easy_cleanup(h);
}

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;

Result<std::shared_ptr<HttpClient>> HttpClient::create(RedirectRule rule, HttpOptions options) {
    std::call_once(g_curl_init, [] { g_curl_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (g_curl_init_result != CURLE_OK) return fail(http_detail::kClientSetupFailed);

    auto impl = std::make_unique<Impl>();
    impl->rule = std::move(rule);
    impl->options = std::move(options);
    impl->clock = impl->options.clock ? impl->options.clock : base::real_clock();

    impl->share = curl_share_init();
    if (!impl->share) return fail(http_detail::kClientSetupFailed);
    // Connections stay with their handle (curl's shared connection pool is not safe across
    // threads); names and TLS sessions are shared by all.
    if (curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, lock_share) != CURLSHE_OK ||
        curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, unlock_share) != CURLSHE_OK ||
        curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get()) != CURLSHE_OK ||
        curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
        return fail(http_detail::kClientSetupFailed);

    for (const auto& [host, port] : impl->options.loopback_routes)
        VARUNO_CHECK(http_detail::slist_append(impl->connect_to,
                                               fmt::format("{}::127.0.0.1:{}", host, port)));
    // The store goes through OpenSSL; with another TLS library curl keeps its own defaults, and
    // an extra authority cannot be added.
    if (http_detail::curl_uses_openssl()) {
        std::vector<X509*> extra;
        if (!impl->options.extra_ca_file.empty()) {
            VARUNO_TRY(certs, http_detail::read_certificates(impl->options.extra_ca_file));
            extra = std::move(certs);
        }
        auto store = http_detail::build_trust_store(extra);
        for (X509* cert : extra) X509_free(cert);  // the store holds its own references
        if (!store) return std::unexpected(std::move(store).error());
        impl->trust = *store;
    } else if (!impl->options.extra_ca_file.empty()) {
        return fail(http_detail::kClientSetupFailed);
    }
    return std::shared_ptr<HttpClient>(new HttpClient(std::move(impl)));
}

}  // namespace varuno::platform
