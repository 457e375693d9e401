// An installation killed while its files come leaves the empty part files it made ahead beside
// their targets; the next start removes them and keeps a part file that holds bytes to resume.
#include <gtest/gtest.h>

#include <future>

#include "app/core.hpp"
#include "downloads/download_file.hpp"
#include "downloads/job_manager.hpp"
#include "downloads/part_sweep.hpp"
#include "fakes/fake_https.hpp"
#include "fakes/test_pki.hpp"
#include "instances/lifecycle.hpp"
#include "minecraft/version_fixture.hpp"
#include "platform/process.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;

namespace {

std::size_t empty_parts(const fs::path& root) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().native().ends_with(downloads::kPartFileSuffix) &&
            entry.is_regular_file() && entry.file_size() == 0)
            ++count;
    return count;
}

void wait_for_part_sweep(const app::Core& core) {
    ASSERT_TRUE(core.downloads->part_sweep()->wait_for(std::chrono::seconds(60)));
}

TEST(InstallKilled, TheNextStartRemovesTheEmptyPartFilesItLeft) {
    fakes::FakeHttps fake;
    vt::TempDir dir;
    const fs::path root = dir / "root";
    const auto fx = vt::make_version_fixture({.extra_assets = 6});
    fx.serve(fake);
    // The files are asked for but never come while the launcher lives.
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    for (const auto& file : fx.files)
        fake.handle(file.url, [gate](const fakes::FakeRequest&) {
            gate.wait();
            return fakes::FakeReply{.status = 503};
        });
    std::string id;
    {
        app::CoreOptions options;
        options.http = fake.client_options();
        auto core = app::Core::create(root, std::move(options)).value();
        instances::InstanceInput input;
        input.name = "설치";
        input.version = fx.id;
        input.memory_mb = 2048;
        id = instances::create_instance_record(core->storage, input).value().id;
        vt::release_and_wait(core);
    }

    platform::ProcessSpec spec;
    spec.program = VARUNO_INSTALL_DRIVER;
    spec.args = {root.string(), id, fakes::test_pki().ca_file.string(),
                 std::to_string(fake.port())};
    for (const std::string& host : fakes::test_pki().hosts) spec.args.push_back(host);
    spec.in = platform::Stdio::null;
    auto driver = platform::ChildProcess::spawn(spec);
    ASSERT_TRUE(driver) << driver.error().message;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A transfer holds its file's part file open once its request is out.
    auto files_asked = [&] {
        std::size_t asked = 0;
        for (const auto& file : fx.files) asked += fake.requests(file.url).size();
        return asked;
    };
    while (files_asked() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    driver->kill_group();
    (void)driver->wait();
    go.set_value();
    ASSERT_GT(empty_parts(root), 0u) << "the installation left no part files";

    // Bytes already fetched are a point to resume from.
    const fs::path resumable = root / "libraries/org/fx/kept.jar.varuno.part";
    fs::create_directories(resumable.parent_path());
    vt::write_file(resumable, "partial");
    app::CoreOptions options;
    options.http = fake.client_options();
    auto core = app::Core::create(root, std::move(options)).value();
    wait_for_part_sweep(*core);
    EXPECT_EQ(empty_parts(root), 0u);
    EXPECT_EQ(vt::read_file(resumable), "partial");
    vt::release_and_wait(core);
}

// The removal runs beside the start, which does not wait for it; the first download turn does.
TEST(InstallKilled, StartUpLeavesTheRemovalToRunBesideItAndNoDownloadBeforeIt) {
    vt::TempDir dir;
    const fs::path root = dir / "root";
    const fs::path left = root / "libraries/org/fx/left.jar.varuno.part";
    fs::create_directories(left.parent_path());
    vt::write_file(left, "");
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    app::CoreOptions options;
    options.at_part_sweep = [gate] { gate.wait(); };
    auto core = app::Core::create(root, std::move(options)).value();
    EXPECT_TRUE(fs::exists(left));
    auto job = core->downloads->enqueue_download_job("instance").value();
    EXPECT_FALSE(core->downloads->take_download_turn(job.id, *core->data_work_lock));
    go.set_value();
    wait_for_part_sweep(*core);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(core->downloads->take_download_turn(job.id, *core->data_work_lock));
    core->downloads->finish_job(job.id, Status{});
    vt::release_and_wait(core);
}

}  // namespace
