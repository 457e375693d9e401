// Removal plans and the orphan cleanup through the dispatcher against the fake catalog: the
// dependents check, the orphan rules, the refusals, and the plans left in the plan store.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/commands/mod_removal_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/mod_plans.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "mods/mod_guards.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "mods/packs/pack_link.hpp"
#include "support/mods_instance.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

using Dependencies = std::vector<fakes::WorldDependency>;

fakes::WorldVersion release(std::string id, std::string project, Dependencies dependencies = {}) {
    return {.id = id,
            .project_id = std::move(project),
            .files = {{.filename = id + ".jar"}},
            .dependencies = std::move(dependencies)};
}

fakes::WorldDependency required_project(std::string project) {
    return {.project_id = std::move(project)};
}

fakes::CatalogWorld world() {
    return {.versions = {
                // X is needed by A and C by project and by B by version; O is needed by nobody.
                release("VX", "PX"),
                release("VX2", "PX"),
                release("VA", "PA", {required_project("PX")}),
                release("VB", "PB", {{.version_id = "VX"}}),
                release("VC", "PC",
                        {required_project("PX"), {.project_id = "PO", .type = "incompatible"}}),
                release("VO", "PO"),
                release("VQ", "PQ", {{.project_id = "PS", .type = "optional"}}),
                release("VS", "PS"),
                release("VP", "PP", {required_project("PT")}),
                release("VT", "PT"),
                release("VBAD", "PBAD", {{.type = "required"}}),
            }};
}

struct ModRemoval : vt::ModsInstance {
    fakes::FakeCatalog catalog{https, world()};
    std::vector<mods::Installed> journal;

    // The catalog's file of `version`, installed under `title`.
    // Returns the entry's place in the journal.
    std::size_t install(const std::string& version, const std::string& title,
                        bool automatic = false) {
        const fakes::ServedFile served = catalog.file(version, version + ".jar");
        vt::write_file(folder / (version + ".jar"), served.bytes);
        mods::Installed entry = mods::manual_install(version + ".jar", served.bytes.size());
        entry.title = title;
        entry.version = "1.0.0";
        for (const fakes::WorldVersion& listed : world().versions)
            if (listed.id == version) entry.project_id = listed.project_id;
        entry.version_id = version;
        entry.sha1 = served.sha1;
        entry.automatic_dependency = automatic;
        journal.push_back(entry);
        save();
        return journal.size() - 1;
    }
    void save() {
        vt::write_file(folder / mods::kJournalFileName, mods::write_mods_journal(journal));
    }
    void disable(const std::string& file) {
        fs::rename(folder / file, folder / (file + ".disabled"));
    }
    json remove(const std::string& file) { return {{"id", instance.id}, {"fileName", file}}; }
    json orphans() { return ok("mod_orphans", {{"id", instance.id}}); }
    std::vector<std::string> orphan_names() {
        std::vector<std::string> out;
        const json listed = orphans();
        for (const json& item : listed["items"]) out.push_back(item["file_name"]);
        return out;
    }
    std::size_t catalog_requests() { return catalog.log().size(); }
};

TEST_F(ModRemoval, AManualFileIsPlannedWithoutTheCatalog) {
    vt::write_file(folder / "hand.jar", "hand made");
    const json plan = ok("plan_mod_remove", remove("hand.jar"));
    EXPECT_EQ(catalog_requests(), 0u);
    EXPECT_EQ(plan["action"], "remove");
    EXPECT_EQ(plan["instance_id"], instance.id);
    EXPECT_EQ(plan["mods"], json::array());
    EXPECT_EQ(plan["warnings"], json::array({std::string(mods::message::removal_warning),
                                             std::string(mods::message::manual_file_warning)}));
    ASSERT_EQ(plan["replacements"].size(), 1u);
    EXPECT_EQ(plan["replacements"][0]["sha1"],
              mods::hash_mod_file_sha1(folder / "hand.jar").value());
    EXPECT_EQ(plan["replacements"][0]["version"], "수동 설치");
    EXPECT_EQ(plan["revision"], mods::mods_revision(core->storage, instance).value());
    const auto stored = app::find_mod_plan(*core, plan["id"].get<std::string>());
    ASSERT_TRUE(stored);
    EXPECT_EQ(vt::call_command(dispatcher, "plan_mod_remove", remove("hand.jar"))
                  .json.find("local_source"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "hand.jar"));  // a plan changes nothing on disk
}

