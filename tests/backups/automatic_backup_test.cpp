// Automatic snapshots: the policy commands and their stored row, the pass over the targets with
// synthetic times (due, retry pause, retention, a busy launcher, the clock set back), the
// scheduler's notices, and protective snapshots that no rule removes.
#include "backups/automatic_backup.hpp"

#include <gtest/gtest.h>

#include "app/backup_scheduler.hpp"
#include "app/backup_work.hpp"
#include "backups/backup_fixture.hpp"
#include "backups/snapshot_create.hpp"
#include "backups/snapshot_list.hpp"
#include "optimization/graphics_change.hpp"
#include "platform/hashing.hpp"
#include "storage/store.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;

namespace {

constexpr std::int64_t kNow = 1'800'000'000;
const char* kBusy = "게임·서버·다운로드가 모두 끝난 후 저장 공간을 관리해 주세요.";

struct Automatic : varuno::testing::BackupFixture {
    std::string key() const { return "automatic_backup:instance:" + instance_id; }
    std::string stored() const { return storage::get_setting(core->storage, key()).value(); }
    void store(const std::string& text) {
        ASSERT_TRUE(storage::put_setting(core->storage, key(), text));
    }
    void store(const backups::AutomaticStatus& status) {
        ASSERT_TRUE(backups::write_backup_status(core->storage, "instance", instance_id, status));
    }
    backups::AutomaticStatus status() const {
        return backups::load_backup_status(core->storage, "instance", instance_id).value();
    }
    app::Reply status_call(const std::string& kind, const std::string& id) {
        return call("automatic_backup_status", {{"kind", kind}, {"id", id}});
    }
    app::Reply save(const std::string& kind, const std::string& id, json policy, bool confirmed) {
        return call("save_automatic_backup",
                    {{"kind", kind}, {"id", id}, {"policy", policy}, {"confirmed", confirmed}});
    }
    std::vector<app::OperationResult> pass(std::int64_t now) {
        auto entries = app::run_scheduled_backups(*core, now);
        EXPECT_TRUE(entries) << entries.error().message;
        return entries.value_or(std::vector<app::OperationResult>{});
    }
    // A snapshot of the instance dated `created_at`, automatic or manual or protective.
    std::string snapshot_at(const std::string& created_at, bool automatic,
                            bool protective = false) {
        auto made = backups::create_snapshot(app::backup_context(*core),
                                             {"instance", instance_id, "", automatic, protective},
                                             [](std::uint64_t, std::uint64_t, std::string_view) {});
        EXPECT_TRUE(made) << made.error().message;
        const auto manifest = snapshots() / made->id / "backup.json";
        auto value = json::parse(varuno::testing::read_file(manifest));
        value["summary"]["created_at"] = created_at;
        varuno::testing::write_file(manifest, value.dump());
        return made->id;
    }
    std::set<std::string> listed() {
        std::set<std::string> ids;
        for (const auto& entry : list("instance", instance_id)) ids.insert(entry["id"]);
        return ids;
    }
};

backups::AutomaticStatus enabled(std::uint32_t hours = 6, std::uint64_t keep = 5) {
    backups::AutomaticStatus status;
    status.policy = {true, hours, keep};
    return status;
}

TEST_F(Automatic, PolicyCommandsStoreSortedKeysAndAnswerWithoutTheAttempt) {
    EXPECT_EQ(status_call("instance", instance_id).json,
              R"({"policy":{"enabled":false,"interval_hours":6,"keep":5},"last_success":null,)"
              R"("last_error":"","skipped":null})");
    store(R"({"policy":{"keep":5,"enabled":false,"interval_hours":6,"x":1},"last_error":"old",)"
          R"("last_success":100,"last_attempt":50,"other":true,)"
          R"("skipped":{"at":40,"message":"바쁨"}})");
    EXPECT_EQ(status_call("instance", instance_id).json,
              R"({"policy":{"enabled":false,"interval_hours":6,"keep":5},"last_success":100,)"
              R"("last_error":"old","skipped":{"at":40,"message":"바쁨"}})");

    auto saved =
        save("instance", instance_id,
             {{"enabled", true}, {"interval_hours", 1}, {"keep", 2}, {"extra", "x"}}, true);
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(saved.json, R"({"policy":{"enabled":true,"interval_hours":1,"keep":2},)"
                          R"("last_success":100,"last_error":"","skipped":null})");
    EXPECT_EQ(stored(), R"({"last_attempt":null,"last_error":"","last_success":100,)"
                        R"("policy":{"enabled":true,"interval_hours":1,"keep":2},"skipped":null})");
    EXPECT_EQ(status_call("instance", instance_id).json, saved.json);
}

TEST_F(Automatic, SaveRefusalsComeInTheirOrder) {
    const auto shared = add_sharing_instance();
    const auto missing = platform::new_uuid_v4();
    const json on = {{"enabled", true}, {"interval_hours", 6}, {"keep", 5}};
    const json off = {{"enabled", false}, {"interval_hours", 6}, {"keep", 5}};
    struct Case {
        std::string kind, id;
        json policy;
        bool confirmed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"instance",
         instance_id,
         {{"enabled", false}, {"interval_hours", 200}, {"keep", 5}},
         true,
         "자동 백업 간격(1~168시간)과 보관 개수(2~50개)를 확인해 주세요."},
        {"instance",
         instance_id,
         {{"enabled", true}, {"interval_hours", 6}, {"keep", 1}},
         true,
         "자동 백업 간격(1~168시간)과 보관 개수(2~50개)를 확인해 주세요."},
        {"instance", missing, on, false, "자동 백업과 이전 자동 백업의 보관 이동을 확인해 주세요."},
        {"instance", shared, on, true,
         "통합·공유 환경은 원본 보호를 위해 이 백업 기능으로 덮어쓰지 않습니다. 분리 환경을 "
         "사용해 주세요."},
        {"instance", shared, off, true, "ok"},
        {"server", server_id, on, true, "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(save(c.kind, c.id, c.policy, c.confirmed)), c.expected)
            << c.kind << " " << c.policy.dump();
    EXPECT_FALSE(save("instance", instance_id, {{"enabled", true}, {"keep", 5}}, true).ok);

    core->protecting_data.raise_alone();
    EXPECT_EQ(outcome(save("instance", instance_id, off, true)),
              "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.");
    core->protecting_data.lower();
}

TEST_F(Automatic, StoredTextsReadByTheirRules) {
    const std::string policy = R"("policy":{"enabled":true,"interval_hours":6,"keep":5})";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "ok"},
        {"{" + policy + R"(,"last_error":""})", "ok"},
        {"{" + policy + R"(,"last_error":"","last_success":null,"last_attempt":7} )", "ok"},
        {"{" + policy + "}", "저장된 자동 백업 설정을 읽을 수 없습니다."},
        {"{" + policy + R"(,"last_error":null})", "저장된 자동 백업 설정을 읽을 수 없습니다."},
        {"{" + policy + R"(,"last_error":"","last_success":1.5})",
         "저장된 자동 백업 설정을 읽을 수 없습니다."},
        {"{" + policy + R"(,"last_error":"","last_success":1e3})",
         "저장된 자동 백업 설정을 읽을 수 없습니다."},
        {"{" + policy + R"(,"last_error":""} x)", "저장된 자동 백업 설정을 읽을 수 없습니다."},
        {R"({"policy":{"enabled":true,"interval_hours":6},"last_error":""})",
         "저장된 자동 백업 설정을 읽을 수 없습니다."},
        {R"({"policy":{"enabled":true,"interval_hours":6,"keep":51},"last_error":""})",
         "자동 백업 간격(1~168시간)과 보관 개수(2~50개)를 확인해 주세요."},
    };
    for (const auto& [text, expected] : cases) {
        store(text);
        EXPECT_EQ(outcome(status_call("instance", instance_id)), expected) << text;
    }
    EXPECT_EQ(outcome(status_call("world", instance_id)), "지원하지 않는 백업 대상입니다.");
    EXPECT_FALSE(backups::automatic_backup_key("instance", "not-a-uuid"));
    EXPECT_EQ(backups::automatic_backup_key("world", instance_id).error().message,
              "지원하지 않는 자동 백업 대상입니다.");
}

