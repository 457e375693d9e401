#include "app/update_handoff.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/commands/update_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "storage/store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

namespace varuno {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using varuno::testing::read_file;
using varuno::testing::write_file;

constexpr const char* kPackage = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kAttempt = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kProtection = "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.";

struct RecordingApp : app::AppHandle {
    std::vector<app::WindowOp> ops;
    std::vector<int> exits;
    void emit(std::string_view, std::string) override {}
    bool has_main_window() override { return true; }
    bool window_op(app::WindowOp op) override {
        ops.push_back(op);
        return true;
    }
    bool request_exit(int status) override {
        exits.push_back(status);
        return true;
    }
};

struct Handoff : ::testing::Test {
    varuno::testing::TempDir dir;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    std::shared_ptr<app::Core> core = make_core();
    fs::path root = core->storage.data_root;
    fs::path folder = root / "updates" / kPackage / "apply" / kAttempt;
    updates::PendingUpdate record{root, {kPackage, kAttempt}, std::nullopt, false};
    RecordingApp window;
    app::Dispatcher dispatcher;

    std::shared_ptr<app::Core> make_core() {
        app::CoreOptions options;
        options.clock = clock;
        return *app::Core::create(dir.path(), std::move(options));
    }
    Handoff() {
        fs::create_directories(folder);
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~Handoff() override {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }
    void open_handoff(const updates::PendingUpdate& pending) {
        core->update.handoff_pending.store(true);
        std::lock_guard lock(core->update.pending_mutex);
        core->update.pending_update = pending;
    }
    void journal(const std::string& phase, const std::string& attempt = kAttempt) {
        write_file(folder / "journal.json",
                   json{{"reference", {{"package", kPackage}, {"attempt", attempt}}},
                        {"phase", phase},
                        {"target", "t"},
                        {"previous_version", "0.2.0"},
                        {"version", "0.3.0"},
                        {"old_app", "a"},
                        {"old_db", "b"},
                        {"db_content", "c"},
                        {"created", 1}}
                       .dump());
    }
    json call(const std::string& name) {
        const app::Reply reply = varuno::testing::call_command(dispatcher, name, json::object());
        return json::parse(reply.json);
    }
    std::string setting(const char* key) { return *storage::get_setting(core->storage, key); }
};

TEST_F(Handoff, CommittedJournalCompletesTheHandoff) {
    for (const char* key :
         {"launcher_update_ready", "launcher_update_failure", "launcher_update_notice"})
        ASSERT_TRUE(storage::put_setting(core->storage, key, "old"));
    ASSERT_TRUE(
        updates::write_update_reference(root / updates::kPendingFileName, record.reference));
    open_handoff(record);
    EXPECT_EQ(call("launcher_update_notice"), (json{{"ready", false}, {"message", ""}}));
    EXPECT_EQ(call("dismiss_launcher_update_notice"), kProtection);
    EXPECT_EQ(call("ack_launcher_update_startup"), nullptr);
    EXPECT_EQ(json::parse(read_file(folder / "frontend-ready.json")),
              json({{"package", kPackage}, {"attempt", kAttempt}}));

    journal("committed");
    app::check_update_markers(window, record, core);
    for (const char* key :
         {"launcher_update_ready", "launcher_update_failure", "launcher_update_notice"})
        EXPECT_EQ(setting(key), "") << key;
    EXPECT_FALSE(fs::exists(root / updates::kPendingFileName));
    EXPECT_FALSE(core->update.handoff_pending.load());
    EXPECT_FALSE(core->update.pending_update);
    EXPECT_EQ(window.ops, (std::vector{app::WindowOp::show, app::WindowOp::focus}));
    EXPECT_TRUE(window.exits.empty());
    EXPECT_EQ(call("launcher_update_notice"), (json{{"ready", true}, {"message", ""}}));
}

TEST_F(Handoff, RuntimeLeavesAnotherAttemptsPendingFile) {
    const updates::Reference other{kAttempt, kPackage};
    ASSERT_TRUE(updates::write_update_reference(root / updates::kPendingFileName, other));
    open_handoff(record);
    ASSERT_TRUE(app::handoff_runtime(record, *core));
    EXPECT_TRUE(fs::exists(root / updates::kPendingFileName));
    EXPECT_FALSE(core->update.handoff_pending.load());
}

TEST_F(Handoff, EndsTheProgramOnRollbackFailureOrTimeOut) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        int status;
        std::optional<std::string> error_file;  // the JSON text written, if any
    };
    const std::vector<Case> cases = {
        {"probation past 90 seconds", [&] { journal("probation"); }, 1, std::nullopt},
        {"rollback asked for",
         [&] {
             journal("restoring");
             write_file(folder / "rollback-request.json", "");
         },
         0, std::nullopt},
        {"journal of another attempt", [&] { journal("committed", kPackage); }, 1,
         "\"업데이트 기록이 바뀌었습니다.\""},
        {"no journal", [] {}, 1, "\"No such file or directory\""},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::remove(root / updates::kStartErrorFileName);
        window.exits.clear();
        open_handoff(record);
        c.arrange();
        const auto before = clock->now();
        app::check_update_markers(window, record, core);
        EXPECT_EQ(window.exits, std::vector{c.status}) << c.name;
        if (c.error_file) {
            EXPECT_EQ(read_file(root / updates::kStartErrorFileName), *c.error_file) << c.name;
        } else {
            EXPECT_FALSE(fs::exists(root / updates::kStartErrorFileName)) << c.name;
        }
        if (c.name.starts_with("probation")) {
            EXPECT_GT(clock->now() - before, std::chrono::seconds(90));
            EXPECT_LE(clock->now() - before, std::chrono::milliseconds(90'200));
        }
        EXPECT_TRUE(core->update.handoff_pending.load()) << c.name;
    }
}

TEST_F(Handoff, ErrorFileThatIsALinkIsNotReplaced) {
    write_file(dir / "elsewhere.json", "kept");
    fs::create_symlink(dir / "elsewhere.json", root / updates::kStartErrorFileName);
    open_handoff(record);
    app::check_update_markers(window, record, core);
    EXPECT_EQ(window.exits, std::vector{1});
    EXPECT_EQ(read_file(dir / "elsewhere.json"), "kept");
}

TEST_F(Handoff, RecoveryStartWithoutNoteEndsAfterOnePass) {
    updates::PendingUpdate recovery = record;
    recovery.recovery_start = true;
    open_handoff(recovery);
    ASSERT_TRUE(app::handoff_runtime(recovery, *core));
    EXPECT_FALSE(core->update.pending_update);
    EXPECT_EQ(call("ack_launcher_update_startup"), nullptr);  // the slot is empty: nothing written
    EXPECT_FALSE(fs::exists(folder / "recovered-ready.json"));
    const auto before = clock->now();
    app::check_update_markers(window, recovery, core);
    EXPECT_EQ(clock->now(), before);
    EXPECT_TRUE(window.exits.empty());

    recovery.note = "kept";
    open_handoff(recovery);
    ASSERT_TRUE(app::handoff_runtime(recovery, *core));
    EXPECT_TRUE(core->update.pending_update);  // a note keeps the record
    EXPECT_EQ(call("ack_launcher_update_startup"), nullptr);
    EXPECT_TRUE(fs::exists(folder / "recovered-ready.json"));
}

TEST_F(Handoff, DismissEmptiesBothTextsUnlessRecoveryRuns) {
    ASSERT_TRUE(storage::put_setting(core->storage, "launcher_update_ready", "p"));
    core->recovering_runs.store(1);
    EXPECT_EQ(
        call("dismiss_launcher_update_notice"),
        "이전 실행의 추적·복구 중입니다. 기존 게임이 끝나고 복구를 마친 뒤 환경을 변경해 주세요.");
    core->recovering_runs.store(0);
    ASSERT_TRUE(
        storage::put_setting(core->storage, "launcher_update_notice", "업데이트를 마쳤습니다."));
    EXPECT_EQ(call("dismiss_launcher_update_notice"), nullptr);
    EXPECT_EQ(setting("launcher_update_failure"), "");
    EXPECT_EQ(setting("launcher_update_notice"), "");
    EXPECT_EQ(setting("launcher_update_ready"), "p");
    EXPECT_FALSE(
        fs::exists(root / "updates" / kPackage / "apply" / kAttempt / "frontend-ready.json"));
}

TEST_F(Handoff, WatchEndsQuietlyOnceCoreIsGone) {
    std::weak_ptr<app::Core> gone;
    app::check_update_markers(window, record, gone);
    EXPECT_TRUE(window.exits.empty());
}

}  // namespace
}  // namespace varuno
