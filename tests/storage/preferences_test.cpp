/*
 * Exercises the preferences setting at two levels: the load and store functions called directly,
 * and the save_preferences command sent through a Dispatcher. A new Core on its own temporary root
 * is made for each test, so the setting starts unwritten. Tests plant raw text with put_setting,
 * act through a load or the command, then compare the stored text or the reply. What loads can
 * differ from what is stored, because the platform's overrides are applied on reading.
 */
#include "storage/preferences.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "base/record.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::storage;
using nlohmann::json;
using varuno::testing::TempDir;

namespace {

const std::string kRange(kPreferencesRangeMessage);
const std::string kRecovery =
    "이전 실행의 추적·복구 중입니다. 기존 게임이 끝나고 복구를 마친 뒤 환경을 변경해 주세요.";
const std::string kProtection = "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.";

class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before Core::create, so a home folder looked up from then on lies inside the
        // temporary tree.
        setenv("HOME", (tmp_ / "home").c_str(), 1);
        auto core = app::Core::create(tmp_ / "root");
        ASSERT_TRUE(core) << core.error().message;
        core_ = *core;
        app::register_commands(dispatcher_);
        dispatcher_.set_core(core_);
    }
    const StoragePaths& paths() const { return core_->storage; }
    // Gives "" while nothing has been saved; the guard test relies on that to show that its
    // refused calls wrote nothing.
    std::string stored() { return *get_setting(paths(), kPreferencesKey); }

    // Calls the command as the page does; main-thread commands answer before dispatch returns.
    app::Reply call(json args) {
        // The callback fills this local by reference, which holds only for a command that answers
        // during dispatch. The optional tells a missing answer from a failed one.
        std::optional<app::Reply> reply;
        EXPECT_TRUE(dispatcher_.dispatch("save_preferences", std::move(args), nullptr,
                                         [&](app::Reply r) { reply = std::move(r); }));
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(app::Reply{});
    }

    // Declared first and so destroyed last: the folder outlives the Core and the dispatcher that
    // use it.
    TempDir tmp_;
    std::shared_ptr<app::Core> core_;
    app::Dispatcher dispatcher_;
};

TEST_F(PreferencesTest, DefaultsAndThePlatformOverrides) {
    // The record's own default for auto_install_java is true, as the text below shows, yet loading
    // with nothing stored gives false.
    Preferences expected;
    expected.close_to_tray = false;
    expected.auto_install_java = false;
    EXPECT_EQ(*load_preferences(paths()), expected);
    EXPECT_EQ(
        record::write(Preferences{}),
        R"({"motion_mode":"system","color_mode":"dark","theme":"forest","launch_behavior":"keep",)"
        R"("restore_on_exit":true,"close_to_tray":false,"default_memory_mb":2048,)"
        R"("default_width":1280,"default_height":720,"auto_install_java":true,)"
        R"("auto_check_updates":false})");

    // Surrounding spaces and an unknown field are accepted, and fields left out take their
    // defaults.
    ASSERT_TRUE(put_setting(paths(), kPreferencesKey, R"( {"theme":"studio","unknown":[1]} )"));
    expected.theme = "studio";
    EXPECT_EQ(*load_preferences(paths()), expected);

    // Saved as given; read back as this platform allows.
    Preferences saved;
    saved.launch_behavior = "hide";
    saved.close_to_tray = true;
    saved.accent_color = "#A0b1C2";
    ASSERT_TRUE(store_preferences(paths(), saved));
    // The overrides must not leak into the stored text: it keeps "hide" and true, though the load
    // below gives "minimize" and false.
    EXPECT_EQ(stored(), record::write(saved));
    EXPECT_NE(
        stored().find(R"("launch_behavior":"hide","restore_on_exit":true,"close_to_tray":true)"),
        std::string::npos);
    auto loaded = *load_preferences(paths());
    EXPECT_EQ(loaded.launch_behavior, "minimize");
    EXPECT_FALSE(loaded.close_to_tray);
    EXPECT_FALSE(loaded.auto_install_java);
    EXPECT_EQ(loaded.accent_color, "#A0b1C2");
}

