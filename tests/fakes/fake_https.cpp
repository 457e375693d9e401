/*
 * Runs an httplib TLS server on a loopback port and answers its requests from tables that tests
 * fill in. The registration methods write routes and prefixes into the shared State. Server
 * threads enter State::answer, which records the request, copies the matching route under the
 * mutex and then answers without holding it, so slow or stalled answers do not block the test
 * thread. One condition variable links both sides: stalled and paced answers sleep on it, test
 * waits watch its counters, and the destructor uses it to wake sleepers. Construction returns once
 * the thread pool exists; destruction must set the stopping flag before it joins the listener.
 */
#include "fakes/fake_https.hpp"

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <brotli/encode.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/ascii.hpp"
#include "fakes/test_pki.hpp"

namespace varuno::fakes {

namespace {

// Upper bound of one write of a served file. It also caps the paced quirk: ten writes a second of
// 16384 bytes give at most 163840 bytes a second, however high the requested pace.
constexpr std::size_t kChunk = 16 * 1024;
// A web server compresses its answers on the fly at a middle quality; the test library's own
// compression takes brotli's slowest, which costs a large JSON answer far more than any real host
// spends on it.
constexpr int kOnTheFlyQuality = 5;
// A stalled, hanging, paced or delayed answer keeps its thread until it ends, and so does an open
// keep-alive connection, so this bounds how many connections a test can have served at once.
constexpr int kServerThreads = 48;
// After this the wait methods give up and return false, so a condition that never comes true fails
// a test instead of blocking it.
constexpr auto kStallWaitLimit = std::chrono::seconds(30);
// A hanging answer's keep-alive space; a write after the client left fails within a few of them.
constexpr auto kHangTick = std::chrono::milliseconds(10);

// One entry for all kinds of answer: `kind` selects which of the other fields are read.
// Registering a URL again under another kind leaves the fields of the former kind in place,
// unread.
struct Route {
    enum class Kind { file, redirect, handler, silent } kind = Kind::file;
    // Shared and const, so copying a route per request costs no copy of the bytes, and an answer
    // in progress keeps its bytes when the URL is served anew.
    std::shared_ptr<const std::string> body;
    Quirk quirk;
    // Taken from the front, one per matching request, whatever the kind of the route; a file route
    // is the one that acts on what was taken.
    std::deque<Quirk> once;
    std::string location;
    int status = 302;
    FakeHandler handler;
};

// The types web servers compress (those the test library would).
bool compressed_by_hosts(const std::string& type) {
    // Apart from the text/ prefix these are exact matches, so "application/json; charset=utf-8" is
    // not compressed.
    return (type.starts_with("text/") && type != "text/event-stream") || type == "image/svg+xml" ||
           type == "application/javascript" || type == "application/json" ||
           type == "application/xml" || type == "application/xhtml+xml";
}

// Returns nothing when the encoder gives no size bound or fails; the caller then sends the body
// uncompressed.
std::optional<std::string> brotli_on_the_fly(const std::string& body) {
    std::string out(BrotliEncoderMaxCompressedSize(body.size()), '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written, hence the
    // resize afterwards.
    std::size_t size = out.size();
    if (out.empty() ||
        !BrotliEncoderCompress(kOnTheFlyQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                               reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return std::nullopt;
    out.resize(size);
    return out;
}

// "bytes=a-" or "bytes=a-b"; anything else is treated as no range.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> parse_range(
    std::string_view value) {
    // For example "bytes=100-199" gives 100 and 199, and "bytes=100-" gives 100 with no end. The
    // suffix form "bytes=-500" has its dash at position 0 and gives no range, so the whole file is
    // sent.
    if (!value.starts_with("bytes=")) return std::nullopt;
    value.remove_prefix(6);
    auto dash = value.find('-');
    if (dash == std::string_view::npos || dash == 0) return std::nullopt;
    auto number = [](std::string_view s) -> std::optional<std::size_t> {
        if (s.empty()) return std::nullopt;
        std::size_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<std::size_t>(c - '0');
        }
        return v;
    };
    auto first = number(value.substr(0, dash));
    if (!first) return std::nullopt;
    auto rest = value.substr(dash + 1);
    if (rest.empty()) return std::pair{*first, std::optional<std::size_t>()};
    // A list such as "bytes=0-1,5-6" fails here, because "1,5-6" is not all digits, and a reversed
    // range such as "bytes=9-3" is dropped too.
    auto last = number(rest);
    if (!last || *last < *first) return std::nullopt;
    return std::pair{*first, last};
}

}  // namespace

std::optional<std::string> FakeRequest::header(std::string_view name) const {
    // Names compare without regard to case; with repeated headers the first one recorded wins.
    for (const auto& h : headers)
        if (base::ascii_iequal(h.name, name)) return h.value;
    return std::nullopt;
}

// Shared by the FakeHttps object and the content providers that httplib calls after answer() has
// returned. The mutex guards the tables, counters, latency and stopping flag; the port is set
// before the listening thread starts and does not change after.
struct FakeHttps::State {
    mutable std::mutex m;
    mutable std::condition_variable cv;
    std::map<std::string, Route> routes;
    // Keyed by URL without the query, so requests that differ only in their query are counted
    // together.
    std::map<std::string, std::vector<FakeRequest>> seen;
    std::map<std::string, FakeHandler> prefixes;
    std::vector<FakeRequest> log;
    std::size_t hang_ups = 0;
    std::size_t in_flight = 0;
    std::size_t peak = 0;
    // How many answers are stalled right now, not a total: it falls again as they go on.
    std::size_t stalled = 0;
    // A generation number rather than a flag, so one release frees the answers waiting at that
    // moment and has no effect on later ones.
    std::uint64_t releases = 0;
    std::chrono::milliseconds latency{0};
    bool stopping = false;

    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> pool_started{false};

