// Mod icons through the dispatcher against the fake catalog: catalog projects in groups of 64, a
// failing group skipped, and the icons packed in local Fabric JARs within their limits.
#include "mods/mod_icons.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "catalog/catalog_client.hpp"
#include "fakes/fake_catalog.hpp"
#include "instances/instance_store.hpp"
#include "mods/mods_folder.hpp"
#include "platform/base64.hpp"
#include "platform/safe_path.hpp"
#include "support/mods_instance.hpp"
#include "support/jar_fixture.hpp"
#include "support/png_fixture.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// One more than a full group of 64, so the second request has to carry exactly one project.
constexpr std::size_t kProjects = 65;

// Zero-padded to two digits, which gives P00 to P64.
std::string project(std::size_t n) {
    return fmt::format("P{:02}", n);
}
std::string icon(std::size_t n) {
    return fmt::format("https://cdn.modrinth.com/data/{}/icon.png", project(n));
}

// Project 1 gets an icon address on another host, so its icon must be missing from the answers.
// EXTRA is in the catalog although no mod refers to it.
fakes::CatalogWorld world() {
    fakes::CatalogWorld out;
    for (std::size_t n = 0; n < kProjects; ++n)
        out.projects.push_back({.id = project(n), .icon_url = icon(n)});
    out.projects[1].icon_url = "https://api.modrinth.com/data/P01/icon.png";  // not the file host
    out.projects.push_back(
        {.id = "EXTRA", .icon_url = "https://cdn.modrinth.com/data/EXTRA/icon.png"});
    return out;
}

// The form-encoded query value (ASCII ids: only percent escapes).
std::string form_decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape needs two digits after the percent sign. For "%5B" the digits "5B" are read in
        // base 16 and give "[", and the index then skips both.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i] == '+' ? ' ' : s[i];
        }
    }
    return out;
}

std::string data_url(const std::string& png) {
    return "data:image/png;base64," + platform::base64_encode(png);
}

struct ModIcons : vt::ModsInstance {
    // The fake server comes from the base, which is constructed before this member and so is ready
    // here.
    fakes::FakeCatalog catalog{https, world()};
    std::vector<mods::Installed> journal;

    // The file is a single byte, matching the size in its journal entry, and no JAR at all. An
    // icon for it can only come from the catalog.
    void catalog_mod(const std::string& file, const std::string& project_id) {
        vt::write_file(folder / file, "x");
        mods::Installed entry = mods::manual_install(file, 1);
        entry.project_id = project_id;
        entry.version_id = "v";
        journal.push_back(entry);
        vt::write_file(folder / mods::kJournalFileName, mods::write_mods_journal(journal));
    }
    json icons() {
        auto reply = vt::call_command(dispatcher, "mod_icons", {{"id", instance.id}});
        EXPECT_TRUE(reply.ok) << reply.json;
        // After a failed reply the result is null, so the caller's comparison fails too instead of
        // working on an error text.
        return reply.ok ? json::parse(reply.json) : json();
    }
    // Rebuilds the id list of each project request from the fake's log, in the order sent, by
    // dropping the four characters "ids=" and decoding the rest.
    std::vector<json> project_requests() {
        std::vector<json> groups;
        for (const auto& request : catalog.log())
            if (request.url.ends_with("/v2/projects")) {
                const std::string query = request.query;
                EXPECT_TRUE(query.starts_with("ids="));
                groups.push_back(json::parse(form_decoded(query.substr(4))));
            }
        return groups;
    }
};

TEST_F(ModIcons, NoModsNoRequest) {
    EXPECT_EQ(icons(), json::object());
    EXPECT_TRUE(project_requests().empty());
}

TEST_F(ModIcons, CatalogProjectsInGroupsOf64) {
    for (std::size_t n = 0; n < kProjects; ++n)
        catalog_mod(fmt::format("m{:02}.jar", n), project(n));
    // This makes 66 files but still 65 projects.
    catalog_mod("m00-copy.jar", project(0));  // the same project is asked for once
    const json got = icons();
    const auto groups = project_requests();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].size(), 64u);
    EXPECT_EQ(groups[0][0], project(0));
    EXPECT_EQ(groups[1], json::array({project(64)}));
    // 65 projects less P01, whose icon address is refused, leaves 64 icons.
    EXPECT_EQ(got.size(), kProjects - 1);
    EXPECT_EQ(got[project(64)], icon(64));
    EXPECT_FALSE(got.contains(project(1)));

    // The first group fails, the second still answers; a project not asked for is not added.
    catalog.fault_next("/v2/projects", fakes::FakeCatalog::status(500));
    // The faults are used up in order: the first group gets the 500, the second this answer. It
    // also holds EXTRA, which was never asked for and must be dropped.
    catalog.fault_next(
        "/v2/projects",
        fakes::FakeCatalog::status(
            200, json::array({
                                 {{"id", project(64)}, {"icon_url", icon(64)}},
                                 {{"id", "EXTRA"},
                                  {"icon_url", "https://cdn.modrinth.com/data/EXTRA/icon.png"}},
                             })
                     .dump()));
    EXPECT_EQ(icons(), json({{project(64), icon(64)}}));
}

