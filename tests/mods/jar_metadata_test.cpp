/*
 * Writes small jars into a temporary directory and checks what read_jar_metadata makes of them:
 * either loaders, names, versions and dependencies, or a refusal with a set message. The fixture's
 * helpers build a jar and return its path, which goes straight into the reader. One test goes
 * through read_mod_jar_info instead, which reduces everything to an optional id. The last one
 * checks that reading leaves no file open.
 */
#include "mods/jar_metadata.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/jar_fixture.hpp"
#include "support/png_fixture.hpp"
#include "support/testing.hpp"

namespace varuno::mods {
namespace {

using testing::JarEntry;
using testing::TempDir;
using testing::write_fabric_jar;
using testing::write_jar;

class JarMetadataTest : public ::testing::Test {
  protected:
    // A name used twice in one test gives the same path, so the reader must be done with the
    // earlier jar before the next is written.
    std::filesystem::path jar(const std::string& name, const std::vector<JarEntry>& entries) {
        const auto path = dir_ / name;
        write_jar(path, entries);
        return path;
    }
    // The file name is fixed because it shows up in results: a descriptor without a usable name or
    // id falls back to "mod.jar".
    std::filesystem::path fabric(const std::string& descriptor) {
        const auto path = dir_ / "mod.jar";
        write_fabric_jar(path, descriptor);
        return path;
    }
    TempDir dir_;
};

TEST_F(JarMetadataTest, PlainZipIsNoModUntilItHoldsAClass) {
    const std::string png = testing::make_png(4, 4);
    auto images = read_jar_metadata(jar("images.jar", {{"a.png", png}, {"b/c.png", png}}));
    ASSERT_FALSE(images);
    EXPECT_EQ(images.error().message, message::jar_not_mod);

    // A class at any depth is enough. With no descriptor, the name is the whole file name,
    // extension, space and non-ASCII letters included, and the version is a fixed text.
    auto classes =
        read_jar_metadata(jar("이름 있는.jar", {{"a.png", png}, {"net/x/Deep.class", "c"}}));
    ASSERT_TRUE(classes) << classes.error().message;
    EXPECT_TRUE(classes->loaders.empty());
    EXPECT_EQ(classes->name, "이름 있는.jar");
    EXPECT_EQ(classes->version, "수동 추가");
    EXPECT_FALSE(classes->id);

    // A manifest alone also counts, without any class.
    EXPECT_TRUE(read_jar_metadata(
        jar("manifest.jar", {{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"}})));
    // Letter case is as written.
    EXPECT_FALSE(read_jar_metadata(jar("upper.jar", {{"X.CLASS", "c"}})));
}

TEST_F(JarMetadataTest, LoadersFromRootDescriptorsOnly) {
    struct Case {
        std::vector<JarEntry> entries;
        std::vector<std::string> loaders;
    };
    // Loaders are expected in alphabetical order, not entry order: quilt, neoforge, forge in the
    // jar gives forge, neoforge, quilt. The last two cases carry a.class so that the jar is
    // accepted and the empty list can be seen; file names match case-sensitively.
    const std::vector<Case> cases = {
        {{{"fabric.mod.json", "{}"}, {"META-INF/mods.toml", ""}}, {"fabric", "forge"}},
        {{{"quilt.mod.json", "{}"},
          {"META-INF/neoforge.mods.toml", ""},
          {"META-INF/mods.toml", ""}},
         {"forge", "neoforge", "quilt"}},
        {{{"sub/fabric.mod.json", "{}"}, {"a.class", ""}}, {}},
        {{{"Fabric.mod.json", "{}"}, {"a.class", ""}}, {}},
    };
    for (const Case& c : cases) {
        auto read = read_jar_metadata(jar("x.jar", c.entries));
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(read->loaders, c.loaders);
    }
    // A descriptor in a sub-folder does not make it a mod.
    auto nested = read_jar_metadata(jar("y.jar", {{"sub/fabric.mod.json", "{}"}}));
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().message, message::jar_not_mod);
}

TEST_F(JarMetadataTest, FabricDescriptorFields) {
    auto read =
        read_jar_metadata(fabric(R"({"id":"sodium","version":")" + std::string(100, 'v') +
                                 R"(","environment":"server","depends":{"minecraft":"~1.20.1",
                                         "fabricloader":">=0.14","java":">=17","fabric-api":"*"}})"));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->loaders, std::vector<std::string>{"fabric"});
    EXPECT_EQ(read->id, "sodium");
    // Without a name in the descriptor, the id stands in for it.
    EXPECT_EQ(read->name, "sodium");
    // 100 characters go in and 80 are kept.
    EXPECT_EQ(read->version, std::string(80, 'v'));
    EXPECT_TRUE(read->server_only);
    EXPECT_EQ(read->minecraft, nlohmann::json("~1.20.1"));
    // Minecraft, fabricloader and java are left out of the list. Values are kept as JSON text,
    // which is why the quotation marks around the star remain.
    EXPECT_EQ(read->depends, std::vector<std::string>{"fabric-api: \"*\""});

    auto client = read_jar_metadata(
        fabric(R"({"name":")" + std::string(170, 'n') +
               R"(","environment":"SERVER","depends":{"minecraft":["1.20","1.20.1"]}})"));
    ASSERT_TRUE(client);
    // The environment is compared case-sensitively, so "SERVER" does not count as server only.
    EXPECT_FALSE(client->server_only);
    EXPECT_FALSE(client->id);
    EXPECT_EQ(client->name, std::string(160, 'n'));
    // An array of versions stays an array, just as a single string stayed a string above.
    EXPECT_EQ(client->minecraft, nlohmann::json::parse(R"(["1.20","1.20.1"])"));
    EXPECT_TRUE(client->depends.empty());

    // Not an object: defaults except the loader.
    auto list = read_jar_metadata(fabric(R"(["id"])"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->name, "mod.jar");
    EXPECT_EQ(list->version, "수동 추가");
    EXPECT_EQ(list->loaders, std::vector<std::string>{"fabric"});
}

TEST_F(JarMetadataTest, DependsKeepTheFirst32InKeyOrder) {
    nlohmann::json depends = nlohmann::json::object();
    // Numbers run downwards, so each value is 39 minus its key's number: i = 0 writes mod39 and i
    // = 39 writes mod00.
    for (int i = 0; i < 40; ++i) depends[fmt::format("mod{:02}", 39 - i)] = {{"v", i}};
    depends[std::string(90, 'k')] = std::string(200, 'x');
    auto read = read_jar_metadata(fabric(nlohmann::json{{"id", "a"}, {"depends", depends}}.dump()));
    ASSERT_TRUE(read);
    // The long "k" key sorts before every "mod" key, so 32 places hold it and mod00 to mod30;
    // mod31 to mod39 are dropped.
    ASSERT_EQ(read->depends.size(), 32u);
    // The key cut to 80 characters, the value's JSON text (quotation mark included) to 160.
    EXPECT_EQ(read->depends[0], std::string(80, 'k') + ": \"" + std::string(159, 'x'));
    EXPECT_EQ(read->depends[1], "mod00: {\"v\":39}");
    EXPECT_EQ(read->depends[31], "mod30: {\"v\":9}");
}

TEST_F(JarMetadataTest, DescriptorSizeLimitAndBrokenFiles) {
    // Exactly the limit is read; one byte more is refused.
    const std::string body = R"({"id":"big","pad":")";
    // The 2 taken off makes room for the closing quotation mark and brace, so the total is exactly
    // the limit.
    const std::string exact =
        body + std::string(kMaxFabricDescriptorBytes - body.size() - 2, 'p') + "\"}";
    ASSERT_EQ(exact.size(), kMaxFabricDescriptorBytes);
    auto read = read_jar_metadata(fabric(exact));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->id, "big");
    // A trailing space is still valid JSON, so only the size can cause this refusal.
    auto large = read_jar_metadata(fabric(exact + " "));
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().message, message::fabric_descriptor_too_large);

    auto invalid = read_jar_metadata(fabric("{\"id\":"));
    ASSERT_FALSE(invalid);
    // Only the prefix is compared, as the rest of the message varies with the parse error.
    EXPECT_TRUE(invalid.error().message.starts_with("Fabric 모드 설명 파일이 올바르지 않습니다: "))
        << invalid.error().message;

    const auto broken = dir_ / "broken.jar";
    // The text opens with the signature of a ZIP entry but has no central directory, so a check of
    // the first bytes alone would accept it.
    testing::write_file(broken, "PK\x03\x04 not really an archive");
    auto not_zip = read_jar_metadata(broken);
    ASSERT_FALSE(not_zip);
    EXPECT_EQ(not_zip.error().message, message::jar_not_archive);

    auto missing = read_jar_metadata(dir_ / "missing.jar");
    ASSERT_FALSE(missing);
    // A file that can't be found must not be reported as a bad archive.
    EXPECT_NE(missing.error().message, message::jar_not_archive);
}

TEST_F(JarMetadataTest, TooManyEntriesRefused) {
    std::vector<JarEntry> entries;
    // The loop includes kMaxJarEntries itself, giving one entry too many. All are classes, so
    // nothing but their number can get the jar refused, and dropping one makes it readable.
    for (std::uint64_t i = 0; i <= kMaxJarEntries; ++i)
        entries.push_back({fmt::format("{}.class", i), ""});
    auto read = read_jar_metadata(jar("many.jar", entries));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, message::jar_too_many_entries);
    entries.pop_back();
    EXPECT_TRUE(read_jar_metadata(jar("many.jar", entries)));
}

TEST_F(JarMetadataTest, ModIdOnlyWhenUsable) {
    struct Case {
        std::vector<JarEntry> entries;
        std::optional<std::string> id;
    };
    // An id of 256 characters is kept whole, while 257 gives none at all rather than a cut one,
    // unlike names and versions. Empty and non-string ids, and a modId in mods.toml, also give
    // none.
    const std::vector<Case> cases = {
        {{{"fabric.mod.json", R"({"id":"lithium"})"}}, "lithium"},
        {{{"fabric.mod.json", R"({"id":")" + std::string(256, 'i') + "\"}"}},
         std::string(256, 'i')},
        {{{"fabric.mod.json", R"({"id":")" + std::string(257, 'i') + "\"}"}}, std::nullopt},
        {{{"fabric.mod.json", R"({"id":""})"}}, std::nullopt},
        {{{"fabric.mod.json", R"({"id":7})"}}, std::nullopt},
        {{{"META-INF/mods.toml", "modId=\"x\""}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_mod_jar_info(jar("m.jar", c.entries)), c.id);
    testing::write_file(dir_ / "broken.jar", "broken");
    // A failed read looks the same to the caller as a jar without an id.
    EXPECT_EQ(read_mod_jar_info(dir_ / "broken.jar"), std::nullopt);
}

TEST_F(JarMetadataTest, ArchiveIsClosedAfterReading) {
    const auto path = fabric(R"({"id":"a"})");
    ASSERT_TRUE(read_jar_metadata(path));
    ASSERT_FALSE(read_jar_metadata(jar("no.jar", {{"a.txt", ""}})));
    // Checked after one accepted and one refused jar, so a handle left open on either path would
    // show.
    EXPECT_TRUE(testing::open_files_under(dir_.path()).empty());
}

}  // namespace
}  // namespace varuno::mods