    // Must run exactly once per request, to balance the increment in answer(). Answers with a
    // ready body call it before httplib sends them; those with a content provider call it from the
    // provider's release callback, after sending has ended.
    void finish() {
        std::lock_guard lock(m);
        --in_flight;
        cv.notify_all();
    }

    // Holds one answer for `wait`; false when the server ends meanwhile.
    bool pause(std::chrono::milliseconds wait) {
        // The wait returns the value of the predicate, so a notification meant for someone else
        // does not shorten the pause; ending the server does.
        std::unique_lock lock(m);
        return !cv.wait_for(lock, wait, [&] { return stopping; });
    }

    // Blocks one answer until the next release (or the end of the server).
    bool stall() {
        std::unique_lock lock(m);
        // Read under the same lock as the wait, so a release cannot slip in between. If two
        // releases came before, this holds 2 and the answer waits for the third.
        const auto generation = releases;
        ++stalled;
        cv.notify_all();
        cv.wait(lock, [&] { return stopping || releases != generation; });
        --stalled;
        cv.notify_all();
        return !stopping;
    }

    void answer(const httplib::Request& req, httplib::Response& res);
    void answer_file(const httplib::Request& req, httplib::Response& res,
                     std::shared_ptr<const std::string> file, const Quirk& quirk,
                     const std::shared_ptr<State>& self);
    std::weak_ptr<State> weak_self;
};

// Where the pre-routing handler keeps a multipart request's own Content-Type.
constexpr const char* kMultipartType = "X-Fake-Multipart-Type";

// Works in three steps: describe the request as the client sent it, record it and pick a route in
// one locked section, then build the answer from private copies. Each way out has to reach
// finish().
void FakeHttps::State::answer(const httplib::Request& req, httplib::Response& res) {
    FakeRequest seen_request;
    seen_request.method = req.method;
    std::string host = req.get_header_value("Host");
    // Clients may add the port to the host, as in "host:8443", while routes are registered without
    // it. A bracketed IPv6 host is left whole, since its colons are not all port separators.
    if (auto colon = host.rfind(':');
        colon != std::string::npos && host.find(']') == std::string::npos)
        host.resize(colon);
    std::string_view target = req.target;
    std::string_view path = target.substr(0, target.find('?'));
    if (path.size() < target.size())
        seen_request.query = std::string(target.substr(path.size() + 1));
    // The host is lower-cased but the path is kept as sent, with its case and percent-escapes, and
    // must match the registered URL in that form.
    seen_request.url = "https://" + base::ascii_lower(host) + std::string(path);
    const bool multipart = req.has_header(kMultipartType);
    for (const auto& [name, value] : req.headers) {
        // The pre-routing handler put a substitute type here and moved the real one to the private
        // header; skipping one and renaming the other shows tests the header the client sent.
        if (multipart && base::ascii_lower(name) == "content-type") continue;
        seen_request.headers.push_back({name == kMultipartType ? "Content-Type" : name, value});
    }
    seen_request.body = req.body;
    seen_request.remote_port = req.remote_port;
    seen_request.received = std::chrono::steady_clock::now();

    Route route;
    Quirk quirk;
    bool found = false;
    std::chrono::milliseconds wait{0};
    {
        // Recording and taking a one-time quirk share one locked section, so quirks are handed out
        // in the same order as the log shows the requests.
        std::lock_guard lock(m);
        wait = latency;
        seen[seen_request.url].push_back(seen_request);
        log.push_back(seen_request);
        ++in_flight;
        peak = std::max(peak, in_flight);
        auto prefix = prefixes.end();
        for (auto it = prefixes.begin(); it != prefixes.end(); ++it)
            if (seen_request.url.starts_with(it->first) &&
                (prefix == prefixes.end() || it->first.size() > prefix->first.size()))
                prefix = it;
        if (auto it = routes.find(seen_request.url); it != routes.end()) {
            found = true;
            route = it->second;
            quirk = route.quirk;
            if (!it->second.once.empty()) {
                quirk = it->second.once.front();
                it->second.once.pop_front();
            }
        } else if (prefix != prefixes.end()) {
            found = true;
            route.kind = Route::Kind::handler;
            route.handler = prefix->second;
        }
    }
    // Every request is answered by the code below as the fake decides, never by httplib's own
    // range handling or compression.
    const_cast<httplib::Request&>(req).ranges.clear();
    // Read before the header is erased on the next line; the recorded request already holds its
    // own copy of the header.
    const bool takes_brotli = req.get_header_value("Accept-Encoding").find("br") != std::string::npos;
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    // Sleeps without the lock, so delayed requests overlap instead of queueing, and they already
    // count towards the peak.
    if (wait.count() > 0) std::this_thread::sleep_for(wait);

    if (!found) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        finish();
        return;
    }
    switch (route.kind) {
        case Route::Kind::redirect:
            res.status = route.status;
            res.set_header("Location", route.location);
            finish();
            return;
        case Route::Kind::handler: {
            // Runs on a server thread without the mutex, so a handler may call back into the
            // FakeHttps object. Handlers can run at the same time for several requests and must
            // guard state they share.
            FakeReply reply = route.handler(seen_request);
            res.status = reply.status;
            for (const auto& h : reply.headers) res.set_header(h.name, h.value);
            if (reply.hang) {
                // A type the server never compresses: its compressor would hold the spaces
                // back, and the client's hang-up would never be seen.
                res.set_chunked_content_provider(
                    "application/octet-stream",
                    [self = weak_self.lock()](std::size_t, httplib::DataSink& sink) {
                        // Two ways out: a failed write means the client left and is counted, while
                        // the end of the server returns without counting.
                        for (;;) {
                            {
                                std::lock_guard lock(self->m);
                                if (self->stopping) return false;
                            }
                            if (!sink.write(" ", 1)) break;
                            std::this_thread::sleep_for(kHangTick);
                        }
                        std::lock_guard lock(self->m);
                        ++self->hang_ups;
                        self->cv.notify_all();
                        return false;
                    },
                    [self = weak_self.lock()](bool) { self->finish(); });
                return;
            }
            if (reply.chunked) {
                // The provider runs after this function has returned, so the body, the sizes and
                // the turn live in shared pointers that it captures.
                auto body = std::make_shared<std::string>(std::move(reply.body));
                auto pieces = std::make_shared<std::vector<std::size_t>>(std::move(reply.pieces));
                auto turn = std::make_shared<std::size_t>(0);
                res.set_chunked_content_provider(
                    reply.content_type,
                    [body, pieces, turn](std::size_t offset, httplib::DataSink& sink) {
                        if (offset < body->size()) {
                            std::size_t size = body->size() - offset;
                            if (!pieces->empty()) {
                                // With pieces {10, 5} and a body of 22 bytes the writes are 10, 5,
                                // 5 and 2: the last size repeats and the end of the body cuts the
                                // final one.
                                size =
                                    std::min(size, (*pieces)[std::min(*turn, pieces->size() - 1)]);
                                ++*turn;
                            }
                            sink.write(body->data() + offset, size);
                        } else {
                            sink.done();
                        }
                        return true;
                    },
                    [self = weak_self.lock()](bool) { self->finish(); });
                return;
            }
            // A handler that sets its own Content-Encoding is left alone, and a HEAD answer is
            // described by its uncompressed body.
            if (takes_brotli && req.method != "HEAD" && !res.has_header("Content-Encoding") &&
                compressed_by_hosts(reply.content_type)) {
                if (auto packed = brotli_on_the_fly(reply.body)) {
                    res.set_header("Content-Encoding", "br");
                    reply.body = std::move(*packed);
                }
            }
            res.set_content(reply.body, reply.content_type);
            finish();
            return;
        }
        case Route::Kind::silent:
            stall();
            res.status = 503;
            finish();
            return;
        case Route::Kind::file:
            answer_file(req, res, route.body, quirk, weak_self.lock());
            return;
    }
}

void FakeHttps::State::answer_file(const httplib::Request& req, httplib::Response& res,
                                   std::shared_ptr<const std::string> file, const Quirk& quirk,
                                   const std::shared_ptr<State>& self) {
    // From here on `begin` and `end` are a half-open span of the file. For 1000 bytes,
    // "bytes=200-299" gives 200 and 300, and "bytes=900-5000" is clamped to 900 and 1000, reported
    // as "bytes 900-999/1000".
    std::size_t begin = 0, end = file->size();
    res.status = 200;
    auto range = parse_range(req.get_header_value("Range"));
    if (range && !quirk.ignore_range) {
        // This also covers an empty file, where even "bytes=0-" starts past the end. The quirk's
        // status and headers are not applied to this answer.
        if (range->first >= file->size()) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(file->size()));
            res.set_content("", "application/octet-stream");
            finish();
            return;
        }
        begin = range->first;
        if (range->second) end = std::min(end, *range->second + 1);
        res.status = 206;
        res.set_header("Content-Range",
                       quirk.content_range.value_or("bytes " + std::to_string(begin) + "-" +
                                                    std::to_string(end - 1) + "/" +
                                                    std::to_string(file->size())));
    }
    // Replaces a 200 or a 206 alike; the span and any Content-Range already set stay as they are.
    if (quirk.status) res.status = *quirk.status;
    for (const auto& h : quirk.headers) res.set_header(h.name, h.value);

    const std::size_t length = end - begin;
    // There are no bytes to send, so the cut, stall and pace quirks have nothing to act on.
    if (length == 0) {
        res.set_content("", "application/octet-stream");
        finish();
        return;
    }
    auto stalled_once = std::make_shared<bool>(false);
    res.set_content_provider(
        length, "application/octet-stream",
        [self, file, begin, quirk, stalled_once](std::size_t offset, std::size_t want,
                                                 httplib::DataSink& sink) {
            // `offset` counts from the start of the body, not of the file. httplib calls again
            // with the new offset until `length` bytes are sent, so each call writes one limited
            // piece.
            std::size_t stop = offset + std::min(want, kChunk);
            if (quirk.stall_after && !*stalled_once) {
                if (offset >= *quirk.stall_after) {
                    *stalled_once = true;
                    if (!self->stall()) return false;
                } else {
                    // Stops the write exactly at the stall point. With stall_after at 20000 the
                    // writes end at 16384 and 20000, and the next call, at offset 20000, stalls;
                    // after a release that same call goes on to send.
                    stop = std::min(stop, *quirk.stall_after);
                }
            }
            if (quirk.cut_after) {
                if (offset >= *quirk.cut_after) return false;  // httplib closes the connection
                stop = std::min(stop, *quirk.cut_after);
            }
            if (quirk.bytes_per_second) {
                // At 50000 bytes a second each call waits 100 ms and sends 5000 bytes. The minimum
                // of one byte keeps paces below ten moving.
                stop = std::min(stop, offset + std::max<std::size_t>(1, *quirk.bytes_per_second / 10));
                if (!self->pause(std::chrono::milliseconds(100))) return false;
            }
            return sink.write(file->data() + begin + offset, stop - offset);
        },
        [self](bool) { self->finish(); });
}

