#include "app/commands/update_commands.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/release_checks.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_https.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"
#include "updates/release_check.hpp"

namespace varuno {
namespace {

using json = nlohmann::json;

struct UpdateCommands : ::testing::Test {
    varuno::testing::TempDir dir;
    fakes::FakeHttps https;
    app::Dispatcher dispatcher;
    std::shared_ptr<app::Core> core = make_core();

    std::shared_ptr<app::Core> make_core() {
        app::CoreOptions options;
        options.http = https.client_options();
        return *app::Core::create(dir.path(), std::move(options));
    }
    UpdateCommands() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    ~UpdateCommands() override {
        dispatcher.set_core(nullptr);
        varuno::testing::release_and_wait(core);
    }
};

json release(const std::string& tag) {
    return {{"tag_name", tag},
            {"html_url", std::string(updates::kReleasePageBase) + tag},
            {"draft", false},
            {"prerelease", false},
            {"published_at", "2026-01-01T00:00:00Z"},
            {"body", nullptr}};
}

TEST_F(UpdateCommands, ReleaseCheckGoesThroughCoresClientSettingsWithAClientPerCheck) {
    const std::string latest = updates::latest_release_url();
    https.serve(latest, release("v0.4.0").dump());
    auto first = app::check_launcher_update_body(*core, false);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(first->status, "available");
    ASSERT_TRUE(app::check_launcher_update_body(*core, false));
    const auto sent = https.requests(latest);
    ASSERT_EQ(sent.size(), 2u);  // forced: no reuse
    EXPECT_NE(sent[0].remote_port, sent[1].remote_port);

    // The status command shows the stored result of its kind only.
    const app::Reply stable =
        varuno::testing::call_command(dispatcher, "launcher_update_status", json::object());
    EXPECT_EQ(json::parse(stable.json)["version"], "0.4.0");
    const app::Reply preview = varuno::testing::call_command(dispatcher, "launcher_update_status",
                                                             {{"includePreview", true}});
    EXPECT_EQ(preview.json, "null");

    // The gate stays closed: the automatic check asks nobody.
    auto automatic = app::auto_check_launcher_update_body(*core);
    ASSERT_TRUE(automatic);
    EXPECT_FALSE(*automatic);
    EXPECT_EQ(https.request_count(latest), 2u);
}

}  // namespace
}  // namespace varuno
