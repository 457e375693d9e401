// A tracked pack through the dispatcher against the fake catalog: imported and applied, found
// newer, synced, repaired and unlinked; bound from matching files, switched and checked; and the
// record that changes while a repair is planned.
#include "app/commands/pack_tracking_commands.hpp"

#include <gtest/gtest.h>

#include "app/commands/pack_repair_commands.hpp"
#include "mods/packs/pack_repair.hpp"
#include "platform/hashing.hpp"
#include "support/pack_world.hpp"

namespace varuno {
namespace {

namespace fs = std::filesystem;
namespace packs = mods::packs;
namespace vt = varuno::testing;
using nlohmann::json;

struct TrackedPacks : vt::PackWorld {
    json id_args(json more = json::object()) {
        json args = {{"id", instance.id}};
        args.update(more);
        return args;
    }
    std::vector<fs::path> kept_links() {
        std::vector<fs::path> kept;
        const fs::path folder = dir / "root" / "backups" / "pack-links";
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder)) kept.push_back(entry.path());
        return kept;
    }
    void applied(const json& plan) {
        const auto job = apply(plan);
        ASSERT_EQ(job.status, downloads::status::completed) << job.message;
    }
    // The instance holds p1's files and settings as the pack has them.
    std::string bound() {
        local(a1);
        local(b1);
        fs::create_directories(game_dir() / "config");
        vt::write_file(game_dir() / "config" / "pack.toml", vt::kPackSettings);
        const std::string comparison = compare(catalog_source("p1"));
        ok("bind_tracked_pack", id_args({{"comparisonId", comparison}, {"accepted", true}}));
        return vt::read_file(link_record());
    }
    json choice(const json& file) {
        return {{"name", file["name"]},
                {"local_sha512", file["local_sha512"]},
                {"expected_sha512", file["expected_sha512"]}};
    }
};

TEST_F(TrackedPacks, ImportedThenSyncedThenRepairedThenUnlinked) {
    // Imported from the catalog and applied: the link is the instance's record.
    applied(ok("plan_pack_import", import_args(catalog_source("p1"))));
    EXPECT_EQ(vt::read_file(mods / "a.jar"), a1.jar.bytes);
    EXPECT_EQ(vt::read_file(game_dir() / "config" / "pack.toml"), vt::kPackSettings);
    ASSERT_TRUE(fs::exists(link_record())) << "an applied import must leave its link";
    const json link = ok("tracked_pack", id_args());
    EXPECT_EQ(link["origin"]["version_id"], "p1");
    EXPECT_EQ(link["files"].size(), 2u);
    EXPECT_EQ(vt::read_file(link_record()), reply("tracked_pack", id_args()).json)
        << "written compact, in key order";

    // The newer release is found; the beta after it is not offered.
    const json check = ok("check_tracked_pack", id_args());
    EXPECT_EQ(answer_keys("check_tracked_pack", id_args()),
              (std::vector<std::string>{"link", "available", "candidate", "changed_files",
                                        "checked_at"}));
    EXPECT_TRUE(check["available"]);
    EXPECT_EQ(check["candidate"]["id"], "p2");
    EXPECT_EQ(check["changed_files"], 0);
    EXPECT_EQ(check["link"], link);

    // Synced to it: ModA's file is replaced, the link moves to the new release.
    const std::string comparison = compare(catalog_source("p2"));
    applied(ok("plan_pack_sync", id_args({{"comparisonId", comparison}})));
    EXPECT_FALSE(fs::exists(mods / "a.jar"));
    EXPECT_EQ(vt::read_file(mods / "a-2.jar"), a2.jar.bytes);
    EXPECT_EQ(ok("tracked_pack", id_args())["origin"]["version_id"], "p2");
    EXPECT_FALSE(ok("check_tracked_pack", id_args())["available"]);

    // A mod damaged by hand is shown and fetched again; the link stays as it was.
    vt::write_file(mods / "b.jar", "broken");
    const std::string before = vt::read_file(link_record());
    const json files = ok("inspect_pack_repair", id_args());
    ASSERT_EQ(files.size(), 2u) << files.dump();
    EXPECT_EQ(files[0]["status"], "matched");
    EXPECT_EQ(files[1], json({{"name", "b.jar"},
                              {"status", "damaged"},
                              {"bytes", b1.jar.bytes.size()},
                              {"local_sha512", platform::digest_hex(platform::HashKind::sha512,
                                                                    std::string("broken"))},
                              {"expected_sha512", b1.jar.sha512}}));
    const json repair =
        ok("plan_pack_repair", id_args({{"selected", json::array({choice(files[1])})}}));
    EXPECT_EQ(repair["action"], "repair");
    EXPECT_EQ(repair["warnings"], json::array({packs::message::repair_warning}));
    ASSERT_EQ(repair["replacements"].size(), 1u);
    EXPECT_EQ(repair["replacements"][0]["version"], "현재 로컬 파일");
    applied(repair);
    EXPECT_EQ(vt::read_file(mods / "b.jar"), b1.jar.bytes);
    EXPECT_EQ(vt::read_file(link_record()), before);
    EXPECT_EQ(ok("inspect_pack_repair", id_args())[1]["status"], "matched");

    // Unlinked: the record moves, byte for byte, into the kept copies.
    EXPECT_TRUE(ok("unlink_tracked_pack", id_args({{"accepted", true}})).is_null());
    EXPECT_FALSE(fs::exists(link_record()));
    ASSERT_EQ(kept_links().size(), 1u);
    EXPECT_EQ(vt::read_file(kept_links()[0]), before);
    EXPECT_TRUE(ok("tracked_pack", id_args()).is_null());
    EXPECT_EQ(refusal("unlink_tracked_pack", id_args({{"accepted", true}})),
              app::sentence::no_link_record);
    EXPECT_EQ(vt::read_file(mods / "b.jar"), b1.jar.bytes) << "unlinking keeps the mods";
}