TEST_F(ModRemoval, DependentsBlockInInventoryOrder) {
    install("VX", "X");
    install("VC", "C");
    install("VA", "A");
    install("VB", "B");
    EXPECT_EQ(
        refusal("plan_mod_remove", remove("VX.jar")),
        "X을(를) 필요로 하는 모드가 있습니다: A, B, C. 해당 모드를 먼저 끄거나 제거해 주세요.");
    // One lookup for the mod, one for every other enabled catalog mod.
    EXPECT_EQ(catalog_requests(), 4u);

    // Another enabled copy of the project meets the requirements naming the project only; B's
    // requirement names the selected copy's version.
    install("VX2", "X2");
    EXPECT_EQ(refusal("plan_mod_remove", remove("VX.jar")),
              "X을(를) 필요로 하는 모드가 있습니다: B. 해당 모드를 먼저 끄거나 제거해 주세요.");
    const json plan = ok("plan_mod_remove", remove("VX2.jar"));
    EXPECT_EQ(plan["warnings"], json::array({std::string(mods::message::removal_warning)}));

    // An optional dependency never blocks.
    install("VS", "S");
    install("VQ", "Q");
    ok("plan_mod_remove", remove("VS.jar"));

    // A switched-off mod is planned without looking at the others.
    disable("VX.jar");
    const std::size_t before = catalog_requests();
    ok("plan_mod_remove", remove("VX.jar.disabled"));
    EXPECT_EQ(catalog_requests(), before + 1);  // its own release only
}

TEST_F(ModRemoval, RemovalRefusals) {
    install("VX", "X");
    install("VA", "A");
    mods::Installed& x = journal[0];
    EXPECT_EQ(refusal("plan_mod_remove", remove("gone.jar")), mods::message::mod_list_changed);
    EXPECT_EQ(refusal("plan_mod_remove",
                      {{"id", "00000000-0000-4000-8000-000000000009"}, {"fileName", "a.jar"}}),
              "인스턴스를 찾을 수 없습니다.");

    // Another mod rewritten with the same size: its file no longer matches its record.
    std::string bytes = vt::read_file(folder / "VA.jar");
    bytes.back() ^= 1;
    vt::write_file(folder / "VA.jar", bytes);
    EXPECT_EQ(refusal("plan_mod_remove", remove("VX.jar")),
              "A의 파일이 변경되어 의존성을 확인할 수 없습니다.");
    // The selected file itself changed.
    vt::write_file(folder / "VX.jar", bytes);
    x.bytes = bytes.size();
    save();
    EXPECT_EQ(refusal("plan_mod_remove", remove("VX.jar")), mods::message::selected_file_changed);
    // Its record names another release than the one it came from.
    x.sha1 = mods::hash_mod_file_sha1(folder / "VX.jar").value();
    save();
    EXPECT_EQ(refusal("plan_mod_remove", remove("VX.jar")), mods::message::selected_not_official);
    x.version_id.reset();
    save();
    EXPECT_EQ(refusal("plan_mod_remove", remove("VX.jar")),
              mods::message::selected_version_unknown);

    // A shared environment is refused; the store keeps what it had.
    instances::Instance shared = instance;
    shared.id = "00000000-0000-4000-8000-000000000002";
    shared.environment = {"isolated", std::nullopt, {{"mods", instance.id}}, true};
    ASSERT_TRUE(instances::upsert_instance(core->storage, shared));
    EXPECT_EQ(refusal("plan_mod_remove", remove("VX.jar")),
              mods::message::shared_environment_refused);
    std::lock_guard plans(core->mod_plans.mutex);
    EXPECT_TRUE(core->mod_plans.value.empty());
}

TEST_F(ModRemoval, TenStoredPlansMakeRoomForOne) {
    vt::write_file(folder / "hand.jar", "hand made");
    for (int i = 0; i < 10; ++i) ok("plan_mod_remove", remove("hand.jar"));
    {
        std::lock_guard plans(core->mod_plans.mutex);
        EXPECT_EQ(core->mod_plans.value.size(), 10u);
    }
    const json plan = ok("plan_mod_remove", remove("hand.jar"));
    std::lock_guard plans(core->mod_plans.mutex);
    ASSERT_EQ(core->mod_plans.value.size(), 1u);
    EXPECT_EQ(core->mod_plans.value.begin()->first, plan["id"]);
}

