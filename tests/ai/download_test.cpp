// One file of the AI helper fetched from a loopback HTTPS fake: its own redirect rule, the
// statuses it refuses, the size and digest checks, cancel and free space; the part file never
// stays behind.
#include "ai/download.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "base/clock.hpp"
#include "fakes/fake_https.hpp"
#include "platform/hashing.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::ai;

namespace {

constexpr const char* kUrl = "https://huggingface.co/Qwen/model.gguf";
constexpr std::string_view kCancelled = "작업이 취소되었습니다.";

struct AiDownloadTest : ::testing::Test {
    varuno::testing::TempDir dir;
    fakes::FakeHttps https;
    downloads::JobControl control{base::real_clock(),
                                  std::make_shared<downloads::GuardedLimiter>()};
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::optional<storage::VolumeSpace> space = storage::VolumeSpace{1ull << 40, 1ull << 40};
    fs::path target = dir.path() / "local-ai" / "qwen-05.gguf";
    fs::path part = dir.path() / "local-ai" / "qwen-05.partial";

    AiDownloadTest() { fs::create_directories(target.parent_path()); }

    Status fetch(const std::string& body, std::uint64_t size, std::string url = kUrl) {
        AiDownload d{url,     target, platform::digest_hex(platform::HashKind::sha256, body),
                     size,    100,    100 + size,
                     &control};
        d.progress = [this](std::uint64_t done, std::uint64_t total) {
            reports.emplace_back(done, total);
        };
        d.free_space = [this] { return space; };
        d.http = https.client_options();
        return download_ai_file(d);
    }
};

std::string error_of(const Status& status) {
    return status ? std::string("ok") : status.error().message;
}

}  // namespace

TEST(AiDownloadRule, OnlyTheHelpersHostsOverHttpsOn443) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://huggingface.co/a", true},
        {"https://github.com/ggml-org/x.zip", true},
        {"https://objects.githubusercontent.com/x", true},
        {"https://cdn-lfs.hf.co/x", true},
        {"https://cas-bridge.xethub.hf.co/x", true},
        {"https://HuggingFace.co:443/a", true},
        {"https://xethub.hf.co/x", false},
        {"https://evilhuggingface.co/x", false},
        {"http://huggingface.co/a", false},
        {"https://huggingface.co:8443/a", false},
        {"https://user:pw@huggingface.co/a", false},
        {"https://127.0.0.1/a", false},
        {"https://api.modrinth.com/a", false},
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(allowed_ai_download(c.url), c.allowed) << c.url;
    EXPECT_EQ(ai_redirect_rule().max_followed, 7u);
}

TEST_F(AiDownloadTest, AFileIsFetchedVerifiedAndRenamedIntoPlace) {
    const std::string body(5 * 1024 * 1024, 'x');
    https.serve(kUrl, body);
    ASSERT_TRUE(fetch(body, body.size()));
    EXPECT_EQ(varuno::testing::read_file(target), body);
    EXPECT_FALSE(fs::exists(part));
    // One report at the 4 MiB step and one at the last byte, counted from the base.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_GE(reports[0].first, 100u + 4'194'304u);
    EXPECT_EQ(reports[1].first, 100 + body.size());
    EXPECT_EQ(reports[1].second, 100 + body.size());
    // Present and correct: no request at all.
    ASSERT_TRUE(fetch(body, body.size()));
    EXPECT_EQ(https.request_count(kUrl), 1u);
}

TEST_F(AiDownloadTest, SevenRedirectsAreFollowedAndAnEighthIsNot) {
    const std::string body = "model";
    // r0 -> r1 -> ... -> r7 is seven redirects; s -> r0 -> ... -> r8 would be eight.
    for (int hop = 0; hop < 8; ++hop)
        https.redirect("https://huggingface.co/r" + std::to_string(hop),
                       "https://huggingface.co/r" + std::to_string(hop + 1));
    https.serve("https://huggingface.co/r7", body);
    https.serve("https://huggingface.co/r8", body);
    EXPECT_TRUE(fetch(body, body.size(), "https://huggingface.co/r0"));
    fs::remove(target);
    https.redirect("https://huggingface.co/s", "https://huggingface.co/r0");
    EXPECT_EQ(error_of(fetch(body, body.size(), "https://huggingface.co/s")),
              message::download_incomplete);
    EXPECT_EQ(https.request_count("https://huggingface.co/r8"), 0u);
    EXPECT_FALSE(fs::exists(part));
}

