// The modpack catalog against the fake catalog: the search, the releases of a modpack, one
// release taken as a pack source, and the catalog packs an earlier run left.
#include "app/commands/pack_catalog_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mods/packs/catalog/pack_catalog.hpp"
#include "storage/storage_cleanup.hpp"
#include "support/pack_commands.hpp"

namespace varuno {
namespace {

namespace fs = std::filesystem;
namespace packs = mods::packs;
namespace vt = varuno::testing;
using nlohmann::json;

const std::string kProject = "PackProj";

fakes::WorldVersion release(std::string id, std::string published,
                            std::vector<fakes::WorldFile> files) {
    fakes::WorldVersion v{.id = std::move(id), .project_id = kProject};
    v.files = std::move(files);
    v.date_published = std::move(published);
    return v;
}

struct PackCatalog : vt::PackCommands {
    std::string pack_bytes = vt::read_file(pack({vt::pack_index_entry()}, "served.mrpack"));
    fakes::FakeCatalog catalog{https, world()};

    fakes::CatalogWorld world() {
        fakes::CatalogWorld w;
        w.projects.push_back({.id = kProject,
                              .title = "묶음",
                              .project_type = "modpack",
                              .icon_url = std::string("https://example.com/icon.png")});
        w.projects.push_back({.id = "ModProj", .title = "Mod"});
        w.versions.push_back(release("v1", "2024-02-01T00:00:00Z",
                                     {{.filename = "pack.mrpack", .bytes = pack_bytes}}));
        w.versions.push_back(release("bad", "2024-03-01T00:00:00Z",
                                     {{.filename = "bad.mrpack", .bytes = "not a zip"}}));
        // Not listed: no ".mrpack" in exact case.
        w.versions.push_back(release("zip", "2024-05-01T00:00:00Z", {{.filename = "p.zip"}}));
        w.versions.push_back(release("upper", "2024-05-01T00:00:00Z", {{.filename = "p.MRPACK"}}));
        // A primary JAR before the pack file: the pack file is taken.
        w.versions.push_back(
            release("jar-first", "2024-01-01T00:00:00Z",
                    {{.filename = "x.jar"},
                     {.filename = "x.mrpack", .bytes = pack_bytes, .primary = false}}));
        w.versions.push_back(release("tie-b", "2024-02-01T00:00:00Z",
                                     {{.filename = "t.mrpack", .bytes = pack_bytes}}));
        return w;
    }
    json inspect(const std::string& version = "v1") {
        return ok("inspect_catalog_pack",
                  {{"id", instance.id}, {"projectId", kProject}, {"versionId", version}});
    }
    std::string inspect_refusal(const std::string& version = "v1") {
        return refusal("inspect_catalog_pack",
                       {{"id", instance.id}, {"projectId", kProject}, {"versionId", version}});
    }
    std::vector<std::string> kept_packs() {
        std::vector<std::string> names;
        const fs::path folder = dir / "root" / "pack-catalog";
        if (fs::exists(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        return names;
    }
    // The version document with its pack file's size or SHA-512 changed.
    void served_version(const std::string& id, const std::function<void(json&)>& edit) {
        json doc = json::parse(catalog.version_json(id));
        edit(doc["files"][0]);
        catalog.fault("/v2/version/" + id, fakes::FakeCatalog::status(200, doc.dump()));
    }
};

TEST_F(PackCatalog, ReleasesWithAPackFileComeNewestFirstTiesById) {
    const json releases =
        ok("pack_catalog_releases", {{"id", instance.id}, {"projectId", kProject}});
    std::vector<std::string> ids;
    for (const json& r : releases) ids.push_back(r["id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"bad", "tie-b", "v1", "jar-first"}));
    EXPECT_EQ(releases[2], json({{"id", "v1"},
                                 {"number", "1.0.0"},
                                 {"channel", "release"},
                                 {"published", "2024-02-01T00:00:00Z"},
                                 {"changelog", ""},
                                 {"bytes", pack_bytes.size()}}));
    EXPECT_EQ(refusal("pack_catalog_releases", {{"id", instance.id}, {"projectId", "ModProj"}}),
              packs::message::not_a_modpack);
}

TEST_F(PackCatalog, AtMostAHundredReleasesAreKept) {
    std::vector<catalog::Version> versions;
    for (int i = 0; i < 150; ++i) {
        catalog::Version v;
        v.id = "r" + std::to_string(1000 + i);
        v.project_id = kProject;
        v.version_type = "release";
        v.game_versions = {"1.20.1"};
        v.loaders = {"fabric"};
        v.date_published = "2024-01-01T00:00:" + std::to_string(1000 + i);
        v.files.push_back({.url = "https://cdn.modrinth.com/data/P/versions/V/p.mrpack",
                           .filename = "p.mrpack",
                           .size = 10,
                           .hashes = {{"sha512", std::string(128, 'A')}},
                           .primary = true});
        versions.push_back(std::move(v));
    }
    const auto releases = packs::pack_releases(core->catalog_site, kProject, instance, versions);
    ASSERT_EQ(releases.size(), 100u);
    EXPECT_EQ(releases.front().id, "r1149");
    EXPECT_EQ(releases.back().id, "r1050");
}

TEST_F(PackCatalog, AnInspectedReleaseIsKeptAsASourceThatNamesIt) {
    const json source = inspect();
    EXPECT_EQ(source["origin"], json({{"project_id", kProject},
                                      {"version_id", "v1"},
                                      {"number", "1.0.0"},
                                      {"published", "2024-02-01T00:00:00Z"}}));
    EXPECT_EQ(source["name"], "묶음");
    const auto stored = core->pack_imports.copy().at(source["id"].get<std::string>());
    ASSERT_TRUE(stored.origin);
    EXPECT_EQ(stored.origin->version_id, "v1");
    ASSERT_EQ(kept_packs().size(), 1u);
    EXPECT_TRUE(storage::is_catalog_pack_name(kept_packs()[0]));
    EXPECT_EQ(vt::read_file(stored.path), pack_bytes);
    EXPECT_NE(inspect()["id"], source["id"]);
    EXPECT_EQ(kept_packs().size(), 2u);
}

TEST_F(PackCatalog, ABodyThatIsNotTheCatalogsLeavesNoFile) {
    struct Case {
        std::string name;
        std::function<void(json&)> edit;
        std::string_view sentence;
    };
    const std::vector<Case> cases = {
        {"one byte longer than declared", [&](json& f) { f["size"] = pack_bytes.size() - 1; },
         packs::message::pack_download_too_large},
        {"one byte shorter", [&](json& f) { f["size"] = pack_bytes.size() + 1; },
         packs::message::pack_body_mismatch},
        {"another digest", [](json& f) { f["hashes"]["sha512"] = std::string(128, 'a'); },
         packs::message::pack_body_mismatch},
    };
    for (const Case& c : cases) {
        served_version("v1", c.edit);
        EXPECT_EQ(inspect_refusal(), c.sentence) << c.name;
        EXPECT_TRUE(kept_packs().empty()) << c.name;
    }
    // An upper-case digest is the same digest.
    served_version("v1", [&](json& f) {
        std::string digest = f["hashes"]["sha512"];
        for (char& ch : digest)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        f["hashes"]["sha512"] = digest;
    });
    inspect();
    EXPECT_EQ(kept_packs().size(), 1u);
}

TEST_F(PackCatalog, ARefusedPackIsRemovedAgain) {
    EXPECT_EQ(inspect_refusal("bad"), "올바른 .mrpack ZIP 파일이 아닙니다.");
    EXPECT_TRUE(kept_packs().empty());
    EXPECT_TRUE(core->pack_imports.copy().empty());
    EXPECT_EQ(inspect_refusal("zip"), "이 버전에는 .mrpack 파일이 없습니다.");
    EXPECT_EQ(refusal("inspect_catalog_pack",
                      {{"id", instance.id}, {"projectId", "Pack.Proj"}, {"versionId", "v1"}}),
              "잘못된 Modrinth 식별자입니다.");
}

TEST_F(PackCatalog, TheSearchAsksForModpacksOfTheInstance) {
    const json page =
        ok("search_pack_catalog", {{"id", instance.id}, {"query", ""}, {"offset", 0}});
    ASSERT_EQ(page["hits"].size(), 1u) << page.dump();
    EXPECT_EQ(page["hits"][0]["title"], "묶음");
    EXPECT_TRUE(page["hits"][0]["icon_url"].is_null());
    EXPECT_EQ(refusal("search_pack_catalog",
                      {{"id", instance.id}, {"query", ""}, {"offset", 0}, {"sort", ""}}),
              "모드 검색 조건을 확인해 주세요.");
    EXPECT_EQ(refusal("search_pack_catalog",
                      {{"id", instance.id}, {"query", ""}, {"offset", 0}, {"requestId", ""}}),
              "검색 요청 식별자가 잘못되었습니다.");
}

TEST_F(PackCatalog, AnInstanceWithoutALoaderIsRefusedBeforeAnyRequest) {
    instance = put(instance.id, "vanilla", std::nullopt);
    const std::string loader =
        "모드를 설치하려면 인스턴스 설정에서 Fabric·Forge·NeoForge를 선택해 주세요.";
    const std::size_t before = catalog.log().size();
    EXPECT_EQ(refusal("search_pack_catalog", {{"id", instance.id}, {"query", ""}, {"offset", 0}}),
              loader);
    EXPECT_EQ(refusal("pack_catalog_releases", {{"id", instance.id}, {"projectId", kProject}}),
              loader);
    EXPECT_EQ(inspect_refusal(), loader);
    EXPECT_EQ(catalog.log().size(), before);
    core->protecting_data.raise();
    EXPECT_EQ(inspect_refusal(), "데이터를 보호하는 작업 중입니다. 완료될 때까지 기다려 주세요.");
    core->protecting_data.lower();
}

TEST_F(PackCatalog, TheNextStartRemovesTheCatalogPacksNothingNames) {
    inspect();
    ASSERT_EQ(kept_packs().size(), 1u);
    vt::write_file(dir / "root" / "pack-catalog" / "keep-me.txt", "x");
    dispatcher.set_core(nullptr);
    vt::release_and_wait(core);
    core = make_core();
    for (int i = 0; i < 2000 && kept_packs().size() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(kept_packs(), (std::vector<std::string>{"keep-me.txt"}));
}

TEST_F(PackCatalog, StorageCleanupCountsTheCatalogPacksLeftBehind) {
    inspect();
    const std::string left = kept_packs()[0];
    vt::write_file(dir / "root" / "pack-catalog" / "keep-me.txt", "x");
    // A stored source still reads its file.
    EXPECT_EQ(ok("storage_cleanup_preview", {{"kind", "pack_catalog"}})["items"], json::array());
    core->pack_imports.value.clear();  // as ten later picks empty the store
    const json preview = ok("storage_cleanup_preview", {{"kind", "pack_catalog"}});
    ASSERT_EQ(preview["items"].size(), 1u) << preview.dump();
    EXPECT_EQ(preview["items"][0]["name"], left);
    EXPECT_EQ(preview["items"][0]["bytes"], pack_bytes.size());
    EXPECT_EQ(ok("clean_storage", {{"kind", "pack_catalog"}, {"confirmed", true}}),
              pack_bytes.size());
    EXPECT_EQ(kept_packs(), (std::vector<std::string>{"keep-me.txt"}));
}

}  // namespace
}  // namespace varuno
