// A data folder on a small file system that fills during a game's download: the launch card and
// 다운로드 tell it in a sentence naming the data folder and the room the job still needs (never
// the system's "No space left on device"), and 실행 로그 says the run's log could not be written
// rather than showing a file name over an empty box. The small file system is a tmpfs mounted
// over the test's data folder, which needs root; elsewhere the test is skipped with that reason.
// The screens are saved as PNGs.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "diagnostics/instance_log.hpp"
#include "fakes/fake_https.hpp"
#include "instances/instance_store.hpp"
#include "minecraft/version_fixture.hpp"
#include "platform/random.hpp"
#include "storage/file_walk.hpp"
#include "support/testing.hpp"
#include "window_harness.hpp"

using namespace varuno;
namespace vt = varuno::testing;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kAsset = 4 * 1024 * 1024;
constexpr std::uint64_t kLeftRoom = 512 * 1024;

class FullDiskWindowTest : public vt::WindowHarness {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system for the data folder needs root";
        if (::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=24m,mode=0700") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
        mounted = true;
        WindowHarness::SetUp();
    }
    void TearDown() override {
        WindowHarness::TearDown();
        https.release_stalls();
        if (mounted) {
            // Core and WebKit are gone with the window; what remains is closed by now.
            dispatcher.set_core(nullptr);
            ::umount2(dir.path().c_str(), MNT_DETACH);
        }
    }
    app::CoreOptions core_options() override {
        fx.serve(https);
        app::CoreOptions options;
        options.http = https.client_options();
        return options;
    }

    // Takes all but `left` bytes of the file system's free room.
    void fill_leaving(std::uint64_t left) {
        struct statvfs st {};
        ASSERT_EQ(::statvfs(dir.path().c_str(), &st), 0);
        const std::uint64_t free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
        ASSERT_GT(free, left);
        vt::write_file(dir.path() / "filler.bin", std::string(free - left, 'f'));
    }

    // Takes the rest of the room, whatever it is.
    void fill_all() {
        const fs::path file = dir.path() / "filler-rest.bin";
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string block(64 * 1024, 'f');
        while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
        }
        for (const std::string byte(1, 'f'); std::fwrite(byte.data(), 1, 1, out) == 1 && std::fflush(out) == 0;) {
        }
        std::fclose(out);
    }

    bool mounted = false;
    fakes::FakeHttps https;
    vt::VersionFixture fx = vt::make_version_fixture({.asset_sizes = {kAsset}});
};

}  // namespace

TEST_F(FullDiskWindowTest, AFullDiskIsToldWithTheDataFolderAndTheRoomNeeded) {
    instances::Instance instance;
    instance.id = platform::new_uuid_v4();
    instance.name = "작은 디스크";
    instance.version = fx.id;
    instance.loader = "vanilla";
    instance.memory_mb = 1024;
    ASSERT_TRUE(instances::upsert_instance(dispatcher.core()->storage, instance));
    fs::create_directories(dir.path() / "instances" / instance.id / "minecraft");
    ASSERT_TRUE(shows(".library-launch h2", "작은 디스크"));
    fill_leaving(kLeftRoom);

    auto started = settle_in_page("window.__VARUNO_IPC__.invoke('install_instance', { id: " +
                                  vt::js_text(instance.id) + ", launch: false })");
    ASSERT_EQ(started["ok"], true) << started.dump();
    const std::string folder = storage::path_text(dir.path());
    const std::string told = "데이터 폴더(" + folder + ")가 있는 디스크";
    ASSERT_TRUE(shows(".launch-progress", "실행 또는 설치에 실패했습니다"))
        << text(".launch-progress");
    ASSERT_TRUE(shows(".launch-progress .launch-progress-message", told)) << text(".launch-progress");
    const std::string message = text(".launch-progress .launch-progress-message");
    EXPECT_NE(message.find("MiB가 더 필요합니다"), std::string::npos) << message;
    for (const char* system : {"No space left", "남은 공간이 없음"})
        EXPECT_EQ(message.find(system), std::string::npos) << message;
    picture("full-disk-launch-card");

    click(".nav-item", "다운로드");
    ASSERT_TRUE(shows(".job .job-message", told)) << text(".job");
    picture("full-disk-downloads");

    // The disk filled to the last byte: the next try cannot write even its failure record, and
    // 실행 로그 says so.
    click(".nav-item", "홈");
    fill_all();
    auto again = settle_in_page("window.__VARUNO_IPC__.invoke('install_instance', { id: " +
                                vt::js_text(instance.id) + ", launch: false })");
    ASSERT_EQ(again["ok"], true) << again.dump();
    ASSERT_TRUE(vt::pump_until([&] {
        const auto jobs = dispatcher.core()->downloads->list_jobs();
        return jobs.size() == 2 && jobs[0].status == "failed" && jobs[1].status == "failed";
    }));
    ASSERT_TRUE(shows(".launch-progress .launch-progress-message", told)) << text(".launch-progress");
    click(".launch-progress button", "실행 로그");
    ASSERT_TRUE(shows("dialog[open]", std::string(diagnostics::kUnwrittenLogText)))
        << text("dialog[open]");
    EXPECT_EQ(eval("return document.querySelector('dialog[open] .log-output') === null;"), "true");
    picture("full-disk-run-log");
    click("dialog[open] button", "닫기");
}
