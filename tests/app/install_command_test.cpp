// The `install_instance` command the way the page calls it: through the dispatcher, with the
// real launch task installing the version from the fake official hosts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_https.hpp"
#include "minecraft/version_fixture.hpp"
#include "platform/random.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;

namespace {

struct InstallCommand : ::testing::Test {
    fakes::FakeHttps fake;
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    varuno::testing::VersionFixture fx = varuno::testing::make_version_fixture();
    std::shared_ptr<app::Core> core = make_core();
    app::Dispatcher dispatcher;

    InstallCommand() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~InstallCommand() {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }

    std::shared_ptr<app::Core> make_core() {
        fs::create_directories(root);
        app::CoreOptions options;
        options.http = fake.client_options();
        auto made = app::Core::create(root, std::move(options));
        EXPECT_TRUE(made) << made.error().message;
        return made.value_or(nullptr);
    }

    std::string add_instance() {
        instances::Instance instance;
        instance.id = platform::new_uuid_v4();
        instance.version = fx.id;
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
        fs::create_directories(root / "instances" / instance.id / "minecraft");
        return instance.id;
    }

    // Calls the command; the answer arrives later, from a runtime thread.
    std::future<app::Reply> call(const std::string& name, json args) {
        auto answer = std::make_shared<std::promise<app::Reply>>();
        auto future = answer->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), nullptr,
                                        [answer](app::Reply r) { answer->set_value(std::move(r)); }));
        return future;
    }
    std::string install(const std::string& id) {
        auto reply = call("install_instance", {{"id", id}, {"launch", false}}).get();
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? json::parse(reply.json)["id"].get<std::string>() : "";
    }

    downloads::Job ended(const std::string& job_id) {
        std::optional<downloads::Job> job;
        for (int i = 0; i < 3000; ++i) {
            job = core->downloads->find_job(job_id);
            if (job && !downloads::is_active_status(job->status)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(job);
        return job.value_or(downloads::Job{});
    }
};

TEST_F(InstallCommand, InstallsTheVersionAsAJob) {
    fx.serve(fake);
    const std::string id = add_instance();
    auto reply = call("install_instance", {{"id", id}, {"launch", false}}).get();
    ASSERT_TRUE(reply.ok) << reply.json;
    const json job = json::parse(reply.json);
    EXPECT_EQ(job["instance_id"], id);
    EXPECT_EQ(job["status"], "queued");

    const downloads::Job done = ended(job["id"]);
    EXPECT_EQ(done.status, "completed") << done.message;
    for (const auto& f : fx.files)
        EXPECT_EQ(varuno::testing::read_file(root / f.relative), f.body) << f.relative;

    // The instance is free again: a second install is queued, and its job finds the files valid.
    const downloads::Job again = ended(install(id));
    EXPECT_EQ(again.status, "completed") << again.message;
}

// Jobs waiting for their download turn hold no thread of the blocking pool: with more of them
// than the pool has threads, blocking commands are still answered, installs included.
TEST_F(InstallCommand, QueuedInstallsLeaveTheBlockingPoolFree) {
    fx.serve(fake);
    auto other_work = core->data_work_lock->try_acquire();
    ASSERT_TRUE(other_work);
    std::vector<std::string> jobs;
    for (int i = 0; i < 40; ++i) {
        auto reply = call("install_instance", {{"id", add_instance()}, {"launch", false}});
        ASSERT_EQ(reply.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "install " << i << " was never answered";
        auto answer = reply.get();
        ASSERT_TRUE(answer.ok) << answer.json;
        jobs.push_back(json::parse(answer.json)["id"]);
    }
    EXPECT_EQ(core->downloads->download_queue(), jobs);

    other_work.reset();
    for (const auto& job : jobs) EXPECT_EQ(ended(job).status, "completed") << job;
}

// An exception escaping the file work ends the job failed with a sentence; the program and the
// next job go on.
TEST_F(InstallCommand, AnExceptionInTheTaskFailsOnlyItsJob) {
    fx.serve(fake);
    const std::string id = add_instance();
    auto install_files = core->services.install_version_files;
    core->services.install_version_files = [](app::Core&, const instances::Instance&, const std::string&,
                                              const downloads::JobControlPtr&, bool) -> downloads::TaskOutcome {
        throw std::runtime_error("boom");
    };
    const downloads::Job broken = ended(install(id));
    EXPECT_EQ(broken.status, "failed");
    EXPECT_EQ(broken.message, "작업 중 예기치 않은 오류가 발생했습니다.");
    EXPECT_FALSE(core->data_work_lock->is_held());

    core->services.install_version_files = install_files;
    EXPECT_EQ(ended(install(id)).status, "completed");
}

}  // namespace
