// The preview of a signed release notice and the download of the package it names, against a
// loopback release host, with notices signed at test time by a key of the test's own.
#include "updates/package_work.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/clock.hpp"
#include "fakes/fake_https.hpp"
#include "platform/hashing.hpp"
#include "support/signed_update.hpp"
#include "support/testing.hpp"

namespace varuno::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace vt = varuno::testing;

// The signature is served beside this address with ".sig" appended; publish sets both up together.
const std::string kNoticeUrl = std::string(kReleaseDownloadBase) + "v0.4.0/Varuno-update.json";
const std::string kExeName = "Varuno-0.4.0-windows-x64.exe";
const std::string kExeUrl = std::string(kReleaseDownloadBase) + "v0.4.0/" + kExeName;
// Stands in front of the reason when a download that had started fails. Refusals before the start
// and a cancelled download carry their sentence without it, so comparing whole messages also tells
// how far the call got.
constexpr const char* kFailed = "업데이트 파일을 준비하지 못했습니다: ";

// Gives the digest as hex text, the form in which the manifest carries portable.sha256.
std::string sha256(const std::string& bytes) {
    return platform::digest_hex(platform::HashKind::sha256, bytes);
}

// Sets up one complete good release for each test: a stable check that found 0.4.0, a signed
// notice and the executable it names. A test then spoils one part and calls preview_package and
// download_package on the shared state and context. The context holds a pointer to work_lock and
// lambdas that capture the fixture, so it must not be used beyond the fixture's life.
struct PackageWork : ::testing::Test {
    vt::TempDir dir;
    fakes::FakeHttps fake;
    vt::Minisign key;
    // One fake clock serves the HTTP client, the package work and the stored check, so a single
    // advance moves the age of a preview and the client's silence limit together.
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    UpdateState state;
    std::mutex work_lock;
    // Receives what the package work stores through put_setting; a test looks here for
    // kUpdateReadyKey.
    std::map<std::string, std::string, std::less<>> settings;
    // Empty means that no other work blocks the preview. A text here is returned by data_guard and
    // comes back as the refusal's message.
    std::optional<std::string> guard;
    PackageContext context;
    // 4096 bytes of a Windows image that passes the header check. The stall and cut points in the
    // tests (10, 100 and 1000 bytes) all lie inside it.
    const std::string exe = vt::executable({}, 4096);
    std::string document, signature;

    void SetUp() override {
        context.data_root = dir.path();
        // The whole options value is replaced here, so the clock has to be set after it; the other
        // way round the client would lose the fake clock.
        context.http_options = fake.client_options();
        context.http_options.clock = clock;
        context.clock = clock;
        context.signing_key = key.key();
        // Reads guard at call time, so a test can set or clear it after SetUp has run.
        context.data_guard = [this] { return guard; };
        context.work_lock = &work_lock;
        context.put_setting = [this](std::string_view k, std::string_view v) -> Status {
            settings[std::string(k)] = std::string(v);
            return {};
        };
        // preview_package refuses until a check has stored an available version, so the outcome of
        // one is seeded here.
        checked("available", "0.4.0");
        publish(exe.size(), sha256(exe));
        fake.serve(kExeUrl, exe);
    }
    // Puts the outcome of a release check straight into the slot of the given kind, without a
    // request. It locks the slot's mutex itself, so a caller must not already hold that one.
    void checked(const std::string& status, std::optional<std::string> version,
                 bool preview = false) {
        std::lock_guard lock(status_slot(state, preview).mutex);
        status_slot(state, preview).value =
            CachedStatus{clock->now(), {preview, status, version, {}, "", "", {}}};
    }
    // Publishes a notice for 0.4.0 with the size and digest as given, so a test can sign values
    // that differ from the file served. The signature covers the exact bytes of document; signing
    // has to follow the last change to the manifest, and the text served must be the same string
    // that was signed.
    void publish(std::uint64_t bytes, const std::string& digest) {
        json m = vt::manifest("0.4.0");
        m["portable"]["bytes"] = bytes;
        m["portable"]["sha256"] = digest;
        document = m.dump();
        signature = key.sign(document);
        fake.serve(kNoticeUrl, document);
        fake.serve(kNoticeUrl + ".sig", signature);
    }
    // Previews the stable release without naming an expected version. On failure it records the
    // message and returns an empty PackageInfo, so the calling test goes on instead of reading a
    // missing value.
    PackageInfo preview() {
        auto info = preview_package(state, context, false, std::nullopt);
        EXPECT_TRUE(info) << info.error().message;
        return info.value_or(PackageInfo{});
    }
    // Where a download for this preview id is kept, under the context's data root.
    fs::path folder(const std::string& id) const { return dir.path() / "updates" / id; }
};