TEST_F(Automatic, DueAndRetryFollowTheTimesAndASetBackClock) {
    varuno::testing::write_tree(game_dir(), {{"options.txt", "fov:90\n"}});
    struct Case {
        const char* name;
        std::optional<std::int64_t> success, attempt;
        bool on;
        bool attempted;
    };
    const std::vector<Case> cases = {
        {"never tried", {}, {}, true, true},
        {"disabled", {}, {}, false, false},
        {"interval passed exactly", kNow - 3600, {}, true, true},
        {"one second short", kNow - 3599, {}, true, false},
        {"inside the retry pause", {}, kNow - 299, true, false},
        {"retry pause over", {}, kNow - 300, true, true},
        {"success in the future", kNow + 86'400, {}, true, true},
        {"attempt in the future", {}, kNow + 86'400, true, true},
    };
    for (const auto& c : cases) {
        auto status = enabled(1, 50);
        status.policy.enabled = c.on;
        status.last_success = c.success;
        status.last_attempt = c.attempt;
        store(status);
        auto entries = pass(kNow);
        ASSERT_EQ(entries.size(), c.attempted ? 1u : 0u) << c.name;
        if (!c.attempted) {
            EXPECT_EQ(this->status(), status) << c.name;  // nothing written
            continue;
        }
        EXPECT_EQ(entries[0], (app::OperationResult{"instance", instance_id,
                                                    "자동 스냅샷을 저장했습니다.", true}))
            << c.name;
        EXPECT_EQ(this->status().last_success, kNow) << c.name;
        EXPECT_EQ(this->status().last_attempt, kNow) << c.name;
    }
}

TEST_F(Automatic, RetentionKeepsTheNewSnapshotAndTheNewestEarlierOnes) {
    varuno::testing::write_tree(game_dir(), {{"options.txt", "fov:90\n"}});
    struct Case {
        const char* name;
        std::vector<std::string> earlier;  // dates of earlier automatic snapshots
        std::vector<bool> kept;            // which of them stay
    };
    const std::vector<Case> cases = {
        {"past",
         {"2020-01-01T00:00:00+00:00", "2020-01-03T00:00:00+00:00", "2020-01-02T00:00:00+00:00"},
         {false, true, false}},
        {"clock set back",
         {"2100-01-01T00:00:00+00:00", "2100-01-02T00:00:00+00:00"},
         {false, true}},
    };
    for (const auto& c : cases) {
        for (const auto& id : listed())
            ASSERT_TRUE(backups::archive_snapshot(core->storage, "instance", instance_id, id));
        std::vector<std::string> earlier;
        for (const auto& date : c.earlier) earlier.push_back(snapshot_at(date, true));
        const auto manual = snapshot_at("2000-01-01T00:00:00+00:00", false);
        const auto guard = snapshot_at("2000-01-01T00:00:00+00:00", false, true);
        store(enabled(6, 2));
        auto entries = pass(kNow);
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_TRUE(entries[0].success) << c.name << entries[0].message;
        auto ids = listed();
        EXPECT_TRUE(ids.contains(manual) && ids.contains(guard)) << c.name;
        for (std::size_t i = 0; i < earlier.size(); ++i)
            EXPECT_EQ(ids.contains(earlier[i]), c.kept[i]) << c.name << " " << i;
        // The new one, the kept earlier one, the manual and the protective snapshot.
        EXPECT_EQ(ids.size(), 4u) << c.name;
    }
}

TEST_F(Automatic, ABusyLauncherEndsThePassAndTheSkipIsStoredAndAnswered) {
    varuno::testing::write_tree(game_dir(), {{"options.txt", "fov:90\n"}});
    store(enabled());
    ASSERT_TRUE(backups::write_backup_status(core->storage, "server", server_id, enabled()));
    {
        std::lock_guard lock(core->running_games.mutex);
        core->running_games.value["run"] = instance_id;
    }
    EXPECT_TRUE(pass(kNow).empty());
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(status().skipped, (backups::Skip{kNow, kBusy}));
    EXPECT_FALSE(status().last_attempt);
    EXPECT_EQ(json::parse(status_call("server", server_id).json)["skipped"],
              json({{"at", kNow}, {"message", kBusy}}));
    {
        std::lock_guard lock(core->running_games.mutex);
        core->running_games.value.clear();
    }
    auto entries = pass(kNow + 60);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, "instance");  // instances first, then servers
    EXPECT_EQ(entries[1].kind, "server");
    EXPECT_FALSE(status().skipped);
}

TEST_F(Automatic, FailingTargetsAreRecordedWithTheirWholeChain) {
    store(enabled());
    available->store(0);
    auto entries = pass(kNow);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].success);
    EXPECT_EQ(entries[0].message,
              "자동 백업에 실패했습니다. 기존 환경과 백업은 유지됩니다: 백업을 저장할 여유 공간이 "
              "부족합니다.");
    EXPECT_EQ(status().last_error, entries[0].message);
    EXPECT_FALSE(status().last_success);
    EXPECT_TRUE(pass(kNow + 299).empty());
    EXPECT_EQ(pass(kNow + 300).size(), 1u);

    store(std::string(R"({"policy":{"enabled":true},"last_error":""})"));
    for (int round = 0; round < 2; ++round) {
        entries = pass(kNow + 301 + round);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].message.starts_with(
            "자동 백업 설정 오류: 저장된 자동 백업 설정을 읽을 수 없습니다: "))
            << entries[0].message;
    }
}

