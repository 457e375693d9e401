/*
 * Runs the downloader against a fake HTTPS host and a fake clock, and checks the returned result,
 * the files on disk, the requests the host saw and the counters in the job control. An item states
 * the size and checksum a file must have, while the fake decides what is really sent, so a test
 * makes a failure by letting the two disagree. Bytes go to a part file beside the target and are
 * renamed into place once they verify. One control and one clock serve a whole test, so counters
 * and recorded sleeps add up across its downloads. Tests that pause, cancel or block run the
 * download on a second thread and wait for the fake to stall before they act.
 */
#include "downloads/download_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

#include "base/clock.hpp"
#include "downloads/checkpoints.hpp"
#include "fakes/fake_https.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace varuno;
using namespace varuno::downloads;
using fakes::FakeHttps;
using fakes::Quirk;
using varuno::testing::read_file;
using varuno::testing::TempDir;
using varuno::testing::write_file;

namespace {

const std::string kData = "https://piston-data.mojang.com";
// These sentences are compared whole with the error message, so a change of wording in the
// downloader has to be made here too.
const std::string kTooLong = "공식 파일 크기를 초과한 다운로드를 거부했습니다.";
const std::string kIntegrity = "파일 무결성 검증에 실패했습니다. 다시 다운로드합니다.";
const std::string kCancelled = "작업이 취소되었습니다.";

// Letters that depend on position: index 0 gives 'a', 1 gives 'h', 4 gives 'c' (28 % 26 = 2). The
// i / 251 term stretches the repeat from 26 bytes to 3263, so a piece joined at a wrong offset is
// likely to show. A salt from 1 to 25 changes every byte but not the length, which leaves the
// checksum as the one thing that can tell two bodies apart.
std::string pattern(std::size_t n, char salt = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251 + salt) % 26);
    return s;
}

std::string sha1(std::string_view bytes) {
    return platform::digest_hex(platform::HashKind::sha1, bytes);
}

struct DownloadFixture : ::testing::Test {
    TempDir dir;
    // Declaration order matters: the client is built from the fake's options and the control from
    // the clock, so each must come after what it uses. Destruction runs backwards, so the client
    // goes before the fake it talks to.
    FakeHttps fake;
    platform::HttpClientPtr client = build_http_client(fake.client_options()).value();
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    JobControl control{clock, std::make_shared<GuardedLimiter>()};

    // An item for `body` served at kData + path, its target under the temporary folder.
    DownloadItem item(const std::string& path, const std::string& body) {
        // Size and checksum come from the body passed in, not from what the fake serves. The
        // target keeps just the last part of the URL path, so two URLs ending in the same name
        // would share one target and one part file.
        return {kData + path, dir.path() / "files" / fs::path(path).filename(), body.size(),
                {ChecksumKind::sha1, sha1(body)}};
    }
    // The quirk given here shapes every answer for the URL; quirk_next is used where just the next
    // answer should misbehave.
    DownloadItem serve(const std::string& path, const std::string& body, Quirk quirk = {}) {
        fake.serve(kData + path, body, std::move(quirk));
        return item(path, body);
    }
    // A true value means the target was already valid and nothing was fetched; false means the
    // file was downloaded and placed.
    Result<bool> download(const DownloadItem& it) { return download_file(*client, it, control); }
    // Requests count from 0 in the order the fake received them. An empty result means the request
    // had no Range header, that is, it asked for the whole file.
    std::optional<std::string> range_of(const DownloadItem& it, std::size_t request) {
        return fake.requests(it.url).at(request).header("Range");
    }
};