// Follows the good path through: preview, download, the files left on disk, the receipt, the
// setting and the released permit. A second call then shows that a finished package is not fetched
// over again.
TEST_F(PackageWork, APreviewedPackageIsDownloadedVerifiedAndLeftReady) {
    const PackageInfo info = preview();
    EXPECT_EQ(info.id.size(), 36u);
    EXPECT_EQ(info.version, "0.4.0");
    EXPECT_EQ(info.notes, "새 기능");
    EXPECT_EQ(info.bytes, exe.size());

    auto status = download_package(state, context, info.id, true);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->phase, "ready");
    EXPECT_EQ(status->done, exe.size());
    EXPECT_EQ(status->total, exe.size());
    EXPECT_EQ(status->id, info.id);
    EXPECT_EQ(status->message, "서명과 파일 검증을 마쳤습니다. 아직 적용하지 않았습니다.");
    EXPECT_EQ(vt::read_file(folder(info.id) / kExeName), exe);
    // No partial file may remain beside the finished one.
    EXPECT_FALSE(fs::exists(folder(info.id) / "download.part"));
    // The receipt keeps document and signature as the exact text received, so the signature still
    // matches the stored document.
    const json receipt = json::parse(vt::read_file(folder(info.id) / "receipt.json"));
    EXPECT_EQ(receipt["id"], info.id);
    EXPECT_EQ(receipt["version"], "0.4.0");
    EXPECT_EQ(receipt["document"], document);
    EXPECT_EQ(receipt["signature"], signature);
    // The setting holds the preview's id, which is also the name of the folder with the package.
    EXPECT_EQ(settings[std::string(kUpdateReadyKey)], info.id);
    EXPECT_FALSE(package_work_busy(state));

    // The same id is refused once its package is ready. The message has no kFailed prefix, and the
    // file must still hold the bytes of the first download.
    auto again = download_package(state, context, info.id, true);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "같은 업데이트 파일이 이미 준비되어 있습니다.");
    EXPECT_EQ(vt::read_file(folder(info.id) / kExeName), exe);
}

// Goes through the refusals that come before any work: first those of the preview, then those of
// the download. Request counts, the missing updates folder and the idle phase show that none of
// them left a trace.
TEST_F(PackageWork, PreviewAndDownloadRefuseBeforeTouchingAnything) {
    struct Case {
        const char* name;
        // Runs after the loop has restored the good starting state, so it needs to change just the
        // one thing its case is about.
        std::function<void()> arrange;
        bool preview_kind = false;
        std::optional<std::string> version;
        const char* sentence;
    };
    const Case cases[] = {
        {"not checked yet",
         [&] {
             std::lock_guard l(state.stable_status.mutex);
             state.stable_status.value.reset();
         },
         false, std::nullopt, "먼저 새 버전을 확인해 주세요."},
        {"up to date", [&] { checked("up_to_date", "0.3.0"); }, false, std::nullopt,
         "먼저 새 버전을 확인해 주세요."},
        {"checked only with previews",
         [&] {
             // Fills the slot for previews and empties the stable one. The call asks for the
             // stable kind, so this shows that a result of the other kind is not used in its
             // place.
             checked("available", "0.4.0", true);
             std::lock_guard l(state.stable_status.mutex);
             state.stable_status.value.reset();
         },
         false, std::nullopt, "먼저 새 버전을 확인해 주세요."},
        {"no version", [&] { checked("available", std::nullopt); }, false, std::nullopt,
         "업데이트 버전이 없습니다."},
        {"another version", [] {}, false, "0.5.0",
         "확인한 업데이트 버전이 바뀌었습니다. 다시 확인해 주세요."},
        {"data guard",
         [&] { guard = "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요."; }, false,
         std::nullopt, "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the start for each case: an available stable version, an empty preview slot and
        // no guard. Without this a case would inherit the change of the one before it, and the
        // order of the table would matter.
        checked("available", "0.4.0");
        {
            std::lock_guard l(state.preview_status.mutex);
            state.preview_status.value.reset();
        }
        guard.reset();
        c.arrange();
        auto refused = preview_package(state, context, c.preview_kind, c.version);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, c.sentence);
    }
    // All cases were refused before the notice was requested.
    EXPECT_EQ(fake.request_count(kNoticeUrl), 0u);
    guard.reset();
    checked("available", "0.4.0");

    const PackageInfo info = preview();
    {
        // Takes the permit as a running job would. Preview and download each answer with a
        // sentence of their own. The inner scope gives the permit back; otherwise the calls below
        // would report the busy state and not their own reason.
        auto held = state.package.permit->try_acquire();
        EXPECT_EQ(preview_package(state, context, false, std::nullopt).error().message,
                  "업데이트 파일을 확인하는 작업 중입니다. 잠시 기다려 주세요.");
        EXPECT_EQ(download_package(state, context, info.id, true).error().message,
                  "다른 업데이트 파일 작업이 진행 중입니다.");
    }
    // The last argument is the user's consent; without it even a valid, fresh preview id is
    // refused.
    EXPECT_EQ(download_package(state, context, info.id, false).error().message,
              "업데이트 파일 다운로드에 먼저 동의해 주세요.");
    EXPECT_EQ(download_package(state, context, "other", true).error().message,
              "업데이트 내용을 다시 확인해 주세요.");
    // One second past the limit. A preview lasts 300 seconds, the last one included: 301 is
    // refused here and exactly 300 is accepted at the end of this test.
    clock->advance(std::chrono::seconds(301));
    EXPECT_EQ(download_package(state, context, info.id, true).error().message,
              "업데이트 미리보기가 만료되었습니다. 다시 확인해 주세요.");
    EXPECT_FALSE(fs::exists(dir.path() / "updates"));
    EXPECT_EQ(fake.request_count(kExeUrl), 0u);
    // A refused call does not turn the status into "failed"; it stays as it was before.
    EXPECT_EQ(package_status(state.package).phase, "idle");

    // The stored check is 301 seconds old by now and still allows a new preview. The 300 seconds
    // count from the preview, not from the check.
    const PackageInfo fresh = preview();
    clock->advance(std::chrono::seconds(300));
    EXPECT_TRUE(download_package(state, context, fresh.id, true));
}

