// The storage panel: usage by category, details of one folder, opening folders, and cleanup
// with its preview, fingerprints and refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>
#include <set>

#include "app/commands/all_commands.hpp"
#include "app/commands/storage_panel_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "app/guards.hpp"
#include "downloads/job_manager.hpp"
#include "servers/loader_install/work_folder.hpp"
#include "storage/data_root.hpp"
#include "storage/storage_cleanup.hpp"
#include "storage/storage_tree.hpp"
#include "storage/storage_usage.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// Three spellings of a UUID that trash entries may carry: hyphenated, 32 bare digits, and braced.
// Their first characters sort as '0', '1', '{', so lists in name order show them as 1, 2, 3, which
// several tests below depend on.
constexpr const char* kUuid1 = "0f0e0d0c-0b0a-4908-8706-050403020100";
constexpr const char* kUuid2 = "123456781234423481234567890abcde";
constexpr const char* kUuid3 = "{9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d}";

// A Core on a temporary root with its opener and volume query replaced by recorders the test
// controls. The callbacks capture this, so a Panel has to stay where it was built; a copy's Core
// would still write to the first one's members.
struct Panel {
    vt::TempDir dir;
    std::vector<fs::path> opened;
    // Total, then available. Read again on each query, so a test can change it or reset it to
    // stand for an unknown volume.
    std::optional<storage::VolumeSpace> volume = storage::VolumeSpace{1000, 400};
    std::shared_ptr<app::Core> core;

    Panel() {
        app::CoreOptions options;
        options.opener = [this](const fs::path& p) -> Status {
            opened.push_back(p);
            return {};
        };
        options.volume_space = [this](const fs::path&) { return volume; };
        auto created = app::Core::create(dir / "root", options);
        // EXPECT and not ASSERT, since a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(created) << created.error().message;
        core = *created;
        // Moves the official game folder into the temporary tree, where tests can fill it;
        // instances in "integrated" mode resolve to it.
        core->storage.official_dir = dir / "official";
    }
    const fs::path& root() const { return core->storage.data_root; }

    // Without a mode the environment stays unset and the game folder lies inside the data root;
    // with "integrated" it is the official folder outside it. A failed ASSERT here leaves only
    // this helper, and the test goes on.
    void add_instance(const std::string& id, std::optional<std::string> mode) {
        instances::Instance instance;
        instance.id = id;
        instance.version = "1.21.1";
        if (mode) instance.environment = instances::Environment{*mode, std::nullopt, {}, true};
        ASSERT_TRUE(instances::upsert_instance(core->storage, instance));
    }

    app::Reply call(const std::string& name, json args) {
        return vt::call_command(core, nullptr, name, std::move(args));
    }
    // Asks the storage layer directly, with this Panel's volume and the game folders of the stored
    // instances, which is where external folders come from.
    storage::StorageUsage usage() {
        return storage::storage_usage(core->storage, [this](const fs::path&) { return volume; },
                                      instances::stored_game_directories(core->storage));
    }
    // Goes through core->open_path, so the path ends up in opened instead of on the desktop.
    Status open(std::string_view kind) {
        return storage::open_storage_folder(
            core->storage, kind, [this](const fs::path& path) { return core->open_path(path); });
    }
};

std::uint64_t group_bytes(const storage::StorageUsage& usage, std::string_view id) {
    for (const auto& g : usage.groups)
        if (g.id == id) return g.bytes;
    // A missing group is a failure in its own right; returning 0 alone would pass for an empty
    // category.
    ADD_FAILURE() << "no group " << id;
    return 0;
}

// The database's -wal and -shm companions may or may not exist at a given moment, so a missing
// file counts as 0 rather than failing.
std::uint64_t file_size_or_zero(const fs::path& p) {
    std::error_code ec;
    auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

}  // namespace

