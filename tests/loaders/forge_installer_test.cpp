#include "loaders/forge_installer.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/record.hpp"
#include "minecraft/zip_maker.hpp"
#include "platform/hashing.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::loaders;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

constexpr const char* kGame = "1.12.2";
constexpr const char* kForge = "1.12.2-14.23.5.2860";
const std::string kCoordinate = std::string("net.minecraftforge:forge:") + kForge;
const std::string kJarName = std::string("forge-") + kForge + "-universal.jar";
const std::string kJarPath =
    std::string("net/minecraftforge/forge/") + kForge + "/forge-" + kForge + ".jar";

std::string universal_jar(bool patches = true) {
    std::vector<vt::ZipEntry> entries{{"net/minecraftforge/fml/common/launcher/FMLTweaker.class", "class"}};
    if (patches) entries.push_back({"binpatches.pack.lzma", "patches"});
    return vt::make_zip(entries);
}

json legacy_profile() {
    return {
        {"install",
         {{"minecraft", kGame},
          {"path", kCoordinate},
          {"filePath", kJarName},
          {"target", "1.12.2-forge"}}},
        {"versionInfo",
         {{"id", "1.12.2-forge"},
          {"inheritsFrom", kGame},
          {"jar", kGame},
          {"mainClass", "net.minecraft.launchwrapper.Launch"},
          {"minecraftArguments",
           "--username x --tweakClass net.minecraftforge.fml.common.launcher.FMLTweaker"},
          {"libraries",
           json::array(
               {{{"name", kCoordinate}},
                {{"name", "net.minecraft:launchwrapper:1.12"}},
                {{"name", "org.ow2.asm:asm-all:5.2"}, {"checksums", {"abc"}}},
                {{"name", "server:only:1"}, {"clientreq", false}},
                {{"name", "lzma:lzma:0.0.1"}, {"url", "https://maven.example/"}},
                // The old Forge file host, as old installers name it, with or without the last "/".
                {{"name", "a:http:1"}, {"url", "http://files.minecraftforge.net/maven/"}},
                {{"name", "a:https:1"}, {"url", "https://files.minecraftforge.net/maven"}},
                {{"name", "a:https-slash:1"}, {"url", "https://files.minecraftforge.net/maven/"}},
                {{"name", "a:http-bare:1"}, {"url", "http://files.minecraftforge.net/maven"}},
                // Anything else meets the allow-list as it is.
                {{"name", "a:deeper:1"}, {"url", "http://files.minecraftforge.net/maven/x/"}},
                {{"name", "a:case:1"}, {"url", "HTTP://files.minecraftforge.net/maven/"}}})}}}};
}

std::string installer(const json& profile, const std::string& jar = universal_jar()) {
    return vt::make_zip({{"install_profile.json", profile.dump()}, {kJarName, jar, {}, {}, {}, true}});
}

struct ForgeInstallerTest : ::testing::Test {
    vt::TempDir dir;
    fs::path root = dir / "root";
    fs::path jar = dir / "installer.jar";
    void SetUp() override { fs::create_directories(root); }
    Result<ForgeInstaller> read(const std::string& bytes, std::string_view loader = "forge",
                                std::string_view version = kForge) {
        vt::write_file(jar, bytes);
        return read_forge_installer(root, jar, loader, kGame, version);
    }
};

TEST_F(ForgeInstallerTest, AModernInstallerHandsBackItsDocumentAndWritesNothing) {
    auto ok = read(vt::make_zip({{"version.json", R"({"id":"neo","inheritsFrom":"1.12.2"})"}}), "neoforge");
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_FALSE(ok->legacy);
    EXPECT_EQ(ok->document["id"], "neo");
    EXPECT_TRUE(fs::is_empty(root));

    auto other = read(vt::make_zip({{"version.json", R"({"inheritsFrom":"1.20.1"})"}}), "neoforge");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message, message::installer_game_version);
}

TEST_F(ForgeInstallerTest, AnOldForgeInstallerWritesItsUniversalJarAsAnAlreadyPlacedLibrary) {
    auto ok = read(installer(legacy_profile()));
    ASSERT_TRUE(ok) << ok.error().message;
    EXPECT_TRUE(ok->legacy);
    const std::string written = vt::read_file(root / "libraries" / kJarPath);
    EXPECT_EQ(written, universal_jar());
    platform::Hasher hasher(platform::HashKind::sha1);
    hasher.update(written);
    const json& libraries = ok->document["libraries"];
    ASSERT_EQ(libraries.size(), 10u);  // the server-only one is gone
    EXPECT_EQ(libraries[0]["downloads"],
              json({{"artifact", {{"path", kJarPath}, {"url", ""}, {"sha1", hasher.finish_hex()}, {"size", written.size()}}}}));
    EXPECT_EQ(libraries[1]["url"], "https://libraries.minecraft.net/");
    EXPECT_EQ(libraries[2]["sha1"], "abc");
    EXPECT_EQ(libraries[3]["url"], "https://maven.example/");
    for (std::size_t i = 4; i < 8; ++i)
        EXPECT_EQ(libraries[i]["url"], "https://maven.minecraftforge.net/") << i;
    EXPECT_EQ(libraries[8]["url"], "http://files.minecraftforge.net/maven/x/");
    EXPECT_EQ(libraries[9]["url"], "HTTP://files.minecraftforge.net/maven/");
}

