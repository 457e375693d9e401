// The Java commands at the boundary: discovery on this machine, one executable inspected, and
// the installation job with its Linux answer and its refusals.
#include "app/commands/java_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "java/fake_java.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The message expected on the ended job itself, so it is compared as plain text; refusals in a
// reply go through `sentence` instead.
constexpr const char* kOnlyWindows = "자동 Java 설치는 현재 Windows x64에서 지원합니다.";

// Gives a test its own data root, Core and dispatcher. Members initialise in declaration order, so
// `dir` must stay above `core`, which is created inside it.
struct Fixture {
    vt::TempDir dir;
    std::shared_ptr<app::Core> core = *app::Core::create(dir / "root");
    app::Dispatcher dispatcher;

    Fixture() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }

    app::Reply call(const std::string& name, json args) {
        return vt::call_command(dispatcher, name, std::move(args));
    }

    // The job once it is no longer active.
    downloads::Job finished(const std::string& id) {
        // 500 rounds of 20 ms give a job at least ten seconds to end. An id that is not found
        // counts as not ended yet, so it is polled again.
        for (int i = 0; i < 500; ++i) {
            auto job = core->downloads->find_job(id);
            if (job && !downloads::is_active_status(job->status)) return *job;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "job " << id << " did not end";
        return {};
    }

    // Collects paths, folders included, and not contents: a file rewritten in place would go
    // unnoticed. The iterator throws when the folder does not exist.
    std::set<fs::path> files_under(const std::string& folder) const {
        std::set<fs::path> out;
        for (const auto& entry : fs::recursive_directory_iterator(core->data_root() / folder))
            out.insert(entry.path());
        return out;
    }
};

// A refusal arrives as a JSON string, so the expected text needs the same quotes and escapes: abc
// becomes "abc" with its quotes.
std::string sentence(const std::string& text) { return json(text).dump(); }

TEST(DiscoverJava, ThisMachinesOpenJdk17OnceThroughAllItsNames) {
    const fs::path jdk = "/usr/lib/jvm/java-17-openjdk-amd64/bin/java";
    if (!fs::exists(jdk)) GTEST_SKIP() << "no OpenJDK 17 on this machine";
    Fixture f;
    auto reply = f.call("discover_java", json::object());
    ASSERT_TRUE(reply.ok) << reply.json;
    auto list = json::parse(reply.json);
    ASSERT_TRUE(list.is_array());
    std::set<std::string> paths;
    int seventeen = 0;
    for (const auto& runtime : list) {
        // `insert` answers false in `second` for a path already seen, so a runtime listed twice
        // fails here.
        EXPECT_TRUE(paths.insert(runtime["path"].get<std::string>()).second) << runtime;
        // `canonical` resolves symbolic links; the runtime must be listed under its real path,
        // whichever link led to it.
        if (runtime["path"] == fs::canonical(jdk).string()) {
            ++seventeen;
            EXPECT_EQ(runtime["major"], 17);
            EXPECT_EQ(runtime["arch"], "amd64");
        }
    }
    EXPECT_EQ(seventeen, 1) << reply.json;
}