TEST(StorageUsage, CountsCategoriesSkipsLinksAndDeduplicatesExternalFolders) {
    Panel p;
    const auto& root = p.root();
    vt::put_file(root / "instances/x/world/level.dat", std::string(100, 'w'));
    vt::put_file(root / "assets/objects/ab/abcd", std::string(40, 'a'));
    vt::put_file(root / "outside/big.bin", std::string(5000, 'b'));
    // The target holds 5000 bytes: if the link were followed, "instances" would come to 5100
    // instead of 100.
    fs::create_directory_symlink(root / "outside",
                                 root / "instances/x/mods");  // skipped, not followed
    fs::create_symlink(root / "nowhere", root / "logs/dangling");
    ASSERT_EQ(::mkfifo((root / "logs/pipe").c_str(), 0600), 0);  // not a folder: counted as skipped
    vt::put_file(root / "updates",
                 std::string(7, 'u'));  // a file with a category name counts there
    vt::put_file(root / "notes.txt", std::string(11, 'n'));
    ASSERT_TRUE(fs::remove(root / "trash"));  // a missing category is 0

    vt::put_file(p.dir / "official/saves/w/level.dat", std::string(30, 'o'));
    // Two instances share the official folder, so it must appear once with 30 bytes, not twice or
    // as 60.
    p.add_instance(vt::kInstanceA, "integrated");
    p.add_instance(vt::kInstanceB, "integrated");
    p.add_instance("cccccccc-cccc-4ccc-8ccc-cccccccccccc", std::nullopt);  // inside the root

    auto usage = p.usage();

    ASSERT_EQ(usage.groups.size(), 14u);
    // Groups follow the order of the category table, with "other" after them.
    for (std::size_t i = 0; i < storage::kStorageCategories.size(); ++i)
        EXPECT_EQ(usage.groups[i].id, storage::kStorageCategories[i].first);
    EXPECT_EQ(usage.groups.back().id, "other");
    EXPECT_EQ(usage.groups.back().label, "설정 및 기타");
    EXPECT_EQ(group_bytes(usage, "instances"), 100u);
    EXPECT_EQ(group_bytes(usage, "assets"), 40u);
    EXPECT_EQ(group_bytes(usage, "updates"), 7u);
    EXPECT_EQ(group_bytes(usage, "trash"), 0u);
    EXPECT_EQ(group_bytes(usage, "local-ai"), 0u);
    // Read from disk because SQLite decides these sizes. It is done after usage was taken, so
    // nothing in between may write to the database.
    const std::uint64_t db = file_size_or_zero(root / "launcher.sqlite3") +
                             file_size_or_zero(root / "launcher.sqlite3-wal") +
                             file_size_or_zero(root / "launcher.sqlite3-shm");
    // The database, 11 bytes of notes.txt and the 5000 under "outside": whatever in the root has
    // no category name falls here.
    EXPECT_EQ(group_bytes(usage, "other"), db + 11 + 5000);  // "outside" is no category
    EXPECT_EQ(usage.skipped, 3u);                            // two links and the pipe

    // The total covers the groups alone; the 30 external bytes are reported beside it and not
    // added.
    std::uint64_t sum = 0;
    for (const auto& g : usage.groups) sum += g.bytes;
    EXPECT_EQ(usage.total, sum);

    ASSERT_EQ(usage.external.size(), 1u);
    EXPECT_EQ(usage.external[0].path, (p.dir / "official").string());
    EXPECT_EQ(usage.external[0].bytes, 30u);
    EXPECT_EQ(usage.volume, (storage::VolumeSpace{1000, 400}));
    EXPECT_EQ(usage.free, 400u);

    // An unknown volume still gives a full answer, with free as 0.
    p.volume.reset();
    usage = p.usage();
    EXPECT_FALSE(usage.volume);
    EXPECT_EQ(usage.free, 0u);
}

TEST(StorageUsage, RealVolumeOfTheTemporaryFolder) {
    vt::TempDir dir;
    auto space = storage::volume_space(dir.path());
    ASSERT_TRUE(space);
    EXPECT_GT(space->total, 0u);
    EXPECT_LE(space->available, space->total);
    // Other programs write to the same volume meanwhile, so only the bounds hold between calls.
    auto free = storage::free_space_of(dir.path());
    ASSERT_TRUE(free);
    EXPECT_LE(*free, space->total);
    // A path that does not exist gives nothing; the query does not fall back to a parent that
    // does.
    EXPECT_FALSE(storage::volume_space(dir / "missing/deeper"));
}

TEST(StorageDetails, TruncatesAtOneHundredAndSortsByName) {
    Panel p;
    struct Case {
        int entries;
        bool truncated;
    };
    // The edge is between 100 and 101: exactly 100 entries is a complete list, and one more sets
    // the flag while the list stays at 100.
    for (auto [entries, truncated] : {Case{100, false}, Case{101, true}, Case{250, true}}) {
        // Emptied for each case, or the files of the case before would add to the count.
        fs::remove_all(p.root() / "logs");
        fs::create_directory(p.root() / "logs");
        for (int i = 0; i < entries; ++i)
            vt::write_file(p.root() / "logs" / ("log-" + std::to_string(1000 + i)), "x");
        auto details = storage::storage_details(p.core->storage, "logs");
        ASSERT_TRUE(details) << details.error().message;
        EXPECT_EQ(details->items.size(), 100u) << entries;
        EXPECT_EQ(details->truncated, truncated) << entries;
        // Sorted by name through the projection. Which 100 of the entries are kept is not checked.
        EXPECT_TRUE(std::ranges::is_sorted(details->items, {}, &storage::StorageEntry::name));
    }
}

