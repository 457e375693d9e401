#include "platform/http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "base/clock.hpp"
#include "downloads/hosts.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/test_pki.hpp"
#include "support/testing.hpp"

using namespace varuno::platform;
using varuno::Failure;
using varuno::Result;
using varuno::Status;
using varuno::fakes::FakeHttps;
using varuno::fakes::FakeReply;
using varuno::fakes::FakeRequest;
using varuno::fakes::Quirk;

namespace {

const std::string kData = "https://piston-data.mojang.com";
const std::string kMeta = "https://piston-meta.mojang.com";
const std::string kCdn = "https://cdn.modrinth.com";
const std::string kOutside = "https://outside.example.net";

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

class HttpClientTest : public ::testing::Test {
  protected:
    FakeHttps fake;
    HttpClientPtr client = varuno::downloads::build_http_client(fake.client_options()).value();

    Result<HttpResponse> get(const std::string& url) {
        return client->fetch({.url = url}, 1 << 20, "너무 큽니다.");
    }
};

TEST_F(HttpClientTest, GetAndPostCarryTheProgramsHeaders) {
    fake.serve(kData + "/v1/a.jar", "hello");
    auto r = client->fetch({.url = kData + "/v1/a.jar", .headers = {{"X-Test", "1"}}}, 100, "큼");
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "hello");
    EXPECT_EQ(r->url, kData + "/v1/a.jar");
    EXPECT_EQ(r->content_length(), 5u);
    EXPECT_EQ(r->header("CONTENT-length"), "5");
    auto seen = fake.requests(kData + "/v1/a.jar");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("User-Agent"), "Varuno/0.3.0 (https://github.com/varuno/varuno)");
    EXPECT_EQ(seen[0].header("X-Test"), "1");
    EXPECT_FALSE(seen[0].header("Range").has_value());

    fake.handle(kMeta + "/token", [](const FakeRequest& req) {
        return FakeReply{201, {{"X-Echo", req.method}}, req.body, "application/json"};
    });
    auto post = client->fetch({.method = HttpMethod::post,
                               .url = kMeta + "/token",
                               .headers = {{"Content-Type", "application/json"}},
                               .body = R"({"a":1})"},
                              100, "큼");
    ASSERT_TRUE(post.has_value()) << post.error().message;
    EXPECT_EQ(post->status, 201);
    EXPECT_EQ(post->header("x-echo"), "POST");
    EXPECT_EQ(post->body, R"({"a":1})");
    EXPECT_EQ(fake.requests(kMeta + "/token").at(0).header("Content-Type"), "application/json");

    // An error status is an answer; its sentence comes from check_http_status.
    auto missing = get(kData + "/absent");
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->status, 404);
    auto status = check_http_status(*missing);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message, "서버에서 파일을 찾을 수 없습니다 (HTTP 404).");
    EXPECT_TRUE(check_http_status(*r).has_value());
}

