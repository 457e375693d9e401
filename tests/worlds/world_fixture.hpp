/*
 * Starts an application core in a temporary folder, registers one instance in it and runs commands
 * by name. The constructor gives the core callbacks that use the fixture's own fields, so a test
 * can change opener_works or on_step between calls and look at opened afterwards. Commands go
 * through call, which fills in the instance id; ok and refusal also check the outcome and unpack
 * the JSON reply.
 */
#pragma once
// A Core with one isolated instance, its saves and screenshots folders, and a recording opener.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "app/core.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "storage/storage_tree.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

struct WorldFixture {
    TempDir dir;
    std::vector<std::filesystem::path> opened;
    bool opener_works = true;
    std::vector<std::pair<std::string, std::filesystem::path>> steps;
    std::function<void(std::string_view, const std::filesystem::path&)> on_step;
    // Declared after the folder and the hooks, so this handle is released before they are
    // destroyed.
    std::shared_ptr<app::Core> core;

    WorldFixture() {
        app::CoreOptions options;
        // Both callbacks capture this, so a fixture must stay at the address where it was built.
        options.opener = [this](const std::filesystem::path& p) -> Status {
            opened.push_back(p);
            if (!opener_works) return fail("no handler");
            return {};
        };
        options.on_step = [this](std::string_view step, const std::filesystem::path& p) {
            if (on_step) on_step(step, p);
        };
        auto created = app::Core::create(dir / "root", options);
        EXPECT_TRUE(created) << created.error().message;
        core = *created;
        instances::Instance instance;
        instance.id = kInstanceA;
        instance.version = "1.21.1";
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
    }
    std::filesystem::path game() const { return core->storage.data_root / "instances" / kInstanceA / "minecraft"; }
    std::filesystem::path saves() const { return game() / "saves"; }
    std::filesystem::path shots() const { return game() / "screenshots"; }

    app::Reply call(const std::string& name, nlohmann::json args, std::shared_ptr<app::AppHandle> app = nullptr) {
        // A test that passes its own id keeps it, which is how an unknown instance is tried.
        if (!args.contains("id")) args["id"] = kInstanceA;
        return call_command(core, std::move(app), name, std::move(args));
    }
    // The answer of a call that must succeed.
    nlohmann::json ok(const std::string& name, nlohmann::json args, std::shared_ptr<app::AppHandle> app = nullptr) {
        auto reply = call(name, std::move(args), std::move(app));
        EXPECT_TRUE(reply.ok) << name << ": " << reply.json;
        return nlohmann::json::parse(reply.json);
    }
    // The sentence of a call that must fail.
    std::string refusal(const std::string& name, nlohmann::json args, std::shared_ptr<app::AppHandle> app = nullptr) {
        auto reply = call(name, std::move(args), std::move(app));
        EXPECT_FALSE(reply.ok) << name << ": " << reply.json;
        auto text = nlohmann::json::parse(reply.json);
        // A refusal that is not a JSON string comes back as raw JSON, so the caller's comparison
        // shows what arrived.
        return text.is_string() ? text.get<std::string>() : reply.json;
    }
};

}  // namespace varuno::testing