TEST(StorageDetails, MeasuresEntriesAndRefusesWhatItMustNot) {
    Panel p;
    const auto& root = p.root();
    // A folder is listed as one entry with the size of its whole tree: b1 is 10 + 5 = 15 bytes.
    vt::put_file(root / "backups/b1/part1", std::string(10, 'x'));
    vt::put_file(root / "backups/b1/part2", std::string(5, 'x'));
    vt::put_file(root / "backups/a.zip", std::string(3, 'x'));
    fs::create_symlink(root / "backups/a.zip", root / "backups/alias");

    auto details = storage::storage_details(p.core->storage, "backups");
    ASSERT_TRUE(details) << details.error().message;
    ASSERT_EQ(details->items.size(), 2u);
    EXPECT_EQ(details->items[0].name, "a.zip");
    EXPECT_EQ(details->items[0].bytes, 3u);
    EXPECT_FALSE(details->items[0].directory);
    EXPECT_EQ(details->items[1].name, "b1");
    EXPECT_EQ(details->items[1].bytes, 15u);
    EXPECT_TRUE(details->items[1].directory);
    // The link is counted but not listed, so a.zip is not shown a second time under its alias.
    EXPECT_EQ(details->skipped, 1u);

    // "other" is the data root itself, category folders included.
    auto other = storage::storage_details(p.core->storage, "other");
    ASSERT_TRUE(other);
    auto names = other->items | std::views::transform(&storage::StorageEntry::name);
    // Unlike the "other" group of the usage figures, which leaves out what the categories already
    // count.
    EXPECT_NE(std::ranges::find(names, "backups"), names.end());
    EXPECT_NE(std::ranges::find(names, "launcher.sqlite3"), names.end());

    // A category folder that does not exist is an empty answer, not an error.
    auto missing = storage::storage_details(p.core->storage, "local-ai");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->items.empty());
    EXPECT_FALSE(missing->truncated);
    EXPECT_EQ(missing->skipped, 0u);

    // "root" is a word for opening folders only; the same folder is called "other" here.
    EXPECT_EQ(storage::storage_details(p.core->storage, "root").error().message,
              "이 분류의 세부 조회는 지원하지 않습니다.");
    fs::remove_all(root / "servers");
    // A category folder that is itself a link is refused outright, even though its target lies
    // inside the root.
    fs::create_directory_symlink(root / "backups", root / "servers");
    EXPECT_FALSE(storage::storage_details(p.core->storage, "servers"));
}

TEST(StorageFolders, OpensTheRootAndTheEightFoldersOnly) {
    Panel p;
    fs::remove_all(p.root() / "logs");
    ASSERT_TRUE(p.open("root"));
    ASSERT_TRUE(p.open("mod-cache"));
    ASSERT_TRUE(p.open("logs"));  // missing: handed over, not made
    EXPECT_EQ(p.opened,
              (std::vector<fs::path>{p.root(), p.root() / "mod-cache", p.root() / "logs"}));
    EXPECT_FALSE(fs::exists(p.root() / "logs"));
    // "assets" has a usage figure but cannot be opened, and words are matched exactly, so "Root"
    // is not "root".
    for (const char* word : {"other", "assets", "Root", ""})
        EXPECT_EQ(p.open(word).error().message, "지원하지 않는 폴더입니다.") << word;
}

TEST(StorageCleanup, PreviewTakesOnlyNamesOfItsKind) {
    Panel p;
    const auto& root = p.root();
    const std::string hex128(128, 'a');
    // Only the first of these three is offered: it needs both the suffix and to be a file, so the
    // finished jar and the folder are left out.
    vt::write_file(root / "downloads/client.jar.varuno.part", "part");
    vt::write_file(root / "downloads/client.jar", "whole");
    fs::create_directory(root / "downloads/folder.varuno.part");
    // A cache name is 128 hex digits of either case, then ".jar", with or without the part suffix.
    // One digit short or another extension leaves the file alone, so something foreign in the
    // folder is not offered for deletion.
    vt::write_file(root / "mod-cache" / (hex128 + ".jar"), "j1");
    vt::write_file(root / "mod-cache" / (std::string(128, 'B') + ".jar.varuno.part"), "j2");
    vt::write_file(root / "mod-cache" / (std::string(127, 'a') + ".jar"), "no");
    vt::write_file(root / "mod-cache" / (hex128 + ".zip"), "no");
    vt::put_file(root / "trash" / kUuid1 / "minecraft/options.txt", "opts");
    vt::write_file(root / "trash" / kUuid2, "file");
    vt::put_file(root / "trash" / kUuid3 / "x", "y");
    fs::create_directory(root / "trash/plain-word");
    // Braces and the URN prefix go around the hyphenated form only; a name with a colon can
    // never be joined, so it is left out rather than failing the preview.
    fs::create_directory(root / "trash/{123456781234423481234567890abcde}");
    fs::create_directory(root / "trash/urn:uuid:123456781234423481234567890abcde");
    fs::create_directory(root / "trash/urn:uuid:0f0e0d0c-0b0a-4908-8706-050403020100");

    auto names = [&](std::string_view kind) {
        auto preview = storage::storage_cleanup_preview(p.core->storage, kind);
        EXPECT_TRUE(preview) << preview.error().message;
        std::vector<std::string> out;
        for (const auto& item : preview.value_or(storage::CleanupPreview{}).items) {
            EXPECT_EQ(item.fingerprint.size(), 64u);
            out.push_back(item.name);
        }
        return out;
    };
    EXPECT_EQ(names("temporary"), (std::vector<std::string>{"client.jar.varuno.part"}));
    // Names sort by byte value, and 'B' comes before 'a', so the upper-case name is first.
    EXPECT_EQ(
        names("mod_cache"),
        (std::vector<std::string>{std::string(128, 'B') + ".jar.varuno.part", hex128 + ".jar"}));
    EXPECT_EQ(names("trash"), (std::vector<std::string>{kUuid1, kUuid2, kUuid3}));
    // A folder not made yet holds nothing to clean.
    ASSERT_FALSE(fs::exists(root / "pack-catalog"));
    EXPECT_EQ(names("pack_catalog"), std::vector<std::string>{});
    // "logs" works for details and for opening, but cleanup has its own, smaller set of words.
    EXPECT_EQ(storage::storage_cleanup_preview(p.core->storage, "logs").error().message,
              "지원하지 않는 정리 항목입니다.");
}

