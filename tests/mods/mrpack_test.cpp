// Reading modpack files: the archive rules, the index and its validation, and the settings a pack
// may carry, on packs written with libzip in the tests.
#include "mods/packs/mrpack.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "mods/packs/config_path.hpp"
#include "mods/packs/pack_config.hpp"
#include "platform/hashing.hpp"
#include "support/pack_fixture.hpp"
#include "support/testing.hpp"

namespace varuno::mods::packs {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace vt = varuno::testing;

using Entry = vt::PackEntry;
using vt::write_pack;

json pack_file(const std::string& path = "mods/a.jar") {
    return vt::pack_index_file(path);
}

json index_doc() {
    return vt::pack_index();
}

struct Packs : ::testing::Test {
    vt::TempDir dir;
    catalog::CatalogSite site;
    // Calls that keep the default name share one path, so a table loop has to read each archive
    // before it writes the next.
    fs::path pack(const std::vector<Entry>& entries, const std::string& name = "p.mrpack") {
        const fs::path path = dir / name;
        write_pack(path, entries);
        return path;
    }
    Entry index(const json& doc = index_doc()) { return {"modrinth.index.json", doc.dump()}; }
    // Gives the error sentence, or the word accepted, so that passing and failing cases fit one
    // column of a table.
    std::string refusal(const fs::path& path) {
        auto read = read_mrpack(path, site);
        return read ? std::string("accepted") : read.error().message;
    }
};

TEST_F(Packs, AValidPackReadsWithItsDigest) {
    // The suffix in capitals, the empty directory entry and the server-overrides file must not
    // cause a refusal.
    const fs::path path = pack({index(),
                                {"overrides/config/", ""},
                                {"overrides/config/a.json", "{}"},
                                {"server-overrides/server.properties", "x"}},
                               "pack.MRPACK");
    auto read = read_mrpack(path, site);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->index.name, "묶음");
    EXPECT_EQ(read->index.files.at(0).path, "mods/a.jar");
    EXPECT_FALSE(read->index.summary);
    // The digest covers the bytes of the whole archive, not just those of the index inside it.
    EXPECT_EQ(read->sha256, platform::digest_hex(platform::HashKind::sha256, vt::read_file(path)));
    // Written back with the keys in order and no absent optional member.
    EXPECT_TRUE(
        record::write(read->index)
            .starts_with(
                R"({"formatVersion":1,"game":"minecraft","versionId":"1.0.0","name":"묶음","files")"));
}

TEST_F(Packs, TheArchiveRulesRefuseInTheirOrder) {
    const std::string big(kMaxConfigFileBytes + 1, 'x');
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        // Only a pointer survives data(), so the message constants must end in a null character;
        // EXPECT_EQ then compares the text, since its other side is a std::string.
        const char* sentence;
    };
    // The index counts as an entry: with 4,096 settings files the list holds 4,097, and dropping
    // the last one gives the 4,096 that pass.
    std::vector<Entry> many{index()};
    for (int i = 0; i < 4096; ++i)
        many.push_back({"overrides/config/" + std::to_string(i) + ".txt", "x"});
    std::vector<Entry> just_enough(many.begin(), many.end() - 1);
    // Some rows also fix which check comes first. Modrinth.index.json with a capital M leaves the
    // pack without an index, yet the refusal is about the entry and not no_index. The oversized
    // index is all spaces and could not be parsed, yet its size is what gets reported. The
    // server-overrides row holds a jar under mods, which is ignored there and so passes.
    const std::vector<Case> cases = {
        {"4,096 entries", just_enough, "accepted"},
        {"4,097 entries", many, message::too_many_entries.data()},
        {"a link entry",
         {index(), {"overrides/options.txt", "target", true}},
         message::unsafe_entry.data()},
        {"case twins",
         {index(), {"overrides/config/a.json", "{}"}, {"overrides/Config/A.json", "{}"}},
         message::duplicate_entry.data()},
        {"leading slash", {index(), {"/overrides/options.txt", "x"}}, message::unsafe_entry.data()},
        {"doubled slash", {index(), {"overrides//options.txt", "x"}}, message::unsafe_entry.data()},
        {"dot part", {index(), {"overrides/./options.txt", "x"}}, message::unsafe_entry.data()},
        {"parent part", {index(), {"overrides/../options.txt", "x"}}, message::unsafe_entry.data()},
        {"colon", {index(), {"a:b", "x"}}, message::unsafe_entry.data()},
        {"index in capitals",
         {{"Modrinth.index.json", index_doc().dump()}},
         message::override_refused.data()},
        {"no index", {{"overrides/options.txt", "x"}}, message::no_index.data()},
        {"index over 4 MiB",
         {{"modrinth.index.json", std::string(kMaxPackIndexBytes + 1, ' ')}},
         message::index_twice_or_large.data()},
        {"a world",
         {index(), {"overrides/saves/w/level.dat", "x"}},
         message::config_kind_refused.data()},
        {"a settings file over 1 MiB",
         {index(), {"overrides/config/big.txt", big}},
         message::config_too_large.data()},
        {"server overrides only", {index(), {"server-overrides/mods/x.jar", "x"}}, "accepted"},
        {"not an index", {{"modrinth.index.json", "{"}}, message::index_unreadable.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(pack(c.entries)), c.sentence);
    }
}

