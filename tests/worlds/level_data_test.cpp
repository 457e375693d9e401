// Reading level.dat documents, well-formed and hostile: what is read from Data, what makes the
// whole document unreadable, and that bombs fail without crashing or allocating their claims.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/testing.hpp"
#include "worlds/level_data.hpp"
#include "worlds/nbt.hpp"
#include "worlds/nbt_writer.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using varuno::testing::Nbt;
using varuno::testing::level_document;

namespace {

// Data entries that every kind of skipped tag appears in, before and after the read keys.
std::string noise() {
    Nbt n;
    n.tag(5, "f").be(0x3F800000, 4).tag(6, "d").be(0, 8).tag(2, "s").be(7, 2);
    // Arrays carry a count and then bare elements: "ba" has three bytes, "ia" two 4-byte integers
    // and "la" one 8-byte integer. A wrong element width would put the reader out of step with the
    // tags that follow.
    n.tag(7, "ba").be(3, 4).raw("abc").tag(11, "ia").be(2, 4).be(1, 4).be(2, 4);
    n.tag(12, "la").be(1, 4).be(9, 8);
    // List elements have neither kind nor name. The first compound holds x and its end byte; the
    // second is just an end byte.
    n.tag(9, "lc").u8(10).be(2, 4).int_("x", 1).end().end();  // a list of two compounds
    n.tag(9, "ll").u8(9).be(1, 4).u8(8).be(1, 4).str("deep");  // a list of one list of strings
    // Element kind 0 is accepted here because the count is 0; the hostile cases below refuse the
    // same kind with a count of 3.
    n.tag(9, "empty").u8(0).be(0, 4);
    // This LevelName sits one level down, so it must neither replace the world's name nor count as
    // a second LevelName.
    n.compound("Player").string("LevelName", "not this one").end();
    return n.out;
}

struct Case {
    const char* what;
    std::string document;
    bool readable;
};

}  // namespace

TEST(LevelData, ReadsTheFiveKeysAndSkipsEverythingElse) {
    // U+1F600 is two UTF-16 units, D83D DE00, which modified_utf8 writes as two three-byte groups,
    // ED A0 BD and ED B8 80. The decoder has to join them into the four bytes F0 9F 98 80 expected
    // below.
    const std::u16string emoji = u"월드 \U0001F600";
    Nbt data;
    data.raw(noise());
    data.tag(8, "LevelName").str(vt::modified_utf8(emoji));
    data.compound("Version").int_("Id", 3953).string("Name", "1.21.1").end();
    data.long_("LastPlayed", 1'700'000'000'123);
    data.tag(1, "GameType").be(1, 1);  // any integer kind that fits
    data.byte_("hardcore", 1);
    // The same entries again: repeated names among skipped tags are tolerated, while a repeated
    // LevelName or Data makes the document unreadable.
    data.raw(noise());

    Nbt root;
    root.compound("").tag(8, "other").str("x").compound("Data").raw(data.out).end().end();
    auto level = worlds::decode_level_dat(root.out);
    ASSERT_TRUE(level) << level.error().message;
    EXPECT_EQ(level->LevelName, "월드 \xF0\x9F\x98\x80");
    ASSERT_TRUE(level->version);
    EXPECT_EQ(level->version->Name, "1.21.1");
    EXPECT_EQ(level->LastPlayed, 1'700'000'000'123);
    EXPECT_EQ(level->GameType, 1);
    EXPECT_EQ(level->hardcore, 1);
}

TEST(LevelData, ModifiedUtf8CarriesNulAndLoneSurrogates) {
    // The literal is split so that the hex escape does not swallow the b. The expected string
    // needs its length because it holds a NUL, where a plain C string would end.
    EXPECT_EQ(worlds::nbt::modified_utf8_to_utf8(std::string("a\xC0\x80" "b", 4)).value(), std::string("a\0b", 3));
    EXPECT_EQ(worlds::nbt::modified_utf8_to_utf8(vt::modified_utf8(u"\xD800x")).value(), "\xEF\xBF\xBDx");
    EXPECT_FALSE(worlds::nbt::modified_utf8_to_utf8(std::string("\0", 1)));  // a raw NUL is not allowed
    // E0 announces three bytes and two are there.
    EXPECT_FALSE(worlds::nbt::modified_utf8_to_utf8("\xE0\x80"));            // cut short
}