TEST_F(DownloadFixture, ValidTargetNeedsNoRequestAndAStaleOneIsReplaced) {
    const std::string body = pattern(5000);
    auto it = serve("/v1/objects/a.jar", body);
    fs::create_directories(it.path.parent_path());
    write_file(it.path, body);
    auto r = download(it);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(*r);
    EXPECT_EQ(fake.request_count(it.url), 0u);
    EXPECT_EQ(control.done, 5000u);

    // Same size, other bytes: fetched and renamed over the old file.
    write_file(it.path, pattern(5000, 3));
    r = download(it);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(*r);
    EXPECT_EQ(read_file(it.path), body);
    EXPECT_FALSE(fs::exists(part_file_path(it.path)));
    EXPECT_EQ(part_file_path(it.path).filename(), "a.jar.varuno.part");
    // done counts both calls, the file found in place and the one fetched (5000 + 5000), while
    // transferred counts just the bytes that came over the network.
    EXPECT_EQ(control.done, 10000u);
    EXPECT_EQ(control.transferred, 5000u);
    EXPECT_EQ(control.in_flight_total(), 0u);

    // An empty official file: no range, the empty part file verifies and is moved into place.
    auto empty = serve("/v1/objects/empty", "");
    r = download(empty);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(fs::exists(empty.path));
    EXPECT_FALSE(range_of(empty, 0));
}

// The fetch whose keeper syncs it later verifies and places the file as the synced one does.
TEST_F(DownloadFixture, AnUnsyncedFetchIsVerifiedAndPlacedAsASyncedOne) {
    const std::string body = pattern(70000);
    auto it = serve("/v1/objects/staged.jar", body);
    auto r = download_file_unsynced(*client, it, control);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(*r);
    EXPECT_EQ(read_file(it.path), body);
    EXPECT_FALSE(fs::exists(part_file_path(it.path)));
    EXPECT_EQ(control.done, body.size());
    EXPECT_EQ(control.in_flight_total(), 0u);
    // Found in place the second time: no request.
    r = download_file_unsynced(*client, it, control);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(fake.request_count(it.url), 1u);

    // Served and expected bodies are both 1000 bytes long, so the size check passes and the
    // checksum has to catch the difference.
    fake.serve(kData + "/v1/objects/other.jar", pattern(1000, 5));
    auto other = item("/v1/objects/other.jar", pattern(1000));
    r = download_file_unsynced(*client, other, control);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kIntegrity);
    EXPECT_FALSE(fs::exists(other.path));
}

TEST_F(DownloadFixture, ResumesAfterACutConnection) {
    const std::string body = pattern(300000);
    auto it = serve("/v1/objects/big.jar", body);
    // The quirk hits one answer: the first is cut after 100000 of 300000 bytes and the second is
    // served in full.
    fake.quirk_next(it.url, Quirk{.cut_after = 100000});
    auto r = download(it);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(read_file(it.path), body);
    ASSERT_EQ(fake.request_count(it.url), 2u);
    EXPECT_FALSE(range_of(it, 0));
    auto range = range_of(it, 1);
    ASSERT_TRUE(range);
    // The exact offset is left open, because it depends on how many bytes reached the client
    // before the cut. It must just not be zero, or the part file was not used.
    EXPECT_NE(*range, "bytes=0-");
    EXPECT_EQ(control.transferred, body.size());  // nothing was fetched twice
    // Two attempts have one wait between them, and the first retry wait is one second.
    EXPECT_EQ(clock->sleeps(), (std::vector<base::Clock::Duration>{1s}));
}

