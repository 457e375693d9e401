// Import and sync plans of a pack against the fake catalog: the plan's settings changes, notes
// and tracking link, each catalog release checked against the pack's entry, and the refusals.
#include "app/commands/pack_plan_commands.hpp"

#include <gtest/gtest.h>

#include <set>

#include "mods/packs/pack_compare.hpp"
#include "mods/packs/pack_plan.hpp"
#include "support/pack_world.hpp"

namespace varuno {
namespace {

namespace packs = mods::packs;
namespace vt = varuno::testing;
using nlohmann::json;

const std::string kImportNote =
    "모드팩 묶음 1.0.0를 현재 인스턴스에 가져옵니다. 모드팩에 없는 기존 모드·설정·월드는 "
    "유지합니다.";

struct PackPlans : vt::PackWorld {
    // The catalog answers the lookup of `mod`'s SHA-1 with its release, edited.
    void served_lookup(const vt::WorldMod& mod, const std::function<void(json&)>& edit) {
        json doc = json::parse(catalog.version_json(mod.version));
        edit(doc["files"][0]);
        catalog.fault("/v2/version_file/" + mod.jar.sha1,
                      fakes::FakeCatalog::status(200, doc.dump()));
    }
    std::size_t lookups() {
        std::size_t n = 0;
        for (const auto& request : catalog.log())
            if (request.url.find("/v2/version_file/") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(PackPlans, AnImportPlanCarriesTheSettingsTheNotesAndTheLinkToTrack) {
    const json plan = ok("plan_pack_import", import_args(disk_source("1.0.0", {a1, b1})));
    EXPECT_EQ(plan["action"], "import");
    std::set<std::string> placed;
    for (const json& mod : plan["mods"]) placed.insert(mod["file_name"].get<std::string>());
    EXPECT_EQ(placed, (std::set<std::string>{"a.jar", "b.jar"})) << plan.dump();
    EXPECT_EQ(plan["configuration"],
              json::parse(R"([{"path":"config/pack.toml","bytes":4,"status":"add"}])"));
    const std::vector<std::string> warnings = plan["warnings"];
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_EQ(warnings[warnings.size() - 2], kImportNote);
    EXPECT_EQ(warnings.back(), packs::message::import_dependency_note);
    EXPECT_EQ(std::ranges::count(warnings, packs::message::import_tracking_note), 0);
    EXPECT_FALSE(stored_plan(plan).reviewed_link) << "a pack from disk names no release to track";

    // From the catalog, with the optional mod ticked: the link names the release and its files.
    const json tracked =
        ok("plan_pack_import", import_args(catalog_source("p1"), json::array({"mods/c.jar"})));
    const std::vector<std::string> notes = tracked["warnings"];
    EXPECT_EQ(notes[notes.size() - 3], packs::message::import_tracking_note);
    EXPECT_EQ(tracked["mods"].size(), 3u);
    const auto link = stored_plan(tracked).reviewed_link;
    ASSERT_TRUE(link);
    EXPECT_EQ(link->origin.version_id, "p1");
    EXPECT_EQ(link->selected_optional, std::vector<std::string>{"mods/c.jar"});
    ASSERT_EQ(link->files.size(), 3u);
    EXPECT_EQ(link->files[2],
              (packs::Expected{"mods/c.jar", c1.jar.bytes.size(), c1.jar.sha1, c1.jar.sha512}));
    ASSERT_EQ(link->configuration.size(), 1u);
    EXPECT_EQ(link->configuration[0].path, "config/pack.toml");
    EXPECT_FALSE(link->auto_check);
    EXPECT_TRUE(packs::validate_pack_link(*link));
    EXPECT_FALSE(stored_plan(tracked).comparison);
}

TEST_F(PackPlans, ACatalogReleaseThatIsNotThePacksOwnFileIsRefusedByPath) {
    const std::string mismatch = "mods/a.jar" + std::string(packs::message::release_differs_suffix);
    struct Case {
        std::string name;
        std::function<void(json&)> edit;
    };
    const std::vector<Case> cases = {
        {"file name in another letter case", [](json& f) { f["filename"] = "A.jar"; }},
        {"served from an address the pack does not list",
         [](json& f) { f["url"] = fakes::kCatalogCdn + "/data/ModA/versions/A9/a.jar"; }},
        {"another SHA-512", [](json& f) { f["hashes"]["sha512"] = std::string(128, 'c'); }},
        {"another size", [](json& f) { f["size"] = f["size"].get<int>() + 1; }},
    };
    const std::string source = disk_source("1.0.0", {a1, b1});
    for (const Case& c : cases) {
        served_lookup(a1, c.edit);
        EXPECT_EQ(refusal("plan_pack_import", import_args(source)), mismatch) << c.name;
        catalog.clear_faults();
    }
    EXPECT_TRUE(core->mod_plans.copy().empty());
    // Hash texts are compared without letter case.
    served_lookup(a1, [](json& f) {
        std::string digest = f["hashes"]["sha512"];
        for (char& ch : digest)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        f["hashes"]["sha512"] = digest;
    });
    ok("plan_pack_import", import_args(source));
}

TEST_F(PackPlans, ImportRefusalsComeBeforeAnyCatalogLookup) {
    const std::string source = disk_source("1.0.0", {a1, b1});
    EXPECT_EQ(refusal("plan_pack_import", import_args(source, json::array({"mods/a.jar"}))),
              packs::message::not_optional_pack_file);
    EXPECT_EQ(refusal("plan_pack_import", import_args(source, json::array({"mods/z.jar"}))),
              packs::message::not_optional_pack_file);
    // A pack of one optional file, none ticked.
    const std::string optional_only = disk_source("1.0.0", {});
    EXPECT_EQ(refusal("plan_pack_import", import_args(optional_only)),
              packs::message::nothing_to_import);
    EXPECT_EQ(lookups(), 0u);

    instance = put(instance.id, "fabric", "0.14.0");
    EXPECT_EQ(refusal("plan_pack_import", import_args(source)),
              packs::message::pack_environment_differs);
    instance = put(instance.id, "vanilla", std::nullopt);
    EXPECT_EQ(refusal("plan_pack_import", import_args(source)),
              "모드팩을 만들려면 Fabric·Forge·NeoForge 환경을 선택해 주세요.");
    instance = put(instance.id);
    EXPECT_EQ(lookups(), 0u);

    vt::write_file(dir / "disk-1.mrpack", pack2);
    EXPECT_EQ(refusal("plan_pack_import", import_args(source)),
              packs::message::chosen_pack_changed);
    const std::string fresh = disk_source("1.0.0", {a1, b1});
    advance_seconds(301);
    EXPECT_EQ(refusal("plan_pack_import", import_args(fresh)), packs::message::pack_source_expired);
    EXPECT_EQ(lookups(), 0u);
}

TEST_F(PackPlans, ASyncPlanTakesTheComparisonsSettingsAndCarriesTheComparison) {
    local(a1);
    const std::string comparison = compare(catalog_source("p1"));
    const json plan = ok("plan_pack_sync", {{"id", instance.id}, {"comparisonId", comparison}});
    EXPECT_EQ(plan["action"], "sync");
    EXPECT_EQ(plan["configuration"],
              json::parse(R"([{"path":"config/pack.toml","bytes":4,"status":"add"}])"));
    const std::vector<std::string> warnings = plan["warnings"];
    ASSERT_GE(warnings.size(), 2u);
    EXPECT_EQ(warnings[warnings.size() - 2],
              "묶음 1.0.0" + std::string(packs::message::sync_note_suffix));
    EXPECT_EQ(warnings.back(), packs::message::sync_tracking_note);
    const mods::ModPlan stored = stored_plan(plan);
    ASSERT_TRUE(stored.comparison);
    EXPECT_EQ(stored.comparison->id, comparison);
    ASSERT_TRUE(stored.reviewed_link);
    EXPECT_EQ(stored.reviewed_link->files.size(), 2u);
}

TEST_F(PackPlans, ASyncThatWouldChangeNothingIsRefusedAndLeavesNoPlan) {
    local(a1);
    local(b1);
    std::filesystem::create_directories(game_dir() / "config");
    vt::write_file(game_dir() / "config" / "pack.toml", vt::kPackSettings);
    const std::string comparison = compare(catalog_source("p1"));
    EXPECT_EQ(refusal("plan_pack_sync", {{"id", instance.id}, {"comparisonId", comparison}}),
              packs::message::sync_changes_nothing);
    EXPECT_TRUE(core->mod_plans.copy().empty());
}

// A mod file added while the catalog is asked fails the second comparison load.
TEST_F(PackPlans, AModChangedDuringTheLookupsFailsTheSecondComparisonLoad) {
    const std::string comparison = compare(catalog_source("p1"));
    const std::string answer = catalog.version_json(b1.version);
    https.handle_prefix(fakes::kCatalogApi + "/v2/version_file/" + b1.jar.sha1,
                        [this, answer](const fakes::FakeRequest&) {
                            vt::write_file(mods / "late.jar", "late");
                            return fakes::FakeCatalog::status(200, answer);
                        });
    EXPECT_EQ(refusal("plan_pack_sync", {{"id", instance.id}, {"comparisonId", comparison}}),
              packs::message::compared_mods_changed);
    EXPECT_TRUE(core->mod_plans.copy().empty());
    // Changed before the first load: the same sentence, before any lookup.
    EXPECT_EQ(refusal("plan_pack_sync", {{"id", instance.id}, {"comparisonId", comparison}}),
              packs::message::compared_mods_changed);
}

}  // namespace
}  // namespace varuno
