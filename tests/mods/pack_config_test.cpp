// The settings a pack carries: the override mapping, their collection, the comparison with an
// instance's files and their application, on packs written with libzip in the tests.
#include "mods/packs/pack_config.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "mods/packs/config_path.hpp"
#include "mods/packs/mrpack.hpp"
#include "platform/hashing.hpp"
#include "support/jar_fixture.hpp"
#include "support/testing.hpp"

namespace varuno::mods::packs {
namespace {

namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

std::string sha256(std::string_view bytes) {
    return platform::digest_hex(platform::HashKind::sha256, bytes);
}

std::string index_text() {
    // The extra braces round the file entry make files an array holding one object; without them
    // the JSON library would take the list of pairs as an object.
    return json{{"formatVersion", 1},
                {"game", "minecraft"},
                {"versionId", "1"},
                {"name", "p"},
                {"files",
                 {{{"path", "mods/a.jar"},
                   {"hashes", {{"sha1", std::string(40, 'a')}, {"sha512", std::string(128, 'b')}}},
                   {"downloads", {"https://cdn.modrinth.com/data/A/versions/B/a.jar"}},
                   {"fileSize", 1}}}},
                {"dependencies", {{"minecraft", "1.20.1"}, {"fabric-loader", "0.15.0"}}}}
        .dump();
}

struct PackConfig : ::testing::Test {
    vt::TempDir dir;
    catalog::CatalogSite site;
    // Puts the index ahead of the given entries, so tests list only settings files. A second call
    // with the same name replaces the archive.
    fs::path pack(std::vector<vt::JarEntry> entries, const std::string& name = "p.mrpack") {
        entries.insert(entries.begin(), {"modrinth.index.json", index_text()});
        vt::write_jar(dir / name, entries);
        return dir / name;
    }
    std::string collected_refusal(std::vector<vt::JarEntry> entries) {
        auto files = collect_pack_configuration(pack(std::move(entries)));
        return files ? "accepted" : files.error().message;
    }
};

TEST(OverridePaths, MapToGameFolderPathsOrAreRefused) {
    // A row with a sentence expects a refusal and its path is not looked at; a row with neither
    // path nor sentence expects the entry to be accepted but ignored.
    struct Case {
        const char* entry;
        std::optional<std::string> path;  // none: ignored
        bool client = false;
        const char* sentence = nullptr;
    };
    // Letter case counts in the top folder and in options.txt, but not in the extension: A.JSON
    // passes and keeps its spelling. CON has no extension, yet it is refused for its path and not
    // its kind, so the name check comes first; con.json and Lpt1.txt match Windows device names
    // too.
    const Case cases[] = {
        {"overrides/config/sodium-options.json", "config/sodium-options.json"},
        {"overrides/options.txt", "options.txt"},
        {"server-overrides/server.properties", std::nullopt},
        {"client-overrides/config/a.toml", "config/a.toml", true},
        {"overrides/config/sub/dir/x.properties", "config/sub/dir/x.properties"},
        {"overrides/config/com2.json", "config/com2.json"},
        {"overrides/config/A.JSON", "config/A.JSON"},
        {"overrides/mods/a.jar", {}, false, message::config_kind_refused.data()},
        {"overrides/saves/w/level.dat", {}, false, message::config_kind_refused.data()},
        {"overrides/config/run.sh", {}, false, message::config_kind_refused.data()},
        {"overrides/Options.txt", {}, false, message::config_kind_refused.data()},
        {"overrides/config", {}, false, message::config_kind_refused.data()},
        {"README.md", {}, false, message::override_refused.data()},
        {"Overrides/options.txt", {}, false, message::override_refused.data()},
        {"overrides/config/.hidden.json", {}, false, message::config_path_refused.data()},
        {"overrides/config/a.json.", {}, false, message::config_path_refused.data()},
        {"overrides/config/con.json", {}, false, message::config_path_refused.data()},
        {"overrides/config/CON", {}, false, message::config_path_refused.data()},
        {"overrides/config/Lpt1.txt", {}, false, message::config_path_refused.data()},
        {"overrides/config/a?.json", {}, false, message::config_path_refused.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        auto mapped = map_override_path(c.entry);
        if (c.sentence) {
            ASSERT_FALSE(mapped);
            EXPECT_EQ(mapped.error().message, c.sentence);
            continue;
        }
        ASSERT_TRUE(mapped) << mapped.error().message;
        // Two layers: the result says whether the entry is allowed, the optional inside it whether
        // the entry maps to a file at all.
        ASSERT_EQ(mapped->has_value(), c.path.has_value());
        if (c.path) {
            EXPECT_EQ((*mapped)->path, *c.path);
            EXPECT_EQ((*mapped)->from_client, c.client);
        }
    }
}

TEST_F(PackConfig, CollectionKeepsOneFilePerPathWithinItsLimits) {
    // The client copy wins in either archive order.
    for (bool client_first : {true, false}) {
        std::vector<vt::JarEntry> entries{{"overrides/config/a.json", "{\"common\":1}"},
                                          {"overrides/options.txt", "fov:1"}};
        // pack adds the index in front later, so this only decides whether the client copy comes
        // before or after the common one.
        entries.insert(client_first ? entries.begin() : entries.end(),
                       {"client-overrides/config/a.json", "{\"client\":1}"});
        auto files = collect_pack_configuration(pack(entries));
        ASSERT_TRUE(files) << files.error().message;
        ASSERT_EQ(files->size(), 2u);
        EXPECT_EQ((*files)[0].path, "config/a.json");
        EXPECT_EQ((*files)[0].entry, "client-overrides/config/a.json");
        EXPECT_EQ((*files)[0].sha256, sha256("{\"client\":1}"));
        EXPECT_EQ((*files)[1].path, "options.txt");
        // The written form leaves out the archive entry name; bytes is 5 for the five characters
        // of fov:1.
        EXPECT_EQ(record::write((*files)[1]),
                  R"({"path":"options.txt","bytes":5,"sha256":")" + sha256("fov:1") + R"("})");
    }
    // Equal paths are settled in favour of the client copy, but paths that differ only in case
    // collide, since they would be one file on a case-insensitive file system.
    EXPECT_EQ(collected_refusal(
                  {{"overrides/config/a.json", "{}"}, {"client-overrides/config/A.json", "{}"}}),
              message::config_collision);
    // The length is passed because the null character would otherwise end the literal after one
    // byte.
    EXPECT_EQ(collected_refusal({{"overrides/config/a.json", std::string("a\0b", 3)}}),
              message::config_not_text);
    // A lone E9 byte is Latin-1 for an accented e and not valid UTF-8.
    EXPECT_EQ(collected_refusal({{"overrides/config/a.txt", "caf\xE9"}}), message::config_not_text);
    EXPECT_EQ(
        collected_refusal({{"overrides/config/a.txt", std::string(kMaxConfigFileBytes, 'x')}}),
        "accepted");

    std::vector<vt::JarEntry> many;
    // 512 files pass and the 513th is refused; they hold one byte each, so the count is the cause.
    for (int i = 0; i < 512; ++i)
        many.push_back({"overrides/config/" + std::to_string(i) + ".txt", "x"});
    EXPECT_EQ(collected_refusal(many), "accepted");
    many.push_back({"overrides/config/last.txt", "x"});
    EXPECT_EQ(collected_refusal(many), message::config_totals);
    std::vector<vt::JarEntry> heavy;
    // Sixteen files at the per-file limit fill the byte total exactly. The seventeenth adds one
    // byte and is refused, far below the 512 files allowed, so here the size is the cause.
    for (int i = 0; i < 16; ++i)
        heavy.push_back({"overrides/config/" + std::to_string(i) + ".txt",
                         std::string(kMaxConfigFileBytes, 'x')});
    EXPECT_EQ(collected_refusal(heavy), "accepted");
    heavy.push_back({"overrides/config/one-more.txt", "x"});
    EXPECT_EQ(collected_refusal(heavy), message::config_totals);
}

TEST_F(PackConfig, ComparisonAndApplyNeverOverwriteUnseenChanges) {
    const fs::path game = dir / "game";
    // One file equal to the pack's, one that differs and a missing new folder lead to the three
    // statuses unchanged, replace and add.
    fs::create_directories(game / "config");
    vt::write_file(game / "config" / "same.json", "{\"same\":1}");
    vt::write_file(game / "config" / "other.json", "{\"mine\":1}");
    const fs::path path = pack({{"overrides/config/same.json", "{\"same\":1}"},
                                {"overrides/config/other.json", "{\"pack\":1}"},
                                {"overrides/config/new/deep.json", "{\"new\":1}"}});
    auto read = read_mrpack(path, site);
    ASSERT_TRUE(read) << read.error().message;
    auto files = collect_pack_configuration(path).value();
    auto changes = plan_config_changes(game, path, read->sha256, files);
    ASSERT_TRUE(changes) << changes.error().message;
    std::map<std::string, std::string> status;
    for (const ConfigChange& c : *changes) status[c.path] = c.status;
    EXPECT_EQ(status, (std::map<std::string, std::string>{{"config/new/deep.json", "add"},
                                                          {"config/other.json", "replace"},
                                                          {"config/same.json", "unchanged"}}));

    // The user edits a file after the comparison: nothing is written.
    vt::write_file(game / "config" / "other.json", "{\"mine\":2}");
    auto refused = apply_pack_configuration(game, *changes, site);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "config/other.json" + std::string(message::config_changed_suffix));
    // The new file was not itself in conflict. Its folder is still missing, so nothing is created
    // before the conflict in other.json is found.
    EXPECT_FALSE(fs::exists(game / "config" / "new"));

    // Comparing again takes the edited content as the new starting point, so the same replacement
    // is now allowed.
    changes = plan_config_changes(game, path, read->sha256, files);
    ASSERT_TRUE(apply_pack_configuration(game, *changes, site));
    EXPECT_EQ(vt::read_file(game / "config" / "other.json"), "{\"pack\":1}");
    EXPECT_EQ(vt::read_file(game / "config" / "new" / "deep.json"), "{\"new\":1}");

    // The pack rewritten after the comparison.
    changes = plan_config_changes(game, path, read->sha256, files);
    // This replaces p.mrpack while the changes still carry the old digest. The game folder already
    // matches the first pack by now, so the refusal comes from the archive and not from a settings
    // file.
    pack({{"overrides/config/same.json", "{\"same\":2}"}});
    EXPECT_EQ(apply_pack_configuration(game, *changes, site).error().message,
              message::pack_changed);
}

TEST_F(PackConfig, OnlyAMissingFileIsAbsent) {
    const fs::path game = dir / "game";
    fs::create_directories(game);
    // The config folder is missing too, and that still counts as an absent file: success with an
    // empty optional.
    EXPECT_EQ(read_existing_config(game, "config/a.json").value(), std::nullopt);
    vt::write_file(game / "options.txt", "fov:1");
    EXPECT_EQ(read_existing_config(game, "options.txt").value(), sha256("fov:1"));
    fs::create_directories(game / "config" / "dir.json");
    EXPECT_EQ(read_existing_config(game, "config/dir.json").error().message,
              message::existing_not_plain);
    // An existing file over the size limit gets the same refusal as a directory.
    vt::write_file(game / "config" / "big.txt", std::string(kMaxConfigFileBytes + 1, 'x'));
    EXPECT_EQ(read_existing_config(game, "config/big.txt").error().message,
              message::existing_not_plain);
    // A path that cannot be looked at is a failure, not an absent file that may be written.
    fs::remove_all(game / "config");
    // Looking below a plain file fails with ENOTDIR on POSIX, which std::filesystem reports as not
    // found, like a missing file; the reader has to tell the two apart.
    vt::write_file(game / "config", "a file where the folder should be");
    auto blocked = read_existing_config(game, "config/a.json");
    ASSERT_FALSE(blocked);
    EXPECT_NE(blocked.error().message, "");
}

}  // namespace
}  // namespace varuno::mods::packs