TEST_F(PreferencesTest, AStoredDocumentThatDoesNotReadFailsUntilSavedAgain) {
    // Columns count from 1 and point at the last character read: in the first case the closing
    // quote of "1280" is character 23.
    struct Case {
        const char* text;
        const char* failure;
    } cases[] = {
        {R"({"default_width":"1280"})",
         "invalid type: string \"1280\", expected u32 at line 1 column 23"},
        {R"({"theme":"a","theme":"b"})", "duplicate field `theme` at line 1 column 20"},
        {R"({"default_height":-1})",
         "invalid value: integer `-1`, expected u32 at line 1 column 20"},
        {R"({} x)", "trailing characters at line 1 column 4"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(put_setting(paths(), kPreferencesKey, c.text));
        auto loaded = load_preferences(paths());
        ASSERT_FALSE(loaded) << c.text;
        EXPECT_EQ(loaded.error().message, c.failure);
    }
    // The last case left unreadable text behind, so this save succeeds only if it does not need to
    // read the old value first.
    EXPECT_EQ(call({{"preferences", json::object()}}).json, "null");
    EXPECT_TRUE(load_preferences(paths()));
}

TEST_F(PreferencesTest, SavingChecksEveryWordAndRange) {
    // Limits are inclusive, so each is tried with its neighbour outside: 512 passes, 511 does not.
    // "#00ffï" is seven bytes in UTF-8, the same as a good colour, so a length check alone would
    // let it through.
    struct Case {
        json change;
        bool ok;
    } cases[] = {
        {{{"motion_mode", "reduced"}}, true},
        {{{"motion_mode", "none"}}, false},
        {{{"color_mode", "light"}}, true},
        {{{"color_mode", "Dark"}}, false},
        {{{"theme", "conversation"}}, true},
        {{{"theme", "Forest"}}, false},
        {{{"launch_behavior", "hide"}}, true},
        {{{"launch_behavior", "close"}}, false},
        {{{"accent_color", "#00ff7F"}}, true},
        {{{"accent_color", nullptr}}, true},
        {{{"accent_color", "00ff7f"}}, false},
        {{{"accent_color", "#0f7"}}, false},
        {{{"accent_color", "#00ff7f0"}}, false},
        {{{"accent_color", "#00ff7g"}}, false},
        {{{"accent_color", "#00ffï"}}, false},
        {{{"accent_color", ""}}, false},
        {{{"default_memory_mb", 512}}, true},
        {{{"default_memory_mb", 65536}}, true},
        {{{"default_memory_mb", 511}}, false},
        {{{"default_memory_mb", 65537}}, false},
        {{{"default_width", 640}}, true},
        {{{"default_width", 7680}}, true},
        {{{"default_width", 639}}, false},
        {{{"default_width", 7681}}, false},
        {{{"default_height", 360}}, true},
        {{{"default_height", 4320}}, true},
        {{{"default_height", 359}}, false},
        {{{"default_height", 4321}}, false},
        {{{"close_to_tray", true}, {"auto_install_java", false}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change.dump());
        // A marker that no save would write: if it is still there afterwards, the refusal left the
        // setting alone.
        ASSERT_TRUE(put_setting(paths(), kPreferencesKey, "before"));
        auto reply = call({{"preferences", c.change}});
        EXPECT_EQ(reply.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(reply.json, "null");
            // The change names only some fields; reading it into the record fills in the rest, as
            // the command does. A null colour is left out of the text rather than written as null.
            auto expected = record::read_value<Preferences>(c.change);
            EXPECT_EQ(stored(), record::write(*expected));
            EXPECT_EQ(stored().find("null"), std::string::npos);
        } else {
            EXPECT_EQ(reply.json, json(kRange).dump());
            EXPECT_EQ(stored(), "before");
        }
    }
}

TEST_F(PreferencesTest, TheCommandRefusesWhileDataIsGuarded) {
    // Values the record cannot hold are refused by the boundary before any check here.
    for (auto bad : {json(-1), json(1.5), json("2048")}) {
        auto reply = call({{"preferences", {{"default_memory_mb", bad}}}});
        EXPECT_FALSE(reply.ok);
        EXPECT_TRUE(
            reply.json.starts_with("\"invalid args `preferences` for command `save_preferences`: "))
            << reply.json;
    }

    const json args = {{"preferences", {{"theme", "arcade"}}}};
    // With both guards up, recovery is the one reported; protection shows only once the run count
    // is back to 0.
    core_->recovering_runs = 1;
    core_->protecting_data.raise();
    EXPECT_EQ(call(args).json, json(kRecovery).dump());
    core_->recovering_runs = 0;
    EXPECT_EQ(call(args).json, json(kProtection).dump());
    core_->protecting_data.lower();
    {
        // A storage move or cleanup holds the lock: the answer comes at once, never a wait.
        std::unique_lock held(core_->guard_lock);
        EXPECT_EQ(call(args).json, json(kProtection).dump());
        // Recovery wins over the held lock too, the same order as with the flag above.
        core_->recovering_runs = 1;
        EXPECT_EQ(call(args).json, json(kRecovery).dump());
        core_->recovering_runs = 0;
    }
    // Still unwritten after the refusals; the same arguments then succeed, so only the guards
    // stood in the way.
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(call(args).json, "null");
    EXPECT_EQ(load_preferences(paths())->theme, "arcade");
}

}  // namespace