// Mods are placed as second names of their cache entries: such an entry counts with the
// instances that hold it, once however many do, and is never offered, since removing its cache
// name frees nothing. Once no mod holds it, it is the cache's to count and clean.
TEST(StorageCleanup, TheModCacheCountsAndOffersOnlyWhatCleaningFrees) {
    Panel p;
    const auto& root = p.root();
    // One file of 1000 bytes that will have three names, and one of 30 bytes that only the cache
    // holds. The sizes differ so that each total shows which file was counted.
    const fs::path shared = root / "mod-cache" / (std::string(128, 'a') + ".jar");
    const fs::path lone = root / "mod-cache" / (std::string(128, 'b') + ".jar");
    vt::write_file(shared, std::string(1000, 's'));
    vt::write_file(lone, std::string(30, 'l'));
    const std::vector<fs::path> installed = {root / "instances" / vt::kInstanceA / "minecraft/mods/sodium.jar",
                                             root / "instances" / vt::kInstanceB / "minecraft/mods/sodium.jar"};
    for (const auto& mod : installed) {
        fs::create_directories(mod.parent_path());
        fs::create_hard_link(shared, mod);
    }

    auto usage = p.usage();
    // Only the lone file is the cache's. The shared one gives "instances" 1000 bytes and not 2000,
    // though two mods folders name it.
    EXPECT_EQ(group_bytes(usage, "mod-cache"), 30u);
    EXPECT_EQ(group_bytes(usage, "instances"), 1000u);
    std::uint64_t sum = 0;
    for (const auto& g : usage.groups) sum += g.bytes;
    EXPECT_EQ(usage.total, sum);

    auto preview = storage::storage_cleanup_preview(p.core->storage, "mod_cache");
    ASSERT_TRUE(preview) << preview.error().message;
    ASSERT_EQ(preview->items.size(), 1u);
    EXPECT_EQ(preview->items[0].name, lone.filename().string());
    // The shared entry is not reported as skipped either; that list is for entries that need
    // attention by hand.
    EXPECT_TRUE(preview->skipped.empty());
    // A choice naming the shared entry as a preview would have shown it matches nothing.
    auto print = storage::tree_fingerprint(shared);
    ASSERT_TRUE(print);
    const storage::CleanupItem named{shared.filename().string(), print->bytes, print->hex};
    EXPECT_EQ(app::clean_storage_body(*p.core, "mod_cache", true,
                                      std::vector<storage::CleanupItem>{named})
                  .error()
                  .message,
              storage::kCleanupStaleMessage);
    // The result is the number of bytes removed. With no selection everything on offer goes, which
    // here is the lone file.
    EXPECT_EQ(app::clean_storage_body(*p.core, "mod_cache", true, std::nullopt), 30u);
    EXPECT_FALSE(fs::exists(lone));
    for (const auto& mod : installed) EXPECT_EQ(vt::read_file(mod), std::string(1000, 's'));

    // With the mods gone the cache name is the file's last one, so its 1000 bytes move to the
    // cache's figure and deleting it frees them.
    for (const auto& mod : installed) fs::remove(mod);
    EXPECT_EQ(group_bytes(p.usage(), "mod-cache"), 1000u);
    EXPECT_EQ(app::clean_storage_body(*p.core, "mod_cache", true, std::nullopt), 1000u);
    EXPECT_FALSE(fs::exists(shared));
}

