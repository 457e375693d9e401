#pragma once
// A fake HTTPS service on 127.0.0.1 that answers for the real host names (see test_pki.hpp).
// A client made with client_options() reaches it through those names and trusts its certificate.
// Addresses are registered whole ("https://host/path", no query) and matched exactly.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.hpp"

namespace varuno::fakes {

struct FakeRequest {
    std::string method{};
    std::string url{};    // "https://" + host + path, as sent
    std::string query{};  // after the "?", raw
    std::vector<platform::HttpHeader> headers{};
    std::string body{};
    int remote_port = 0;  // the client's side of the connection; equal ports mean one connection
    std::chrono::steady_clock::time_point received{};  // when the request was read

    std::optional<std::string> header(std::string_view name) const;
};

// How a served file departs from a plain answer. Byte counts are of the body being sent (after a
// range is applied).
struct Quirk {
    // Close the connection after this many bytes.
    std::optional<std::size_t> cut_after{};
    // Send nothing more after this many bytes until release_stalls().
    std::optional<std::size_t> stall_after{};
    // Send the body at this pace (a tenth of it every 100 ms), as a host on a starved line does:
    // never silent, never quick. Until the whole body is sent or the server ends.
    std::optional<std::size_t> bytes_per_second{};
    // Answer 200 with the whole file to a range request.
    bool ignore_range = false;
    // Sent on a 206 in place of the true value.
    std::optional<std::string> content_range{};
    // Answer with this status, the file as body.
    std::optional<int> status{};
    // Added to the answer.
    std::vector<platform::HttpHeader> headers{};
};

struct FakeReply {
    int status = 200;
    std::vector<platform::HttpHeader> headers{};
    std::string body{};
    std::string content_type = "application/octet-stream";
    // Sent chunked, so the answer (a HEAD one too) carries no Content-Length.
    bool chunked = false;
    // With chunked: the body written in pieces of these sizes, taken in turn (the last one
    // repeated), each its own chunk.
    std::vector<std::size_t> pieces{};
    // Sends the head, then keeps the body open with a space every few milliseconds until the
    // client hangs up (counted by hang_ups()) or the server ends.
    bool hang = false;
};

using FakeHandler = std::function<FakeReply(const FakeRequest&)>;

class FakeHttps {
  public:
    FakeHttps();  // listening when constructed
    ~FakeHttps();
    FakeHttps(const FakeHttps&) = delete;
    FakeHttps& operator=(const FakeHttps&) = delete;

    std::uint16_t port() const;
    // Trust of the test authority and every fake host name routed to this server.
    platform::HttpOptions client_options() const;

    // A file answering GET and HEAD, with range requests ("bytes=a-" and "bytes=a-b").
    void serve(const std::string& url, std::string body, Quirk quirk = {});
    // A quirk for the next request of `url` only, instead of the file's own; queued in order.
    void quirk_next(const std::string& url, Quirk quirk);
    // A redirect answer to any method.
    void redirect(const std::string& url, const std::string& location, int status = 302);
    // Any answer, computed per request, to any method.
    void handle(const std::string& url, FakeHandler handler);
    // The same for every address that begins with `prefix` and has no route of its own; the
    // longest prefix wins.
    void handle_prefix(const std::string& prefix, FakeHandler handler);
    // A host that took the request and went quiet: no answer at all, to any method, until
    // release_stalls() (then a 503) or the end of the server. Counted as stalled while it waits.
    void silence(const std::string& url);
    // Every answer from now on starts this long after its request was read, as a distant
    // host's does.
    void set_latency(std::chrono::milliseconds latency);

    std::size_t request_count(const std::string& url) const;
    std::vector<FakeRequest> requests(const std::string& url) const;
    // Every request so far, in the order they were read.
    std::vector<FakeRequest> all_requests() const;
    // How many hanging answers saw their client hang up; waiting as wait_stalled does.
    std::size_t hang_ups() const;
    bool wait_hang_ups(std::size_t count) const;
    // The most requests that were being answered at one moment.
    std::size_t peak_in_flight() const;

    // Waits until `count` answers stand stalled; false if that did not happen within a generous
    // safety limit (a broken test, not a slow one).
    bool wait_stalled(std::size_t count) const;
    // Until every stalled answer has gone on after a release.
    bool wait_unstalled() const;
    // Lets every stalled answer go on.
    void release_stalls();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace varuno::fakes
