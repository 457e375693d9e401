#pragma once
// One fabric instance on a temporary data root with its mods folder made, its Core routed to the
// loopback fakes and every command registered: the ground of the mods commands' tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "fakes/fake_https.hpp"
#include "instances/instance_store.hpp"
#include "mods/mods_folder.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

struct ModsInstance : ::testing::Test {
    TempDir dir;
    fakes::FakeHttps https;
    std::shared_ptr<app::Core> core =
        *app::Core::create(dir / "root", {.http = https.client_options()});
    app::Dispatcher dispatcher;
    instances::Instance instance;
    std::filesystem::path folder;

    void SetUp() override {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        instance.id = "00000000-0000-4000-8000-000000000001";
        instance.name = "I";
        instance.version = "1.20.1";
        instance.loader = "fabric";
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
        folder = mods::resolve_mods_folder(core->storage, instance).value();
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        dispatcher.set_core(nullptr);
        release_and_wait(core);
    }
    nlohmann::json ok(const std::string& name, nlohmann::json args) {
        return command_answer(dispatcher, name, std::move(args));
    }
    std::string refusal(const std::string& name, nlohmann::json args) {
        return command_refusal(dispatcher, name, std::move(args));
    }
};

}  // namespace varuno::testing
