#pragma once
// A catalog modpack with real mods behind it, for the import, sync, tracking and repair tests:
// three mod projects (ModA in two releases, ModB, and ModC that the pack offers as optional),
// and the modpack project "PackProj" whose releases p1 and p2 carry a settings file and list
// those mods by their served addresses and digests.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "downloads/job.hpp"
#include "downloads/job_manager.hpp"
#include "fakes/fake_catalog.hpp"
#include "mods/mod_plan_records.hpp"
#include "support/pack_commands.hpp"

namespace varuno::testing {

inline const std::string kPackProject = "PackProj";
inline const std::string kPackSettings = "x=1\n";

// One mod release of the world: its project, version and file, with the JAR's bytes.
struct WorldMod {
    std::string project;
    std::string version;
    std::string filename;
    fakes::BuiltJar jar;

    std::string url() const {
        return fakes::kCatalogCdn + "/data/" + project + "/versions/" + version + "/" + filename;
    }
    nlohmann::json index_file() const {
        nlohmann::json file =
            pack_index_file("mods/" + filename, jar.bytes.size(), jar.sha1, jar.sha512);
        file["downloads"] = {url()};
        return file;
    }
};

inline WorldMod world_mod(std::string project, std::string version, std::string filename) {
    auto jar = fakes::build_jar({{"fabric.mod.json", R"({"id":")" + project + R"("})"},
                                 {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\n"},
                                 {"release.txt", version}});
    return {std::move(project), std::move(version), std::move(filename), std::move(jar)};
}

struct PackWorld : PackCommands {
    WorldMod a1 = world_mod("ModA", "A1", "a.jar");
    WorldMod a2 = world_mod("ModA", "A2", "a-2.jar");
    WorldMod b1 = world_mod("ModB", "B1", "b.jar");
    WorldMod c1 = world_mod("ModC", "C1", "c.jar");
    std::string pack1 = pack_bytes("p1.mrpack", "1.0.0", {a1, b1});
    std::string pack2 = pack_bytes("p2.mrpack", "2.0.0", {a2, b1});
    fakes::FakeCatalog catalog{https, world()};
    int disk_packs = 0;

    // The pack's index: the mods given as required, ModC as optional, and one settings file.
    std::vector<PackEntry> pack_entries(const std::string& version,
                                        const std::vector<WorldMod>& mods) {
        nlohmann::json files = nlohmann::json::array();
        for (const WorldMod& mod : mods) files.push_back(mod.index_file());
        nlohmann::json optional = c1.index_file();
        optional["env"] = {{"client", "optional"}, {"server", "optional"}};
        files.push_back(optional);
        nlohmann::json index = pack_index(files);
        index["versionId"] = version;
        return {pack_index_entry(index), {"overrides/config/pack.toml", kPackSettings}};
    }
    std::string pack_bytes(const std::string& name, const std::string& version,
                           const std::vector<WorldMod>& mods) {
        return read_file(pack(pack_entries(version, mods), name));
    }
    fakes::CatalogWorld world() {
        fakes::CatalogWorld w;
        for (const char* id : {"ModA", "ModB", "ModC"})
            w.projects.push_back({.id = id, .title = std::string(id) + " 모드"});
        w.projects.push_back({.id = kPackProject, .title = "묶음", .project_type = "modpack"});
        for (const WorldMod* mod : {&a1, &a2, &b1, &c1})
            w.versions.push_back({.id = mod->version,
                                  .project_id = mod->project,
                                  .version_number = mod->version,
                                  .files = {{.filename = mod->filename, .bytes = mod->jar.bytes}}});
        const auto release = [&](std::string id, std::string number, std::string published,
                                 std::string type, const std::string& bytes) {
            fakes::WorldVersion v{.id = std::move(id),
                                  .project_id = kPackProject,
                                  .version_number = std::move(number),
                                  .version_type = std::move(type)};
            v.files = {{.filename = v.id + ".mrpack", .bytes = bytes}};
            v.date_published = std::move(published);
            return v;
        };
        w.versions.push_back(release("p1", "1.0.0", "2024-01-01T00:00:00Z", "release", pack1));
        w.versions.push_back(release("p2", "2.0.0", "2024-02-01T00:00:00Z", "release", pack2));
        // A newer beta is never offered.
        w.versions.push_back(release("p3", "3.0.0-beta", "2024-03-01T00:00:00Z", "beta", pack2));
        return w;
    }

    // The catalog release taken as a pack source of the instance.
    std::string catalog_source(const std::string& version) {
        return ok("inspect_catalog_pack",
                  {{"id", instance.id}, {"projectId", kPackProject}, {"versionId", version}})["id"];
    }
    std::string disk_source(const std::string& version, const std::vector<WorldMod>& mods) {
        const std::string name = "disk-" + std::to_string(++disk_packs) + ".mrpack";
        return choose(pack(pack_entries(version, mods), name))["id"];
    }
    nlohmann::json import_args(const std::string& source,
                               nlohmann::json optional = nlohmann::json::array()) {
        return {{"id", instance.id}, {"sourceId", source}, {"optional", std::move(optional)}};
    }
    std::string compare(const std::string& source) {
        return ok("compare_pack", import_args(source))["id"];
    }
    // The stored copy of a plan the page was answered.
    mods::ModPlan stored_plan(const nlohmann::json& answer) {
        return core->mod_plans.copy().at(answer["id"].get<std::string>());
    }
    // Applies a plan through `install_mods` and waits for its job to end.
    downloads::Job apply(const nlohmann::json& plan) {
        const std::string job =
            ok("install_mods",
               {{"planId", plan["id"]}, {"accepted", true}, {"sharedAccepted", false}});
        for (;;) {
            auto found = core->downloads->find_job(job);
            if (found && !downloads::is_active_status(found->status) &&
                !core->protecting_data.load())
                return *found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    std::filesystem::path link_record() { return game_dir() / ".varuno-pack.json"; }
    void local(const WorldMod& mod) { write_file(mods / mod.filename, mod.jar.bytes); }
};

}  // namespace varuno::testing