TEST_F(HttpClientTest, ACompressedAnswerIsAskedForAndMeasuredDecoded) {
    const std::string document = "{\"versions\":[" + std::string(100'000, ' ') + "]}";
    fake.handle(kMeta + "/doc.json", [&](const FakeRequest& req) {
        const bool gzip = req.header("Accept-Encoding").value_or("").find("gzip") != std::string::npos;
        if (!gzip) return FakeReply{200, {}, document, "application/json"};
        return FakeReply{200,
                         {{"Content-Encoding", "gzip"}},
                         varuno::testing::gzipped(document),
                         "application/json"};
    });
    struct Case {
        const char* name;
        bool compressed;
        std::size_t limit;
        bool asked;  // Accept-Encoding sent
        bool fits;
    } cases[] = {
        {"plain", false, 1 << 20, false, true},
        {"compressed, decoded whole", true, 1 << 20, true, true},
        {"compressed, small on the wire but too large decoded", true, 50'000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = fake.requests(kMeta + "/doc.json").size();
        auto r = client->fetch({.url = kMeta + "/doc.json", .compressed = c.compressed}, c.limit,
                               "너무 큽니다.");
        const auto seen = fake.requests(kMeta + "/doc.json");
        ASSERT_EQ(seen.size(), before + 1);
        EXPECT_EQ(seen.back().header("Accept-Encoding").has_value(), c.asked);
        if (!c.fits) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, "너무 큽니다.");
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(r->body, document);
    }
}

TEST_F(HttpClientTest, BodyStreamsAfterTheHeadAndAHandlerFailureStopsIt) {
    const std::string body = pattern(1 << 20);
    fake.serve(kCdn + "/data/big.jar", body);

    std::vector<std::string> events;
    std::string received;
    std::size_t pieces = 0;
    HttpHandlers handlers;
    handlers.on_head = [&](const HttpResponse& head) -> Status {
        events.push_back("head " + std::to_string(head.status) + " " +
                         std::to_string(head.content_length().value_or(0)));
        return {};
    };
    handlers.on_body = [&](std::string_view piece) -> Status {
        if (received.empty()) events.push_back("body");
        received.append(piece);
        ++pieces;
        return {};
    };
    auto r = client->send({.url = kCdn + "/data/big.jar"}, handlers);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(events, (std::vector<std::string>{"head 200 1048576", "body"}));
    EXPECT_EQ(received, body);
    EXPECT_GT(pieces, 1u);
    EXPECT_TRUE(r->body.empty());  // send() streams; only fetch() collects

    // The caller's own sentence comes back unchanged, from the head or from a piece.
    handlers.on_head = [](const HttpResponse&) -> Status { return {}; };
    handlers.on_body = [](std::string_view) -> Status { return varuno::fail("크기 초과"); };
    auto stopped = client->send({.url = kCdn + "/data/big.jar"}, handlers);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error().message, "크기 초과");
    handlers.on_head = [](const HttpResponse&) -> Status { return varuno::fail("상태 오류"); };
    auto refused = client->send({.url = kCdn + "/data/big.jar"}, handlers);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "상태 오류");

    auto capped =
        client->fetch({.url = kCdn + "/data/big.jar"}, body.size() - 1, "응답이 너무 큽니다.");
    ASSERT_FALSE(capped.has_value());
    EXPECT_EQ(capped.error().message, "응답이 너무 큽니다.");

    // The client stays usable after stopped transfers.
    auto again = get(kCdn + "/data/big.jar");
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(again->body, body);
}

TEST_F(HttpClientTest, RangeRequestsAndServersThatAnswerOtherwise) {
    const std::string body = pattern(1000);
    const std::string url = kData + "/v1/objects/x/client.jar";
    fake.serve(url, body);

    auto part = client->fetch({.url = url, .range_from = 400}, 2000, "큼");
    ASSERT_TRUE(part.has_value()) << part.error().message;
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->header("Content-Range"), "bytes 400-999/1000");
    EXPECT_EQ(part->body, body.substr(400));
    EXPECT_EQ(fake.requests(url).back().header("Range"), "bytes=400-");

    fake.quirk_next(url, {.ignore_range = true});
    auto whole = client->fetch({.url = url, .range_from = 400}, 2000, "큼");
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, body);

    fake.quirk_next(url, {.content_range = "bytes 400-999/1001"});
    auto wrong = client->fetch({.url = url, .range_from = 400}, 2000, "큼");
    ASSERT_TRUE(wrong.has_value());
    EXPECT_EQ(wrong->status, 206);
    EXPECT_EQ(wrong->header("content-range"), "bytes 400-999/1001");

    // A connection cut before the declared length is a transport failure.
    fake.quirk_next(url, {.cut_after = 300});
    std::string got;
    auto cut = client->send({.url = url}, {.on_body = [&](std::string_view p) -> Status {
                                got.append(p);
                                return {};
                            }});
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().message, "서버와의 연결이 끊어졌습니다. 잠시 후 다시 시도해 주세요.");
    EXPECT_EQ(got, body.substr(0, 300));
}

