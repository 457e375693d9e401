// Mod files whose names are not UTF-8 (a Latin-1 name, a CP949 name from a Korean archive) beside
// a catalog mod: every mods command lists, counts and plans the others as usual, and shows such a
// file under what is known of it; a shown name more than one file answers to acts on none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "base/text.hpp"
#include "fakes/fake_catalog.hpp"
#include "mods/mods_folder.hpp"
#include "support/catalog_mods_fixture.hpp"
#include "support/jar_fixture.hpp"
#include "support/mods_instance.hpp"
#include "support/png_fixture.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

constexpr const char* kLatin1 = "caf\xe9.jar";             // café in Latin-1
constexpr const char* kCp949 = "\xb8\xf0\xb5\xe5.jar";     // 모드 in CP949
// As the page is shown them.
const std::string kLatin1Shown = base::decode_output_line(kLatin1);
const std::string kCp949Shown = base::decode_output_line(kCp949);

fakes::WorldVersion release(std::string id, std::string project, std::string date) {
    return {.id = id,
            .project_id = project,
            .version_number = "n-" + id,
            .files = {{.filename = id + ".jar"}},
            .date_published = std::move(date)};
}

fakes::CatalogWorld world() {
    fakes::CatalogWorld w;
    for (std::string id : {"AAAA", "CCCC"})
        w.projects.push_back({.id = id, .title = "T-" + id, .categories = {"fabric"}});
    w.versions = {release("a2", "AAAA", "2024-02-01T00:00:00Z"),
                  release("a1", "AAAA", "2024-01-01T00:00:00Z"),
                  release("c1", "CCCC", "2024-01-01T00:00:00Z")};
    return w;
}

struct UnreadableNames : vt::ModsInstance {
    fakes::FakeCatalog catalog{https, world()};
    std::vector<mods::Installed> journal;

    void SetUp() override {
        vt::ModsInstance::SetUp();
        vt::install_catalog_mod(catalog, folder, journal, "a1", "AAAA");
        vt::write_jar(folder / kLatin1, {{"fabric.mod.json", R"({"icon":"icon.png"})"},
                                         {"icon.png", vt::make_png(16, 16)}});
        vt::write_file(folder / (std::string(kCp949) + ".disabled"), "cp949 named");
    }
    json with_id(json args) {
        args["id"] = instance.id;
        return args;
    }
    // In byte order: equal titles keep the folder's own order.
    static std::vector<std::string> names(const json& list, const char* key) {
        std::vector<std::string> out;
        for (const auto& item : list) out.push_back(item[key]);
        std::ranges::sort(out);
        return out;
    }
};