TEST_F(Packs, TheFileItselfMustBeAPlainSmallMrpack) {
    const fs::path good = pack({index()});
    // The target is a valid pack, so it is the link itself that is refused.
    fs::create_symlink(good, dir / "link.mrpack");
    EXPECT_EQ(refusal(dir / "link.mrpack"), message::pick_mrpack);
    fs::copy_file(good, dir / "p.zip");
    EXPECT_EQ(refusal(dir / "p.zip"), message::pick_mrpack);
    fs::create_directory(dir / "d.mrpack");
    EXPECT_EQ(refusal(dir / "d.mrpack"), message::pick_mrpack);
    vt::write_file(dir / "junk.mrpack", "not a zip");
    EXPECT_EQ(refusal(dir / "junk.mrpack"), message::not_a_pack_zip);
    // The size check comes before anything is parsed.
    vt::write_file(dir / "limit.mrpack", std::string(kMaxPackFileBytes, 'x'));
    // Exactly kMaxPackFileBytes gets past the size check and fails only as a zip, so the limit is
    // inclusive; one byte more is refused for its size.
    EXPECT_EQ(refusal(dir / "limit.mrpack"), message::not_a_pack_zip);
    vt::write_file(dir / "over.mrpack", std::string(kMaxPackFileBytes + 1, 'x'));
    EXPECT_EQ(refusal(dir / "over.mrpack"), message::pack_too_large);
}