TEST(InspectJava, AnswersTheRuntimeOrTheFailureText) {
    Fixture f;
    auto path = java::test::write_fake_java(f.dir / "jdk" / "java", java::test::properties("17.0.10"));
    auto reply = f.call("inspect_java", {{"path", path.string()}});
    ASSERT_TRUE(reply.ok) << reply.json;
    // Compares the raw text, which also pins the member order and the absence of spaces. The path
    // goes through `dump` so that it is escaped as in a reply.
    EXPECT_EQ(reply.json, R"({"path":)" + json(path.string()).dump() +
                              R"(,"version":"17.0.10","major":17,"arch":"amd64"})");

    auto broken = java::test::write_fake_java(f.dir / "broken" / "java", "nothing\n");
    auto refused = f.call("inspect_java", {{"path", broken.string()}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, sentence("Java 버전을 읽을 수 없습니다."));
    // The path is used exactly as given: a leading space names another file.
    auto spaced = f.call("inspect_java", {{"path", " " + path.string()}});
    // With the space in front the path no longer starts with a slash, so it is relative to the
    // working directory.
    EXPECT_FALSE(spaced.ok);
    EXPECT_EQ(spaced.json, sentence("No such file or directory"));
}

TEST(InstallJava, AnswersItsJobThenFailsItWithTheLinuxSentence) {
    Fixture f;
    // Taken after Core is built, so that what Core itself creates there does not count as a
    // change.
    const auto downloads_before = f.files_under("downloads");
    const auto runtimes_before = f.files_under("runtimes");
    auto reply = f.call("install_java", {{"major", 17}});
    ASSERT_TRUE(reply.ok) << reply.json;
    auto job = json::parse(reply.json);
    EXPECT_EQ(job["instance_id"], "runtime:17");
    // The reply is fixed text from the moment the command answered, so it still reads queued even
    // if the job has failed since.
    EXPECT_EQ(job["status"], "queued");
    auto ended = f.finished(job["id"]);
    EXPECT_EQ(ended.status, "failed");
    EXPECT_EQ(ended.message, kOnlyWindows);
    EXPECT_EQ(f.files_under("downloads"), downloads_before);
    EXPECT_EQ(f.files_under("runtimes"), runtimes_before);
}

TEST(InstallJava, OneActiveJobPerMajorAndCancelBeforeTheCheckpoint) {
    Fixture f;
    // While the installation permit is taken, every attempt waits with its job queued.
    auto held = f.core->downloads->install_permits().try_acquire();
    ASSERT_TRUE(held);
    auto first = f.call("install_java", {{"major", 17}});
    ASSERT_TRUE(first.ok) << first.json;
    auto again = f.call("install_java", {{"major", 17}});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.json, sentence("이 인스턴스의 작업이 이미 진행 중입니다."));
    // Jobs are keyed by major, as in "runtime:17", so 21 does not collide with the waiting 17.
    auto other = f.call("install_java", {{"major", 21}});
    ASSERT_TRUE(other.ok) << other.json;

    const std::string cancelled_id = json::parse(other.json)["id"];
    // The cancel must come before the release: once the permit is free, this job could fail with
    // the Linux sentence first.
    ASSERT_TRUE(f.core->downloads->control_job_body(cancelled_id, "cancel"));
    held->release();
    EXPECT_EQ(f.finished(json::parse(first.json)["id"]).status, "failed");
    auto cancelled = f.finished(cancelled_id);
    EXPECT_EQ(cancelled.status, "cancelled");
    EXPECT_EQ(cancelled.message, "작업이 취소되었습니다.");
    // The first job has ended, so the same major is accepted again.
    auto later = f.call("install_java", {{"major", 17}});
    ASSERT_TRUE(later.ok) << later.json;
    EXPECT_EQ(f.finished(json::parse(later.json)["id"]).message, kOnlyWindows);
}

TEST(InstallJava, GuardRefusalsComeBeforeAnyJob) {
    Fixture f;
    // Both guards are up at once, so the first reply shows that recovery is checked before
    // protection. Clearing only the count then lets the protection refusal through.
    f.core->recovering_runs = 1;
    f.core->protecting_data.raise();
    auto recovering = f.call("install_java", {{"major", 17}});
    EXPECT_FALSE(recovering.ok);
    EXPECT_EQ(recovering.json, sentence(app::sentence::recovery));
    f.core->recovering_runs = 0;
    auto protecting = f.call("install_java", {{"major", 17}});
    EXPECT_FALSE(protecting.ok);
    EXPECT_EQ(protecting.json, sentence(app::sentence::protection));
    // The list also holds no ended job, so neither refusal created one that failed afterwards.
    EXPECT_TRUE(f.core->downloads->list_jobs().empty());
}

}  // namespace