TEST_F(ModIcons, LocalJarIconsWithinLimits) {
    const std::string png = vt::make_png(16, 16);
    const std::string other = vt::make_png(32, 32);
    // Builds a JAR from its icon field, a filler class and one image. The field and the entry name
    // are separate, so they can disagree.
    const auto jar = [&](const std::string& file, const json& icon_field, const std::string& entry,
                         const std::string& bytes) {
        vt::write_jar(folder / file,
                      {{"fabric.mod.json", json{{"id", "x"}, {"icon", icon_field}}.dump()},
                       {"a/A.class", "c"},
                       {entry, bytes}});
    };
    jar("named.jar", "assets/x/icon.png", "assets/x/icon.png", png);
    // The larger size names big.png, which is not in the JAR, so the reader has to fall back to
    // the 16 entry. A disabled file still gets its icon.
    jar("sizes.jar.disabled", {{"32", "big.png"}, {"16", "small.png"}}, "small.png", png);
    // Both images exist, so the larger declared size wins: "128" gives l.png, even though that
    // image is really 32 by 32.
    vt::write_jar(folder / "preferred.jar",
                  {{"fabric.mod.json", R"({"icon":{"16":"s.png","128":"l.png"}})"},
                   {"s.png", png},
                   {"l.png", other}});
    // The entry exists under this very name, so it is the ".." in the path that rules it out.
    jar("dots.jar", "assets/../icon.png", "assets/../icon.png", png);
    // A leading slash is not stripped to match the entry icon.png; the icon is left out.
    jar("root.jar", "/icon.png", "icon.png", png);
    // Only the width is too large here; a height of 10 does not save it.
    jar("wide.jar", "icon.png", "icon.png", vt::make_png(513, 10));
    // A real PNG padded with zero bytes to exactly one byte over the limit, so only its size can
    // rule it out.
    jar("heavy.jar", "icon.png", "icon.png",
        png + std::string(mods::kMaxJarIconBytes + 1 - png.size(), '\0'));
    jar("not-png.jar", "icon.png", "icon.png", std::string(100, 'p'));
    // A file that cannot be opened as an archive is passed over without failing the command.
    vt::write_file(folder / "broken.jar", "not a zip");
    catalog_mod("catalog.jar", project(3));
    // The catalog is down: the local icons still come.
    catalog.fault("/v2/projects", fakes::FakeCatalog::status(503));
    // Local icons are keyed by "file:" and the name on disk, which keeps them apart from the bare
    // project ids of the catalog.
    EXPECT_EQ(icons(), json({{"file:named.jar", data_url(png)},
                             {"file:sizes.jar.disabled", data_url(png)},
                             {"file:preferred.jar", data_url(other)}}));
    EXPECT_EQ(mods::read_jar_icon(folder / "heavy.jar"), std::nullopt);
}

TEST_F(ModIcons, BadCatalogIdFailsTheCommand) {
    // The slash makes the id invalid. Unlike a failing group, which is skipped, this fails the
    // whole command before a request goes out.
    catalog_mod("a.jar", "a/b");
    auto reply = vt::call_command(dispatcher, "mod_icons", {{"id", instance.id}});
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(json::parse(reply.json), std::string(catalog::kBadCatalogId));
    EXPECT_TRUE(project_requests().empty());
}

TEST(ModIconPaths, LocalFilesInListingOrder) {
    mods::Installed catalog_entry = mods::manual_install("c.jar", 1);
    catalog_entry.project_id = "P";
    // b comes before a, and the result keeps that order instead of sorting. The entry with a
    // project is left out, as its icon comes from the catalog.
    const std::vector<mods::Installed> listed = {mods::manual_install("b.jar.disabled", 1),
                                                 catalog_entry, mods::manual_install("a.jar", 1)};
    const fs::path folder = "/data/mods";
    auto paths = mods::mod_icon_paths(listed, folder);
    ASSERT_TRUE(paths);
    EXPECT_EQ(*paths,
              (std::vector<std::pair<std::string, fs::path>>{
                  {"b.jar.disabled", folder / "b.jar.disabled"}, {"a.jar", folder / "a.jar"}}));
    // One unsafe name refuses the whole list, although a.jar on its own would be fine.
    const std::vector<mods::Installed> unsafe = {mods::manual_install("a.jar", 1),
                                                 mods::manual_install("x:y.jar", 1)};
    EXPECT_EQ(mods::mod_icon_paths(unsafe, folder).error().message, platform::kUnsafePathMessage);
}

}  // namespace
