// The worlds of an instance: the listing with level data, icons, limits and order; the size of
// one world; and the folder-name rule shared by the world commands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base64.hpp"
#include "worlds/nbt_writer.hpp"
#include "worlds/world_fixture.hpp"
#include "worlds/worlds.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;
using vt::Nbt;

namespace {

// The start of a PNG whose header claims the given size, padded to `size` bytes.
std::string icon_bytes(std::uint32_t width, std::uint32_t height, std::size_t size = 64) {
    Nbt n;
    // Nbt serves here as a plain big-endian byte writer. The last piece adds two bytes, since its
    // view ends at the first zero byte, and the resize below supplies the zeros. That makes 26
    // bytes written, so a smaller size would cut into the header.
    n.raw("\x89PNG\r\n\x1a\n").be(13, 4).raw("IHDR").be(width, 4).be(height, 4).raw("\x08\x06\x00\x00\x00");
    n.out.resize(size, '\0');
    return n.out;
}

void put_world(const fs::path& world, const std::string& level_dat, std::optional<std::string> icon = {}) {
    vt::put_file(world / "level.dat", level_dat);
    if (icon) vt::put_file(world / "icon.png", *icon);
}

// Compressed, as the listing expects of level.dat; a test that wants the bare document calls
// level_document itself.
std::string level(const std::string& entries) { return vt::gzip(vt::level_document(entries)); }

json by_folder(const json& list, const std::string& folder) {
    for (const auto& w : list["worlds"])
        if (w["folder"] == folder) return w;
    // The null returned below would satisfy a caller's is_null check, so a missing world has to be
    // reported here.
    ADD_FAILURE() << "no world " << folder;
    return {};
}

}  // namespace

TEST(Worlds, ListsLevelDataIconsAndTheViewOrder) {
    vt::WorldFixture f;
    const auto s = f.saves();
    const std::string emoji = vt::modified_utf8(u"월드 \U0001F600");
    // Two limits at once: the icon is exactly as large as allowed and must be shown, and the
    // 90-letter version name must come back cut to 80.
    put_world(s / "emoji",
              level(Nbt{}.tag(8, "LevelName").str(emoji).compound("Version").string("Name", std::string(90, 'v')).end()
                        .long_("LastPlayed", 5).int_("GameType", 1).byte_("hardcore", 1).out),
              icon_bytes(64, 64, worlds::kIconLimit));
    // The control characters go before the name is cut to 256: cutting first would leave 254
    // letters instead of the 256 expected below. A hardcore value of 2 is listed as false, and an
    // empty version name stays "" rather than null.
    put_world(s / "long", level(Nbt{}.string("LevelName", "\x01\t" + std::string(300, 'L')).long_("LastPlayed", 9)
                                    .byte_("hardcore", 2).compound("Version").string("Name", "").end().out),
              icon_bytes(64, 64, worlds::kIconLimit + 1));
    // A name of nothing but control characters is listed as "", whereas the empty LevelName of the
    // next world gives way to its folder name.
    put_world(s / "controls", level(Nbt{}.string("LevelName", "\x01\x1f\x7f").out), icon_bytes(32, 32));
    put_world(s / "empty-name", level(Nbt{}.string("LevelName", "").long_("LastPlayed", 5).out), "\xFF\xD8\xFF JPEG");
    // Not compressed, so it is unreadable as a level.dat; were it read, its time of 100 would put
    // it first in the list.
    put_world(s / "raw", vt::level_document(Nbt{}.string("LevelName", "raw").long_("LastPlayed", 100).out),
              icon_bytes(64, 64));
    // One value that does not fit spoils the whole document, so even the valid LevelName "x" is
    // not shown.
    put_world(s / "wide-gametype", level(Nbt{}.string("LevelName", "x").long_("GameType", 1LL << 40).out));
    {
        // About 5 MB of nested lists that are never closed, which gzip shrinks to a small file.
        Nbt bomb;
        bomb.compound("").tag(9, "b");
        for (int i = 0; i < 1'000'000; ++i) bomb.u8(9).be(1, 4);
        put_world(s / "bomb", vt::gzip(bomb.out));
    }
    // The padding alone is as long as the limit, so the tag headers around it push the document
    // over.
    put_world(s / "over-8-mib",
              vt::gzip(vt::level_document(Nbt{}.tag(7, "pad").be(worlds::kLevelDocumentLimit, 4)
                                              .raw(std::string(worlds::kLevelDocumentLimit, '\0')).out)));
    fs::create_directory_symlink(s / "emoji", s / "link-to-world");              // skipped
    // The link cannot be created while the old icon is in place. Its target is an icon accepted
    // for the other world, so being a link is what rules it out.
    fs::remove(s / "raw/icon.png");
    fs::create_symlink(s / "emoji/icon.png", s / "raw/icon.png");               // a linked icon gives none
    vt::put_file(s / "notes.txt", "stray");
    fs::create_directories(s / "no-level");
    // The byte FF does not occur in valid UTF-8, so this folder name could not be given as JSON
    // text.
    vt::put_file(s / std::string("bad-\xFF-name") / "level.dat", "x");           // skipped

    auto list = f.ok("list_worlds", json::object());
    // The linked world and the badly encoded name. The stray file and the folder without level.dat
    // are left out without being counted.
    EXPECT_EQ(list["skipped"], 2);
    EXPECT_EQ(list["truncated"], false);
    // 9, then the two 5s by name ("empty-name" shows its folder name, before "월드"), then the rest by name.
    std::vector<std::string> names;
    for (const auto& w : list["worlds"]) names.push_back(w["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{std::string(256, 'L'), "empty-name", "월드 \xF0\x9F\x98\x80", "",
                                               "bomb", "over-8-mib", "raw", "wide-gametype"}));

    auto emoji_world = by_folder(list, "emoji");
    EXPECT_EQ(emoji_world["minecraft"], std::string(80, 'v'));
    EXPECT_EQ(emoji_world["last_played"], 5);
    EXPECT_EQ(emoji_world["game_type"], 1);
    EXPECT_EQ(emoji_world["hardcore"], true);
    EXPECT_EQ(emoji_world["metadata_readable"], true);
    EXPECT_EQ(emoji_world["icon"], platform::png_data_url(icon_bytes(64, 64, worlds::kIconLimit)));
    // A creation time may be unavailable, so null is accepted; zero or a negative time is not.
    EXPECT_TRUE(emoji_world["created_ms"].is_null() || emoji_world["created_ms"].get<std::int64_t>() > 0);

    auto long_world = by_folder(list, "long");
    EXPECT_EQ(long_world["hardcore"], false);
    EXPECT_EQ(long_world["minecraft"], "");
    EXPECT_TRUE(long_world["icon"].is_null());  // one byte over the icon limit
    EXPECT_TRUE(by_folder(list, "controls")["icon"].is_null());    // 32 x 32
    EXPECT_TRUE(by_folder(list, "empty-name")["icon"].is_null());  // not a PNG

    // Unreadable metadata does not drop a world from the list: the folder name stands in for its
    // name, the details are null, and hardcore is false rather than null.
    for (const char* unreadable : {"raw", "wide-gametype", "bomb", "over-8-mib"}) {
        auto w = by_folder(list, unreadable);
        EXPECT_EQ(w["metadata_readable"], false) << unreadable;
        EXPECT_EQ(w["name"], unreadable);
        EXPECT_TRUE(w["minecraft"].is_null() && w["last_played"].is_null() && w["game_type"].is_null());
        EXPECT_EQ(w["hardcore"], false);
    }
    EXPECT_TRUE(by_folder(list, "raw")["icon"].is_null());  // the icon is a link
}