TEST_F(Automatic, NoticesRepeatOnlyWhenTheirTextChanges) {
    app::NoticedFailures noticed;
    const app::OperationResult failed{"instance", "a", "실패 하나", false};
    const app::OperationResult other{"instance", "a", "실패 둘", false};
    const app::OperationResult saved{"instance", "a", "자동 스냅샷을 저장했습니다.", true};
    using Pass = Result<std::vector<app::OperationResult>>;
    const std::vector<Pass> passes = {
        Pass(std::vector{failed}),
        Pass(std::vector{failed}),
        Pass(std::vector{other}),
        Pass(std::vector{saved}),
        Pass(std::vector{other}),
        fail(std::string("첫 오류")),
        fail(std::string("첫 오류")),
        fail(std::string("둘째 오류")),
        Pass(std::vector<app::OperationResult>{}),
        fail(std::string("둘째 오류")),
    };
    for (const auto& one : passes) app::report_backup_pass(*app, noticed, one);
    std::vector<std::string> notices;
    for (const auto& payload : app->payloads("launcher:notice")) notices.push_back(payload);
    const std::string pass_failed =
        "자동 백업 확인 중 오류가 발생했습니다. 런처는 계속 사용할 수 있습니다: ";
    EXPECT_EQ(notices,
              (std::vector<std::string>{"실패 하나", "실패 둘", "실패 둘", pass_failed + "첫 오류",
                                        pass_failed + "둘째 오류", pass_failed + "둘째 오류"}));
    auto events = app->payloads("launcher:backup-auto");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3], json({{"kind", "instance"},
                               {"id", "a"},
                               {"message", "자동 스냅샷을 저장했습니다."},
                               {"success", true}}));
}

