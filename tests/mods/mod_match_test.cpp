// The mod-match snapshot: fingerprints, listing order, limits and refusals.
#include "mods/mod_match.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "mods/mods_folder.hpp"
#include "mods/mods_root.hpp"
#include "support/testing.hpp"

namespace varuno::mods {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

using test::error_of;

struct ModMatch : ::testing::Test {
    test::ModsRoot root;
    instances::Instance instance = put(1, "fabric", "0.15.7");
    instances::Instance put(int n, std::string loader, std::optional<std::string> loader_version) {
        auto made = root.put(n, {}, std::move(loader));
        made.loader_version = std::move(loader_version);
        EXPECT_TRUE(instances::upsert_instance(root.paths, made));
        return made;
    }
    fs::path mods() {
        const fs::path folder = resolve_mods_folder(root.paths, instance).value();
        fs::create_directories(folder);
        return folder;
    }
};

TEST_F(ModMatch, FingerprintsInNameOrder) {
    auto empty = take_mod_match_snapshot(root.paths, instance.id);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(record::write(*empty),
              R"({"version":"1.20.1","loader":"fabric","loader_version":"0.15.7","files":[]})");

    write_file(mods() / "a.jar", "abc");
    write_file(mods() / "a.jar.disabled", "abc");
    write_file(mods() / "B.jar", "");
    write_file(mods() / "README.txt", "x");
    fs::create_directories(mods() / "dir");
    auto snapshot = take_mod_match_snapshot(root.paths, instance.id);
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    const std::vector<MatchFile> expected = {{"B.jar", true, "47DEQpj8HBSa-_TI"},
                                             {"a.jar", true, "ungWv48Bz-pBQUDe"},
                                             {"a.jar.disabled", false, "ungWv48Bz-pBQUDe"}};
    EXPECT_EQ(snapshot->files, expected);
}

TEST_F(ModMatch, RefusedInstances) {
    for (const char* loader : {"vanilla", "Fabric", "quilt"})
        EXPECT_EQ(error_of(take_mod_match_snapshot(root.paths, put(2, loader, "1").id)),
                  message::match_loader)
            << loader;
    auto imported = put(3, "fabric", "1");
    imported.imported_version = "custom";
    ASSERT_TRUE(instances::upsert_instance(root.paths, imported));
    EXPECT_EQ(error_of(take_mod_match_snapshot(root.paths, imported.id)), message::match_loader);
    EXPECT_EQ(error_of(take_mod_match_snapshot(root.paths, put(4, "forge", std::nullopt).id)),
              message::match_loader_version);
    EXPECT_EQ(error_of(take_mod_match_snapshot(root.paths, test::instance_id(99))),
              "인스턴스를 찾을 수 없습니다.");
}

TEST_F(ModMatch, ListingRefusalsAndLimits) {
    const fs::path folder = mods();
    for (std::size_t i = 0; i < kMaxMatchFiles; ++i)
        write_file(folder / fmt::format("{}.jar", i), "");
    EXPECT_EQ(list_match_files(folder)->size(), kMaxMatchFiles);
    write_file(folder / "extra.jar.disabled", "");
    EXPECT_EQ(error_of(list_match_files(folder)), message::match_limits);
    fs::remove_all(folder);

    fs::create_directories(folder);
    // Sparse files: the listing reads sizes, not contents.
    write_file(folder / "a.jar", "");
    write_file(folder / "b.jar", "");
    fs::resize_file(folder / "a.jar", kMaxMatchBytes / 2);
    fs::resize_file(folder / "b.jar", kMaxMatchBytes / 2);
    EXPECT_TRUE(list_match_files(folder));
    fs::resize_file(folder / "b.jar", kMaxMatchBytes / 2 + 1);
    EXPECT_EQ(error_of(list_match_files(folder)), message::match_limits);
    fs::remove_all(folder);

    // A name that is not UTF-8 is listed under its bytes; other such entries are no mods.
    fs::create_directories(folder);
    write_file(folder / "notes\xff.txt", "");
    write_file(folder / "caf\xe9.jar", "");
    auto listed = list_match_files(folder);
    ASSERT_TRUE(listed) << listed.error().message;
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->at(0).name, "caf\xe9.jar");
    fs::remove(folder / "notes\xff.txt");
    fs::remove(folder / "caf\xe9.jar");
    fs::create_symlink(folder / "missing", folder / "x.jar");
    EXPECT_EQ(error_of(list_match_files(folder)), message::match_not_regular);
    fs::remove_all(folder);

    fs::create_directories(root.dir / "elsewhere");
    fs::create_symlink(root.dir / "elsewhere", folder);
    EXPECT_EQ(error_of(list_match_files(folder)), message::match_folder_link);
}

TEST_F(ModMatch, OneScanAtATime) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, done = false;
    std::thread other([&] {
        std::lock_guard scan(match_scan_lock());
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return held; });
    }
    EXPECT_EQ(error_of(take_mod_match_snapshot(root.paths, instance.id)), message::match_busy);
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    other.join();
    EXPECT_TRUE(take_mod_match_snapshot(root.paths, instance.id));
}

// Whatever changes while the files are read (a file rewritten, added, renamed, or the instance
// itself) refuses the snapshot instead of answering a mix.
TEST_F(ModMatch, AChangeDuringTheScanIsRefused) {
    const fs::path folder = mods();
    const std::vector<std::function<void()>> changes = {
        [&] { write_file(folder / "a.jar", "abcd"); },
        [&] { write_file(folder / "b.jar", ""); },
        [&] { fs::rename(folder / "a.jar", folder / "a.jar.disabled"); },
        [&] {
            instance.version = "1.20.4";
            ASSERT_TRUE(instances::upsert_instance(root.paths, instance));
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        write_file(folder / "a.jar", "abc");
        EXPECT_TRUE(take_mod_match_snapshot(root.paths, instance.id)) << i;
        EXPECT_EQ(error_of(take_mod_match_snapshot(root.paths, instance.id, changes[i])),
                  message::match_changed)
            << "change " << i;
    }
}

}  // namespace
}  // namespace varuno::mods