TEST_F(AiDownloadTest, StatusesAndRedirectsOutsideTheRuleAreRefused) {
    const std::string body = "model";
    https.serve("https://huggingface.co/ok", body);
    https.redirect("https://huggingface.co/plain", "http://huggingface.co/ok");
    https.redirect("https://huggingface.co/port", "https://huggingface.co:8443/ok");
    https.redirect("https://huggingface.co/away", "https://outside.example.net/ok");
    https.handle("https://huggingface.co/206", [&](const fakes::FakeRequest&) {
        return fakes::FakeReply{.status = 206, .body = body};
    });
    https.handle("https://huggingface.co/204",
                 [](const fakes::FakeRequest&) { return fakes::FakeReply{.status = 204}; });
    https.handle("https://huggingface.co/404",
                 [](const fakes::FakeRequest&) { return fakes::FakeReply{.status = 404}; });
    for (const char* path : {"plain", "port", "away", "206", "204"}) {
        EXPECT_EQ(error_of(fetch(body, body.size(), std::string("https://huggingface.co/") + path)),
                  message::download_incomplete)
            << path;
        EXPECT_FALSE(fs::exists(part)) << path;
    }
    EXPECT_EQ(error_of(fetch(body, body.size(), "https://huggingface.co/404")),
              platform::http_status_failure(404).message);
    EXPECT_EQ(https.request_count("https://outside.example.net/ok"), 0u);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(AiDownloadTest, SizeAndDigestFailuresRemoveThePartFile) {
    const std::string body = "0123456789";
    https.serve(kUrl, body);
    EXPECT_EQ(error_of(fetch(body.substr(0, 9), 9)), message::download_too_large);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(error_of(fetch(body + "!", 11)), message::download_check_failed);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_EQ(error_of(fetch("9876543210", 10)), message::download_check_failed);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(AiDownloadTest, LowFreeSpaceIsNoticedAtTheNextStep) {
    const std::string small(4'194'303, 'a');
    const std::string large(4'194'304 + 10, 'b');
    https.serve("https://huggingface.co/small", small);
    https.serve("https://huggingface.co/large", large);
    space = storage::VolumeSpace{1ull << 40, kAiFreeSpaceFloor - 1};
    EXPECT_TRUE(fetch(small, small.size(), "https://huggingface.co/small"));
    fs::remove(target);
    EXPECT_EQ(error_of(fetch(large, large.size(), "https://huggingface.co/large")),
              message::download_no_space);
    EXPECT_FALSE(fs::exists(part));
    space.reset();  // unknown counts as too little
    EXPECT_EQ(error_of(fetch(large, large.size(), "https://huggingface.co/large")),
              message::download_no_space);
}

TEST_F(AiDownloadTest, ACancelEndsTheDownloadAndRemovesThePartFile) {
    const std::string body(1 << 20, 'c');
    https.serve(kUrl, body, {.stall_after = 1000});
    std::thread canceller([&] {
        ASSERT_TRUE(https.wait_stalled(1));
        control.cancelled.store(true);
    });
    const Status result = fetch(body, body.size());
    canceller.join();
    https.release_stalls();
    EXPECT_EQ(error_of(result), kCancelled);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(AiDownloadTest, ABodyThatGoesQuietForAMinuteEnds) {
    auto clock = std::make_shared<base::FakeClock>();
    downloads::JobControl quiet{clock, std::make_shared<downloads::GuardedLimiter>()};
    const std::string body(1 << 20, 'q');
    https.serve(kUrl, body, {.stall_after = 1000});
    AiDownload d{kUrl,        target, platform::digest_hex(platform::HashKind::sha256, body),
                 body.size(), 0,      body.size(),
                 &quiet};
    d.free_space = [this] { return space; };
    d.http = https.client_options();
    // The first bytes may still be on their way when the server stalls: time moves on until the
    // download gives up.
    std::atomic<bool> ended{false};
    std::thread waiter([&] {
        ASSERT_TRUE(https.wait_stalled(1));
        while (!ended.load()) {
            clock->advance(std::chrono::seconds(61));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const Status result = download_ai_file(d);
    ended.store(true);
    waiter.join();
    https.release_stalls();
    EXPECT_EQ(error_of(result), message::download_silent);
    EXPECT_FALSE(fs::exists(part));
}