TEST_F(HttpClientTest, FollowsFourAllowedRedirectsAndReturnsTheFifth) {
    // Across hosts, statuses and a relative Location: every hop passes the download host rule.
    const std::vector<std::string> hops = {kMeta + "/r0", kData + "/r1", kData + "/r2",
                                           kCdn + "/r3",  kCdn + "/r4",  kData + "/r5"};
    const int statuses[] = {301, 302, 307, 308, 303};
    for (std::size_t i = 0; i + 1 < hops.size(); ++i) {
        const bool same_host =
            hops[i].substr(0, hops[i].rfind('/')) == hops[i + 1].substr(0, hops[i + 1].rfind('/'));
        fake.redirect(hops[i], same_host ? hops[i + 1].substr(hops[i + 1].rfind('/')) : hops[i + 1],
                      statuses[i]);
    }
    fake.serve(hops[5], "the file");

    auto fifth = get(hops[0]);
    ASSERT_TRUE(fifth.has_value()) << fifth.error().message;
    EXPECT_EQ(fifth->status, 303);
    EXPECT_EQ(fifth->url, hops[4]);
    EXPECT_EQ(fifth->redirects, 4u);
    EXPECT_EQ(fifth->header("Location"), "https://piston-data.mojang.com/r5");
    EXPECT_EQ(fake.request_count(hops[5]), 0u);

    auto fourth = get(hops[1]);
    ASSERT_TRUE(fourth.has_value()) << fourth.error().message;
    EXPECT_EQ(fourth->status, 200);
    EXPECT_EQ(fourth->body, "the file");  // redirect bodies never reach the caller
    EXPECT_EQ(fourth->url, hops[5]);
    EXPECT_EQ(fourth->redirects, 4u);
}

TEST_F(HttpClientTest, RedirectsOffTheAllowListAreReturnedNotFollowed) {
    fake.serve(kOutside + "/f", "elsewhere");
    fake.serve(kData + "/plain", "plain");
    fake.redirect(kData + "/to-outside", kOutside + "/f");
    fake.redirect(kData + "/to-http", "http://piston-data.mojang.com/plain");
    fake.redirect(kData + "/to-sub", "https://x.piston-data.mojang.com/plain");
    fake.redirect(kData + "/to-port", "https://piston-data.mojang.com:8443/plain");
    for (const char* path : {"/to-outside", "/to-http", "/to-sub", "/to-port"}) {
        SCOPED_TRACE(path);
        auto r = get(kData + path);
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_EQ(r->status, 302);
        EXPECT_EQ(r->url, kData + path);
        EXPECT_EQ(r->redirects, 0u);
        EXPECT_TRUE(check_http_status(*r).has_value());  // the caller decides on a 3xx
        EXPECT_EQ(http_status_failure(r->status).message,
                  "서버가 허용되지 않은 주소로 이동을 요청했습니다 (HTTP 302).");
    }
    EXPECT_EQ(fake.request_count(kOutside + "/f"), 0u);
    EXPECT_EQ(fake.request_count(kData + "/plain"), 0u);

    // The client's own rule decides; one that follows anything reaches the outside host.
    auto anything =
        HttpClient::create({[](std::string_view) { return true; }, 4}, fake.client_options());
    ASSERT_TRUE(anything.has_value());
    auto r = (*anything)->fetch({.url = kData + "/to-outside"}, 100, "큼");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->body, "elsewhere");
}

TEST_F(HttpClientTest, RedirectedPostBecomesGetExceptOn307And308) {
    fake.handle(kMeta + "/dest", [](const FakeRequest& req) {
        return FakeReply{200, {}, req.method + ":" + req.body};
    });
    fake.redirect(kMeta + "/see-other", kMeta + "/dest", 303);
    fake.redirect(kMeta + "/found", kMeta + "/dest", 302);
    fake.redirect(kMeta + "/temporary", kMeta + "/dest", 307);
    struct Case {
        const char* path;
        const char* answer;
    };
    for (const Case& c :
         {Case{"/see-other", "GET:"}, Case{"/found", "GET:"}, Case{"/temporary", "POST:payload"}}) {
        auto r = client->fetch(
            {.method = HttpMethod::post, .url = kMeta + c.path, .body = "payload"}, 100, "큼");
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_EQ(r->body, c.answer) << c.path;
    }
}