TEST(StorageCleanup, TrashHoldingLinksOrSpecialFilesIsListedApartAndNeverCleaned) {
    Panel p;
    const auto trash = p.root() / "trash";
    constexpr const char* kPlain = "aaaaaaaa-0000-4000-8000-000000000000";
    // The one entry that can be cleaned; its 4 bytes are the whole of what cleaning everything
    // returns below.
    vt::put_file(trash / kPlain / "minecraft/options.txt", "opts");
    vt::put_file(trash / kUuid1 / "minecraft/saves/level.dat", "lvl");
    // The link and the pipe sit below the top level, so they are found only by walking the whole
    // entry. The link's target does not exist, and that makes no difference.
    fs::create_symlink(p.dir / "elsewhere", trash / kUuid1 / "minecraft/saves/link");
    fs::create_directories(trash / kUuid3 / "minecraft");
    ASSERT_EQ(::mkfifo((trash / kUuid3 / "minecraft/pipe").c_str(), 0600), 0);
    // Here the entry itself is a link, and it leads to the folder that holds the data root:
    // following it while deleting would take the live data along.
    fs::create_directory_symlink(p.dir.path(), trash / kUuid2);

    auto preview = p.call("storage_cleanup_preview", {{"kind", "trash"}});
    ASSERT_TRUE(preview.ok) << preview.json;
    const auto listed = json::parse(preview.json);
    ASSERT_EQ(listed["items"].size(), 1u);
    EXPECT_EQ(listed["items"][0]["name"], kPlain);
    const std::string reason = "링크 또는 특수 파일이 있어 정리하지 않습니다. 폴더에서 직접 정리해 주세요.";
    // Skipped entries come in name order, each with the same reason, whichever kind of obstacle it
    // holds.
    json skipped = json::array();
    for (const char* name : {kUuid1, kUuid2, kUuid3}) skipped.push_back({{"name", name}, {"reason", reason}});
    EXPECT_EQ(listed["skipped"], skipped);

    // A skipped entry cannot be chosen, and cleaning everything leaves it in place.
    storage::CleanupItem posed{kUuid1, 3, std::string(64, '0')};
    EXPECT_FALSE(app::clean_storage_body(*p.core, "trash", true, std::vector<storage::CleanupItem>{posed}));
    // Skipped entries do not fail the cleanup of the rest.
    EXPECT_EQ(app::clean_storage_body(*p.core, "trash", true, std::nullopt), 4u);
    EXPECT_FALSE(fs::exists(trash / kPlain));
    EXPECT_TRUE(fs::exists(trash / kUuid1 / "minecraft/saves/level.dat"));
    EXPECT_TRUE(fs::is_fifo(trash / kUuid3 / "minecraft/pipe"));
    EXPECT_TRUE(fs::is_symlink(trash / kUuid2));
    EXPECT_TRUE(fs::exists(p.dir / "root"));  // what the link points at
}

// What killed stores of the checked records left beside them is temporary, except while the
// work that could own it runs; cleaning takes it and leaves the records.
TEST(StorageCleanup, CountsTheTemporariesKilledRecordStoresLeft) {
    Panel p;
    const auto& root = p.root();
    // Items of this kind are named by their path from the data root, since they come from several
    // folders.
    const std::set<std::string> server_left = {"servers/s1/software-choice.json.sha256.tmp",
                                               "servers/s1/software-choice.json.tmp"};
    const std::set<std::string> version_left = {"versions/1.21.1/1.21.1.json.sha1.tmp",
                                                "versions/1.21.1/1.21.1.json.tmp"};
    for (const auto& left : {server_left, version_left})
        for (const auto& name : left) vt::put_file(root / name, "left");
    // The s2 entry is a folder that happens to carry a temporary's name; only files count, so it
    // stays along with what is inside it.
    const std::vector<std::string> kept = {"servers/s1/software-choice.json",
                                           "servers/s2/software-choice.json.tmp/inside",
                                           "versions/1.21.1/1.21.1.json"};
    for (const auto& name : kept) vt::put_file(root / name, "kept");
    auto preview = [&] {
        auto reply = p.call("storage_cleanup_preview", {{"kind", "temporary"}});
        EXPECT_TRUE(reply.ok) << reply.json;
        const json listed = json::parse(reply.json);
        std::set<std::string> names;
        for (const auto& item : listed["items"])
            names.insert(item["name"].get<std::string>());
        return names;
    };
    // A server's leftovers are hidden only by a job of that same server. Those of a version are
    // hidden by each of the three jobs tried, because installing a server or an instance may be
    // writing version files. So "server:s2" shows s1's files but not the version's.
    struct Case {
        const char* job;  // the key of the one active job
        bool servers_shown;
        bool versions_shown;
    };
    for (const Case& c : {Case{"", true, true}, Case{"server:s1", false, false},
                          Case{"server:s2", true, false}, Case{kUuid1, true, false}}) {
        SCOPED_TRACE(c.job);
        std::optional<std::string> job;
        // The empty key stands for no job at all.
        if (*c.job) job = p.core->downloads->create_job(c.job).value().id;
        std::set<std::string> expected;
        if (c.servers_shown) expected.insert(server_left.begin(), server_left.end());
        if (c.versions_shown) expected.insert(version_left.begin(), version_left.end());
        EXPECT_EQ(preview(), expected);
        // Finished before the next round, so that just one job is active in each case.
        if (job) p.core->downloads->finish_job(*job, Status{});
    }
    // Four files of 4 bytes each. No job is active any more, so both groups are taken.
    EXPECT_EQ(app::clean_storage_body(*p.core, "temporary", true, std::nullopt), 16u);
    EXPECT_TRUE(preview().empty());
    for (const auto& name : kept) EXPECT_EQ(vt::read_file(root / name), "kept") << name;
}