// Lets the download fail in six ways after a good preview. Each must leave the phase "failed" with
// the same message as the returned error, no folder and no ready setting. The last part shows that
// a failure does not use up the preview.
TEST_F(PackageWork, AFailedDownloadRemovesItsFolderAndMayBeRepeated) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* sentence;
    };
    // 4097 bytes against a signed size of 4096.
    const std::string longer = exe + "x";
    // The first case signs 4097 bytes while the host announces 4096, so the response itself is
    // refused. A 404 gets the same sentence, since status and announced size are reported alike.
    const Case cases[] = {
        {"announced length differs from the signed size",
         [&] { publish(exe.size() + 1, sha256(exe)); },
         "업데이트 파일 응답이나 크기가 서명된 정보와 다릅니다."},
        {"one byte more without a length",
         [&] {
             // A chunked reply announces no length, so nothing can be refused up front. The excess
             // shows only while reading, when the total passes 4096.
             fake.handle(kExeUrl, [longer](const fakes::FakeRequest&) {
                 return fakes::FakeReply{.body = longer, .chunked = true, .pieces = {1000}};
             });
         },
         "업데이트 파일이 서명된 크기를 초과했습니다."},
        {"not the signed digest", [&] { publish(exe.size(), sha256(exe + "!")); },
         "업데이트 파일의 SHA-256이 서명된 정보와 다릅니다. 파일을 적용하지 않았습니다."},
        {"a DLL",
         [&] {
             // The DLL is signed with its true size and digest, so those checks pass and the
             // refusal comes from the image header. 0x2022 contains 0x2000, the PE flag for a DLL.
             const std::string dll = vt::executable({.characteristics = 0x2022}, 4096);
             publish(dll.size(), sha256(dll));
             fake.serve(kExeUrl, dll);
         },
         "업데이트는 지원되는 Windows GUI 실행 파일이어야 합니다."},
        {"cut off",
         [&] {
             publish(exe.size(), sha256(exe));
             // The connection ends after 100 of 4096 bytes, although notice and announced length
             // agree.
             fake.serve(kExeUrl, exe, {.cut_after = 100});
         },
         "업데이트 파일을 끝까지 받지 못했습니다."},
        {"not found", [&] { fake.serve(kExeUrl, exe, {.status = 404}); },
         "업데이트 파일 응답이나 크기가 서명된 정보와 다릅니다."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back the good notice and file before arrange, because the previous case may have
        // replaced either of them.
        publish(exe.size(), sha256(exe));
        fake.serve(kExeUrl, exe);
        c.arrange();
        // The preview succeeds in all cases: the notices are properly signed, even where they do
        // not fit the file. The mismatch comes to light in the download.
        const PackageInfo info = preview();
        auto failed = download_package(state, context, info.id, true);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, kFailed + std::string(c.sentence));
        const PackageStatus status = package_status(state.package);
        EXPECT_EQ(status.phase, "failed");
        EXPECT_EQ(status.message, failed.error().message);
        EXPECT_FALSE(fs::exists(folder(info.id)));
        EXPECT_FALSE(settings.contains(std::string(kUpdateReadyKey)));
    }
    // The same reviewed package again once the host serves the signed file.
    publish(exe.size(), sha256(exe));
    fake.serve(kExeUrl, exe);
    const PackageInfo info = preview();
    // The preview is made before the host is changed, and its id is used for both downloads. The
    // first stops after 10 bytes; the second starts anew and succeeds without another preview.
    fake.serve(kExeUrl, exe, {.cut_after = 10});
    ASSERT_FALSE(download_package(state, context, info.id, true));
    fake.serve(kExeUrl, exe);
    EXPECT_TRUE(download_package(state, context, info.id, true));
}