TEST_F(DownloadFixture, PartFileIsResumedRestartedOrDroppedByTheAnswer) {
    const std::string body = pattern(1000);
    struct Case {
        const char* name;
        std::string part;  // left by an earlier run
        Quirk quirk;       // of every answer
        std::optional<Quirk> first{};  // of the first answer only
        const char* range;             // expected header of the first request, nullptr for none
        std::uint64_t transferred;
        std::size_t requests = 1;  // more: the later ones ask for the whole file
    };
    // With 400 of 1000 bytes on disk, a proper resume fetches 600. Parts made with salt 9 hold
    // wrong bytes, so keeping any of them would spoil the final content. A part as long as the
    // file or longer leaves nothing to ask for, hence no Range header. In the last two cases the
    // refused answer adds nothing to transferred: the 1000 bytes all come from the second request.
    const Case cases[] = {
        {"206 appends", body.substr(0, 400), {}, {}, "bytes=400-", 600},
        {"200 restarts", pattern(400, 9), {.ignore_range = true}, {}, "bytes=400-", 1000},
        {"full part dropped", pattern(1000, 9), {}, {}, nullptr, 1000},
        {"longer part dropped", pattern(1200, 9), {}, {}, nullptr, 1000},
        // A server that will not serve the rest would refuse every resume, in this run and
        // the next: the part file goes and the next attempt asks for the whole file.
        {"other range restarts",
         body.substr(0, 400),
         {.content_range = "bytes 400-999/1001"},
         {},
         "bytes=400-",
         1000,
         2},
        {"416 restarts", body.substr(0, 400), {}, Quirk{.status = 416}, "bytes=400-", 1000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The index in the path gives each case its own URL, target and part file, so request
        // counts start from zero and no case sees another's leftovers.
        const std::string path = "/v1/resume-" + std::to_string(&c - cases);
        auto it = serve(path, body, c.quirk);
        if (c.first) fake.quirk_next(it.url, *c.first);
        fs::create_directories(it.path.parent_path());
        write_file(part_file_path(it.path), c.part);
        // The control is shared by all cases, so the counter is reset to measure this download
        // alone.
        control.transferred = 0;
        auto r = download(it);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(read_file(it.path), body);
        EXPECT_EQ(range_of(it, 0), c.range ? std::optional<std::string>(c.range) : std::nullopt);
        ASSERT_EQ(fake.request_count(it.url), c.requests);
        for (std::size_t i = 1; i < c.requests; ++i) EXPECT_FALSE(range_of(it, i));
        EXPECT_EQ(control.transferred, c.transferred);
    }
}

TEST_F(DownloadFixture, ResumeThroughARedirectKeepsItsRange) {
    const std::string body = pattern(1000);
    fake.serve(kData + "/v1/final.jar", body);
    fake.redirect(kData + "/v1/moved.jar", kData + "/v1/final.jar");
    // The item names the redirecting URL, so target and part file are called moved.jar although
    // the bytes come from final.jar. The Range header has to reach the second request as well, or
    // the server would send all 1000 bytes instead of the missing 600.
    auto it = item("/v1/moved.jar", body);
    fs::create_directories(it.path.parent_path());
    write_file(part_file_path(it.path), body.substr(0, 400));
    auto r = download(it);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(read_file(it.path), body);
    EXPECT_EQ(fake.requests(kData + "/v1/moved.jar").at(0).header("Range"), "bytes=400-");
    EXPECT_EQ(fake.requests(kData + "/v1/final.jar").at(0).header("Range"), "bytes=400-");
    EXPECT_EQ(control.transferred, 600u);
}

// A pipe at the target is not the file: checking it must not wait for a writer that never
// comes, and the download replaces it.
TEST_F(DownloadFixture, PipeAtTheTargetIsReplacedWithoutWaiting) {
    const std::string body = pattern(2000);
    auto it = serve("/v1/objects/pipe.jar", body);
    fs::create_directories(it.path.parent_path());
    ASSERT_EQ(::mkfifo(it.path.c_str(), 0644), 0);
    // The download runs on its own thread so the test can give up on it. Opening a pipe for
    // reading blocks until a writer appears, and get() would then wait forever, so on a timeout
    // the test opens the write end itself. O_NONBLOCK keeps that open from blocking when no reader
    // is there.
    auto running = std::async(std::launch::async, [&] { return download(it); });
    if (running.wait_for(30s) != std::future_status::ready) {
        // Let a blocked open go, so the test fails instead of hanging.
        platform::open_file(it.path, O_WRONLY | O_NONBLOCK);
        ADD_FAILURE() << "the check waited on the pipe";
    }
    auto r = running.get();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(*r);
    EXPECT_EQ(read_file(it.path), body);
}

TEST_F(DownloadFixture, FailedAttemptsAreRetriedAndNeverLeaveABadFileAtTheTarget) {
    const std::string body = pattern(1000);
    struct Case {
        const char* name;
        std::string served;
        Quirk quirk;
        std::string part;  // before
        std::string sentence;
        bool part_kept;
    };
    // The oversized body is one byte longer than the item allows, and its part file stays, cut off
    // at no more than the official size. Wrong bytes of the right size are useless for a resume,
    // so that part file is deleted. A 500 answer leaves no part file at all.
    const Case cases[] = {
        {"one byte too many", body + "x", {}, "", kTooLong, true},
        {"other bytes", pattern(1000, 5), {}, "", kIntegrity, false},
        {"server error",
         body,
         {.status = 500},
         "",
         "서버에 문제가 있어 요청을 처리하지 못했습니다 (HTTP 500). 잠시 후 다시 시도해 주세요.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/v1/failing-" + std::to_string(&c - cases);
        fake.serve(kData + path, c.served, c.quirk);
        auto it = item(path, body);
        fs::create_directories(it.path.parent_path());
        if (!c.part.empty()) write_file(part_file_path(it.path), c.part);
        // Sleeps and in-flight bytes carry over from earlier cases, so both are noted before the
        // call and just the difference is checked.
        auto sleeps_before = clock->sleeps().size();
        const std::uint64_t counted_before = control.in_flight_total();

        auto r = download(it);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.sentence);
        EXPECT_FALSE(fs::exists(it.path));
        EXPECT_EQ(fs::exists(part_file_path(it.path)), c.part_kept);
        // A kept part shorter than the file can be resumed and counts with its size, so 700 of
        // 1000 bytes would add 700. A part of the full 1000 bytes leaves nothing to resume and
        // adds 0.
        std::uint64_t resumable = 0;
        if (c.part_kept) {
            const auto size = fs::file_size(part_file_path(it.path));
            EXPECT_LE(size, body.size());
            if (size < body.size()) resumable = size;
        }
        // What a retry resumes from counts as fetched; a part that went, or a whole one, not.
        EXPECT_EQ(control.in_flight_total(), counted_before + resumable);
        EXPECT_EQ(fake.request_count(it.url), 3u);
        auto sleeps = clock->sleeps();
        // Three attempts have two waits between them, one second and then two, with no wait after
        // the last failure.
        EXPECT_EQ(std::vector(sleeps.begin() + sleeps_before, sleeps.end()),
                  (std::vector<base::Clock::Duration>{1s, 2s}));
    }

    // A cancel during the first wait ends the call when that wait is over.
    auto it = item("/v1/failing-2", body);
    // The hook runs inside the fake sleep, so the cancel lands after the first failed attempt and
    // before the second could start.
    clock->set_sleep_hook([&](base::Clock::Duration) { control.cancelled = true; });
    auto r = download(it);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kCancelled);
    // This URL belongs to the server error case and already had three requests. One more means the
    // cancelled call did not retry.
    EXPECT_EQ(fake.request_count(it.url), 4u);
}