TEST_F(ModRemoval, OrphansAreUnreferencedAutomaticDependencies) {
    // Without a candidate nothing is fetched, whatever the folder holds.
    EXPECT_EQ(vt::call_command(dispatcher, "mod_orphans", {{"id", instance.id}}).json,
              fmt::format(R"({{"revision":"{}","items":[]}})",
                          mods::mods_revision(core->storage, instance).value()));
    vt::write_file(folder / "hand.jar", "x");
    fs::create_directories(folder / "sub");
    EXPECT_EQ(orphans()["items"], json::array());
    EXPECT_EQ(catalog_requests(), 0u);
    fs::remove(folder / "hand.jar");
    fs::remove(folder / "sub");

    install("VO", "O", true);  // nobody refers to it: an orphan
    install("VS", "S", true);  // kept by Q's optional dependency
    install("VQ", "Q");
    install("VC", "C");        // its incompatibility with O is no reference
    install("VX", "X", true);  // C requires it
    install("VT", "T", true);  // required by the pinned P
    journal[install("VP", "P", true)].pinned = true;
    save();
    EXPECT_EQ(orphan_names(), std::vector<std::string>{"VO.jar"});
    const std::string listed =
        vt::call_command(dispatcher, "mod_orphans", {{"id", instance.id}}).json;
    EXPECT_TRUE(listed.starts_with(R"({"revision":")")) << listed;
    EXPECT_NE(listed.find(R"("items":[{"automatic_dependency":true,"pinned":false,"enabled":true,)"
                          R"("file_name":"VO.jar","project_id":"PO","version_id":"VO",)"),
              std::string::npos)
        << listed;
    // A switched-off candidate is never listed.
    disable("VO.jar");
    EXPECT_EQ(orphan_names(), std::vector<std::string>{});
}

TEST_F(ModRemoval, OrphanRefusals) {
    install("VO", "O", true);
    const std::string id = instance.id;
    const auto refused = [&] { return refusal("mod_orphans", {{"id", id}}); };

    vt::write_file(folder / "hand.jar", "x");
    EXPECT_EQ(refused(), mods::message::orphan_inventory_unsafe);
    fs::remove(folder / "hand.jar");
    install("VX", "X");
    install("VX2", "X2");  // a second copy of one project
    EXPECT_EQ(refused(), mods::message::orphan_inventory_unsafe);
    fs::remove(folder / "VX2.jar");

    fs::create_directories(folder / "sub");
    EXPECT_EQ(refused(), mods::message::orphan_unknown_entry);
    fs::remove(folder / "sub");
    fs::create_symlink(folder / "VO.jar", folder / "notes.txt");
    EXPECT_EQ(refused(), mods::message::orphan_unknown_entry);
    fs::remove(folder / "notes.txt");
    vt::write_file(folder / "notes\xff.txt", "x");
    EXPECT_EQ(refused(), mods::message::orphan_entry_name);
    fs::remove(folder / "notes\xff.txt");
    vt::write_file(folder / "notes.txt", "notes are fine");
    EXPECT_EQ(orphan_names(), std::vector<std::string>{"VO.jar"});

    std::string bytes = vt::read_file(folder / "VX.jar");
    bytes.back() ^= 1;
    vt::write_file(folder / "VX.jar", bytes);
    EXPECT_EQ(refused(), mods::message::orphan_file_changed);
    fs::remove(folder / "VX.jar");

    install("VBAD", "Bad");
    EXPECT_EQ(refused(), mods::message::orphan_dependency_unnamed);
    fs::remove(folder / "VBAD.jar");

    // A pack link, then a loader without mods.
    const fs::path game = instances::resolve_game_directory(core->storage, instance).value();
    vt::write_file(game / mods::packs::kPackLinkFileName, "{}");
    EXPECT_EQ(refused(), mods::packs::message::link_unreadable);
    fs::remove(game / mods::packs::kPackLinkFileName);
    instance.loader = "vanilla";
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    EXPECT_EQ(refused(), mods::message::mod_loader_required);
    // A removal plan needs no loader.
    ok("plan_mod_remove", remove("VO.jar"));
}

TEST_F(ModRemoval, OverlappingListingsBothAnswer) {
    install("VO", "O", true);
    json first, second;
    std::thread other([&] { first = orphans(); });
    second = orphans();
    other.join();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["items"].size(), 1u);
}

TEST_F(ModRemoval, NoModsFolderYet) {
    fs::remove_all(folder);
    EXPECT_EQ(orphans()["items"], json::array());
    EXPECT_EQ(refusal("plan_mod_remove", remove("a.jar")), mods::message::mod_list_changed);
}

TEST_F(ModRemoval, TooManyEntriesRefuseOnlyWithACandidate) {
    for (int i = 0; i < 257; ++i) vt::write_file(folder / fmt::format("m{}.jar", i), "x");
    EXPECT_EQ(orphans()["items"], json::array());
    install("VO", "O", true);
    EXPECT_EQ(refusal("mod_orphans", {{"id", instance.id}}),
              mods::message::orphan_inventory_unsafe);
}

TEST_F(ModRemoval, OrphanPlanFollowsTheReviewedList) {
    install("VO", "O", true);
    const json listed = orphans();
    const json args = {
        {"id", instance.id}, {"fileName", "VO.jar"}, {"revision", listed["revision"]}};
    const json plan = ok("plan_orphan_removal", args);
    EXPECT_EQ(plan["action"], "remove");
    EXPECT_EQ(plan["replacements"][0]["file_name"], "VO.jar");
    EXPECT_TRUE(app::find_mod_plan(*core, plan["id"].get<std::string>()));

    {
        std::lock_guard plans(core->mod_plans.mutex);
        core->mod_plans.value.clear();
    }
    // A revision from before an installation, or a file the list does not name.
    install("VT", "T");
    EXPECT_EQ(refusal("plan_orphan_removal", args), mods::message::orphan_target_changed);
    json other = args;
    other["revision"] = orphans()["revision"];
    other["fileName"] = "VT.jar";
    EXPECT_EQ(refusal("plan_orphan_removal", other), mods::message::orphan_target_changed);
    std::lock_guard plans(core->mod_plans.mutex);
    EXPECT_TRUE(core->mod_plans.value.empty());
}

}  // namespace