// Covers both sides of the cancel flag: one left over from before must not stop a new download,
// and one set during the download must end it even though no more bytes arrive.
TEST_F(PackageWork, CancelEndsTheDownloadAndAnEarlierCancelDoesNot) {
    const PackageInfo info = preview();
    state.package.cancel_requested = true;  // before the start: cleared by it
    // The host sends 1000 of 4096 bytes and then holds the reply open, which keeps the download in
    // progress until the test acts.
    fake.serve(kExeUrl, exe, {.stall_after = 1000});
    // download_package returns only when the work is over, so it needs a thread of its own while
    // the test watches and cancels.
    auto running = std::async(std::launch::async,
                              [&] { return download_package(state, context, info.id, true); });
    // Waiting for the stall makes sure the download is past its start. A cancel set earlier could
    // be cleared by that start and be lost.
    ASSERT_TRUE(fake.wait_stalled(1));
    EXPECT_TRUE(package_work_busy(state));
    EXPECT_EQ(package_status(state.package).phase, "downloading");
    state.package.cancel_requested = true;
    // The result is awaited before the host is released, so the cancel has to take effect during
    // the silence and not at the next byte.
    auto cancelled = running.get();
    fake.release_stalls();
    ASSERT_FALSE(cancelled);
    // A cancel is not reported as a failure: the phase is "cancelled" and the message has no
    // kFailed prefix. The folder is removed all the same.
    EXPECT_EQ(cancelled.error().message, "다운로드를 취소했습니다. 현재 앱은 그대로입니다.");
    EXPECT_EQ(package_status(state.package).phase, "cancelled");
    EXPECT_FALSE(fs::exists(folder(info.id)));
    EXPECT_FALSE(package_work_busy(state));
}

// The silence is measured on the fake clock, while the waits for the other thread run in real
// time. The test therefore checks both sides of the 15 second limit without waiting that long.
TEST_F(PackageWork, ASilentHostEndsTheDownloadAfterFifteenSeconds) {
    const PackageInfo info = preview();
    fake.serve(kExeUrl, exe, {.stall_after = 1000});
    auto running = std::async(std::launch::async,
                              [&] { return download_package(state, context, info.id, true); });
    // This tells what the host has sent, not what the client has read. The loop below allows about
    // 5 seconds of real time (500 times 10 ms) for the 1000 bytes to be counted; bytes taken in
    // after the clock moved would start the silence afresh.
    ASSERT_TRUE(fake.wait_stalled(1));
    // The silence counts from the last byte the client took in.
    for (int i = 0; i < 500 && package_status(state.package).done < 1000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(package_status(state.package).done, 1000u);
    // Fourteen seconds of silence are waited out; two more end it (the shared client's limit is
    // two minutes).
    clock->advance(std::chrono::seconds(14));
    // The clock stands at 14 seconds of silence. The 1.5 seconds of real time give a download that
    // ends too early the chance to show it.
    EXPECT_EQ(running.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    // 14 + 2 = 16 seconds, past the limit of 15.
    clock->advance(std::chrono::seconds(2));
    if (running.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the download outlived fifteen silent seconds";
        // The destructor of a future from std::async waits for its thread. Without the cancel and
        // the release, leaving the test here could block for as long as the download hangs.
        state.package.cancel_requested = true;
        fake.release_stalls();
        return;
    }
    auto failed = running.get();
    fake.release_stalls();
    ASSERT_FALSE(failed);
    // Silence gets the same sentence as a connection that was cut off.
    EXPECT_EQ(failed.error().message,
              kFailed + std::string("업데이트 파일을 끝까지 받지 못했습니다."));
    EXPECT_FALSE(fs::exists(folder(info.id)));
}

}  // namespace
}  // namespace varuno::updates
