// HTTP requests: each hop's curl options, the redirects followed, and whole bodies within a limit.
#include <fmt/format.h>
#include <sys/socket.h>

#include "base/ascii.hpp"
#include "platform/http.hpp"
#include "platform/http_exchange.hpp"
#include "platform/http_failures.hpp"
#include "platform/http_handles.hpp"
#include "platform/http_trust_store.hpp"
#include "platform/url.hpp"

namespace varuno::platform {

using http_detail::Exchange;
using http_detail::kBadReply;
using http_detail::kClientSetupFailed;
using http_detail::kReadTimedOut;
using http_detail::no_answer;
using http_detail::on_header;
using http_detail::on_progress;
using http_detail::on_write;
using http_detail::Slist;
using http_detail::slist_append;
using http_detail::transport_failure;
using http_detail::use_trust_store;

namespace {

constexpr char kUserAgent[] = "Varuno/" VARUNO_VERSION " (https://github.com/varuno/varuno)";

using base::ascii_iequal;

// curl makes its sockets without close-on-exec; every program the launcher starts would
// inherit the open connections of the pooled handles.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The request that follows a redirect: 303 always becomes a GET (a HEAD stays one), 301 and 302
// turn a POST into a GET as browsers do, 307 and 308 repeat the request as it was.
void next_hop(HttpRequest& request, int status, std::string target) {
    const bool to_get =
        status == 303 ? request.method != HttpMethod::head
                      : (status == 301 || status == 302) && request.method == HttpMethod::post;
    if (to_get) {
        request.method = HttpMethod::get;
        request.body.clear();
        std::erase_if(request.headers, [](const HttpHeader& h) {
            return ascii_iequal(h.name, "content-type") || ascii_iequal(h.name, "content-length");
        });
    }
    // Credentials meant for one host never travel to another.
    auto from = parse_url(request.url), to = parse_url(target);
    if (!from || !to || from->host != to->host || from->scheme != to->scheme ||
        from->port != to->port) {
        std::erase_if(request.headers, [](const HttpHeader& h) {
            return ascii_iequal(h.name, "authorization") || ascii_iequal(h.name, "cookie");
        });
    }
    request.url = std::move(target);
}

}  // namespace

std::string_view http_user_agent() {
    return kUserAgent;
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request, const HttpHandlers& handlers) {
    HttpRequest current = request;
    std::size_t followed = 0;
    for (;;) {
        CURL* h = impl_->acquire(current.url);
        if (!h) return fail(kClientSetupFailed);
        struct Release {
            Impl* impl;
            CURL* h;
            std::string url;
            ~Release() { impl->release(h, url); }
        } release{impl_.get(), h, current.url};

        Exchange ex;
        ex.request = &current;
        ex.handlers = &handlers;
        ex.rule = &impl_->rule;
        ex.followed = followed;
        ex.clock = impl_->clock.get();
        ex.touch();

        Slist headers;
        for (const auto& header : current.headers) {
            // curl sends "Name;" as a header with an empty value.
            VARUNO_CHECK(slist_append(headers, header.value.empty()
                                                   ? header.name + ";"
                                                   : header.name + ": " + header.value));
        }
        if (current.range_from)
            VARUNO_CHECK(
                slist_append(headers, fmt::format("Range: bytes={}-", *current.range_from)));
        if (current.method == HttpMethod::post) VARUNO_CHECK(slist_append(headers, "Expect:"));

        curl_easy_setopt(h, CURLOPT_URL, current.url.c_str());
        curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, current.user_agent ? kUserAgent : nullptr);
        // "": every encoding this libcurl decodes; none: no Accept-Encoding and no decoding.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, current.compressed ? "" : nullptr);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
        curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, open_socket);
        curl_easy_setopt(
            h, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(current.connect_timeout.value_or(kHttpConnectTimeout).count()));
        if (current.timeout)
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(current.timeout->count()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        switch (current.method) {
            case HttpMethod::get:
                curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
                break;
            case HttpMethod::head:
                curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
                break;
            case HttpMethod::post:
                curl_easy_setopt(h, CURLOPT_POST, 1L);
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, current.body.data());
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(current.body.size()));
                break;
        }
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
        if (impl_->connect_to) {
            curl_easy_setopt(h, CURLOPT_CONNECT_TO, impl_->connect_to.get());
            curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        }
        if (impl_->trust) {
            // curl loads no authorities of its own; the client's store replaces them.
            curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
            if (curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trust_store) != CURLE_OK)
                return fail(kClientSetupFailed);
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, impl_->trust);
        }

        CURLcode rc = curl_easy_perform(h);
        if (handlers.quiet) handlers.quiet(base::Clock::Duration::zero());
        if (ex.failure) return fail(std::move(*ex.failure));
        if (ex.read_timed_out)
            return fail(ex.response.status != 0 ? Failure(kReadTimedOut)
                                                : no_answer(kReadTimedOut));
        if (ex.redirect_to && (rc == CURLE_OK || ex.redirect_body_dropped)) {
            ++followed;
            next_hop(current, ex.response.status, std::move(*ex.redirect_to));
            continue;
        }
        if (rc != CURLE_OK) return fail(transport_failure(rc, h, ex.response.status != 0));
        if (!ex.head_done) return fail(kBadReply);
        return std::move(ex.response);
    }
}

Result<HttpResponse> HttpClient::fetch(const HttpRequest& request, std::size_t limit,
                                       std::string_view too_large_message,
                                       std::function<Status()> poll,
                                       std::function<void(base::Clock::Duration)> quiet) {
    std::string body;
    HttpHandlers handlers;
    handlers.on_head = [&](const HttpResponse& head) -> Status {
        auto declared = head.decoded_length();
        if (request.method != HttpMethod::head && declared && *declared > limit)
            return fail(std::string(too_large_message));
        return {};
    };
    handlers.on_body = [&](std::string_view piece) -> Status {
        if (piece.size() > limit - body.size()) return fail(std::string(too_large_message));
        body.append(piece);
        return {};
    };
    handlers.poll = std::move(poll);
    handlers.quiet = std::move(quiet);
    VARUNO_TRY(response, send(request, handlers));
    response.body = std::move(body);
    return response;
}

}  // namespace varuno::platform
