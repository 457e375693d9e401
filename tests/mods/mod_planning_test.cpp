// Mod planning over catalog worlds held in memory: one table of dependency graphs and folder
// states, each planned from a fresh data root, with the plan's files or its refusal.
#include "mods/mod_planning.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "mods/mod_identity.hpp"
#include "mods/mod_pins.hpp"
#include "mods/mods_folder.hpp"
#include "mods/update_checks.hpp"
#include "mods/update_policy.hpp"
#include "mods_root.hpp"
#include "platform/hashing.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;

namespace {

std::string file_bytes(const std::string& version_id) {
    return "jar bytes of " + version_id;
}

struct Release {
    std::string id;
    std::string project;
    std::vector<catalog::Dependency> dependencies{};
    std::string type = "release";
    std::string date = "2024-01-01T00:00:00Z";
    std::string file{};      // "<id>.jar" when empty
    std::uint64_t size = 0;  // the bytes' own size when 0
};

catalog::Dependency requires_project(std::string project) {
    return {.version_id = std::nullopt,
            .project_id = std::move(project),
            .dependency_type = "required"};
}
catalog::Dependency requires_version(std::string version, std::string project) {
    return {.version_id = std::move(version),
            .project_id = std::move(project),
            .dependency_type = "required"};
}
catalog::Dependency incompatible(std::string project) {
    return {.version_id = std::nullopt,
            .project_id = std::move(project),
            .dependency_type = "incompatible"};
}

// A catalog in memory: every release fits 1.20.1 and Fabric.
struct World {
    std::map<std::string, catalog::Project> projects;
    std::vector<catalog::Version> versions;

    void project(const std::string& id, std::string type = "mod", std::string client = "required") {
        catalog::Project& p = projects[id];
        p.title = "T-" + id;
        p.project_type = std::move(type);
        p.client_side = std::move(client);
        p.license.id = "MIT";
    }
    const catalog::Version& add(Release r) {
        if (!projects.contains(r.project)) project(r.project);
        const std::string bytes = file_bytes(r.id);
        catalog::File file{
            .url =
                fmt::format("https://cdn.modrinth.com/data/{}/versions/{}/f.jar", r.project, r.id),
            .filename = r.file.empty() ? r.id + ".jar" : r.file,
            .size = r.size ? r.size : bytes.size(),
            .hashes = {{"sha1", platform::digest_hex(platform::HashKind::sha1, bytes)},
                       {"sha512", platform::digest_hex(platform::HashKind::sha512, bytes)}},
            .primary = true};
        catalog::Version& v = versions.emplace_back();
        v.id = r.id;
        v.project_id = r.project;
        v.version_number = "n-" + r.id;
        v.version_type = r.type;
        v.game_versions = {"1.20.1"};
        v.loaders = {"fabric"};
        v.files = {file};
        v.dependencies = r.dependencies;
        v.date_published = r.date;
        return versions.back();
    }
    const catalog::Version& version(const std::string& id) const {
        return *std::ranges::find(versions, id, &catalog::Version::id);
    }
    mods::CatalogReads reads() const {
        return {.site = {},
                .project = [this](std::string_view id) -> Result<catalog::Project> {
                    auto it = projects.find(std::string(id));
                    if (it == projects.end()) return fail("no project");
                    return it->second;
                },
                .version = [this](std::string_view id) -> Result<catalog::Version> {
                    auto it = std::ranges::find(versions, id, &catalog::Version::id);
                    if (it == versions.end()) return fail("no version");
                    return *it;
                },
                .project_versions = [this](std::string_view id, const instances::Instance&)
                    -> Result<std::vector<catalog::Version>> {
                    std::vector<catalog::Version> out;
                    for (const auto& v : versions)
                        if (v.project_id == id) out.push_back(v);
                    return out;
                }};
    }
};

struct Folder {
    mods::test::ModsRoot root;
    instances::Instance instance = root.put(1);
    fs::path mods = mods::resolve_mods_folder(root.paths, instance).value();
    std::vector<mods::Installed> journal;

