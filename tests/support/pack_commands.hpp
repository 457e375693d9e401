/*
 * Runs modpack commands through a Dispatcher and hands tests the parsed outcome. A command goes
 * through reply, which dispatches it with the recording dialogs and blocks until it answers; ok,
 * refusal and answer_keys then check the result and read its JSON. The helpers share one Core,
 * with its storage and fake clock, so instances must be stored and the clock moved before
 * dispatching a command that depends on them.
 */
#pragma once
// The ground of the modpack commands' tests: a Core on a fake clock routed to the loopback
// catalog, a fabric instance with its mods folder, recording file dialogs and every command
// registered.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "base/clock.hpp"
#include "fakes/fake_catalog.hpp"
#include "fakes/fake_https.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mods_folder.hpp"
#include "support/pack_fixture.hpp"
#include "support/recording_dialogs.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

// Member order matters, since the initialisers run top to bottom: make_core reads https, dir and
// clock, put writes into the Core's storage, and mods_folder needs the stored instance.
struct PackCommands : ::testing::Test {
    fakes::FakeHttps https;
    TempDir dir;
    std::shared_ptr<base::FakeClock> clock = std::make_shared<base::FakeClock>();
    std::shared_ptr<app::Core> core = make_core();
    std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
    app::Dispatcher dispatcher;
    instances::Instance instance = put("00000000-0000-4000-8000-000000000001");
    std::filesystem::path mods = mods_folder(instance);

    PackCommands() {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
    }
    // The body runs before the members here are destroyed, so the Core is let go while the
    // temporary directory and the HTTPS fake still exist.
    ~PackCommands() override {
        dispatcher.set_core(nullptr);
        release_and_wait(core);
    }
    std::shared_ptr<app::Core> make_core() {
        app::CoreOptions options;
        options.http = https.client_options();
        options.clock = clock;
        return *app::Core::create(dir / "root", std::move(options));
    }
    // A failed store is recorded with EXPECT_TRUE and the record is still returned, because a
    // gtest ASSERT cannot be used in a function that returns a value.
    instances::Instance put(const std::string& id, std::string loader = "fabric",
                            std::optional<std::string> loader_version = "0.15.0") {
        instances::Instance made;
        made.id = id;
        made.name = "I";
        made.version = "1.20.1";
        made.loader = std::move(loader);
        made.loader_version = std::move(loader_version);
        EXPECT_TRUE(instances::upsert_instance(core->storage, made));
        return made;
    }
    std::filesystem::path mods_folder(const instances::Instance& of) {
        auto folder = mods::resolve_mods_folder(core->storage, of).value();
        std::filesystem::create_directories(folder);
        return folder;
    }
    std::filesystem::path game_dir() {
        return instances::instance_game_dir(core->storage, instance.id).value();
    }
    // Calls with the same name replace the earlier file, as write_pack truncates it; give
    // different names to keep two packs at once.
    std::filesystem::path pack(const std::vector<PackEntry>& entries,
                               const std::string& name = "p.mrpack") {
        const auto path = dir / name;
        write_pack(path, entries);
        return path;
    }
    void advance_seconds(int seconds) {
        clock->set_system_time(clock->system_now() + std::chrono::seconds(seconds));
    }

    // Passes the dialogs along, which call_command does not. The callback holds its own share of
    // the promise, and the wait has no time limit.
    app::Reply reply(const std::string& name, nlohmann::json args) {
        auto promise = std::make_shared<std::promise<app::Reply>>();
        auto answer = promise->get_future();
        EXPECT_TRUE(dispatcher.dispatch(name, std::move(args), dialogs, [promise](app::Reply r) {
            promise->set_value(std::move(r));
        }));
        return answer.get();
    }
    // A failed command is recorded and gives null, so the test carries on with an empty answer.
    nlohmann::json ok(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto r = reply(name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.json;
        return r.ok ? nlohmann::json::parse(r.json) : nlohmann::json();
    }
    // A failed reply must hold a JSON string; parsing it strips the quotes and escapes.
    std::string refusal(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        auto r = reply(name, std::move(args));
        EXPECT_FALSE(r.ok) << name << ": " << r.json;
        return r.ok ? "" : nlohmann::json::parse(r.json).get<std::string>();
    }
    // The keys of a command's answer in the order they were written.
    std::vector<std::string> answer_keys(const std::string& name, nlohmann::json args) {
        auto r = reply(name, std::move(args));
        EXPECT_TRUE(r.ok) << name << ": " << r.json;
        std::vector<std::string> keys;
        if (!r.ok) return keys;
        // Plain nlohmann::json sorts keys by name, so {"b":1,"a":2} would come back as a, b;
        // ordered_json keeps b, a.
        const auto answer = nlohmann::ordered_json::parse(r.json);
        for (auto it = answer.begin(); it != answer.end(); ++it) keys.push_back(it.key());
        return keys;
    }
    // Picks the pack in the dialog and answers its source.
    nlohmann::json choose(const std::filesystem::path& path) {
        // The answer has to be in place first, because ok returns only once the command has
        // finished.
        dialogs->answer = path;
        return ok("choose_pack_import");
    }
};

}  // namespace varuno::testing
