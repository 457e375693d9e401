// Comparing a pack source with an instance's mods folder: how each pack file is resolved, the
// extras, the environment, the store and its five minutes on the test's clock.
#include "app/pack_comparisons.hpp"
#include "app/pack_checks.hpp"

#include <gtest/gtest.h>

#include "app/pack_sources.hpp"
#include "base/ascii.hpp"
#include "platform/hashing.hpp"
#include "support/pack_commands.hpp"

namespace varuno {
namespace {

namespace fs = std::filesystem;
namespace packs = mods::packs;
namespace vt = varuno::testing;
using nlohmann::json;

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An index file whose digests are those of `content`.
json file_of(const std::string& path, const std::string& content, bool upper_case = false) {
    auto sha512 = platform::digest_hex(platform::HashKind::sha512, content);
    return vt::pack_index_file(path, content.size(),
                               platform::digest_hex(platform::HashKind::sha1, content),
                               upper_case ? upper(sha512) : sha512);
}

struct PackComparisons : vt::PackCommands {
    std::string source_of(json files, std::vector<vt::PackEntry> more = {}) {
        std::vector<vt::PackEntry> entries = {
            vt::pack_index_entry(vt::pack_index(std::move(files)))};
        entries.insert(entries.end(), more.begin(), more.end());
        return choose(pack(entries))["id"];
    }
    void local(const std::string& name, const std::string& content) {
        vt::write_file(mods / name, content);
    }
    json compare(const std::string& source, json optional = json::array()) {
        return ok("compare_pack",
                  {{"id", instance.id}, {"sourceId", source}, {"optional", optional}});
    }
};

TEST_F(PackComparisons, EveryPackFileIsResolvedByNameThenTwinThenContent) {
    local("Sodium.jar", "sodium");
    local("sodium.jar", "other sodium");
    local("x.jar", "x");
    local("x.jar.disabled", "x");
    local("d.jar.disabled", "d");
    local("e.jar", "e local");
    local("third.jar", "same");
    local("unrelated.jar.disabled", "q");
    json files =
        json::array({file_of("mods/sodium.jar", "sodium", true), file_of("mods/x.jar", "x"),
                     file_of("mods/d.jar", "d"), file_of("mods/e.jar", "e pack"),
                     file_of("mods/r1.jar", "same"), file_of("mods/r2.jar", "same"),
                     file_of("mods/q.jar", "q"), file_of("mods/opt.jar", "opt")});
    files[7]["env"] = {{"client", "optional"}, {"server", "optional"}};
    const std::string source = source_of(files);

    const json comparison = compare(source);
    struct Row {
        std::string path, status;
        json local;
    };
    const std::vector<Row> expected = {{"mods/sodium.jar", "matched", "Sodium.jar"},
                                       {"mods/x.jar", "matched", "x.jar"},
                                       {"mods/d.jar", "disabled", "d.jar.disabled"},
                                       {"mods/e.jar", "different", "e.jar"},
                                       {"mods/r1.jar", "renamed", "third.jar"},
                                       {"mods/r2.jar", "missing", nullptr},
                                       {"mods/q.jar", "missing", nullptr}};
    ASSERT_EQ(comparison["items"].size(), expected.size()) << comparison.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const json& item = comparison["items"][i];
        EXPECT_EQ(item["path"], expected[i].path);
        EXPECT_EQ(item["status"], expected[i].status) << expected[i].path;
        EXPECT_EQ(item["local_file"], expected[i].local) << expected[i].path;
    }
    std::vector<std::string> extra;
    for (const json& file : comparison["extra"]) extra.push_back(file["file_name"]);
    EXPECT_EQ(extra,
              (std::vector<std::string>{"sodium.jar", "unrelated.jar.disabled", "x.jar.disabled"}));
    EXPECT_EQ(comparison["download_bytes"], std::string("e pack").size() + 4 + 1);
    EXPECT_TRUE(comparison["environment_matches"]);
    EXPECT_EQ(comparison["warnings"].size(), 3u);

