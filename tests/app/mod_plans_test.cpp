// The store of reviewed mod plans: registration re-checks the instance and its mods revision,
// the environment only for plans that replace files, and never holds more than ten plans.
#include "app/mod_plans.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/core.hpp"
#include "app/guards.hpp"
#include "base/hold_count.hpp"
#include "base/record.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

std::string uuid(int n) {
    return fmt::format("00000000-0000-4000-8000-{:012}", n);
}

struct ModPlans : ::testing::Test {
    vt::TempDir dir;
    std::shared_ptr<app::Core> core;
    instances::Instance alone, source;

    void SetUp() override {
        auto created = app::Core::create(dir / "root");
        ASSERT_TRUE(created) << created.error().message;
        core = *created;
        alone = put(1);
        source = put(2);
        put(3, {"isolated", std::nullopt, {{"config", source.id}}, true});
    }
    void TearDown() override { vt::release_and_wait(core); }
    instances::Instance put(int n, instances::Environment environment = {}) {
        instances::Instance instance;
        instance.id = uuid(n);
        instance.name = fmt::format("I{}", n);
        instance.version = "1.20.1";
        instance.loader = "fabric";
        instance.environment = std::move(environment);
        EXPECT_TRUE(instances::upsert_instance(core->storage, instance));
        return instance;
    }
    mods::ModPlan plan(const instances::Instance& instance, mods::ModAction action, int n = 100) {
        mods::ModPlan p;
        p.action = action;
        p.id = uuid(n);
        p.instance_id = instance.id;
        p.revision = mods::mods_revision(core->storage, instance).value();
        return p;
    }
};

TEST_F(ModPlans, ARegisteredPlanIsStoredAndAnEleventhEmptiesTheStore) {
    for (int n = 0; n < 9; ++n)
        ASSERT_TRUE(app::inspect_mods_for_change(*core, plan(alone, mods::ModAction::install, n)));
    // Same id again replaces, it does not count twice.
    ASSERT_TRUE(app::inspect_mods_for_change(*core, plan(alone, mods::ModAction::update, 8)));
    EXPECT_EQ(core->mod_plans.copy().size(), 9u);
    EXPECT_EQ(app::find_mod_plan(*core, uuid(8))->action, mods::ModAction::update);
    ASSERT_TRUE(app::inspect_mods_for_change(*core, plan(alone, mods::ModAction::install, 9)));
    EXPECT_EQ(core->mod_plans.copy().size(), 10u);

    ASSERT_TRUE(app::inspect_mods_for_change(*core, plan(alone, mods::ModAction::install, 50)));
    const auto held = core->mod_plans.copy();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held.contains(uuid(50)));
    app::forget_mod_plan(*core, uuid(50));
    EXPECT_FALSE(app::find_mod_plan(*core, uuid(50)));
}

TEST_F(ModPlans, AChangedModsFolderRefusesThePlanAndLeavesTheStore) {
    ASSERT_TRUE(app::inspect_mods_for_change(*core, plan(alone, mods::ModAction::install, 1)));
    auto stale = plan(alone, mods::ModAction::install, 2);
    const fs::path folder = mods::resolve_mods_folder(core->storage, alone).value();
    fs::create_directories(folder);
    vt::write_file(folder / "a.jar", "jar");
    auto refused = app::inspect_mods_for_change(*core, stale);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, mods::message::revision_changed);
    EXPECT_EQ(core->mod_plans.copy().size(), 1u);
}

TEST_F(ModPlans, OnlyPlansThatReplaceFilesNeedTheIsolatedEnvironment) {
    // `source` shares only its config folder, yet it is the source of a share.
    for (auto action : {mods::ModAction::update, mods::ModAction::remove, mods::ModAction::import,
                        mods::ModAction::compose, mods::ModAction::sync, mods::ModAction::repair}) {
        auto refused = app::inspect_mods_for_change(*core, plan(source, action));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, mods::message::shared_environment_refused);
    }
    for (auto action : {mods::ModAction::install, mods::ModAction::local})
        EXPECT_TRUE(app::inspect_mods_for_change(*core, plan(source, action)));
}

TEST_F(ModPlans, TheGuardsRefuseWhileDataIsProtected) {
    core->protecting_data.raise();
    base::Hold hold(core->protecting_data);
    auto refused = app::inspect_mods_for_change(*core, plan(alone, mods::ModAction::install));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, app::sentence::protection);
    EXPECT_TRUE(core->mod_plans.copy().empty());
}

TEST(ModPlanRecord, TheWrittenPlanKeepsItsKeyOrderAndHidesWhatStaysInMemory) {
    mods::ModPlan p;
    p.action = mods::ModAction::sync;
    p.id = uuid(7);
    p.instance_id = uuid(1);
    mods::ConfigChange change;
    change.path = "config/a.toml";
    change.status = "add";
    change.pack_sha256 = "x";
    change.entry = "overrides/config/a.toml";
    change.bytes = 3;
    p.configuration.push_back(change);
    p.revision = "r";
    p.created = 1700000000;
    const auto written = nlohmann::ordered_json::parse(record::write(p));
    std::vector<std::string> keys;
    for (auto& [k, v] : written.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "action", "id", "instance_id", "mods", "dependency_ids", "warnings",
                        "shared", "replacements", "configuration", "revision", "created"}));
    EXPECT_EQ(written["action"], "sync");
    EXPECT_EQ(written["configuration"].dump(),
              R"([{"path":"config/a.toml","bytes":3,"status":"add"}])");
    EXPECT_TRUE(mods::mod_plan_fresh(p, p.created + 300));
    EXPECT_FALSE(mods::mod_plan_fresh(p, p.created + 301));
    EXPECT_TRUE(mods::mod_plan_fresh(p, p.created - 10));
}

}  // namespace
