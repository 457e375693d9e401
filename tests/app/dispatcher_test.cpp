#include "app/dispatcher.hpp"

#include <gtest/gtest.h>

#include <future>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "storage/database.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using app::Reply;
using nlohmann::json;

namespace {

struct Fixture {
    vt::TempDir dir;
    app::Dispatcher dispatcher;
    std::shared_ptr<app::Core> core = *app::Core::create(dir.path());

    Fixture() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }

    // Calls a command the way the shell does and waits for its one answer.
    std::optional<Reply> call(const std::string& name, json args) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto answer = promise->get_future();
        if (!dispatcher.dispatch(name, std::move(args), nullptr, [promise](Reply r) { promise->set_value(r); }))
            return std::nullopt;
        return answer.get();
    }
};

std::string sentence(const std::string& text) { return json(text).dump(); }

}  // namespace

TEST(Dispatcher, ArgumentFailuresAreTheBoundaryTexts) {
    Fixture f;
    // A body that reads arguments like the launch command does, attached for this test.
    f.dispatcher.replace("install_instance", [](app::CommandContext& c) -> app::CommandResult {
        VARUNO_TRY(core, c.core());
        VARUNO_TRY(id, c.args.text("id"));
        VARUNO_TRY(launch, c.args.flag("launch"));
        VARUNO_TRY(multiple, c.args.optional_flag("allowMultiple"));
        VARUNO_TRY(preset, c.args.optional_text("preset"));
        (void)core;
        return app::JsonText{json({{"id", id}, {"launch", launch}, {"multiple", multiple.has_value()},
                                   {"preset", preset.has_value()}})
                                 .dump()};
    });
    f.dispatcher.replace("set_download_limit", [](app::CommandContext& c) -> app::CommandResult {
        VARUNO_TRY(mib, c.args.whole<std::uint32_t>("mib"));
        return app::JsonText{std::to_string(mib)};
    });

    struct Case {
        std::string name;
        json args;
        bool ok;
        std::string answer;
    } cases[] = {
        {"install_instance", {{"id", "x"}, {"launch", true}}, true,
         R"({"id":"x","launch":true,"multiple":false,"preset":false})"},
        {"install_instance", {{"id", "x"}, {"launch", true}, {"allowMultiple", nullptr}, {"core", 5}}, true,
         R"({"id":"x","launch":true,"multiple":false,"preset":false})"},
        {"install_instance", {{"id", "x"}}, false,
         sentence("invalid args `launch` for command `install_instance`: command install_instance missing "
                  "required key launch")},
        {"install_instance", {{"launch", true}, {"id", nullptr}}, false,
         sentence("invalid args `id` for command `install_instance`: invalid type: null, expected a string")},
        {"install_instance", {{"id", "x"}, {"launch", "yes"}}, false,
         sentence("invalid args `launch` for command `install_instance`: invalid type: string \"yes\", "
                  "expected a boolean")},
        {"set_download_limit", {{"mib", 5}}, true, "5"},
        {"set_download_limit", {{"mib", "5"}}, false,
         sentence("invalid args `mib` for command `set_download_limit`: invalid type: string \"5\", expected u32")},
        {"set_download_limit", {{"mib", -1}}, false,
         sentence("invalid args `mib` for command `set_download_limit`: invalid value: integer `-1`, expected u32")},
        {"set_download_limit", {{"mib", 1.5}}, false,
         sentence("invalid args `mib` for command `set_download_limit`: invalid type: floating point `1.5`, "
                  "expected u32")},
        {"set_download_limit", {{"mib", 4294967296ULL}}, false,
         sentence("invalid args `mib` for command `set_download_limit`: invalid value: integer `4294967296`, "
                  "expected u32")},
        // A huge value is named by a short prefix only.
        {"install_instance", {{"id", "x"}, {"launch", std::string(10u << 20, 'y')}}, false,
         sentence("invalid args `launch` for command `install_instance`: invalid type: string \"" +
                  std::string(40, 'y') + "…\", expected a boolean")},
        {"set_download_limit", json::array({5}), false,
         sentence("invalid args `mib` for command `set_download_limit`: command set_download_limit expected a value "
                  "for key mib but the IPC call used a bytes payload")},
    };
    for (const auto& c : cases) {
        auto reply = f.call(c.name, c.args);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->ok, c.ok) << c.args.dump();
        EXPECT_EQ(reply->json, c.answer) << c.args.dump();
    }
}

TEST(Dispatcher, UnknownNamesAndUnbuiltCommandsAreRefused) {
    Fixture f;
    f.dispatcher.replace("ai_scan", {});  // a command of the table whose body is not attached
    for (const char* name : {"Snapshot", "launcher_update_status ", "", "no_such_command", "ai_scan"})
        EXPECT_FALSE(f.call(name, json::object())) << name;
    EXPECT_EQ(app::unknown_command_text("Snapshot"), "Command Snapshot not found");
}