TEST_F(UnreadableNames, EveryModsCommandGoesOnWithTheOthers) {
    const json listed = ok("installed_mods", with_id({}));
    ASSERT_EQ(listed.size(), 3u) << listed.dump();
    EXPECT_EQ(names(listed, "file_name"),
              (std::vector<std::string>{"a1.jar", kLatin1Shown, kCp949Shown + ".disabled"}));
    EXPECT_EQ(listed[0]["file_name"], "a1.jar");
    EXPECT_EQ(names(listed, "title"),
              (std::vector<std::string>{"T-AAAA", std::string(mods::message::unreadable_mod_file_name),
                                        std::string(mods::message::unreadable_mod_file_name)}));
    for (const auto& mod : listed)
        if (mod["file_name"] == kLatin1Shown) {
            EXPECT_EQ(mod["bytes"], std::filesystem::file_size(folder / kLatin1));
            EXPECT_TRUE(mod["enabled"].get<bool>());
        }

    const json check = ok("check_mod_update", with_id({{"fileName", "a1.jar"}}));
    EXPECT_EQ(check["version_id"], "a2");
    // The two are checked as any manual and any switched-off file are.
    const json rows = ok("check_mod_updates", with_id(json::object()));
    ASSERT_EQ(rows.size(), 3u) << rows.dump();
    for (const auto& row : rows) {
        if (row["file_name"] == "a1.jar") {
            EXPECT_EQ(row["info"], check);
        } else {
            EXPECT_TRUE(row["skipped"].is_string()) << row.dump();
            EXPECT_TRUE(row["error"].is_null()) << row.dump();
        }
    }

    EXPECT_EQ(names(ok("plan_mods", with_id({{"projectId", "CCCC"}}))["mods"], "file_name"),
              std::vector<std::string>{"c1.jar"});
    EXPECT_EQ(names(ok("plan_mod_update", with_id({{"fileName", "a1.jar"}, {"versionId", "a2"}}))
                        ["replacements"],
                    "file_name"),
              std::vector<std::string>{"a1.jar"});
    EXPECT_EQ(names(ok("plan_mod_updates",
                       with_id({{"choices", {{{"file_name", "a1.jar"}, {"version_id", "a2"}}}}}))
                        ["mods"],
                    "file_name"),
              std::vector<std::string>{"a2.jar"});
    EXPECT_EQ(ok("plan_mod_remove", with_id({{"fileName", "a1.jar"}}))["action"], "remove");
    // The page cannot name the bytes: the shown name acts on nothing.
    EXPECT_EQ(refusal("plan_mod_remove", with_id({{"fileName", kLatin1Shown}})),
              mods::message::unreadable_mod_file_name);
    EXPECT_EQ(refusal("toggle_mod", with_id({{"fileName", kLatin1Shown}, {"enabled", false}})),
              mods::message::unreadable_mod_file_name);
    ok("toggle_mod", with_id({{"fileName", "a1.jar"}, {"enabled", false}}));
    ok("toggle_mod", with_id({{"fileName", "a1.jar.disabled"}, {"enabled", true}}));
    EXPECT_TRUE(std::filesystem::exists(folder / kLatin1));
    EXPECT_TRUE(ok("mod_orphans", with_id({}))["items"].is_array());
    const json icons = ok("mod_icons", with_id({}));
    EXPECT_TRUE(icons.contains("file:" + mods::listed_entry_key(kLatin1))) << icons.dump();

    instance.loader_version = "0.15.7";
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    const json snapshot = ok("mod_match_snapshot", with_id({}));
    EXPECT_EQ(names(snapshot["files"], "name"),
              (std::vector<std::string>{"a1.jar", kLatin1Shown, kCp949Shown + ".disabled"}));
}

// Names that decode alike (two Latin-1 names of one length, and a real file whose name holds
// U+FFFD where they have their byte) are three rows with three keys and icons of their own, and
// the name they share acts on none of them.
TEST_F(UnreadableNames, ANameShownForSeveralFilesIsRefused) {
    constexpr const char* kOtherLatin1 = "caf\xe8.jar";  // cafè
    const std::string real = kLatin1Shown;              // the same text, as real UTF-8 bytes
    ASSERT_EQ(base::decode_output_line(kOtherLatin1), real);
    const auto jar_with_icon = [&](const std::string& name) {
        vt::write_jar(folder / name, {{"fabric.mod.json", R"({"icon":"icon.png"})"},
                                      {"icon.png", vt::make_png(16, 16)}});
    };
    jar_with_icon(kOtherLatin1);
    jar_with_icon(real);

    const json listed = ok("installed_mods", with_id({}));
    std::set<std::string> entries;
    int shown_alike = 0;
    for (const auto& mod : listed) {
        entries.insert(mod["entry"].get<std::string>());
        shown_alike += mod["file_name"] == real;
    }
    EXPECT_EQ(shown_alike, 3) << listed.dump();
    EXPECT_EQ(entries.size(), listed.size()) << listed.dump();
    const json icons = ok("mod_icons", with_id({}));
    for (const std::string& raw : {std::string(kLatin1), std::string(kOtherLatin1), real})
        EXPECT_TRUE(icons.contains("file:" + mods::listed_entry_key(raw))) << icons.dump();

    for (const char* command : {"plan_mod_remove", "check_mod_update"})
        EXPECT_EQ(refusal(command, with_id({{"fileName", real}})), mods::message::unreadable_mod_file_name)
            << command;
    EXPECT_EQ(refusal("toggle_mod", with_id({{"fileName", real}, {"enabled", false}})),
              mods::message::unreadable_mod_file_name);
    EXPECT_EQ(refusal("set_mod_pin", with_id({{"fileName", real}, {"pinned", true}})),
              mods::message::unreadable_mod_file_name);
    for (const std::string& raw : {std::string(kLatin1), std::string(kOtherLatin1), real})
        EXPECT_TRUE(std::filesystem::exists(folder / raw)) << raw;
}

}  // namespace
