// The update policy commands through the dispatcher, with the settings in the test's own data
// root: reading, the three scopes of a change, their refusals and the stored documents.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "catalog/catalog_client.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mods_folder.hpp"
#include "mods/update_policy.hpp"
#include "storage/store.hpp"
#include "support/command_call.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using json = nlohmann::ordered_json;

namespace {

struct ModUpdatePolicyCommands : ::testing::Test {
    vt::TempDir dir;
    std::shared_ptr<app::Core> core = *app::Core::create(dir / "root");
    app::Dispatcher dispatcher;
    instances::Instance instance;
    fs::path folder;
    std::vector<mods::Installed> journal;

    void SetUp() override {
        app::register_commands(dispatcher);
        dispatcher.set_core(core);
        instance.id = "00000000-0000-4000-8000-000000000001";
        instance.name = "I";
        instance.version = "1.20.1";
        instance.loader = "fabric";
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
        folder = mods::resolve_mods_folder(core->storage, instance).value();
        fs::create_directories(folder);
    }
    void TearDown() override {
        dispatcher.set_core(nullptr);
        vt::release_and_wait(core);
    }
    void install(const std::string& project, bool enabled = true) {
        const std::string name = project + ".jar";
        vt::write_file(folder / (enabled ? name : name + ".disabled"), "x");
        mods::Installed entry = mods::manual_install(name, 1);
        entry.project_id = project;
        entry.version_id = "v";
        journal.push_back(entry);
        vt::write_file(folder / mods::kJournalFileName, mods::write_mods_journal(journal));
    }
    app::Reply call(const std::string& name, const json& change) {
        nlohmann::json args = {{"id", instance.id}};
        if (!change.is_null()) args["change"] = nlohmann::json::parse(change.dump());
        return vt::call_command(dispatcher, name, args);
    }
    json policy() {
        auto reply = call("mod_update_policy", nullptr);
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    json save(const json& change) {
        auto reply = call("save_mod_update_policy", change);
        EXPECT_TRUE(reply.ok) << reply.json;
        return reply.ok ? json::parse(reply.json) : json();
    }
    std::string refused(const json& change) {
        auto reply = call("save_mod_update_policy", change);
        EXPECT_FALSE(reply.ok);
        return reply.ok ? std::string() : json::parse(reply.json).get<std::string>();
    }
    std::string stored() {
        return storage::get_setting(core->storage,
                                    std::string(mods::kInstancePolicySettingPrefix) + instance.id)
            .value();
    }
};

TEST_F(ModUpdatePolicyCommands, ScopesAndTheirAnswers) {
    EXPECT_EQ(policy().dump(), R"({"global":"stable","instance":null,"projects":{}})");
    EXPECT_EQ(save({{"scope", "global"}, {"value", "beta"}})["global"], "beta");
    EXPECT_EQ(save({{"scope", "instance"}, {"value", "hold"}, {"extra", 1}})["instance"], "hold");
    EXPECT_TRUE(save({{"scope", "instance"}})["instance"].is_null());
    EXPECT_EQ(stored(), R"({"instance":null,"projects":{}})");

    install("zeta");
    install("alpha", /*enabled=*/false);
    save({{"scope", "project"}, {"project", "zeta"}, {"value", "alpha"}});
    const json answer = save(json::array({"project", "alpha", "hold"}));
    EXPECT_EQ(answer["projects"].dump(), R"({"alpha":"hold","zeta":"alpha"})");
    EXPECT_EQ(policy(), answer);

    // The rule of a project that is no longer installed can still be removed.
    fs::remove(folder / "zeta.jar");
    EXPECT_EQ(refused({{"scope", "project"}, {"project", "zeta"}, {"value", "beta"}}),
              mods::message::policy_needs_installed_project);
    EXPECT_EQ(save({{"scope", "project"}, {"project", "zeta"}})["projects"].dump(),
              R"({"alpha":"hold"})");
}

TEST_F(ModUpdatePolicyCommands, Refusals) {
    const std::string bad_arg = "invalid args `change` for command `save_mod_update_policy`";
    for (const json& change :
         {json{{"scope", "global"}, {"value", nullptr}}, json{{"scope", "global"}},
          json{{"scope", "global"}, {"value", "Beta"}},
          json{{"scope", "Global"}, {"value", "beta"}}, json::array({"instance"})}) {
        SCOPED_TRACE(change.dump());
        EXPECT_TRUE(refused(change).starts_with(bad_arg));
    }
    EXPECT_EQ(refused({{"scope", "project"}, {"project", std::string(96, 'a')}, {"value", "beta"}}),
              mods::message::policy_needs_installed_project);
    for (const std::string& id : {std::string(97, 'a'), std::string(), std::string("a/b")})
        EXPECT_EQ(refused({{"scope", "project"}, {"project", id}, {"value", "beta"}}),
                  catalog::kBadCatalogId);

    // Full: a new project is refused, an existing rule changes and goes.
    install("new");
    json rules = json::object();
    for (int n = 0; n < 1024; ++n) rules[fmt::format("p{:04}", n)] = "beta";
    ASSERT_TRUE(storage::put_setting(core->storage,
                                     std::string(mods::kInstancePolicySettingPrefix) + instance.id,
                                     json{{"instance", nullptr}, {"projects", rules}}.dump()));
    EXPECT_EQ(refused({{"scope", "project"}, {"project", "new"}, {"value", "beta"}}),
              mods::message::project_rules_full);
    install("p0001");
    EXPECT_EQ(
        save({{"scope", "project"}, {"project", "p0001"}, {"value", "alpha"}})["projects"]["p0001"],
        "alpha");
    EXPECT_EQ(save({{"scope", "project"}, {"project", "p0002"}})["projects"].size(), 1023u);

    // A stored document that does not read blocks every change, a global one too.
    ASSERT_TRUE(storage::put_setting(core->storage,
                                     std::string(mods::kInstancePolicySettingPrefix) + instance.id,
                                     R"({"instance":"beta"})"));
    EXPECT_FALSE(call("mod_update_policy", nullptr).ok);
    EXPECT_FALSE(refused({{"scope", "global"}, {"value", "alpha"}}).empty());
    EXPECT_EQ(storage::get_setting(core->storage, mods::kDefaultPolicySetting).value(), "");
}

TEST_F(ModUpdatePolicyCommands, SavingNeverWaitsForTheChangeLock) {
    std::unique_lock held(core->guard_lock);
    EXPECT_EQ(refused({{"scope", "global"}, {"value", "beta"}}), app::guard_busy_sentence(*core));
    held.unlock();
    EXPECT_EQ(save({{"scope", "global"}, {"value", "beta"}})["global"], "beta");
}

TEST(UpdatePolicyOfEntry, HeldByTheRuleThatApplies) {
    mods::ModUpdatePolicy policy;
    policy.global = mods::UpdatePolicy::hold;
    mods::Installed manual = mods::manual_install("m.jar", 1);
    mods::Installed catalog_mod = manual;
    catalog_mod.project_id = "P";
    EXPECT_EQ(mods::update_policy_of_entry(policy, catalog_mod), mods::UpdatePolicy::hold);
    EXPECT_EQ(mods::update_policy_of_entry(policy, manual), std::nullopt);
    policy.instance = mods::UpdatePolicy::beta;
    EXPECT_EQ(mods::update_policy_of_entry(policy, catalog_mod), mods::UpdatePolicy::beta);
    policy.projects["P"] = mods::UpdatePolicy::alpha;
    EXPECT_EQ(mods::update_policy_of_entry(policy, catalog_mod), mods::UpdatePolicy::alpha);
}

}  // namespace