TEST_F(Packs, TheIndexIsValidatedInItsOrder) {
    using Edit = std::function<void(json&)>;
    // Applies an edit to the first file of the document. It is captured by value because the
    // returned lambda outlives the parameter.
    auto file_edit = [](Edit edit) { return [edit](json& d) { edit(d["files"][0]); }; };
    struct Case {
        const char* name;
        Edit edit;
        const char* sentence;
    };
    const std::string sha1_upper(40, 'A');
    // Some checks share a sentence: a size of 0 and paths that differ only in case both give
    // pack_duplicate_or_size. An unknown key is ignored, while a missing files key makes the index
    // unreadable and an empty files array is a format error.
    const std::vector<Case> cases = {
        {"an extra key", [](json& d) { d["x"] = 1; }, "accepted"},
        {"no files key", [](json& d) { d.erase("files"); }, message::index_unreadable.data()},
        {"format 2", [](json& d) { d["formatVersion"] = 2; }, message::pack_format.data()},
        {"blank name", [](json& d) { d["name"] = "  "; }, message::pack_format.data()},
        {"81 characters", [](json& d) { d["name"] = std::string(81, 'n'); },
         message::pack_format.data()},
        {"no files", [](json& d) { d["files"] = json::array(); }, message::pack_format.data()},
        {"two loaders",
         [](json& d) {
             d["dependencies"] = {{"minecraft", "1"}, {"fabric-loader", "1"}, {"forge", "1"}};
         },
         message::pack_loader.data()},
        {"another loader",
         [](json& d) {
             // Replacing the whole object leaves quilt-loader as the single loader, so the refusal
             // is for its kind and not for the count.
             d["dependencies"] = {{"minecraft", "1"}, {"quilt-loader", "1"}};
         },
         message::pack_loader.data()},
        {"empty version", [](json& d) { d["dependencies"]["minecraft"] = ""; },
         message::pack_versions.data()},
        {"outside mods", file_edit([](json& f) { f["path"] = "resourcepacks/a.zip"; }),
         message::mods_only.data()},
        {"a sub folder", file_edit([](json& f) { f["path"] = "mods/sub/a.jar"; }),
         "모드 파일 이름을 확인할 수 없습니다."},
        {"a parent part", file_edit([](json& f) { f["path"] = "mods/../a.jar"; }),
         "모드 파일 이름을 확인할 수 없습니다."},
        {"size 0", file_edit([](json& f) { f["fileSize"] = 0; }),
         message::pack_duplicate_or_size.data()},
        {"case twins", [](json& d) { d["files"].push_back(pack_file("mods/A.jar")); },
         message::pack_duplicate_or_size.data()},
        {"no sha512", file_edit([](json& f) { f["hashes"].erase("sha512"); }),
         message::pack_hash_missing.data()},
        {"39 digits", file_edit([](json& f) { f["hashes"]["sha1"] = std::string(39, 'a'); }),
         message::pack_hash_format.data()},
        {"upper-case sha1", file_edit([sha1_upper](json& f) { f["hashes"]["sha1"] = sha1_upper; }),
         "accepted"},
        {"off the CDN", file_edit([](json& f) { f["downloads"] = {"https://github.com/a/a.jar"}; }),
         message::pack_off_cdn.data()},
        {"plain http",
         file_edit([](json& f) { f["downloads"] = {"http://cdn.modrinth.com/data/A/a.jar"}; }),
         message::pack_off_cdn.data()},
        {"off then on", file_edit([](json& f) {
             // One address on the CDN is enough, even when it is not the first; the GitHub address
             // alone is refused above.
             f["downloads"] = {"https://github.com/a/a.jar",
                               "https://cdn.modrinth.com/data/A/versions/B/a.jar"};
         }),
         "accepted"},
        {"no downloads", file_edit([](json& f) { f["downloads"] = json::array(); }),
         message::pack_off_cdn.data()},
        {"Required", file_edit([](json& f) {
             // The capital matters: environment values are matched with their case.
             f["env"] = {{"client", "Required"}, {"server", "optional"}};
         }),
         message::pack_environment.data()},
        {"exactly 1 GiB",
         [](json& d) {
             // Four files of kMaxPackModBytes each reach the total limit exactly, which must still
             // pass: 4 x 256 MiB is 1 GiB.
             d["files"][0]["fileSize"] = kMaxPackModBytes;
             for (int i = 1; i < 4; ++i) {
                 // The names differ to avoid the duplicate check, and index i is the entry just
                 // pushed as long as the base index lists one file.
                 d["files"].push_back(pack_file("mods/f" + std::to_string(i) + ".jar"));
                 d["files"][i]["fileSize"] = kMaxPackModBytes;
             }
         },
         "accepted"},
        {"one byte more, before the crossing file's own checks",
         [](json& d) {
             d["files"][0]["fileSize"] = kMaxPackModBytes;
             for (int i = 1; i < 4; ++i) {
                 d["files"].push_back(pack_file("mods/f" + std::to_string(i) + ".jar"));
                 d["files"][i]["fileSize"] = kMaxPackModBytes;
             }
             // The fourth file takes the total one byte over and is also too large by itself and
             // outside mods. Getting pack_total shows that the sum is checked before that file's
             // path and size; otherwise the sentence would be about the file.
             d["files"][3]["fileSize"] = kMaxPackModBytes + 1;
             d["files"][3]["path"] = "elsewhere/x.jar";
         },
         message::pack_total.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, since the edits change it in place.
        json doc = index_doc();
        c.edit(doc);
        EXPECT_EQ(refusal(pack({index(doc)})), c.sentence);
    }
}

TEST(PackLoader, DependenciesOfAnInstance) {
    instances::Instance forge;
    forge.version = "1.20.1";
    forge.loader = "forge";
    forge.loader_version = "1.20.1-47.2.0";
    // The game version and its dash are cut from the front of a forge version: 1.20.1-47.2.0
    // becomes 47.2.0.
    EXPECT_EQ(check_export_loader(forge).value().at("forge"), "47.2.0");
    instances::Instance neo = forge;
    neo.loader = "neoforge";
    neo.loader_version = "1.20.1-47.1.0";
    // For neoforge the same shape is kept whole, prefix included.
    EXPECT_EQ(check_export_loader(neo).value().at("neoforge"), "1.20.1-47.1.0");
    instances::Instance fabric = forge;
    fabric.loader = "fabric";
    fabric.loader_version = "0.15.0";
    EXPECT_EQ(
        check_export_loader(fabric).value(),
        (std::map<std::string, std::string>{{"fabric-loader", "0.15.0"}, {"minecraft", "1.20.1"}}));
    // A version of only spaces counts as missing.
    fabric.loader_version = " ";
    EXPECT_EQ(check_export_loader(fabric).error().message, message::export_loader_version);
    // The copy keeps forge's loader version, so only the loader name can be the cause of the
    // refusal.
    instances::Instance vanilla = forge;
    vanilla.loader = "vanilla";
    EXPECT_EQ(check_export_loader(vanilla).error().message, message::export_loader);
}

}  // namespace
}  // namespace varuno::mods::packs