TEST_F(TrackedPacks, BindingMatchingFilesAndTheAutomaticSwitch) {
    const std::string first = bound();
    const json link = json::parse(first);
    EXPECT_FALSE(link["auto_check"]);
    EXPECT_TRUE(kept_links().empty());

    const std::string switched = reply("automatic_tracked_pack", id_args({{"enabled", true}})).json;
    EXPECT_TRUE(json::parse(switched)["auto_check"]);
    EXPECT_EQ(vt::read_file(link_record()), switched);

    // Bound again to the same project: the switch stays, the old record is kept.
    const std::string comparison = compare(catalog_source("p1"));
    const json again =
        ok("bind_tracked_pack", id_args({{"comparisonId", comparison}, {"accepted", true}}));
    EXPECT_TRUE(again["auto_check"]);
    ASSERT_EQ(kept_links().size(), 1u);
    EXPECT_EQ(vt::read_file(kept_links()[0]), switched);

    // A deleted mod and an edited setting count one each.
    fs::remove(mods / "b.jar");
    vt::write_file(game_dir() / "config" / "pack.toml", "x=2\n");
    EXPECT_EQ(ok("check_tracked_pack", id_args())["changed_files"], 2);

    const std::string other = compare(catalog_source("p1"));
    EXPECT_EQ(refusal("bind_tracked_pack", id_args({{"comparisonId", other}, {"accepted", false}})),
              app::sentence::bind_not_accepted);
    EXPECT_EQ(refusal("bind_tracked_pack", id_args({{"comparisonId", other}, {"accepted", true}})),
              app::sentence::bind_needs_matched_files);
    EXPECT_EQ(refusal("unlink_tracked_pack", id_args({{"accepted", false}})),
              app::sentence::unlink_not_accepted);

    // Another loader version than the pack's: neither checked nor repaired.
    instance = put(instance.id, "fabric", "0.14.0");
    EXPECT_EQ(refusal("check_tracked_pack", id_args()), app::sentence::tracked_environment_changed);
    EXPECT_EQ(refusal("inspect_pack_repair", id_args()),
              packs::message::repair_environment_differs);
}

TEST_F(TrackedPacks, ARepairPlanIsRefusedWhenTheLinkChangesWhilePlanning) {
    bound();
    vt::write_file(mods / "b.jar", "broken");
    const json files = ok("inspect_pack_repair", id_args());
    const json selected = json::array({choice(files[1])});

    EXPECT_EQ(refusal("plan_pack_repair", id_args({{"selected", json::array()}})),
              packs::message::repair_nothing_chosen);
    EXPECT_EQ(refusal("plan_pack_repair",
                      id_args({{"selected", json::array({choice(files[1]), choice(files[1])})}})),
              packs::message::repair_choice_twice);
    EXPECT_EQ(refusal("plan_pack_repair", id_args({{"selected", json::array({choice(files[0])})}})),
              packs::message::repair_target_changed);

    // The record is rewritten while the catalog is asked about the project.
    const std::string project = catalog.project_json("ModB");
    https.handle_prefix(fakes::kCatalogApi + "/v2/project/ModB",
                        [this, project](const fakes::FakeRequest&) {
                            json link = json::parse(vt::read_file(link_record()));
                            link["auto_check"] = !link["auto_check"].get<bool>();
                            vt::write_file(link_record(), link.dump());
                            return fakes::FakeCatalog::status(200, project);
                        });
    EXPECT_EQ(refusal("plan_pack_repair", id_args({{"selected", selected}})),
              packs::message::link_changed_since_review);
    EXPECT_TRUE(core->mod_plans.copy().empty());

    // A plan made against one record is not applied against another.
    https.handle_prefix(
        fakes::kCatalogApi + "/v2/project/ModB",
        [project](const fakes::FakeRequest&) { return fakes::FakeCatalog::status(200, project); });
    const json plan = ok("plan_pack_repair", id_args({{"selected", selected}}));
    const bool automatic = json::parse(vt::read_file(link_record()))["auto_check"];
    ok("automatic_tracked_pack", id_args({{"enabled", !automatic}}));
    EXPECT_EQ(refusal("install_mods",
                      {{"planId", plan["id"]}, {"accepted", true}, {"sharedAccepted", false}}),
              packs::message::link_changed_since_review);
}

}  // namespace
}  // namespace varuno