TEST_F(HttpClientTest, PollStopsATransferThatReceivesNothing) {
    fake.serve(kData + "/slow", pattern(5000), {.stall_after = 0});
    std::atomic<bool> cancelled{false};
    auto pending = std::async(std::launch::async, [&] {
        return client->send({.url = kData + "/slow"}, {.poll = [&]() -> Status {
                                if (cancelled) return varuno::fail("작업이 취소되었습니다.");
                                return {};
                            }});
    });
    ASSERT_TRUE(fake.wait_stalled(1));
    cancelled = true;
    auto r = pending.get();
    fake.release_stalls();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "작업이 취소되었습니다.");
}

TEST_F(HttpClientTest, ConnectionsAreReusedAndTheClientIsSharedAcrossThreads) {
    for (int i = 0; i < 4; ++i) fake.serve(kData + "/f" + std::to_string(i), pattern(3000 + i));
    ASSERT_TRUE(get(kData + "/f0").has_value());
    ASSERT_TRUE(get(kData + "/f1").has_value());
    EXPECT_EQ(fake.requests(kData + "/f0").at(0).remote_port,
              fake.requests(kData + "/f1").at(0).remote_port);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 25; ++n) {
                const int i = (t + n) % 4;
                auto r = get(kData + "/f" + std::to_string(i));
                if (!r || r->body != pattern(3000 + i)) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong, 0);
}

// Of several idle handles, a request takes the one whose connection is to its own host: the
// metadata host's connection carries the next metadata request although another host's handle
// went idle after it.
TEST_F(HttpClientTest, ARequestTakesTheConnectionHeldToItsHost) {
    fake.serve(kMeta + "/m", pattern(100));
    fake.serve(kData + "/d", pattern(200));
    fake.quirk_next(kData + "/d", {.stall_after = 10});
    auto other = std::async(std::launch::async, [&] { return get(kData + "/d"); });
    ASSERT_TRUE(fake.wait_stalled(1));
    ASSERT_TRUE(get(kMeta + "/m").has_value());
    fake.release_stalls();
    ASSERT_TRUE(other.get().has_value());
    ASSERT_TRUE(get(kMeta + "/m").has_value());
    const auto asked = fake.requests(kMeta + "/m");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].remote_port, asked[1].remote_port);
}

TEST_F(HttpClientTest, TransportFailuresAreSentences) {
    fake.serve(kData + "/f", "x");
    // Without the test authority the fake's certificate is refused: verification is always on.
    HttpOptions untrusted = fake.client_options();
    untrusted.extra_ca_file.clear();
    auto plain = varuno::downloads::build_http_client(untrusted);
    ASSERT_TRUE(plain.has_value());
    auto r = (*plain)->fetch({.url = kData + "/f"}, 100, "큼");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "서버 인증서를 확인할 수 없어 연결을 중단했습니다.");
    EXPECT_TRUE(got_no_answer(r.error()));
    EXPECT_EQ(fake.request_count(kData + "/f"), 0u);

    // A name the certificate does not carry is refused as well.
    HttpOptions other = fake.client_options();
    other.loopback_routes["maven.example.org"] = fake.port();
    auto misnamed = varuno::downloads::build_http_client(other);
    ASSERT_TRUE(misnamed.has_value());
    auto wrong_name = (*misnamed)->fetch({.url = "https://maven.example.org/f"}, 100, "큼");
    ASSERT_FALSE(wrong_name.has_value());
    EXPECT_EQ(wrong_name.error().message, "서버 인증서를 확인할 수 없어 연결을 중단했습니다.");
    EXPECT_TRUE(got_no_answer(wrong_name.error()));

    // Nothing listens on the port of a server that has gone.
    HttpOptions closed;
    {
        FakeHttps gone;
        closed = gone.client_options();
    }
    auto nowhere = varuno::downloads::build_http_client(closed);
    ASSERT_TRUE(nowhere.has_value());
    auto refused = (*nowhere)->fetch({.url = kData + "/f"}, 100, "큼");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message,
              "서버에 연결할 수 없습니다. 인터넷 연결을 확인하고 다시 시도해 주세요.");
    EXPECT_TRUE(got_no_answer(refused.error()));

    // A body cut off after its status came is an answer, though a broken one.
    fake.serve(kData + "/cut", pattern(5000), {.cut_after = 100});
    auto cut = get(kData + "/cut");
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().message, "서버와의 연결이 끊어졌습니다. 잠시 후 다시 시도해 주세요.");
    EXPECT_FALSE(got_no_answer(cut.error()));

    auto bad_ca = HttpClient::create({}, {.extra_ca_file = "/nonexistent/ca.pem"});
    ASSERT_FALSE(bad_ca.has_value());
    EXPECT_EQ(bad_ca.error().message, "추가 인증 기관 파일을 읽지 못했습니다.");
}