TEST(LevelData, HostileOrWrongDocumentsAreUnreadable) {
    // Each level costs 5 bytes, an element kind of list and a count of 1, so a million levels take
    // about 5 MB. The innermost list is empty and the root is closed, so depth is reached without
    // cutting the bytes short.
    auto deep_lists = [](std::size_t depth) {
        Nbt n;
        n.compound("").tag(9, "bomb");
        for (std::size_t i = 0; i < depth; ++i) n.u8(9).be(1, 4);
        n.u8(0).be(0, 4);
        n.end();
        return n.out;
    };
    auto deep_compounds = [](std::size_t depth) {
        Nbt n;
        n.compound("");
        for (std::size_t i = 0; i < depth; ++i) n.compound("c");
        // One more end than the loop above opened, for the root: a depth of 512 makes 513
        // compounds.
        for (std::size_t i = 0; i <= depth; ++i) n.end();
        return n.out;
    };
    // Ends in the letter w and two end bytes, the three bytes that the truncated case cuts off.
    const std::string ok = level_document(Nbt{}.string("LevelName", "w").out);
    // Several cases isolate one check. The list of 262,145 bytes brings all of them, so its length
    // alone is at fault, while the 200,000 compounds are under that limit but have just the two
    // closing end bytes behind them. 1LL << 32 has 32 zero low bits and 300 would shrink to 44 in
    // 8 bits, so a plain narrowing cast would hide both.
    const std::vector<Case> cases = {
        {"plain document", ok, true},
        {"nesting at the depth limit (512 compounds with the root)", [] {
             // Data is opened and closed first because a readable document needs one. The root and
             // 511 nested compounds make 512 open at once, and the 512 ends close them.
             Nbt n;
             n.compound("").compound("Data").end();
             for (int i = 0; i < 511; ++i) n.compound("c");
             for (int i = 0; i < 512; ++i) n.end();
             return n.out;
         }(), true},
        {"a million nested lists", deep_lists(1'000'000), false},
        {"a million nested compounds", deep_compounds(1'000'000), false},
        {"one compound past the depth limit", deep_compounds(512), false},
        {"gzip magic", vt::gzip(ok), false},
        {"no Data", Nbt{}.compound("").string("LevelName", "w").end().out, false},
        {"Data is not a compound", Nbt{}.compound("").int_("Data", 1).end().out, false},
        {"Data twice", Nbt{}.compound("").compound("Data").end().compound("Data").end().end().out, false},
        {"LevelName twice", level_document(Nbt{}.string("LevelName", "a").string("LevelName", "b").out), false},
        {"Version not a compound", level_document(Nbt{}.string("Version", "1.21").out), false},
        {"Name of Version not a string", level_document(Nbt{}.compound("Version").int_("Name", 1).end().out), false},
        {"GameType as a long beyond 32 bits", level_document(Nbt{}.long_("GameType", 1LL << 32).out), false},
        {"hardcore as an int beyond 8 bits", level_document(Nbt{}.int_("hardcore", 300).out), false},
        {"LastPlayed as a double", level_document(Nbt{}.tag(6, "LastPlayed").be(0, 8).out), false},
        {"truncated", ok.substr(0, ok.size() - 3), false},
        {"empty", "", false},
        {"root is a list", Nbt{}.tag(9, "").u8(0).be(0, 4).out, false},
        {"unknown tag kind", level_document(Nbt{}.tag(13, "x").out), false},
        {"byte array claiming 2 GiB", level_document(Nbt{}.tag(7, "b").be(0x7FFFFFFF, 4).out), false},
        {"negative array length", level_document(Nbt{}.tag(11, "i").be(0xFFFFFFFF, 4).out), false},
        {"list longer than the sequence limit", level_document(Nbt{}.tag(9, "l").u8(1).be(262'145, 4).raw(std::string(262'145, 'x')).out), false},
        {"list at the sequence limit", level_document(Nbt{}.tag(9, "l").u8(1).be(262'144, 4).raw(std::string(262'144, 'x')).out), true},
        {"list of compounds claiming more than the bytes left", level_document(Nbt{}.tag(9, "l").u8(10).be(200'000, 4).out), false},
        {"list of end tags with elements", level_document(Nbt{}.tag(9, "l").u8(0).be(3, 4).out), false},
        {"string longer than the bytes left", level_document(Nbt{}.tag(8, "s").be(60'000, 2).raw("ab").out), false},
        {"malformed LevelName bytes", level_document(Nbt{}.tag(8, "LevelName").str("\xFF").out), false},
    };
    for (const auto& c : cases) {
        auto level = worlds::decode_level_dat(c.document);
        EXPECT_EQ(level.has_value(), c.readable) << c.what;
        if (!level) {
            // Whatever the cause, the caller gets the same message.
            EXPECT_EQ(level.error().message, worlds::nbt::kUnreadableMessage) << c.what;
        }
    }
}

// Each <case>.nbt under tests/fixtures/level is read and compared with <case>.json: the keys
// that must be read ("Version" is the Name of the version compound, null when it has none) or
// {"unreadable": true}.
TEST(LevelData, FixtureCases) {
    const std::filesystem::path folder = std::filesystem::path(VARUNO_SOURCE_DIR) / "tests/fixtures/level";
    // Counted so that a folder without .nbt files fails the test at the end instead of passing
    // with nothing compared.
    std::size_t cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".nbt") continue;
        ++cases;
        const std::string name = entry.path().stem().string();
        // replace_extension changes the path in place, hence the copy of the entry's path.
        auto expected = nlohmann::json::parse(vt::read_file(std::filesystem::path(entry.path()).replace_extension(".json")));
        auto level = worlds::decode_level_dat(vt::read_file(entry.path()));
        if (expected.value("unreadable", false)) {
            EXPECT_FALSE(level) << name;
            continue;
        }
        ASSERT_TRUE(level) << name << ": " << level.error().message;
        // Starts as an empty object, not null, so a document with none of the keys equals {}.
        // Absent keys are left out of it, and a fixture has to leave them out too.
        nlohmann::json got = nlohmann::json::object();
        if (level->LevelName) got["LevelName"] = *level->LevelName;
        if (level->version) got["Version"] = level->version->Name ? nlohmann::json(*level->version->Name) : nullptr;
        if (level->LastPlayed) got["LastPlayed"] = *level->LastPlayed;
        if (level->GameType) got["GameType"] = *level->GameType;
        if (level->hardcore) got["hardcore"] = *level->hardcore;
        // A fixture may carry a note; the comparison is exact, so the extra key would fail it.
        expected.erase("note");
        EXPECT_EQ(got, expected) << name;
    }
    EXPECT_GT(cases, 0u);
}