    // The optional file counts only when ticked.
    const json ticked = compare(source, {"mods/opt.jar"});
    EXPECT_EQ(ticked["items"].size(), expected.size() + 1);
    EXPECT_EQ(ticked["items"].back()["status"], "missing");
}

TEST_F(PackComparisons, TheAnswerHasItsKeysAndTheSettingsComparison) {
    vt::write_file(game_dir() / "options.txt", "fov:90\n");
    json files = json::array({file_of("mods/a.jar", "a"), file_of("mods/s.jar", "s")});
    files[1]["env"] = {{"client", "unsupported"}, {"server", "required"}};
    const std::string source = source_of(
        files, {{"overrides/options.txt", "fov:90\n"}, {"overrides/config/a.toml", "x=1\n"}});
    const json comparison = compare(source);
    EXPECT_EQ(answer_keys("compare_pack",
                          {{"id", instance.id}, {"sourceId", source}, {"optional", json::array()}}),
              (std::vector<std::string>{"id", "instance_id", "source_id", "name", "pack_version",
                                        "environment_matches", "items", "extra", "download_bytes",
                                        "warnings", "configuration"}));
    EXPECT_EQ(comparison["configuration"],
              json::parse(R"([{"path":"config/a.toml","bytes":4,"status":"add"},
                              {"path":"options.txt","bytes":7,"status":"unchanged"}])"));
    EXPECT_EQ(comparison["warnings"].back(),
              "클라이언트에서 지원하지 않는 1개 파일은 비교 대상에서 제외했습니다.");
    EXPECT_EQ(comparison["extra"], json::array());
}

TEST_F(PackComparisons, AVanillaInstanceComparesButCannotBeLoaded) {
    instance = put(instance.id, "vanilla", std::nullopt);
    const json comparison = compare(source_of(json::array({file_of("mods/a.jar", "a")})));
    EXPECT_FALSE(comparison["environment_matches"]);
    EXPECT_EQ(comparison["warnings"][3],
              "Minecraft 또는 로더 버전이 다릅니다. 같은 버전의 분리 인스턴스가 필요하며 자동으로 "
              "바꾸지 않습니다.");
    EXPECT_EQ(app::load_comparison(*core, instance.id, comparison["id"].get<std::string>())
                  .error()
                  .message,
              packs::message::comparison_unusable);
}

TEST_F(PackComparisons, AComparisonExpiresAfterFiveMinutesOnTheClock) {
    const std::string source = source_of(json::array({file_of("mods/a.jar", "a")}));
    const std::string id = compare(source)["id"];
    EXPECT_TRUE(app::load_comparison(*core, instance.id, id));
    EXPECT_TRUE(app::load_comparison(*core, instance.id, id));  // loading does not consume it
    advance_seconds(300);
    EXPECT_TRUE(app::load_comparison(*core, instance.id, id));
    advance_seconds(1);
    EXPECT_EQ(app::load_comparison(*core, instance.id, id).error().message,
              packs::message::comparison_unusable);
    EXPECT_EQ(app::load_comparison(*core, instance.id, "nope").error().message,
              packs::message::comparison_unknown);
}

TEST_F(PackComparisons, TheStoreIsPrunedAndEmptiedWhenFull) {
    const std::string source = source_of(json::array({file_of("mods/a.jar", "a")}));
    const std::string first = compare(source)["id"];
    advance_seconds(300);
    const std::string second = compare(source)["id"];  // removes the one exactly 300 s old
    EXPECT_FALSE(core->pack_comparisons.copy().contains(first));
    EXPECT_TRUE(core->pack_comparisons.copy().contains(second));
    const std::string fresh = source_of(json::array({file_of("mods/a.jar", "a")}));
    for (int i = 0; i < 9; ++i) compare(fresh);
    EXPECT_EQ(core->pack_comparisons.copy().size(), 10u);
    const std::string eleventh = compare(fresh)["id"];
    EXPECT_EQ(core->pack_comparisons.copy().size(), 1u);
    EXPECT_EQ(app::load_comparison(*core, instance.id, second).error().message,
              packs::message::comparison_unknown);
    EXPECT_TRUE(app::load_comparison(*core, instance.id, eleventh));
}

TEST_F(PackComparisons, AChangeAfterTheComparisonIsSeen) {
    local("a.jar", "a");
    vt::write_file(game_dir() / "options.txt", "old\n");
    const std::string source =
        source_of(json::array({file_of("mods/a.jar", "a")}), {{"overrides/options.txt", "new\n"}});
    auto comparison = app::compare_pack_with_instance(*core, instance.id, source, {});
    ASSERT_TRUE(comparison) << comparison.error().message;
    EXPECT_TRUE(app::verify_comparison_snapshot(*core, *comparison));
    EXPECT_TRUE(packs::verify_mods_for_backup(game_dir(), *comparison));

    vt::write_file(game_dir() / "options.txt", "edited\n");
    EXPECT_EQ(app::verify_comparison_snapshot(*core, *comparison).error().message,
              "options.txt" + std::string(packs::message::config_changed_suffix));
    vt::write_file(mods / "b.jar", "b");
    EXPECT_EQ(app::verify_comparison_snapshot(*core, *comparison).error().message,
              packs::message::compared_mods_changed);
    EXPECT_EQ(packs::verify_mods_for_backup(game_dir(), *comparison).error().message,
              packs::message::backup_mods_changed);
}

TEST_F(PackComparisons, RefusedBeforeAnythingIsRead) {
    const std::string source = source_of(json::array({file_of("mods/a.jar", "a")}));
    core->recovering_runs = 1;
    EXPECT_EQ(
        refusal("compare_pack",
                {{"id", instance.id}, {"sourceId", source}, {"optional", json::array()}}),
        "이전 실행의 추적·복구 중입니다. 기존 게임이 끝나고 복구를 마친 뒤 환경을 변경해 주세요.");
    core->recovering_runs = 0;
    EXPECT_EQ(refusal("compare_pack",
                      {{"id", instance.id}, {"sourceId", source}, {"optional", {"mods/a.jar"}}}),
              packs::message::pack_selection_invalid);
    for (int i = 0; i < 1025; ++i) vt::write_file(mods / ("m" + std::to_string(i) + ".jar"), "");
    EXPECT_EQ(refusal("compare_pack",
                      {{"id", instance.id}, {"sourceId", source}, {"optional", json::array()}}),
              packs::message::too_many_compared);
}

}  // namespace
}  // namespace varuno