TEST_F(DownloadFixture, RedirectsFollowTheSharedRule) {
    const std::string body = pattern(2000);
    fake.serve(kData + "/final.jar", body);
    // Builds the chain hop1 to hop6, with hop6 leading to the file. The starting hop therefore
    // sets the number of redirects: four from hop3, five from hop2.
    for (int i = 1; i <= 5; ++i)
        fake.redirect(kData + "/hop" + std::to_string(i), kData + "/hop" + std::to_string(i + 1));
    fake.redirect(kData + "/hop6", kData + "/final.jar");
    fake.redirect(kData + "/away", "https://outside.example.net/final.jar");

    auto four = item("/hop3", body);  // hop3 -> hop4 -> hop5 -> hop6 -> final
    auto r = download(four);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(read_file(four.path), body);
    EXPECT_EQ(fake.request_count(kData + "/final.jar"), 1u);

    const std::string unfollowed = "서버가 허용되지 않은 주소로 이동을 요청했습니다 (HTTP 302).";
    // One redirect more than the chain that passed: hop2 needs five and is refused. The count for
    // final.jar stays at 1 because this download never gets there.
    auto five = item("/hop2", body);
    r = download(five);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, unfollowed);
    EXPECT_EQ(fake.request_count(kData + "/final.jar"), 1u);
    EXPECT_FALSE(fs::exists(five.path));

    auto away = item("/away", body);
    r = download(away);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, unfollowed);
    // The refusal has to come before the other host is contacted, not after its answer.
    EXPECT_EQ(fake.request_count("https://outside.example.net/final.jar"), 0u);
}

