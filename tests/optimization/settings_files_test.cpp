// The settings-file reader's refusals and the graphics values of sample options files under
// tests/fixtures/options.
#include "optimization/settings_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using Values = std::map<std::string, std::string>;

namespace {

TEST(SettingsFiles, GraphicsValuesOfOptionsFiles) {
    struct Case {
        std::string file;
        Values values;
    } cases[] = {
        {"crlf.txt",
         {{"enableVsync", "true"},
          {"graphicsMode", "1"},
          {"maxFps", "120"},
          {"particles", "0"},
          {"renderDistance", "12"},
          {"simulationDistance", "8"}}},
        // The last line wins; a key with a space before its colon is another key; a value keeps
        // what follows the first colon.
        {"duplicates.txt",
         {{"enableVsync", "on:off"},
          {"fancyGraphics", "false"},
          {"maxFps", "260"},
          {"renderDistance", "16"}}},
        {"no_graphics_keys.txt", {}},
        {"graphics_mode_only.txt", {{"graphicsMode", "0"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            optimization::parse_graphics_values(varuno::testing::read_fixture("options/" + c.file)),
            c.values)
            << c.file;
}

TEST(SettingsFiles, TheReaderRefusesWhatItCannotTrust) {
    varuno::testing::TempDir dir;
    const fs::path game = dir.path();
    varuno::testing::write_file(game / "exact.txt",
                                std::string(optimization::kSettingsFileLimit, 'a'));
    varuno::testing::write_file(game / "over.txt",
                                std::string(optimization::kSettingsFileLimit + 1, 'a'));
    varuno::testing::write_file(game / "latin1.txt",
                                "lang:fran\xE7"
                                "ais\n");
    fs::create_directories(game / "config");
    varuno::testing::write_file(game / "config" / "iris.properties", "shaderPack=x\n");
    fs::create_directories(game / "folder.txt");

    auto exact = optimization::read_settings_text_file(game, "exact.txt");
    ASSERT_TRUE(exact && *exact) << (exact ? "none" : exact.error().message);
    EXPECT_EQ((*exact)->size(), optimization::kSettingsFileLimit);
    EXPECT_EQ(optimization::read_settings_text_file(game, "config/iris.properties").value(),
              "shaderPack=x\n");
    EXPECT_EQ(optimization::read_settings_text_file(game, "options.txt").value(), std::nullopt);

    const std::pair<const char*, const char*> refused[] = {
        {"over.txt", "설정 파일이 진단 크기 제한을 초과했습니다."},
        {"latin1.txt", "설정 파일 문자 형식을 확인할 수 없습니다."},
        {"folder.txt", "설정 경로가 일반 파일이 아닙니다."},
    };
    for (const auto& [name, sentence] : refused) {
        auto read = optimization::read_settings_text_file(game, name);
        ASSERT_FALSE(read) << name;
        EXPECT_EQ(read.error().message, sentence);
    }
    EXPECT_FALSE(optimization::read_settings_text_file(game, "../outside.txt"));
}

}  // namespace

namespace {

using optimization::build_graphics_profiles;

// "key before→after" for each change, so a case reads as the plan a user sees.
std::vector<std::string> shown(const optimization::GraphicsProfile& profile) {
    std::vector<std::string> out;
    for (const auto& c : profile.changes)
        out.push_back(c.key + " " + c.before.value_or("-") + "→" + c.after);
    return out;
}

TEST(GraphicsProfiles, EachProfileProposesWhatTheFileHas) {
    const auto values =
        optimization::parse_graphics_values(varuno::testing::read_fixture("options/crlf.txt"));
    const auto profiles = build_graphics_profiles(4096, 2048, 512, 3000, values);
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].id, "performance");
    EXPECT_EQ(profiles[0].name, "성능 우선");
    EXPECT_EQ(profiles[0].memory_mb, 2560u);
    EXPECT_EQ(
        shown(profiles[0]),
        (std::vector<std::string>{"memory_mb 3000→2560", "renderDistance 12→8",
                                  "simulationDistance 8→5", "particles 0→2", "graphicsMode 1→0"}));
    EXPECT_EQ(profiles[0].changes[0].label, "게임 RAM");
    EXPECT_EQ(profiles[1].id, "balanced");
    EXPECT_EQ(profiles[1].memory_mb, 3072u);
    EXPECT_EQ(profiles[2].id, "quality");
    EXPECT_EQ(profiles[2].name, "화질 우선");
    EXPECT_EQ(profiles[2].memory_mb, 3584u);
    EXPECT_EQ(
        shown(profiles[2]),
        (std::vector<std::string>{"memory_mb 3000→3584", "renderDistance 12→16",
                                  "simulationDistance 8→10", "particles 0→0", "graphicsMode 1→1"}));

    // The cap bounds the memory; an equal value is still listed.
    const auto capped = build_graphics_profiles(3000, 2048, 512, 3000, {});
    EXPECT_EQ(shown(capped[1]), std::vector<std::string>{"memory_mb 3000→3000"});
    EXPECT_EQ(capped[2].memory_mb, 3000u);
}

TEST(GraphicsProfiles, WithoutACapOnlyTheOptionsPresent) {
    for (const auto& profile : build_graphics_profiles(std::nullopt, 2048, 0, 2048, {})) {
        EXPECT_FALSE(profile.memory_mb);
        EXPECT_TRUE(profile.changes.empty()) << profile.id;
    }
    const auto mode_only = build_graphics_profiles(
        std::nullopt, 2048, 0, 2048,
        optimization::parse_graphics_values(
            varuno::testing::read_fixture("options/graphics_mode_only.txt")));
    EXPECT_EQ(shown(mode_only[0]), std::vector<std::string>{"graphicsMode 0→0"});
    const auto fancy =
        build_graphics_profiles(std::nullopt, 2048, 0, 2048,
                                optimization::parse_graphics_values(
                                    varuno::testing::read_fixture("options/duplicates.txt")));
    EXPECT_EQ(shown(fancy[1]),
              (std::vector<std::string>{"renderDistance 16→12", "fancyGraphics false→true"}));
}

}  // namespace