TEST(Dispatcher, EveryCommandIsAttachedOnceAndASecondBodyIsRefused) {
    // register_commands attaching a name twice throws here, before any test can call it.
    app::Dispatcher d;
    ASSERT_NO_THROW(app::register_commands(d));
    EXPECT_THROW(d.add("launch_conflicts", [](app::CommandContext&) -> app::CommandResult {
                     return app::null_json();
                 }),
                 std::logic_error);
    EXPECT_THROW(d.add("no_such_command", {}), std::logic_error);
    EXPECT_NO_THROW(d.replace("launch_conflicts", [](app::CommandContext&) -> app::CommandResult {
                        return app::null_json();
                    }));
}

TEST(Dispatcher, TableHoldsEveryCommandOnce) {
    auto table = app::command_table();
    std::size_t main = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i) {
            EXPECT_LT(table[i - 1].name, table[i].name);
        }
        main += table[i].kind == app::RunKind::main_thread;
    }
    EXPECT_EQ(table.size(), 185u);
    EXPECT_EQ(main, 54u);
}

TEST(Dispatcher, SelfUpdateCommandsGiveTheirLinuxAnswers) {
    Fixture f;
    const std::string refusal = sentence("이 플랫폼은 Windows용 런처 업데이트를 사용할 수 없습니다.");
    struct Case {
        std::string name;
        json args;
        bool ok;
        std::string answer;
    } cases[] = {
        {"launcher_update_status", json::object(), true, "null"},
        {"launcher_update_status", {{"includePreview", true}}, true, "null"},
        {"open_launcher_release", {{"includePreview", false}}, false, refusal},
        {"open_launcher_release", json::object(), false,
         sentence("invalid args `includePreview` for command `open_launcher_release`: command "
                  "open_launcher_release missing required key includePreview")},
        {"launcher_package_status", json::object(), false, refusal},
        {"cancel_launcher_package", json::object(), true, "null"},
        {"ack_launcher_update_startup", json::object(), true, "null"},
        {"check_launcher_update", {{"includePreview", true}}, false, refusal},
        {"preview_launcher_package", {{"version", "1.0.0"}, {"includePreview", false}}, false, refusal},
        {"download_launcher_package", {{"id", "a"}, {"confirmed", true}}, false, refusal},
        {"preview_launcher_apply", {{"id", "a"}}, false, refusal},
        {"apply_launcher_update", {{"package", "p"}, {"attempt", "a"}, {"confirmed", true}}, false, refusal},
        {"auto_check_launcher_update", json::object(), true, "null"},
    };
    for (const auto& c : cases) {
        auto reply = f.call(c.name, c.args);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->ok, c.ok) << c.name;
        EXPECT_EQ(reply->json, c.answer) << c.name;
    }
    EXPECT_TRUE(f.core->update.package.cancel_requested.load());
}

TEST(Dispatcher, UpdateNoticeShowsTheStoredFailureBeforeTheStoredNotice) {
    Fixture f;
    auto notice = [&] {
        auto reply = f.call("launcher_update_notice", {{"core", 1}});
        EXPECT_TRUE(reply && reply->ok);
        return reply ? reply->json : "";
    };
    EXPECT_EQ(notice(), R"({"ready":true,"message":""})");
    ASSERT_TRUE(storage::put_setting(f.core->storage, "launcher_update_notice", "업데이트를 마쳤습니다."));
    EXPECT_EQ(notice(), R"({"ready":true,"message":"업데이트를 마쳤습니다."})");
    ASSERT_TRUE(storage::put_setting(f.core->storage, "launcher_update_failure", "업데이트하지 못했습니다."));
    EXPECT_EQ(notice(), R"({"ready":true,"message":"업데이트하지 못했습니다."})");

    // A store that cannot be read is the answer.
    auto db = storage::open_database(f.core->storage);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("DROP TABLE settings"));
    auto broken = f.call("launcher_update_notice", json::object());
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->ok);
}

TEST(Dispatcher, BodyFailuresAndMissingCoreReachThePageUnchanged) {
    Fixture f;
    f.dispatcher.replace("plan_mods", [](app::CommandContext&) -> app::CommandResult {
        return fail("설치 계획이 만료되었습니다. 다시 검사해 주세요.");
    });
    auto reply = f.call("plan_mods", json::object());
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(reply->json, sentence("설치 계획이 만료되었습니다. 다시 검사해 주세요."));

    app::Dispatcher bare;
    app::register_commands(bare);
    std::optional<Reply> got;
    ASSERT_TRUE(bare.dispatch("launcher_update_status", json::object(), nullptr, [&](Reply r) { got = r; }));
    ASSERT_TRUE(got);  // main-thread commands answer before dispatch returns
    EXPECT_FALSE(got->ok);
    EXPECT_NE(got->json.find("`core`"), std::string::npos);
    EXPECT_NE(got->json.find("launcher_update_status"), std::string::npos);
}
