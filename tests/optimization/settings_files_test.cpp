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
