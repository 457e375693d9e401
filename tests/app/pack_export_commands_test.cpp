// Exporting an instance's catalog mods: the reviewed plan, its saving through the save dialog,
// the file read back as a pack, and a target that is never replaced.
#include "app/commands/pack_export_commands.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "mods/packs/mrpack.hpp"
#include "platform/zip.hpp"
#include "support/pack_commands.hpp"

namespace varuno {
namespace {

namespace fs = std::filesystem;
namespace packs = mods::packs;
namespace vt = varuno::testing;
using nlohmann::json;

int no_hard_links(const char*, const char*) {
    errno = EPERM;  // as FAT and exFAT answer
    return -1;
}

struct PackExport : vt::PackCommands {
    fakes::FakeCatalog catalog{https, world()};
    std::vector<mods::Installed> journal;

    static fakes::CatalogWorld world() {
        fakes::CatalogWorld w;
        w.projects.push_back({.id = "ModA", .title = "A"});
        w.projects.push_back({.id = "ModB", .title = "B"});
        w.projects.push_back({.id = "ModC", .title = "C"});
        w.versions.push_back({.id = "va1", .project_id = "ModA", .files = {{.filename = "a.jar"}}});
        w.versions.push_back({.id = "vb1",
                              .project_id = "ModB",
                              .files = {{.filename = "b.jar"}},
                              .dependencies = {{.project_id = std::string("ModA")}}});
        w.versions.push_back({.id = "vc1", .project_id = "ModC", .files = {{.filename = "c.jar"}}});
        w.versions.push_back({.id = "vd1",
                              .project_id = "ModD",
                              .files = {{.filename = "d.jar"}},
                              .dependencies = {{.project_id = std::string("ModZ")}}});
        return w;
    }
    // The release's file installed as the catalog gave it, with its journal entry.
    void install(const std::string& version, const std::string& project, const std::string& file,
                 const std::string& title, bool enabled = true) {
        const auto served = catalog.file(version, file);
        vt::write_file(mods / (enabled ? file : file + ".disabled"), served.bytes);
        mods::Installed entry;
        entry.file_name = file;
        entry.project_id = project;
        entry.version_id = version;
        entry.title = title;
        entry.version = "1.0.0";
        entry.bytes = served.bytes.size();
        entry.sha1 = served.sha1;
        journal.push_back(entry);
        vt::write_file(mods / mods::kJournalFileName, mods::write_mods_journal(journal));
    }
    void standard() {
        install("va1", "ModA", "a.jar", "A");
        install("vb1", "ModB", "b.jar", "B");
        install("vc1", "ModC", "c.jar", "C", false);
        vt::write_file(mods / "m.jar", "manual");
    }
    json plan(const std::string& name = "  묶음  ", const std::string& version = "1.0.0+build_2") {
        return ok("plan_pack_export",
                  {{"id", instance.id}, {"name", name}, {"packVersion", version}});
    }
    json save(const std::string& plan_id, const fs::path& target) {
        dialogs->answer = target;
        return ok("save_pack_export", {{"planId", plan_id}, {"accepted", true}});
    }
    std::string save_refusal(const std::string& plan_id, const fs::path& target) {
        dialogs->answer = target;
        return refusal("save_pack_export", {{"planId", plan_id}, {"accepted", true}});
    }
    std::vector<std::string> leftovers() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with(".varuno-pack-"))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(PackExport, ThePlanListsTheExportedAndTheOmittedMods) {
    standard();
    EXPECT_EQ(answer_keys("plan_pack_export",
                          {{"id", instance.id}, {"name", "묶음"}, {"packVersion", "1"}}),
              (std::vector<std::string>{"id", "name", "pack_version", "minecraft", "loader",
                                        "loader_version", "files", "omitted", "warnings"}));
    const json made = plan();
    EXPECT_EQ(made["name"], "묶음");
    EXPECT_EQ(made["loader_version"], "0.15.0");
    ASSERT_EQ(made["files"].size(), 2u);
    EXPECT_EQ(made["files"][0], json({{"title", "A"},
                                      {"version", "1.0.0"},
                                      {"file_name", "a.jar"},
                                      {"bytes", catalog.file("va1", "a.jar").bytes.size()}}));
    EXPECT_EQ(made["omitted"],
              json({"c.jar.disabled (꺼진 파일)", "m.jar (수동 설치 · 출처 미확인)"}));
    EXPECT_EQ(made["warnings"].size(), 2u);
}

TEST_F(PackExport, ASavedPackReadsBackWithTheSameFilesAndHashes) {
    standard();
    const json made = plan();
    const fs::path target = dir / "out.mrpack";
    EXPECT_EQ(save(made["id"], target), target.string());
    EXPECT_EQ(dialogs->opened.back(), "모드팩 저장|Modrinth 모드팩|mrpack|Varuno-modpack.mrpack");

    auto read = packs::read_mrpack(target, core->catalog_site);
    ASSERT_TRUE(read) << read.error().message;
    const auto stored = core->pack_exports.copy().at(made["id"].get<std::string>());
    EXPECT_EQ(read->index, stored.index);
    ASSERT_EQ(read->index.files.size(), 2u);
    for (const auto& [file, version] : {std::pair{"a.jar", "va1"}, std::pair{"b.jar", "vb1"}}) {
        const auto served = catalog.file(version, file);
        const auto& packed = read->index.files[file == std::string("a.jar") ? 0 : 1];
        EXPECT_EQ(packed.path, "mods/" + std::string(file));
        EXPECT_EQ(packed.hashes.at("sha1"), served.sha1);
        EXPECT_EQ(packed.hashes.at("sha512"), served.sha512);
        EXPECT_EQ(packed.downloads, std::vector<std::string>{served.url});
        EXPECT_EQ(packed.file_size, served.bytes.size());
        EXPECT_EQ(packed.env, (packs::FileEnvironment{"required", "unsupported"}));
    }
    EXPECT_EQ(read->index.name, "묶음");
    EXPECT_EQ(read->index.dependencies, (std::map<std::string, std::string>{
                                            {"fabric-loader", "0.15.0"}, {"minecraft", "1.20.1"}}));
    auto archive = platform::open_zip_file(target).value();
    EXPECT_EQ(zip_get_num_entries(archive.get(), 0), 1);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PackExport, AnExistingTargetStaysByteForByte) {
    standard();
    const std::string id = plan()["id"];
    const fs::path target = dir / "taken.MRPACK";
    vt::write_file(target, "mine");
    EXPECT_EQ(save_refusal(id, target), packs::message::export_target_taken);
    EXPECT_EQ(vt::read_file(target), "mine");
    EXPECT_EQ(save_refusal(id, dir / "out.zip"), packs::message::export_extension);
    EXPECT_TRUE(leftovers().empty());
    const auto upper = dir / "upper.MRPACK";
    fs::remove(target);
    EXPECT_EQ(save(id, upper), upper.string());
}

TEST_F(PackExport, WithoutHardLinksThePackIsCopiedNeverOverAFile) {
    standard();
    const std::string id = plan()["id"];
    const auto index = core->pack_exports.copy().at(id).index;
    const fs::path target = dir / "usb.mrpack";
    ASSERT_TRUE(packs::write_mrpack_file(target, index, no_hard_links));
    auto read = packs::read_mrpack(target, core->catalog_site);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->index, index);
    const std::string before = vt::read_file(target);
    EXPECT_EQ(packs::write_mrpack_file(target, index, no_hard_links).error().message,
              packs::message::export_target_taken);
    EXPECT_EQ(vt::read_file(target), before);
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(PackExport, APlanIsSavedForFiveMinutesWhileTheModsStayAsTheyWere) {
    standard();
    const std::string id = plan()["id"];
    EXPECT_EQ(refusal("save_pack_export", {{"planId", id}, {"accepted", false}}),
              packs::message::export_not_accepted);
    EXPECT_TRUE(dialogs->opened.empty());
    advance_seconds(300);
    save(id, dir / "one.mrpack");
    save(id, dir / "two.mrpack");
    advance_seconds(1);
    EXPECT_EQ(save_refusal(id, dir / "three.mrpack"), packs::message::export_expired);

    const std::string fresh = plan()["id"];
    vt::write_file(mods / "new.jar", "n");
    EXPECT_EQ(save_refusal(fresh, dir / "four.mrpack"), packs::message::export_expired);
    EXPECT_EQ(save_refusal("nope", dir / "five.mrpack"), packs::message::export_unknown);
    EXPECT_FALSE(fs::exists(dir / "three.mrpack"));
    EXPECT_FALSE(fs::exists(dir / "four.mrpack"));
}

TEST_F(PackExport, AModThatIsNotThePublishedFileStopsThePlan) {
    install("va1", "ModA", "a.jar", "A");
    std::string changed = catalog.file("va1", "a.jar").bytes;
    changed.back() ^= 1;
    vt::write_file(mods / "a.jar", changed);
    EXPECT_EQ(
        refusal("plan_pack_export", {{"id", instance.id}, {"name", "p"}, {"packVersion", "1"}}),
        "A 파일이 설치 이후 변경되었습니다.");
    fs::remove(mods / "a.jar");
    journal.clear();
    install("vd1", "ModD", "d.jar", "D");
    EXPECT_EQ(
        refusal("plan_pack_export", {{"id", instance.id}, {"name", "p"}, {"packVersion", "1"}}),
        "ModD 1.0.0의 필수 의존성 또는 충돌 조건과 맞지 않습니다. 함께 사용하는 모드 구성을 확인해 "
        "주세요.");
    fs::remove(mods / "d.jar");
    EXPECT_EQ(
        refusal("plan_pack_export", {{"id", instance.id}, {"name", "p"}, {"packVersion", "1"}}),
        packs::message::export_nothing);
    EXPECT_TRUE(core->pack_exports.copy().empty());
}

TEST_F(PackExport, NamesAndVersions) {
    struct Case {
        std::string name, version;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {std::string(80, 'n'), "1", true},
        {std::string(81, 'n'), "1", false},
        {"   ", "1", false},
        {"  " + std::string(76, 'n') + "  ", "1", true},
        {"n", std::string(40, '1'), true},
        {"n", std::string(41, '1'), false},
        {"n", "1.0.0+build_2", true},
        {"n", "1.0 beta", false},
        {"n", "", false},
        {"a\tb", "1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(packs::check_export_name(c.name, c.version).has_value(), c.accepted)
            << c.name << " / " << c.version;
}

}  // namespace
}  // namespace varuno