TEST_F(DownloadFixture, PauseAndCancelTakeEffectWithinAChunk) {
    const std::string body = pattern(512 * 1024);
    constexpr std::size_t kStall = 64 * 1024;

    // Paused while the server holds the answer: nothing more is written until the resume, though
    // the server is released at once.
    auto it = serve("/v1/paused.jar", body, {.stall_after = kStall});
    std::vector<std::uint64_t> while_paused;
    // Runs on each fake sleep and acts just on the pause polls. The first poll releases the
    // server, so from then on the pause alone holds the bytes back. Each poll records the counter;
    // after the 50th, a real 20 ms sleep gives released bytes time to arrive, one more sample is
    // taken and the pause is lifted. The vector is read after running.get(), when the download has
    // ended.
    clock->set_sleep_hook([&](base::Clock::Duration d) {
        if (d != kPausePoll) return;
        if (while_paused.empty()) fake.release_stalls();
        while_paused.push_back(control.transferred);
        if (while_paused.size() == 50) {
            std::this_thread::sleep_for(20ms);  // let the released bytes reach the client
            while_paused.push_back(control.transferred);
            control.paused = false;
        }
    });
    auto running = std::async(std::launch::async, [&] { return download(it); });
    // Waiting for the stall first makes sure the pause comes in the middle of a transfer and not
    // before the request.
    ASSERT_TRUE(fake.wait_stalled(1));
    control.paused = true;
    auto r = running.get();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(read_file(it.path), body);
    // 50 polls plus the extra sample taken after the real sleep.
    ASSERT_GE(while_paused.size(), 51u);
    EXPECT_LE(while_paused.front(), kStall);
    // Equal first and last samples show that no byte was counted during the pause. The single
    // request below shows that the same transfer went on after it, without a reconnect and resume.
    EXPECT_EQ(while_paused.back(), while_paused.front());
    EXPECT_EQ(fake.request_count(it.url), 1u);

    // Cancelled while stalled: the call ends without another attempt and keeps the part file,
    // whose bytes still count as fetched.
    clock->set_sleep_hook({});
    auto stalled = serve("/v1/cancelled.jar", body, {.stall_after = kStall});
    running = std::async(std::launch::async, [&] { return download(stalled); });
    ASSERT_TRUE(fake.wait_stalled(1));
    control.cancelled = true;
    r = running.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kCancelled);
    EXPECT_EQ(fake.request_count(stalled.url), 1u);
    EXPECT_FALSE(fs::exists(stalled.path));
    // The cancel may come before the first bytes reach the client, which then made no part file.
    std::error_code size_error;
    // The error_code form does not throw when the part file is missing. The returned size is then
    // a huge value rather than 0, so the checks below replace it with 0.
    const auto kept = fs::file_size(part_file_path(stalled.path), size_error);
    EXPECT_LE(size_error ? 0 : kept, kStall);
    EXPECT_EQ(control.in_flight_total(), size_error ? 0 : kept);
    auto sleeps = clock->sleeps();
    // A one-second sleep would be the first retry wait. The list covers both downloads of this
    // test, so neither of them went into a retry.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), base::Clock::Duration(1s)), 0);
    fake.release_stalls();
}

TEST_F(DownloadFixture, FolderAtTheTargetIsNeverRemoved) {
    const std::string body = pattern(3000);
    auto it = serve("/v1/objects/taken.jar", body);
    // Creates a folder at the very path where the file should go, with something inside that must
    // survive.
    fs::create_directories(it.path);
    write_file(it.path / "keep.txt", "mine");
    auto r = download(it);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message,
              "받은 파일을 둘 자리에 같은 이름의 폴더가 있습니다. 폴더를 옮기거나 지운 뒤 다시 "
              "시도해 주세요.");
    EXPECT_EQ(read_file(it.path / "keep.txt"), "mine");
    // The transfer itself goes through and just the final placing fails, so the complete part file
    // stays beside the folder.
    EXPECT_EQ(read_file(part_file_path(it.path)), body);
    fs::remove_all(it.path);
    r = download(it);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(read_file(it.path), body);
}