TEST_F(Automatic, EveryProtectionBackupStaysWhateverFollows) {
    varuno::testing::write_tree(game_dir(), {{"options.txt", "fov:90\n"}});
    const auto manual = create("instance", instance_id, "수동")["id"].get<std::string>();
    EXPECT_FALSE(
        json::parse(varuno::testing::read_file(snapshots() / manual / "backup.json"))["summary"]
            .contains("protective"));
    std::set<std::string> protections;
    for (int round = 0; round < 5; ++round) {
        auto reply = restore("instance", instance_id, manual);
        ASSERT_TRUE(reply.ok) << reply.json;
        protections.insert(json::parse(reply.json)["protection_backup_id"]);
        const auto options = varuno::testing::read_file(game_dir() / "options.txt");
        auto changed = optimization::protect_before_graphics_change(
            app::backup_context(*core), instance_id, optimization::kGraphicsProtectionLabel,
            [](std::uint64_t, std::uint64_t, std::string_view) {},
            platform::digest_hex(platform::HashKind::sha256, options),
            {{"fov", std::to_string(70 + round)}});
        ASSERT_TRUE(changed) << changed.error().message;
        protections.insert(changed->id);
    }
    // An automatic pass with the smallest keep trims automatic snapshots only.
    ASSERT_TRUE(backups::write_backup_status(core->storage, "instance", instance_id,
                                             {{true, 1, backups::kMinKeep}, {}, "", {}, {}}));
    for (int run = 0; run < 3; ++run) pass(kNow + run * 7200);
    auto ids = listed();
    EXPECT_EQ(ids.size(), 1 + protections.size() + backups::kMinKeep);
    EXPECT_TRUE(ids.contains(manual));
    for (const auto& id : protections) EXPECT_TRUE(ids.contains(id)) << id;
    for (const auto& entry : list("instance", instance_id))
        if (protections.contains(entry["id"])) {
            EXPECT_EQ(entry["protective"], true);
        }
}

}  // namespace