TEST_F(HttpClientTest, ReadTimeOutCountsOnlyTimeWithoutDataOrCallbacks) {
    auto clock = std::make_shared<varuno::base::FakeClock>();
    HttpOptions options = fake.client_options();
    options.clock = clock;
    auto timed = varuno::downloads::build_http_client(options).value();
    const std::string body = pattern(5000);
    fake.serve(kData + "/slow", body, {.stall_after = 100});

    // A poll that waits long (a paused download) does not use up the time-out.
    std::atomic<int> long_polls{0};
    auto waited = std::async(std::launch::async, [&] {
        return timed->fetch({.url = kData + "/slow"}, 1 << 20, "큼", [&]() -> Status {
            if (long_polls < 5) {
                clock->advance(2 * kHttpReadTimeout);
                ++long_polls;
            }
            return {};
        });
    });
    ASSERT_TRUE(fake.wait_stalled(1));
    while (long_polls < 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fake.release_stalls();
    auto r = waited.get();
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->body, body);

    // Silence past the time-out ends the transfer, whether a status had come (the first) or
    // not (a server that takes the request and never answers it).
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    fake.handle(kData + "/mute", [gate](const FakeRequest&) {
        gate.wait();
        return FakeReply{};
    });
    fake.quirk_next(kData + "/slow", {.stall_after = 100});
    for (const auto& [path, answered] : {std::pair{"/slow", true}, std::pair{"/mute", false}}) {
        SCOPED_TRACE(path);
        auto pending = std::async(std::launch::async, [&, path = path] {
            return timed->fetch({.url = kData + path}, 1 << 20, "큼");
        });
        // Time moves on until the client notices: the request may not have begun when it
        // first does.
        while (pending.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            clock->advance(kHttpReadTimeout + std::chrono::seconds(1));
        r = pending.get();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, "서버 응답 시간이 초과되었습니다. 잠시 후 다시 시도해 주세요.");
        EXPECT_EQ(got_no_answer(r.error()), !answered);
    }
    fake.release_stalls();
    go.set_value();
}

// Every service the program speaks to is https; the client itself refuses anything else,
// whatever a caller's redirect rule allows.
TEST_F(HttpClientTest, PlainHttpIsRefusedEvenWhenTheRuleAllowsIt) {
    auto open_rule =
        HttpClient::create({[](std::string_view) { return true; }, 4}, fake.client_options())
            .value();
    fake.serve(kData + "/plain", "plain");
    fake.redirect(kData + "/to-http", "http://piston-data.mojang.com/plain");
    for (const std::string& url :
         {std::string("http://piston-data.mojang.com/plain"), kData + "/to-http"}) {
        SCOPED_TRACE(url);
        auto r = open_rule->fetch({.url = url}, 100, "큼");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, "요청 주소가 올바르지 않습니다.");
    }
    EXPECT_EQ(fake.request_count(kData + "/plain"), 0u);
}

}  // namespace