// A killed server loader install's working folder is temporary; one an install uses is not.
TEST(StorageCleanup, CountsTheWorkingFoldersKilledServerInstallsLeft) {
    // Builds its own root instead of using Panel, because a leftover folder has to exist before
    // the Core starts.
    vt::TempDir dir;
    const fs::path root = dir / "root";
    // The start-up removal runs beside the start and takes only what it found first.
    const fs::path found_at_start = root / "servers/s0/.varuno-loader-found";
    fs::create_directories(found_at_start);
    auto core = app::Core::create(root, {}).value();
    // Waits up to 500 × 10 ms, about 5 seconds, for the removal running in the background. Without
    // the wait this folder could still be there and turn up in the preview as a second item.
    for (int i = 0; i < 500 && fs::exists(found_at_start); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(fs::exists(found_at_start));

    const fs::path server = root / "servers/s1";
    const std::string left = ".varuno-loader-0f8fad5b-d9cb-469f-a165-70867728950e";
    vt::put_file(server / left / "libraries/x.jar", "abc");
    vt::put_file(server / "world/level.dat", "kept");
    // The folder counts as in use for as long as this object lives. Holding it in an optional lets
    // the test end that at a chosen point.
    std::optional<servers::loader_install::WorkFolder> in_use(
        servers::loader_install::WorkFolder::create(server).value());
    vt::write_file(in_use->path() / "installer.log", "running");
    auto reply = vt::call_command(core, nullptr, "storage_cleanup_preview", {{"kind", "temporary"}});
    ASSERT_TRUE(reply.ok) << reply.json;
    const json listed = json::parse(reply.json);
    // Both working folders are under the same server, so the one in use must be told apart by its
    // state and not by where it is.
    ASSERT_EQ(listed["items"].size(), 1u) << reply.json;
    EXPECT_EQ(listed["items"][0]["name"], "servers/s1/" + left);
    // The 3 bytes of x.jar; the server's own world and the running install's log are untouched.
    EXPECT_EQ(app::clean_storage_body(*core, "temporary", true, std::nullopt), 3u);
    EXPECT_FALSE(fs::exists(server / left));
    EXPECT_EQ(vt::read_file(in_use->path() / "installer.log"), "running");
    EXPECT_EQ(vt::read_file(server / "world/level.dat"), "kept");
    // Let go before the Core, and both while the temporary folder still exists, since dir is
    // destroyed last.
    in_use.reset();
    vt::release_and_wait(core);
}

TEST(StorageCleanup, LinksFailThePreviewOfPartFiles) {
    Panel p;
    const auto& root = p.root();
    // Unlike links in the trash, which are set apart, a link with a part file's name fails the
    // whole preview.
    fs::create_symlink(root / "downloads/x", root / "downloads/link.varuno.part");
    auto refused = storage::storage_cleanup_preview(p.core->storage, "temporary");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "링크 경로는 사용할 수 없습니다.");  // the join refuses it
}