TEST(Worlds, ExaminesAtMost1024EntriesAndAMissingFolderIsEmpty) {
    vt::WorldFixture f;
    // No saves folder has been created yet, and that is an empty list, not an error.
    EXPECT_EQ(f.ok("list_worlds", json::object()), json::parse(R"({"worlds":[],"skipped":0,"truncated":false})"));
    for (int i = 0; i < 1023; ++i) vt::put_file(f.saves() / ("w" + std::to_string(i)) / "level.dat", "x");
    // With the 1023 worlds this makes exactly 1024 entries, the most that are examined; w-last
    // below is the 1025th.
    vt::put_file(f.saves() / "stray.txt", "a stray file counts among the entries");
    auto full = f.ok("list_worlds", json::object());
    EXPECT_EQ(full["truncated"], false);
    EXPECT_EQ(full["worlds"].size(), 1023u);
    vt::put_file(f.saves() / "w-last/level.dat", "x");
    auto over = f.ok("list_worlds", json::object());
    EXPECT_EQ(over["truncated"], true);
    EXPECT_GE(over["worlds"].size(), 1023u);  // the one not examined may be the stray file or a world
    EXPECT_LE(over["worlds"].size(), 1024u);
}

TEST(Worlds, SizeCountsRegularFilesAndMarksWhatItCouldNotCount) {
    vt::WorldFixture f;
    const auto w = f.saves() / "w";
    // The size does not depend on a readable level.dat: its 100 bytes and the 4096 of the region
    // file give 4196.
    put_world(w, std::string(100, 'l'));
    vt::put_file(w / "region/r.0.0.mca", std::string(4096, 'r'));
    EXPECT_EQ(f.ok("world_size", {{"folder", "w"}}), json::parse(R"({"bytes":4196,"partial":false})"));

    vt::put_file(f.dir / "outside/big", std::string(9999, 'o'));
    // The link is not followed, so the 9999 bytes behind it are missing from the sum and the
    // result is marked partial.
    fs::create_directory_symlink(f.dir / "outside", w / "linked");
    EXPECT_EQ(f.ok("world_size", {{"folder", "w"}}), json::parse(R"({"bytes":4196,"partial":true})"));

    // 70 folders deep with one byte in each: files down to 65 levels below the world count.
    vt::WorldFixture deep;
    const auto d = deep.saves() / "deep";
    // An empty level.dat makes the folder a world without adding to the bytes, so the sum below
    // equals the number of files counted.
    put_world(d, "");
    fs::path at = d;
    for (int level = 1; level <= 70; ++level) {
        at /= "n";
        vt::put_file(at / "b", "b");  // the file is at level + 1
    }
    // The byte in folder n of level 64 is at level 65 and still counts; those of levels 65 to 70
    // do not, which leaves 64 bytes and a partial result.
    EXPECT_EQ(deep.ok("world_size", {{"folder", "deep"}}), json::parse(R"({"bytes":64,"partial":true})"));

    vt::WorldFixture many;
    const auto m = many.saves() / "many";
    put_world(m, "");
    fs::create_directories(m / "files");
    for (int i = 0; i < 50'000; ++i) vt::write_file(m / "files" / std::to_string(i), "x");
    auto size = many.ok("world_size", {{"folder", "many"}});
    EXPECT_EQ(size["partial"], true);
    // One byte per file makes the sum a file count. The walk must stop before it has counted them
    // all; the exact number is left open because directory order is not fixed.
    EXPECT_LT(size["bytes"].get<std::uint64_t>(), 50'000u);
}

TEST(Worlds, FolderNamesAreCheckedBeforeAnythingIsRead) {
    vt::WorldFixture f;
    put_world(f.saves() / "w", "x");
    // This folder exists and has a level.dat, so its refusal below comes from the name and not
    // from a missing world.
    put_world(f.saves() / "a:b", "x");
    fs::create_directories(f.saves() / "no-level");
    fs::create_directories(f.saves() / "level-is-folder/level.dat");
    fs::create_directory_symlink(f.saves() / "w", f.saves() / "linked");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../w", std::string(worlds::kPickRegisteredWorldMessage)},
        {"a\\b", std::string(worlds::kPickRegisteredWorldMessage)},
        {"..", "저장 경로를 벗어날 수 없습니다."},
        {"", "안전하지 않은 파일 경로입니다."},
        {"a:b", "안전하지 않은 파일 경로입니다."},
        {"linked", "링크 경로는 사용할 수 없습니다."},
        {"no-level", os_error_text(ENOENT)},
        {"level-is-folder", std::string(worlds::kNotWorldFolderMessage)},
    };
    for (const auto& [folder, sentence] : cases) {
        // Both commands have to give the same sentence for the same folder name.
        EXPECT_EQ(f.refusal("world_size", {{"folder", folder}}), sentence) << folder;
        EXPECT_EQ(f.refusal("open_world_folder", {{"folder", folder}}), sentence) << folder;
    }
    // None of the refused names reached the opener, which records a path even when it fails.
    EXPECT_TRUE(f.opened.empty());
    EXPECT_TRUE(f.ok("open_world_folder", {{"folder", "w"}}).is_null());
    EXPECT_EQ(f.opened, std::vector<fs::path>{f.saves() / "w"});
    f.opener_works = false;
    // The opener's own text, "no handler", is replaced by a fixed sentence.
    EXPECT_EQ(f.refusal("open_world_folder", {{"folder", "w"}}), worlds::kOpenWorldFailedMessage);
    EXPECT_EQ(f.refusal("list_worlds", {{"id", "nope"}}), "인스턴스를 찾을 수 없습니다.");

    // Pipes in a world's place are refused, never waited on.
    fs::create_directories(f.saves() / "piped");
    ASSERT_EQ(::mkfifo((f.saves() / "piped/level.dat").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((f.saves() / "piped/icon.png").c_str(), 0600), 0);
    EXPECT_EQ(f.refusal("world_size", {{"folder", "piped"}}), worlds::kNotWorldFolderMessage);
    // The listing still shows a world whose level.dat is a pipe, with unreadable metadata,
    // although world_size refuses the same folder.
    auto piped = by_folder(f.ok("list_worlds", json::object()), "piped");
    EXPECT_EQ(piped["metadata_readable"], false);
    EXPECT_TRUE(piped["icon"].is_null());
    EXPECT_EQ(worlds::read_world_file(f.saves() / "piped/level.dat", 10).error().message,
              worlds::kWorldFileShapeMessage);
}