    // The release's file in the folder, recorded as installed from the catalog.
    mods::Installed& install(const catalog::Version& v, std::string name = {}, bool enabled = true,
                             bool pinned = false) {
        if (name.empty()) name = v.files[0].filename;
        fs::create_directories(mods);
        const std::string bytes = file_bytes(v.id);
        varuno::testing::write_file(mods / (enabled ? name : name + ".disabled"), bytes);
        mods::Installed entry = mods::manual_install(name, bytes.size());
        entry.project_id = v.project_id;
        entry.version_id = v.id;
        entry.title = "T-" + v.project_id;
        entry.version = v.version_number;
        entry.sha1 = platform::digest_hex(platform::HashKind::sha1, bytes);
        entry.pinned = pinned;
        journal.push_back(entry);
        varuno::testing::write_file(mods / mods::kJournalFileName,
                                    mods::write_mods_journal(journal));
        return journal.back();
    }
    void policy(const std::string& word) {
        ASSERT_TRUE(
            storage::put_setting(root.paths, mods::kDefaultPolicySetting, "\"" + word + "\""));
    }
};

struct GraphCase {
    std::string name;
    std::function<void(World&, Folder&)> setup;
    mods::ModAction action;
    std::vector<std::string> requested;
    std::string error{};                      // empty: a plan is expected
    std::vector<std::string> files{};         // planned file names, in plan order
    std::vector<std::string> dependencies{};  // dependency_ids, sorted
    std::vector<std::string> replaced{};      // replaced file names
};

// A root that requires `count` further projects, each its own.
void fan_out(World& world, std::size_t count) {
    std::vector<catalog::Dependency> deps;
    for (std::size_t n = 0; n < count; ++n) {
        const std::string id = fmt::format("p{:03}", n);
        world.add({.id = "v" + id, .project = id});
        deps.push_back(requires_project(id));
    }
    world.add({.id = "root1", .project = "root", .dependencies = deps});
}

std::string limit_sentence(std::size_t limit) {
    return fmt::format(fmt::runtime(mods::message::project_limit), limit);
}

std::string incompatible_sentence(const std::string& a, const std::string& b) {
    return fmt::format(fmt::runtime(mods::message::declared_incompatible), a, b);
}

std::string policy_sentence(const std::string& project, const std::string& type) {
    return fmt::format(fmt::runtime(mods::message::policy_refuses_release), project, type);
}

std::string pinned_sentence(const std::string& title, const std::string& version) {
    mods::Installed entry;
    entry.title = title;
    entry.version = version;
    return mods::pinned_mod_message(entry);
}

using A = mods::ModAction;

const std::vector<GraphCase>& graph_cases() {
    static const std::vector<GraphCase> cases = {
        {"cycle of two is planned once each",
         [](World& w, Folder&) {
             w.add({.id = "a1", .project = "A", .dependencies = {requires_project("B")}});
             w.add({.id = "b1", .project = "B", .dependencies = {requires_project("A")}});
         },
         A::install,
         {"a1"},
         "",
         {"a1.jar", "b1.jar"},
         {"B"}},
        {"requested version against a dependency's version",
         [](World& w, Folder&) {
             w.add({.id = "a1", .project = "A", .dependencies = {requires_version("b2", "B")}});
             w.add({.id = "b1", .project = "B"});
             w.add({.id = "b2", .project = "B"});
         },
         A::install,
         {"a1", "b1"},
         std::string(mods::message::dependency_versions_conflict)},
        {"a dependency on a requested project takes the requested version",
         [](World& w, Folder&) {
             w.add({.id = "a1", .project = "A", .dependencies = {requires_project("B")}});
             w.add({.id = "b1", .project = "B"});
             w.add({.id = "b2", .project = "B"});
         },
         A::install,
         {"b1", "a1"},
         "",
         {"a1.jar", "b1.jar"},
         {}},
        {"64 projects pass", [](World& w, Folder&) { fan_out(w, 63); }, A::install, {"root1"}},
        {"the 65th project is refused",
         [](World& w, Folder&) { fan_out(w, 64); },
         A::install,
         {"root1"},
         limit_sentence(64)},
        {"an import of 256 projects passes",
         [](World& w, Folder&) { fan_out(w, 255); },
         A::import,
         {"root1"}},
        {"the 257th project of an import is refused",
         [](World& w, Folder&) { fan_out(w, 256); },
         A::import,
         {"root1"},
         limit_sentence(256)},
        {"a disabled installed dependency is not met",
         [](World& w, Folder& f) {
             w.add({.id = "a1", .project = "A", .dependencies = {requires_project("B")}});
             f.install(w.add({.id = "b1", .project = "B"}), "b.jar", /*enabled=*/false);
         },
         A::install,
         {"a1"},
         fmt::format(fmt::runtime(mods::message::installed_disabled), "T-B")},
        {"the request is declared incompatible by a staying mod",
         [](World& w, Folder& f) {
             w.add({.id = "a1", .project = "A"});
             f.install(w.add({.id = "c1", .project = "C", .dependencies = {incompatible("A")}}));
         },
         A::install,
         {"a1"},
         incompatible_sentence("T-C", "T-A")},
        {"the request declares a staying mod incompatible",
         [](World& w, Folder& f) {
             w.add({.id = "a1", .project = "A", .dependencies = {incompatible("C")}});
             f.install(w.add({.id = "c1", .project = "C"}));
         },
         A::install,
         {"a1"},
         incompatible_sentence("T-A", "T-C")},
        {"an update is held by the stable channel",
         [](World& w, Folder& f) {
             f.install(w.add({.id = "a1", .project = "A"}));
             w.add({.id = "a2", .project = "A", .type = "beta", .date = "2024-02-01T00:00:00Z"});
         },
         A::update,
         {"a2"},
         policy_sentence("A", "beta")},
        {"notify installs no update",
         [](World& w, Folder& f) {
             f.install(w.add({.id = "a1", .project = "A"}));
             w.add({.id = "a2", .project = "A", .date = "2024-02-01T00:00:00Z"});
             f.policy("notify");
         },
         A::update,
         {"a2"},
         policy_sentence("A", "release")},
        {"hold installs no update",
         [](World& w, Folder& f) {
             f.install(w.add({.id = "a1", .project = "A"}));
             w.add({.id = "a2", .project = "A", .date = "2024-02-01T00:00:00Z"});
             f.policy("hold");
         },
         A::update,
         {"a2"},
         policy_sentence("A", "release")},
        {"an update replaces the installed file",
         [](World& w, Folder& f) {
             f.install(w.add({.id = "a1", .project = "A"}));
             w.add({.id = "a2", .project = "A", .date = "2024-02-01T00:00:00Z"});
         },
         A::update,
         {"a2"},
         "",
         {"a2.jar"},
         {},
         {"a1.jar"}},
        {"of two dependency releases at one instant the later listed wins",
         [](World& w, Folder& f) {
             f.install(w.add({.id = "a1", .project = "A"}));
             w.add({.id = "a2",
                    .project = "A",
                    .dependencies = {requires_project("D")},
                    .date = "2024-02-01T00:00:00Z"});
             w.add({.id = "d1", .project = "D", .date = "2024-03-01T00:00:00Z"});
             w.add({.id = "d2", .project = "D", .date = "2024-03-01T09:00:00+09:00"});
         },
         A::update,
         {"a2"},
         "",
         {"a2.jar", "d2.jar"},
         {"D"},
         {"a1.jar"}},
        {"a +09:00 date is compared as an instant",
         [](World& w, Folder& f) {
             f.install(w.add({.id = "a1", .project = "A"}));
             w.add({.id = "a2",
                    .project = "A",
                    .dependencies = {requires_project("D")},
                    .date = "2024-02-01T00:00:00Z"});
             w.add({.id = "d1", .project = "D", .date = "2024-01-01T16:00:00Z"});
             w.add({.id = "d2", .project = "D", .date = "2024-01-02T00:00:00+09:00"});
         },
         A::update,
         {"a2"},
         "",
         {"a2.jar", "d1.jar"},
         {"D"},
         {"a1.jar"}},
        {"a pinned mod is not updated",
         [](World& w, Folder& f) {
             f.install(w.add({.id = "a1", .project = "A"}), "", true, /*pinned=*/true);
             w.add({.id = "a2", .project = "A", .date = "2024-02-01T00:00:00Z"});
         },
         A::update,
         {"a2"},
         pinned_sentence("T-A", "n-a1")},
        {"file names equal in full Unicode lower case",
         [](World& w, Folder&) {
             w.add({.id = "a1",
                    .project = "A",
                    .dependencies = {requires_project("B")},
                    .file = "Ärger.jar"});
             w.add({.id = "b1", .project = "B", .file = "ärger.jar"});
         },
         A::install,
         {"a1"},
         std::string(mods::message::same_planned_file_name)},
        {"an installed dependency under another name is not planned again",
         [](World& w, Folder& f) {
             w.add({.id = "a1", .project = "A", .dependencies = {requires_project("B")}});
             f.install(w.add({.id = "b1", .project = "B"}), "b-renamed.jar");
         },
         A::install,
         {"a1"},
         "",
         {"a1.jar"},
         {"B"}},
    };
    return cases;
}

TEST(ModPlanning, DependencyGraphs) {
    for (const GraphCase& c : graph_cases()) {
        SCOPED_TRACE(c.name);
        World world;
        Folder folder;
        c.setup(world, folder);
        std::vector<catalog::Version> requested;
        for (const auto& id : c.requested) requested.push_back(world.version(id));
        const mods::PlanBasis basis{
            .instance = folder.instance,
            .installed = mods::installed_mod_files(folder.root.paths, folder.instance.id).value(),
            .revision = "r",
            .policy = mods::load_update_policy(folder.root.paths, folder.instance.id).value()};
        auto plan = mods::assemble_mod_plan(folder.root.paths, world.reads(), basis, requested,
                                            c.action, 7);
        if (!c.error.empty()) {
            EXPECT_EQ(mods::test::error_of(plan), c.error);
            continue;
        }
        ASSERT_TRUE(plan) << plan.error().message;
        if (!c.files.empty()) {
            std::vector<std::string> names;
            for (const auto& m : plan->mods) names.push_back(m.file_name);
            EXPECT_EQ(names, c.files);
            auto deps = plan->dependency_ids;
            std::ranges::sort(deps);
            EXPECT_EQ(deps, c.dependencies);
        }
        std::vector<std::string> replaced;
        for (const auto& r : plan->replacements) replaced.push_back(r.file_name);
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(plan->warnings.back(), mods::message::metadata_limits_warning);
        EXPECT_EQ(plan->action, c.action);
        EXPECT_EQ(plan->revision, "r");
    }
}

}  // namespace