TEST_F(DownloadFixture, PreparationFailuresMakeNoRequest) {
    const std::string sha = sha1("x");
    struct Case {
        DownloadItem item;
        std::string sentence;
    };
    const fs::path root = dir.path();
    const std::string imported =
        "가져온 게임 파일이 없거나 손상되었습니다. 원래 런처에서 설치를 확인한 뒤 기존 Minecraft "
        "가져오기로 다시 복사해 주세요.";
    const std::string loader = "로더가 생성한 파일이 없거나 손상되었습니다. 로더를 다시 설치해 주세요.";
    // Items without a URL cannot be fetched, so a missing file gives advice chosen by its path.
    // versions/imported and versions/custom-a get the import sentence; Custom-a with a capital and
    // libraries/importedx get the loader one, so near matches do not count. Further down, a
    // 40-digit SHA-1 value is offered as SHA-256, which needs 64 digits, and "dir/" ends in a
    // slash, which leaves an empty file name.
    const Case cases[] = {
        {{"", root / "versions/imported/1.20/1.20.jar", 1, {ChecksumKind::sha1, sha}}, imported},
        {{"", root / "versions/custom-a/custom-a.jar", 1, {ChecksumKind::sha1, sha}}, imported},
        {{"", root / "versions/x/Custom-a.jar", 1, {ChecksumKind::sha1, sha}}, loader},
        {{"", root / "libraries/importedx/a.jar", 1, {ChecksumKind::sha1, sha}}, loader},
        {{"http://piston-data.mojang.com/a", root / "a", 1, {ChecksumKind::sha1, sha}},
         "허용되지 않은 다운로드 주소입니다."},
        {{kData + "/a", root / "a", 1, {ChecksumKind::sha256, sha}},
         "공식 파일 체크섬이 누락되었거나 올바르지 않습니다."},
        {{kData + "/a", "a.jar", 1, {ChecksumKind::sha1, sha}}, "잘못된 대상 경로"},
        {{kData + "/a", root / "dir/", 1, {ChecksumKind::sha1, sha}}, "잘못된 파일명"},
        {{kData + "/a", root / "a:b.jar", 1, {ChecksumKind::sha1, sha}},
         "안전하지 않은 파일 경로입니다."},
        // A link in the part file's place is never written through.
        {{kData + "/a", root / "linked.jar", 1, {ChecksumKind::sha1, sha}},
         "링크 경로는 사용할 수 없습니다."},
    };
    // The link points to a path that does not exist. Writing through it would create that file,
    // which is what the last check of this test looks for.
    fs::create_symlink(root / "elsewhere", part_file_path(root / "linked.jar"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.path.string());
        auto r = download(c.item);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.sentence);
    }
    EXPECT_EQ(fake.request_count(kData + "/a"), 0u);
    EXPECT_FALSE(fs::exists(root / "elsewhere"));
}

}  // namespace

// A file whose host takes the request and says nothing: the job's quiet listener hears of it once
// the quiet time passes (the job shows its waiting line), and again when the fetch ends.
TEST_F(DownloadFixture, ASilentHostIsToldToTheQuietListenerUntilTheFetchEnds) {
    // The listener is called while the download runs on another thread, so the list needs a lock.
    std::mutex mutex;
    std::vector<bool> told;
    control.on_quiet_host = [&](bool quiet) {
        std::lock_guard lock(mutex);
        told.push_back(quiet);
    };
    const auto it = item("/v1/objects/silent.bin", pattern(100));
    fake.silence(it.url);
    auto running = std::async(std::launch::async, [&] { return download(it); });
    ASSERT_TRUE(fake.wait_stalled(1));
    // The fake clock stops one second short of the limit, so the listener must still be silent.
    // The real sleep that follows gives the polls time to run and report too early if they were
    // going to.
    clock->advance(kQuietHostAfter - 1s);
    std::this_thread::sleep_for(1500ms);  // polls come several times a second
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(told.empty());
    }
    // Now one second past the limit. The loop waits up to 20 seconds of real time (2000 times 10
    // ms) and gives up the lock before each sleep, so the listener can get in.
    clock->advance(2s);
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard lock(mutex);
            if (!told.empty()) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    // The host never answers, so the cancel is what ends the fetch and brings the closing false.
    control.cancelled = true;
    auto r = running.get();
    fake.release_stalls();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kCancelled);
    // Exactly one true and one false: further polls during the same silence must not report again.
    // No lock is needed here, as the download has returned.
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
}