TEST(StorageCleanup, TenThousandItemsAtMost) {
    Panel p;
    const auto folder = p.root() / "downloads";
    // The files are empty: the limit is on the number of items, whatever their size. Exactly
    // 10,000 is allowed, and one more gives an error instead of a shortened list.
    for (int i = 0; i < 10'000; ++i)
        vt::write_file(folder / (std::to_string(i) + ".varuno.part"), "");
    auto preview = storage::storage_cleanup_preview(p.core->storage, "temporary");
    ASSERT_TRUE(preview) << preview.error().message;
    EXPECT_EQ(preview->items.size(), 10'000u);
    vt::write_file(folder / "one-more.varuno.part", "");
    EXPECT_EQ(storage::storage_cleanup_preview(p.core->storage, "temporary").error().message,
              "정리 항목이 10,000개를 넘습니다. 폴더에서 나누어 정리해 주세요.");
}

TEST(StorageCleanup, DeletesOnlyWhatStillMatchesTheReview) {
    Panel p;
    const auto trash = p.root() / "trash";
    // Two entries with UUID names, 20 + 5 = 25 bytes and 9 bytes, and one with a plain name that
    // must outlive every cleanup here.
    auto fill = [&] {
        vt::put_file(trash / kUuid1 / "minecraft/saves/level.dat", std::string(20, 'l'));
        vt::put_file(trash / kUuid1 / "minecraft/options.txt", std::string(5, 'o'));
        vt::write_file(trash / kUuid2, std::string(9, 'f'));
        vt::put_file(trash / "keep-me/file", "k");
    };
    fill();
    auto reviewed = storage::storage_cleanup_preview(p.core->storage, "trash");
    ASSERT_TRUE(reviewed);
    ASSERT_EQ(reviewed->items.size(), 2u);
    EXPECT_EQ(reviewed->items[0].bytes, 25u);
    const auto& first = reviewed->items[0];
    const auto stale =
        "검토한 정리 항목이 변경되었습니다. 미리보기를 새로 불러와 주세요. 파일을 삭제하지 "
        "않았습니다.";

    struct Refusal {
        const char* what;
        bool confirmed;
        std::vector<storage::CleanupItem> selected;
        std::string sentence;
    };
    // Each variant changes a single field of a genuine item, so every refusal has one cause. The
    // new name is a well-formed UUID that is not in the trash, and the size is 26 instead of 25.
    auto renamed = first;
    renamed.name = "aaaaaaaa-0000-4000-8000-000000000000";
    auto other_bytes = first;
    other_bytes.bytes += 1;
    // The unconfirmed case selects a valid item, so consent is what it fails on. Naming an item
    // twice counts as stale, which keeps its bytes from being counted twice.
    for (const auto& r : std::vector<Refusal>{
             {"not confirmed", false, {first}, "정리할 항목을 확인하고 동의해 주세요."},
             {"same item twice", true, {first, first}, stale},
             {"unknown item", true, {renamed}, stale},
             {"other size", true, {other_bytes}, stale}}) {
        auto out = app::clean_storage_body(*p.core, "trash", r.confirmed, r.selected);
        ASSERT_FALSE(out) << r.what;
        EXPECT_EQ(out.error().message, r.sentence) << r.what;
    }
    // A file touched after the review, deep inside an item.
    struct timespec later[2] = {{0, UTIME_OMIT}, {1'700'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (trash / kUuid1 / "minecraft/options.txt").c_str(), later, 0),
              0);
    EXPECT_EQ(app::clean_storage_body(*p.core, "trash", true, reviewed->items).error().message,
              stale);
    // One stale item refuses the whole selection: the second entry had not changed, and it is
    // still there too.
    EXPECT_TRUE(fs::exists(trash / kUuid1));
    EXPECT_TRUE(fs::exists(trash / kUuid2));

    // An empty selection means nothing, while no selection means everything. Mixing the two up
    // would turn a choice of no items into a full cleanup.
    EXPECT_EQ(app::clean_storage_body(*p.core, "trash", true, std::vector<storage::CleanupItem>{}),
              0u);
    auto fresh = storage::storage_cleanup_preview(p.core->storage, "trash");
    ASSERT_TRUE(fresh);
    // The second item is the 9-byte file. Choosing it alone leaves the first entry in place.
    EXPECT_EQ(app::clean_storage_body(*p.core, "trash", true,
                                      std::vector<storage::CleanupItem>{fresh->items[1]}),
              9u);
    EXPECT_TRUE(fs::exists(trash / kUuid1));
    EXPECT_FALSE(fs::exists(trash / kUuid2));

    // No selection: every item of the fresh preview; other names stay.
    vt::write_file(trash / kUuid2, std::string(9, 'f'));
    // 25 + 9 = 34 bytes, the file having just been put back.
    EXPECT_EQ(app::clean_storage_body(*p.core, "trash", true, std::nullopt), 34u);
    EXPECT_EQ(vt::tree_manifest(trash).size(), 2u);  // keep-me and its file
}

TEST(StorageCleanup, NamesThatAreNotUtf8AreDeletedByTheirOwnBytes) {
    Panel p;
    const auto downloads = p.root() / "downloads";
    // Three names that read alike once invalid bytes are replaced, told apart by their sizes.
    vt::write_file(downloads / "a\xff.varuno.part", "1");
    vt::write_file(downloads / "a\xfe.varuno.part", "22");
    vt::write_file(downloads / "a\xef\xbf\xbd.varuno.part", "333");
    auto reviewed = storage::storage_cleanup_preview(p.core->storage, "temporary");
    ASSERT_TRUE(reviewed) << reviewed.error().message;
    ASSERT_EQ(reviewed->items.size(), 3u);
    // The shown names are identical, so the fingerprints must differ, or a choice could not say
    // which file it means.
    std::set<std::string> prints;
    for (const auto& item : reviewed->items) {
        EXPECT_EQ(item.name, "a\xef\xbf\xbd.varuno.part");
        prints.insert(item.fingerprint);
    }
    EXPECT_EQ(prints.size(), 3u);
    // Picks the item by its size of 1 byte, which belongs to the \xff file, the only one that may
    // disappear.
    auto one = std::ranges::find(reviewed->items, 1u, &storage::CleanupItem::bytes);
    ASSERT_NE(one, reviewed->items.end());
    EXPECT_EQ(app::clean_storage_body(*p.core, "temporary", true,
                                      std::vector<storage::CleanupItem>{*one}),
              1u);
    EXPECT_FALSE(fs::exists(downloads / "a\xff.varuno.part"));
    EXPECT_TRUE(fs::exists(downloads / "a\xfe.varuno.part"));
    EXPECT_TRUE(fs::exists(downloads / "a\xef\xbf\xbd.varuno.part"));
}

TEST(StorageCleanup, RefusesWhileBusyAndOutsideTheFolder) {
    Panel p;
    vt::write_file(p.root() / "downloads/a.varuno.part", "abc");
    // One running game is enough to refuse, even for downloads that have nothing to do with its
    // instance.
    p.core->running_games.value["run-1"] = vt::kInstanceA;
    EXPECT_EQ(app::clean_storage_body(*p.core, "temporary", true, std::nullopt).error().message,
              app::sentence::storage_busy);
    p.core->running_games.value.clear();
    p.core->protecting_data.raise();
    EXPECT_EQ(app::clean_storage_body(*p.core, "temporary", true, std::nullopt).error().message,
              app::sentence::protection);
    p.core->protecting_data.lower();

    // Reached through a link among its parents, the folder is not where the item really is.
    const auto alias = p.dir / "alias";
    fs::create_directory_symlink(p.dir.path(), alias);
    // A copy, so it keeps the real path while data_root is changed, both for the check below and
    // for putting it back.
    const auto real_root = p.core->storage.data_root;
    // The alias leads to the folder that holds root, so this names the same data by another path.
    // Every file would be found, and only comparing real locations can tell.
    p.core->storage.data_root = alias / "root";
    EXPECT_EQ(app::clean_storage_body(*p.core, "temporary", true, std::nullopt).error().message,
              "저장 공간 경로 확인 실패");
    // Looked up by the real path, to show that the refusal came before anything was deleted.
    EXPECT_TRUE(fs::exists(real_root / "downloads/a.varuno.part"));
    p.core->storage.data_root = real_root;
}

TEST(StoragePanelCommands, AnswerInTheirJsonForms) {
    Panel p;
    vt::write_file(p.root() / "downloads/a.varuno.part", "abc");

    auto usage = p.call("storage_usage", json::object());
    ASSERT_TRUE(usage.ok) << usage.json;
    auto u = json::parse(usage.json);
    std::vector<std::string> keys;
    for (auto& [k, v] : u.items()) keys.push_back(k);
    // Parsing sorts the keys, so this checks which ones exist; the order they are sent in is
    // checked on the raw text next.
    EXPECT_EQ(keys, (std::vector<std::string>{"external", "free", "groups", "skipped", "total",
                                              "volume"}));
    EXPECT_TRUE(usage.json.starts_with(
        R"({"volume":{"total":1000,"available":400},"external":[],"total":)"))
        << usage.json;

    auto details = p.call("storage_details", {{"kind", "downloads"}});
    ASSERT_TRUE(details.ok);
    // Compared as text, so that the field order and the absence of extra fields are covered as
    // well.
    EXPECT_EQ(
        details.json,
        R"({"items":[{"name":"a.varuno.part","bytes":3,"directory":false}],"truncated":false,"skipped":0})");

    auto preview = p.call("storage_cleanup_preview", {{"kind", "temporary"}});
    ASSERT_TRUE(preview.ok);
    auto items = json::parse(preview.json);
    ASSERT_EQ(items["items"].size(), 1u);

    // The preview's items go back exactly as they came, which proves that what one command writes
    // the other can read.
    auto cleaned =
        p.call("clean_storage",
               {{"kind", "temporary"}, {"confirmed", true}, {"selected", items["items"]}});
    ASSERT_TRUE(cleaned.ok) << cleaned.json;
    EXPECT_EQ(cleaned.json, "3");

    auto opened = p.call("open_storage_folder", {{"kind", "root"}});
    EXPECT_TRUE(opened.ok);
    // A command with nothing to return answers null, and a refusal answers with its sentence as a
    // JSON string.
    EXPECT_EQ(opened.json, "null");
    auto refused = p.call("open_storage_folder", {{"kind", "other"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(json::parse(refused.json), "지원하지 않는 폴더입니다.");
    // The item has a name but neither size nor fingerprint. It must be refused, since nothing
    // would tie it to what was reviewed.
    auto bad =
        p.call("clean_storage",
               {{"kind", "temporary"}, {"confirmed", true}, {"selected", {{{"name", "x"}}}}});
    EXPECT_FALSE(bad.ok);
}