FakeHttps::FakeHttps() : state_(std::make_shared<State>()) {
    // A client that hangs up mid-answer must not end the test process.
    ::signal(SIGPIPE, SIG_IGN);
    const TestPki& pki = test_pki();
    // Must be set before the listener starts, because answers lock it to get the shared pointer
    // their providers hold.
    state_->weak_self = state_;
    state_->server =
        std::make_unique<httplib::SSLServer>(pki.cert_file.c_str(), pki.key_file.c_str());
    auto& server = *state_->server;
    if (!server.is_valid()) {
        std::fprintf(stderr, "fake https: the server could not load its certificate\n");
        std::abort();
    }
    // The pool's threads start on the listening thread: the fake is ready once they have, so a
    // test that then limits the process's threads never takes them from the fake.
    server.new_task_queue = [state = state_.get()] {
        auto* pool = new httplib::ThreadPool(kServerThreads);
        // Set after the pool's constructor has returned; the FakeHttps constructor spins on this
        // flag before it hands the server to the test.
        state->pool_started = true;
        return pool;
    };
    server.set_tcp_nodelay(true);
    // High enough that the server does not close a connection for its request count during a test,
    // so the recorded client ports keep showing connection reuse.
    server.set_keep_alive_max_count(100000);
    server.set_payload_max_length(64 * 1024 * 1024);
    State* state = state_.get();
    auto handler = [state](const httplib::Request& req, httplib::Response& res) {
        state->answer(req, res);
    };
    // The server would parse a multipart body into parts and drop its bytes; renaming the type
    // before the body is read keeps them as sent.
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        auto& headers = const_cast<httplib::Request&>(req).headers;
        if (auto it = headers.find("Content-Type"); it != headers.end() && it->second.starts_with("multipart/")) {
            std::string type = it->second;
            headers.erase(it);
            headers.emplace("Content-Type", "application/octet-stream");
            headers.emplace(kMultipartType, std::move(type));
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // httplib sends HEAD requests to the GET handlers too, so HEAD needs no registration of its
    // own.
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    // Binding comes before the listening thread starts, so the port chosen by the system is known
    // once the constructor returns.
    state_->port = server.bind_to_any_port("127.0.0.1");
    if (state_->port <= 0) {
        std::fprintf(stderr, "fake https: no port on 127.0.0.1\n");
        std::abort();
    }
    state_->thread = std::thread([state] { state->server->listen_after_bind(); });
    while (!state_->pool_started.load()) std::this_thread::yield();
}

// Stalled and paced answers have to be woken first: the join waits for the pool's threads, and a
// stalled one would otherwise never return.
FakeHttps::~FakeHttps() {
    {
        std::lock_guard lock(state_->m);
        state_->stopping = true;
        state_->cv.notify_all();
    }
    state_->server->stop();
    state_->thread.join();
    // The server's threads are gone; answers still held by them have let go of the state.
    state_->server.reset();
}

std::uint16_t FakeHttps::port() const {
    return static_cast<std::uint16_t>(state_->port);
}

platform::HttpOptions FakeHttps::client_options() const {
    platform::HttpOptions options;
    options.extra_ca_file = test_pki().ca_file;
    for (const auto& host : test_pki().hosts) options.loopback_routes[host] = port();
    return options;
}

// Quirks queued by quirk_next stay queued when a URL is served again, and still go before the new
// standing quirk.
void FakeHttps::serve(const std::string& url, std::string body, Quirk quirk) {
    std::lock_guard lock(state_->m);
    Route& route = state_->routes[url];
    route.kind = Route::Kind::file;
    route.body = std::make_shared<const std::string>(std::move(body));
    route.quirk = std::move(quirk);
}

void FakeHttps::quirk_next(const std::string& url, Quirk quirk) {
    std::lock_guard lock(state_->m);
    // This creates the route if the URL is new, as a file without a body, so serve() must follow
    // before the first request arrives.
    state_->routes[url].once.push_back(std::move(quirk));
}

void FakeHttps::redirect(const std::string& url, const std::string& location, int status) {
    std::lock_guard lock(state_->m);
    Route& route = state_->routes[url];
    route.kind = Route::Kind::redirect;
    route.location = location;
    route.status = status;
}

void FakeHttps::handle(const std::string& url, FakeHandler handler) {
    std::lock_guard lock(state_->m);
    Route& route = state_->routes[url];
    route.kind = Route::Kind::handler;
    route.handler = std::move(handler);
}

void FakeHttps::handle_prefix(const std::string& prefix, FakeHandler handler) {
    std::lock_guard lock(state_->m);
    state_->prefixes[prefix] = std::move(handler);
}

void FakeHttps::silence(const std::string& url) {
    std::lock_guard lock(state_->m);
    // Changes the kind alone; a later serve, redirect or handle call brings the URL back.
    state_->routes[url].kind = Route::Kind::silent;
}

void FakeHttps::set_latency(std::chrono::milliseconds latency) {
    std::lock_guard lock(state_->m);
    state_->latency = latency;
}

std::size_t FakeHttps::request_count(const std::string& url) const {
    std::lock_guard lock(state_->m);
    auto it = state_->seen.find(url);
    return it == state_->seen.end() ? 0 : it->second.size();
}

std::vector<FakeRequest> FakeHttps::requests(const std::string& url) const {
    std::lock_guard lock(state_->m);
    auto it = state_->seen.find(url);
    return it == state_->seen.end() ? std::vector<FakeRequest>() : it->second;
}

std::vector<FakeRequest> FakeHttps::all_requests() const {
    std::lock_guard lock(state_->m);
    return state_->log;
}

std::size_t FakeHttps::hang_ups() const {
    std::lock_guard lock(state_->m);
    // A running total since construction, so a second wait in the same test needs a higher count.
    return state_->hang_ups;
}

bool FakeHttps::wait_hang_ups(std::size_t count) const {
    std::unique_lock lock(state_->m);
    return state_->cv.wait_for(lock, kStallWaitLimit, [&] { return state_->hang_ups >= count; });
}

std::size_t FakeHttps::peak_in_flight() const {
    std::lock_guard lock(state_->m);
    return state_->peak;
}

bool FakeHttps::wait_stalled(std::size_t count) const {
    std::unique_lock lock(state_->m);
    return state_->cv.wait_for(lock, kStallWaitLimit, [&] { return state_->stalled >= count; });
}

bool FakeHttps::wait_unstalled() const {
    std::unique_lock lock(state_->m);
    // True at once when nothing is stalled, so it says something only after wait_stalled and a
    // release.
    return state_->cv.wait_for(lock, kStallWaitLimit, [&] { return state_->stalled == 0; });
}

void FakeHttps::release_stalls() {
    std::lock_guard lock(state_->m);
    // A served file stalls at most once per answer, so one release lets it run to its end; an
    // answer that stalls later needs another call.
    ++state_->releases;
    state_->cv.notify_all();
}

}  // namespace varuno::fakes