TEST_F(ForgeInstallerTest, BadOldProfilesAreRefusedWithNothingWritten) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        std::string_view sentence;
        std::string_view loader = "forge";
        std::string_view version = kForge;
    };
    const std::string incompatible(message::legacy_incompatible);
    auto info = [](json& p) -> json& { return p["versionInfo"]; };
    const std::vector<Case> cases{
        {"neoforge", [](json&) {}, incompatible, "neoforge"},
        {"processors", [](json& p) { p["processors"] = json::array(); }, incompatible},
        {"spec", [](json& p) { p["spec"] = 1; }, incompatible},
        {"version prefix", [](json&) {}, incompatible, "forge", "1.12.2.14"},
        {"install minecraft", [](json& p) { p["install"]["minecraft"] = "1.12"; }, incompatible},
        {"install path", [](json& p) { p["install"]["path"] = "x"; }, incompatible},
        {"file path", [](json& p) { p["install"]["filePath"] = "x.jar"; }, incompatible},
        {"empty target", [](json& p) { p["install"]["target"] = ""; }, incompatible},
        {"target id", [](json& p) { p["install"]["target"] = "other"; }, incompatible},
        {"inherits", [&](json& p) { info(p)["inheritsFrom"] = "1.12"; }, incompatible},
        {"jar", [&](json& p) { info(p)["jar"] = "1.12"; }, incompatible},
        {"main class", [&](json& p) { info(p)["mainClass"] = "a.B"; }, incompatible},
        {"arguments", [&](json& p) { info(p).erase("minecraftArguments"); }, message::legacy_arguments_missing},
        {"no tweak", [&](json& p) { info(p)["minecraftArguments"] = "--a b"; }, message::legacy_tweak_missing},
        {"tweak last", [&](json& p) { info(p)["minecraftArguments"] = "--tweakClass"; }, message::legacy_tweak_missing},
        {"tweak other", [&](json& p) { info(p)["minecraftArguments"] = "--tweakClass a.B"; },
         message::legacy_tweak_unsupported},
        {"libraries", [&](json& p) { info(p)["libraries"] = 1; }, message::legacy_libraries_missing},
        {"two forge", [&](json& p) { info(p)["libraries"].push_back({{"name", kCoordinate}}); },
         message::legacy_declarations},
        {"forge server only", [&](json& p) { info(p)["libraries"][0]["clientreq"] = false; },
         message::legacy_declarations},
        {"no wrapper", [&](json& p) { info(p)["libraries"].erase(1); }, message::legacy_declarations},
        {"library not object", [&](json& p) { info(p)["libraries"].push_back(3); }, message::legacy_declarations},
        {"not an object", [](json& p) { p = json::array(); }, incompatible},
    };
    for (const auto& c : cases) {
        json profile = legacy_profile();
        c.spoil(profile);
        auto refused = read(installer(profile), c.loader, c.version);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().message, c.sentence) << c.what;
        EXPECT_TRUE(fs::is_empty(root)) << c.what;
    }

    auto no_patches = read(installer(legacy_profile(), universal_jar(false)));
    ASSERT_FALSE(no_patches);
    EXPECT_EQ(no_patches.error().message, message::legacy_jar_incomplete);
    auto empty_jar = read(vt::make_zip({{"install_profile.json", legacy_profile().dump()}, {kJarName, ""}}));
    ASSERT_FALSE(empty_jar);
    EXPECT_EQ(empty_jar.error().message, "로더 설치 항목의 크기가 올바르지 않습니다: " + kJarName);
    EXPECT_TRUE(fs::is_empty(root));
}

// Both documents an installer carries are read by the project's JSON reader: a refusal is that
// reader's own text, and its nesting limit holds however deep a document goes.
TEST_F(ForgeInstallerTest, InstallerDocumentsAreReadByTheJsonReader) {
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    for (const char* entry : {"version.json", "install_profile.json"}) {
        for (const std::string& text : {std::string(R"({"id": nope})"), deep}) {
            auto refused = read(vt::make_zip({{entry, text}}));
            ASSERT_FALSE(refused) << entry;
            EXPECT_EQ(refused.error().message, record::read<json>(text).error().message) << entry;
        }
    }
    EXPECT_TRUE(record::read<json>(deep).error().message.starts_with("recursion limit exceeded"));
}

}  // namespace
