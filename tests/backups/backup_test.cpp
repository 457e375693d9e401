// Snapshots of an instance's game folder and a server's folder through the page's commands:
// creation with its refusals, listing, removal, restore with its protection snapshot, and the
// recovery of swaps that did not finish.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <set>

#include "app/commands/storage_panel_commands.hpp"
#include "backups/backup_fixture.hpp"
#include "backups/protection_in_place.hpp"
#include "backups/restore_journal.hpp"
#include "backups/snapshot_record.hpp"
#include "fakes/java_stand_in.hpp"
#include "platform/base64.hpp"
#include "platform/hashing.hpp"
#include "servers/run/server_marker.hpp"
#include "storage/file_walk.hpp"
#include "support/small_disk.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;
using varuno::testing::Tree;

namespace {

// Gives the suite its name inside this anonymous namespace and serves as the base of Recovery
// further down, so both suites share the fixture's core, folders and helpers such as create,
// restore, list and outcome.
struct Backups : varuno::testing::BackupFixture {};

// A key ending in a slash stands for a folder and has no content. The region folder is named only
// through its file, yet it is still created and must still be listed by the manifest. The three
// files hold 7 + 70,000 + 6 = 70,013 bytes, the total the progress events are checked against, so
// changing any content here means changing those numbers too.
const Tree kWorld = {{"options.txt", "fov:90\n"},
                     {"saves/", ""},
                     {"saves/월드/", ""},
                     {"saves/월드/level.dat", std::string(70'000, 'x')},
                     {"saves/월드/region/r.0.0.mca", "region"},
                     {"screenshots/", ""}};

// Follows one snapshot through its three visible results: the summary in the reply, the folder on
// disk with its manifest, and the events sent while copying. The three must agree with each other.
TEST_F(Backups, CreateCopiesVerifiedFilesAndReportsProgress) {
    varuno::testing::write_tree(game_dir(), kWorld);
    auto summary = create("instance", instance_id, "첫 백업");
    EXPECT_EQ(summary["kind"], "instance");
    EXPECT_EQ(summary["target_id"], instance_id);
    EXPECT_EQ(summary["name"], "백업 시험");
    EXPECT_EQ(summary["description"], "첫 백업");
    // Only files are counted; the folders in kWorld add nothing to this number.
    EXPECT_EQ(summary["file_count"], 3);
    EXPECT_EQ(summary["bytes"], 7 + 70'000 + 6);
    EXPECT_EQ(summary["automatic"], false);
    // The time must carry an explicit zero offset, so it is written in UTC whatever zone the
    // machine is in.
    EXPECT_TRUE(summary["created_at"].get<std::string>().ends_with("+00:00"));

    const auto folder = snapshots() / summary["id"].get<std::string>();
    // Compares whole trees, so an entry missing from the copy and an entry too many both fail
    // here.
    EXPECT_EQ(varuno::testing::read_tree(folder / "data"), varuno::testing::read_tree(game_dir()));
    auto manifest = json::parse(varuno::testing::read_file(folder / "backup.json"));
    // Folders are stored in sorted order, without a trailing slash and without the root itself.
    // The list is what lets an empty folder such as screenshots come back, since no file path
    // implies it.
    EXPECT_EQ(manifest["directories"],
              json({"saves", "saves/월드", "saves/월드/region", "screenshots"}));
    EXPECT_EQ(manifest["files"]["options.txt"]["sha256"],
              platform::digest_hex(platform::HashKind::sha256, "fov:90\n"));
    // The manifest carries the same summary object the command returned, so the two may not drift
    // apart in any field.
    EXPECT_EQ(manifest["summary"], summary);

    auto events = app->payloads("launcher:backup");
    // The start and the end must be separate events; how many come between them is left open.
    // Being an assertion, it also keeps front and back from being read on an empty list.
    ASSERT_GE(events.size(), 2u);
    // The total is already known while completed is still 0, so the sizes must be added up before
    // the first byte is copied.
    EXPECT_EQ(events.front(), json({{"kind", "instance"},
                                    {"id", instance_id},
                                    {"completed", 0},
                                    {"total", 70'013},
                                    {"message", "백업 파일 복사 및 SHA-256 확인 중"}}));
    EXPECT_EQ(events.back(), json({{"kind", "instance"},
                                   {"id", instance_id},
                                   {"completed", 70'013},
                                   {"total", 70'013},
                                   {"message", "백업 완료"}}));
    // A finished snapshot leaves no staging folder behind, just as a failed one must not.
    EXPECT_TRUE(staging_left().empty());
}

// The exclusion goes by the whole relative path and not by the file name: eula.txt at the root is
// dropped, while config/eula.txt is ordinary content and stays.
TEST_F(Backups, ServerSnapshotLeavesTheRootLicenceOut) {
    varuno::testing::write_tree(server_dir(), {{"eula.txt", "eula=true\n"},
                                               {"server.properties", "server-port=25565\n"},
                                               {"config/eula.txt", "kept"}});
    auto summary = create("server", server_id);
    auto manifest = json::parse(
        varuno::testing::read_file(snapshots() / summary["id"].get<std::string>() / "backup.json"));
    EXPECT_FALSE(manifest["files"].contains("eula.txt"));
    EXPECT_TRUE(manifest["files"].contains("config/eula.txt"));
    EXPECT_EQ(summary["name"], "서버");
    // The file must be absent from the data as well as from the manifest. If only the manifest
    // dropped it, a restore would meet a file the manifest doesn't list and refuse the snapshot.
    EXPECT_FALSE(fs::exists(snapshots() / summary["id"].get<std::string>() / "data" / "eula.txt"));
}

// The run marker of a server belongs to its running process: no snapshot holds it, so no
// restore brings an old one back.
TEST_F(Backups, ServerSnapshotLeavesTheRunMarkerOut) {
    varuno::testing::write_tree(
        server_dir(), {{std::string(servers::kServerMarkerName), R"({"pid":1,"start_time":1})"},
                       {"world/level.dat", "world"}});
    auto summary = create("server", server_id);
    const fs::path snapshot = snapshots() / summary["id"].get<std::string>();
    auto manifest = json::parse(varuno::testing::read_file(snapshot / "backup.json"));
    // As with the licence, manifest and data are both checked, because a restore compares the one
    // with the other.
    EXPECT_FALSE(manifest["files"].contains(servers::kServerMarkerName));
    EXPECT_TRUE(manifest["files"].contains("world/level.dat"));
    EXPECT_FALSE(fs::exists(snapshot / "data" / servers::kServerMarkerName));
}

// Each case puts one entry into an otherwise valid folder, so a refusal can come only from that
// entry. A refusal has to be total: a snapshot that silently skipped something would lose it on
// restore.
TEST_F(Backups, CreateRefusesWhatItCannotCopyWhole) {
    // Builds a relative path with the given number of nested folders: a depth of 3 gives "d/d/d/".
    // The two depth cases sit on either side of the limit, so 64 levels below the game folder are
    // still accepted and 65 are not.
    const auto nested = [](int depth) {
        std::string path;
        for (int i = 0; i < depth; ++i) path += "d/";
        return path;
    };
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> prepare;
        std::string sentence;  // empty: accepted
    };
    // The link points at a file that exists in the same folder, so it is refused for being a link
    // and not for being broken. Sentences ending in a colon and a space are followed by the
    // offending entry, which is why they are compared as prefixes.
    const std::vector<Case> cases = {
        {"link", [](const fs::path& g) { fs::create_symlink("options.txt", g / "link.txt"); },
         "백업 대상에 링크 또는 지원하지 않는 파일이 있습니다: "},
        {"fifo", [](const fs::path& g) { ::mkfifo((g / "pipe").c_str(), 0600); },
         "백업 대상에 링크 또는 지원하지 않는 파일이 있습니다: "},
        {"depth 64", [&](const fs::path& g) { fs::create_directories(g / nested(64)); }, ""},
        {"depth 65", [&](const fs::path& g) { fs::create_directories(g / nested(65)); },
         "백업 파일 수 또는 폴더 깊이 제한을 초과했습니다."},
        {"colon", [](const fs::path& g) { varuno::testing::write_file(g / "a:b", "x"); },
         "백업할 수 없는 이름의 항목이 있습니다: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an empty folder each round; otherwise the link of the first case would still
        // be there and cause the refusal in all the later ones.
        fs::remove_all(game_dir());
        varuno::testing::write_tree(game_dir(), {{"options.txt", "a"}});
        c.prepare(game_dir());
        auto reply =
            call("create_backup", {{"kind", "instance"}, {"id", instance_id}, {"description", ""}});
        // The accepted case needs its own branch, because every text starts with an empty sentence
        // and the prefix check would pass even on a refusal.
        if (c.sentence.empty())
            EXPECT_TRUE(reply.ok) << reply.json;
        else
            EXPECT_TRUE(outcome(reply).starts_with(c.sentence)) << outcome(reply);
        EXPECT_TRUE(staging_left().empty());
    }
}

// File names on Linux are plain bytes, while JSON text has to be valid UTF-8. Names that can't be
// their own key are therefore stored under a readable key, with the true bytes in raw_names. This
// follows such names into a snapshot, back out of it and through protection snapshots.
TEST_F(Backups, NamesAreBackedUpAndRestoredUnderTheirOwnBytes) {
    // Names from a Windows archive and a Latin-1 one, and readable forms that would collide.
    const Tree named = {{"mods/", ""},
                        {"mods/a\\b.jar", "backslash"},
                        {"caf\xe9.txt", "latin-1"},
                        {"d\xff/", ""},
                        {"d\xff/x", "in an odd folder"},
                        {"x\xfe", "one"},
                        {"x\xff", "two"},
                        {"x\xef\xbf\xbd", "the replacement character itself"},
                        {"mods/a/", ""},
                        {"mods/a/b.jar", "a real path"}};
    varuno::testing::write_tree(game_dir(), named);
    const auto backup = create("instance", instance_id)["id"].get<std::string>();
    // Tree keys are raw bytes, so this also proves that the data folder stores the original names
    // and not the readable ones.
    EXPECT_EQ(varuno::testing::read_tree(snapshots() / backup / "data"), named);
    auto manifest = json::parse(varuno::testing::read_file(snapshots() / backup / "backup.json"));
    // Names that are their own text keep their key; only the others are mapped to their bytes.
    EXPECT_TRUE(manifest["files"].contains("mods/a/b.jar"));
    // These three bytes are the valid UTF-8 form of U+FFFD. The names x\xfe and x\xff would both
    // read as this one if their bad byte were simply replaced, so all three must still get
    // different keys.
    EXPECT_TRUE(manifest["files"].contains("x\xef\xbf\xbd"));
    // Collects only the decoded bytes, because the form of the readable keys is not fixed here.
    // The folder d\xff and the file inside it each need an entry, and so does the name with a
    // backslash, although that one is valid UTF-8.
    std::set<std::string> mapped;
    for (const auto& [key, encoded] : manifest["raw_names"].items())
        mapped.insert(platform::base64_decode(encoded.get<std::string>()).value());
    EXPECT_EQ(mapped, (std::set<std::string>{"mods/a\\b.jar", "caf\xe9.txt", "d\xff", "d\xff/x",
                                             "x\xfe", "x\xff"}));

    // Puts unrelated content in place first, so the names found after the restore can only have
    // come from the snapshot.
    fs::remove_all(game_dir());
    varuno::testing::write_tree(game_dir(), {{"options.txt", "live"}});
    auto reply = restore("instance", instance_id, backup);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(varuno::testing::read_tree(game_dir()), named);
    // The protection backup of that folder is made too, and restores it again.
    const auto protection = json::parse(reply.json)["protection_backup_id"].get<std::string>();
    // Goes back and forth through two more restores: the protection snapshot brings back the plain
    // folder, then the first snapshot brings back the odd names once more. The last one also has
    // to replace a folder that no longer contains any of them.
    ASSERT_TRUE(restore("instance", instance_id, protection).ok);
    EXPECT_EQ(varuno::testing::read_tree(game_dir()), Tree({{"options.txt", "live"}}));
    ASSERT_TRUE(restore("instance", instance_id, backup).ok);
    EXPECT_EQ(varuno::testing::read_tree(game_dir()), named);
}

// raw_names lets a manifest choose the real name of a file, so the decoded bytes have to meet the
// same rules as any other name. Each case changes that one entry and expects the restore to stop
// before the game folder or the list of snapshots changes.
TEST_F(Backups, AMappedNameIsCheckedAsItsBytes) {
    varuno::testing::write_tree(game_dir(), {{"caf\xe9.txt", "x"}});
    const auto backup = create("instance", instance_id)["id"].get<std::string>();
    const auto manifest = snapshots() / backup / "backup.json";
    const auto kept = json::parse(varuno::testing::read_file(manifest));
    // Only one file in the snapshot has a mapped name, so the first item is that file. Reading the
    // key from the manifest keeps the test independent of how readable keys are built.
    const auto key = kept["raw_names"].items().begin().key();
    struct Case {
        std::string bytes;
        bool in_data;  // the snapshot's copy renamed to those bytes too
        std::string sentence;
    };
    // Without the rename, the data folder still holds caf\xe9.txt, a file the edited manifest no
    // longer names. The colon case renames the copy as well, so that the name itself is what gets
    // refused and not a mismatch between manifest and data.
    const std::vector<Case> cases = {
        {"../escape\xe9", false, "백업에 알 수 없는 파일이 있습니다."},
        {"a:b\xe9", true, "백업할 수 없는 이름의 항목이 있습니다: "},
        {"plain.txt", false, "백업 기록을 확인할 수 없습니다."},  // a name that is its own key
        {"", false, "백업 기록을 확인할 수 없습니다."},
    };
    const auto data = snapshots() / backup / "data";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Each round edits a fresh copy of the intact manifest, so the changes don't pile up.
        auto edited = kept;
        edited["raw_names"][key] = platform::base64_encode(c.bytes);
        varuno::testing::write_file(manifest, edited.dump());
        if (c.in_data) fs::rename(data / "caf\xe9.txt", data / c.bytes);
        EXPECT_TRUE(outcome(restore("instance", instance_id, backup)).starts_with(c.sentence));
        // Puts the copy back under its first name, since the next round expects the data folder in
        // its original state.
        if (c.in_data) fs::rename(data / c.bytes, data / "caf\xe9.txt");
        EXPECT_EQ(varuno::testing::read_tree(game_dir()), Tree({{"caf\xe9.txt", "x"}}));
        // No protection backup either.
        EXPECT_EQ(std::distance(fs::directory_iterator(snapshots()), fs::directory_iterator()), 1);
    }
}

// Covers two refusals: a description over its length limit, and all three changing commands while
// a game is marked as running.
TEST_F(Backups, DescriptionsAndBusyStorageAreRefusedBeforeAnythingIsRead) {
    std::string korean;
    // Each of these characters takes three bytes in UTF-8, so the text is 480 bytes long but 160
    // characters. It is accepted, and one character more is refused, which shows that the limit
    // counts characters and not bytes.
    for (int i = 0; i < 160; ++i) korean += "가";
    create("instance", instance_id, korean);
    EXPECT_EQ(
        outcome(call("create_backup",
                     {{"kind", "instance"}, {"id", instance_id}, {"description", korean + "가"}})),
        "백업 설명은 160자 이내로 입력해 주세요.");
    {
        // The inner scope releases the mutex before the commands below run, because they have to
        // look at running_games themselves.
        std::lock_guard lock(core->running_games.mutex);
        core->running_games.value["run"] = instance_id;
    }
    // The kind and the ids are deliberately invalid. Getting the busy sentence anyway proves that
    // this check comes before the arguments are examined or a snapshot is looked up.
    for (const auto& name : {"create_backup", "remove_backup", "restore_backup"})
        EXPECT_EQ(outcome(call(name, {{"kind", "world"},
                                      {"id", "x"},
                                      {"description", ""},
                                      {"backupId", "x"},
                                      {"confirmed", true},
                                      {"offlineAccepted", false}})),
                  "게임·서버·다운로드가 모두 끝난 후 저장 공간을 관리해 주세요.")
            << name;
    std::lock_guard lock(core->running_games.mutex);
    // Takes the pretend game out again, so the core isn't shut down with one still marked as
    // running.
    core->running_games.value.clear();
}

// The fixture's available value stands in for the free space of the disk. One byte less than the
// 1,000 bytes of content plus the margin is refused and exactly that amount is accepted, so the
// comparison is inclusive.
TEST_F(Backups, FreeSpaceMustHoldTheFilesAndTheMargin) {
    varuno::testing::write_tree(game_dir(), {{"a", std::string(1000, 'a')}});
    available->store(1000 + backups::kSpaceMargin - 1);
    EXPECT_EQ(outcome(call("create_backup",
                           {{"kind", "instance"}, {"id", instance_id}, {"description", ""}})),
              "백업을 저장할 여유 공간이 부족합니다.");
    available->store(1000 + backups::kSpaceMargin);
    create("instance", instance_id);
}

// A backup, and a restore's protection backup, that meet a full disk are told as a job tells
// it: the data folder whose disk is full, never the system's words; nothing half made stays.
TEST_F(Backups, AFullDiskIsToldWithTheDataFolder) {
    // Puts a small disk of its own under the backups folder, so that writes there really run out
    // of room. Where it can't be mounted the test is skipped and not failed.
    varuno::testing::SmallDisk small(root / "backups", "8m");
    if (!small.mounted()) GTEST_SKIP() << small.reason();
    varuno::testing::write_tree(game_dir(), {{"options.txt", "o"}});
    // Taken while the disk still has room, so that the restore below has a sound snapshot to start
    // from.
    const auto backup = create("instance", instance_id)["id"].get<std::string>();
    varuno::testing::write_tree(game_dir(), {{"saves/region.mca", std::string(3 << 20, 'r')}});
    // Leaves 1 MiB for a copy that now needs a little over 3 MiB. The fixture's free-space value
    // is not lowered, so the check made beforehand passes and the failure comes from the writing
    // itself.
    ASSERT_TRUE(small.fill_leaving(1 << 20));
    // The sentence names the data root and not the backups folder below it, although that
    // subfolder is where the small disk is mounted.
    const std::string full = "데이터 폴더(" + storage::path_text(root) +
                             ")가 있는 디스크가 가득 찼습니다. 공간을 확보한 뒤 다시 시도해 주세요.";
    EXPECT_EQ(outcome(call("create_backup",
                           {{"kind", "instance"}, {"id", instance_id}, {"description", ""}})),
              full);
    EXPECT_EQ(outcome(restore("instance", instance_id, backup)), full);
    EXPECT_TRUE(staging_left().empty());
    // The restore stopped at its protection snapshot, before the swap, so the live file still has
    // its full 3 MiB.
    EXPECT_EQ(varuno::testing::read_file(game_dir() / "saves/region.mca").size(), 3u << 20);
    EXPECT_EQ(list("instance", instance_id).size(), 1u);
}

// The size found when the folder is walked is the size that must be copied. File b is 6 bytes at
// the walk and 16 when its turn comes, and such a copy has to be given up instead of being
// published with a size that doesn't fit.
TEST_F(Backups, FileGrowingDuringTheCopyFailsAndLeavesNoStaging) {
    varuno::testing::write_tree(game_dir(), {{"a", "first"}, {"b", "second"}});
    // The step hook is handed over in the options when a core is created, so the running core has
    // to be stopped and started again.
    stop();
    app::CoreOptions options;
    options.on_step = [this](std::string_view step, const fs::path& subject) {
        // Changes b once a has been copied. This relies on a being copied before b; in the other
        // order the change would come too late to be noticed.
        if (step == "snapshot-file-copied" && subject.filename() == "a")
            varuno::testing::write_file(game_dir() / "b", "second, and more");
    };
    start(options);
    EXPECT_EQ(outcome(call("create_backup",
                           {{"kind", "instance"}, {"id", instance_id}, {"description", ""}})),
              "백업 중 원본 파일 크기가 바뀌었습니다.");
    EXPECT_TRUE(staging_left().empty());
    EXPECT_TRUE(list("instance", instance_id).empty());
}

// Creation and reading have to agree on the limits. A snapshot with more entries than the reader
// accepts could be created but never restored, so creation must refuse it.
TEST_F(Backups, AFolderTheReaderWouldRefuseIsNeverPublished) {
    // One folder of more than the reader's entry limit: the walk tests its bound per folder only.
    const auto many = game_dir() / "many";
    fs::create_directories(many);
    // The loop includes the limit itself and so makes kEntryLimit + 1 files, one more than allowed
    // even without counting the folder that holds them.
    for (std::uint64_t i = 0; i <= backups::kEntryLimit; ++i) {
        const auto path = many / std::to_string(i);
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    EXPECT_EQ(outcome(call("create_backup",
                           {{"kind", "instance"}, {"id", instance_id}, {"description", ""}})),
              "백업 파일 수 또는 폴더 깊이 제한을 초과했습니다.");
    EXPECT_TRUE(staging_left().empty());
    EXPECT_TRUE(list("instance", instance_id).empty());
}

// Each snapshot is read on its own when the list is made, so a manifest that can't be read costs
// only its own entry and not the whole list.
TEST_F(Backups, ListIsNewestFirstAndADamagedManifestHidesOnlyItself) {
    varuno::testing::write_tree(game_dir(), {{"a", "1"}});
    auto first = create("instance", instance_id, "하나");
    auto second = create("instance", instance_id, "둘");
    auto other = create("server", server_id);
    // Damage the server's snapshot two ways over two rounds: bad JSON, then an oversized file.
    const auto manifest = snapshots() / other["id"].get<std::string>() / "backup.json";
    // The order of the rounds matters. The first leaves a manifest of one byte, and the second
    // extends that same file to one byte over the size limit; truncate fills the added part with
    // zeros.
    for (const bool oversized : {false, true}) {
        SCOPED_TRACE(oversized);
        if (oversized)
            ::truncate(manifest.c_str(), backups::kManifestLimit + 1);
        else
            varuno::testing::write_file(manifest, "{");
        auto listed = list("instance", instance_id);
        // Asserted and not merely expected, since the next lines index into the list.
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0]["id"], second["id"]);
        EXPECT_EQ(listed[1]["id"], first["id"]);
        // A target whose only snapshot is damaged gets an empty list and not an error.
        EXPECT_TRUE(list("server", server_id).empty());
    }
    // A leftover staging folder is no snapshot.
    fs::create_directories(snapshots() / ("staging-" + platform::new_uuid_v4()) / "data");
    EXPECT_EQ(list("instance", instance_id).size(), 2u);
    // An empty list is kept for targets that exist; an id without a server is an error of its own.
    EXPECT_EQ(outcome(call("list_backups", {{"kind", "server"}, {"id", platform::new_uuid_v4()}})),
              "서버를 찾을 수 없습니다.");
    // The id belongs to a real instance, so it is the kind alone that is refused here.
    EXPECT_EQ(outcome(call("list_backups", {{"kind", "world"}, {"id", instance_id}})),
              "지원하지 않는 백업 대상입니다.");
}

// Removing a snapshot is a move: it disappears from the list but stays whole in the trash. The two
// refusals come first, so that the count after them can show they left the snapshot in place.
TEST_F(Backups, RemoveMovesTheSnapshotToTheTrash) {
    varuno::testing::write_tree(game_dir(), {{"a", "1"}});
    auto summary = create("instance", instance_id);
    const auto id = summary["id"].get<std::string>();
    // The id of the snapshot stays the same in every call; only the kind, the target and the
    // confirmation vary.
    auto remove = [&](const std::string& kind, const std::string& target, bool confirmed) {
        return outcome(call("remove_backup", {{"kind", kind},
                                              {"id", target},
                                              {"backupId", id},
                                              {"confirmed", confirmed},
                                              {"offlineAccepted", false}}));
    };
    EXPECT_EQ(remove("instance", instance_id, false), "백업 보관 이동을 확인해 주세요.");
    // The server exists and the removal is confirmed, but the snapshot belongs to the instance.
    // The stated target has to match the one recorded in the snapshot.
    EXPECT_EQ(remove("server", server_id, true), "백업 대상이 일치하지 않습니다.");
    EXPECT_EQ(list("instance", instance_id).size(), 1u);
    EXPECT_EQ(remove("instance", instance_id, true), "ok");
    EXPECT_TRUE(list("instance", instance_id).empty());
    std::size_t in_trash = 0;
    // The name of the entry in the trash is not fixed here, so every entry is examined. Only one
    // that holds both the manifest and the data counts, which a half-moved snapshot would fail.
    for (const auto& entry : fs::directory_iterator(root / "trash"))
        in_trash +=
            fs::exists(entry.path() / "backup.json") && fs::exists(entry.path() / "data" / "a");
    EXPECT_EQ(in_trash, 1u);
}

TEST_F(Backups, OpenBackupsFolderOpensTheDataRootsBackups) {
    // The opener is part of the options too, so the test needs a core created with its own.
    stop();
    std::vector<fs::path> opened;
    auto options = varuno::testing::backup_options(available);
    // Records the path and reports success instead of opening a window, so the test can run
    // without a desktop.
    options.opener = [&](const fs::path& path) -> Status {
        opened.push_back(path);
        return {};
    };
    core = app::Core::create(root, options).value();
    // The dispatcher has to be given the new core by hand, because this test creates it directly
    // and doesn't use the fixture's start.
    dispatcher.set_core(core);
    EXPECT_EQ(outcome(call("open_backups_folder", json::object())), "ok");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], root / "backups");
}

// A restore replaces both the folder and the instance's record, and first turns the present state
// into a snapshot. The test changes both parts after the snapshot and checks that both return and
// that the changed folder is not lost.
TEST_F(Backups, RestorePutsTheSnapshotBackAndKeepsAProtectionSnapshot) {
    varuno::testing::write_tree(game_dir(), kWorld);
    const auto saved = varuno::testing::read_tree(game_dir());
    auto summary = create("instance", instance_id);
    // Changes after the snapshot: a file edited, one added, one removed, the name changed.
    varuno::testing::write_file(game_dir() / "options.txt", "fov:70\n");
    varuno::testing::write_file(game_dir() / "saves/새 파일", "new");
    fs::remove(game_dir() / "saves/월드/region/r.0.0.mca");
    auto record = instances::load_instance(core->storage, instance_id).value();
    // Version and memory are copied from the present record, so the name is the only field that
    // changes.
    instances::InstanceInput input;
    input.name = "바뀐 이름";
    input.version = record.version;
    input.memory_mb = record.memory_mb;
    ASSERT_TRUE(instances::update_instance_record(core->storage, instance_id, input));
    // Taken after all the edits and before the restore: this is exactly what the protection
    // snapshot has to contain.
    const auto changed = varuno::testing::read_tree(game_dir());

    // Without the confirmation nothing may happen, and the list of two snapshots further down
    // would show a protection snapshot made by this call.
    EXPECT_EQ(outcome(call("restore_backup", {{"kind", "instance"},
                                              {"id", instance_id},
                                              {"backupId", summary["id"]},
                                              {"confirmed", false},
                                              {"offlineAccepted", false}})),
              "복원 전 안내와 현재 환경 변경에 동의해 주세요.");
    auto reply = restore("instance", instance_id, summary["id"]);
    ASSERT_TRUE(reply.ok) << reply.json;
    const auto protection = json::parse(reply.json)["protection_backup_id"].get<std::string>();
    EXPECT_EQ(varuno::testing::read_tree(game_dir()), saved);
    // The name comes back from the record kept inside the snapshot; restoring the files alone
    // would have left the new one.
    EXPECT_EQ(instances::load_instance(core->storage, instance_id)->name, "백업 시험");

    auto listed = list("instance", instance_id);
    ASSERT_EQ(listed.size(), 2u);
    // The protection snapshot was made last, so it stands first in the list.
    EXPECT_EQ(listed[0]["id"], protection);
    EXPECT_EQ(listed[0]["description"], "복원 전 자동 보호");
    EXPECT_EQ(varuno::testing::read_tree(snapshots() / protection / "data"), changed);
    EXPECT_TRUE(varuno::testing::snapshot_verifies(core->storage, protection));
    EXPECT_EQ(app->payloads("launcher:backup").back()["message"],
              "복원 완료 · 이전 환경도 보호 백업에 보관했습니다.");
    // Nothing is left beside the game folder or in the journal folder.
    for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".varuno-restore-"))
            << entry.path();
    for (const auto& entry : fs::directory_iterator(root / "backups"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("restore-")) << entry.path();
}

// Between hashing the old folder and swapping it, another program may still write to it. The
// restore then has to roll back and leave the change in the live folder. The protection snapshot
// must describe the folder as it is after the change and not as it was hashed.
TEST_F(Backups, AFolderChangedAfterItWasHashedKeepsItsChangeAndItsProtectionIsACopy) {
    varuno::testing::write_tree(game_dir(), kWorld);
    const auto backup = create("instance", instance_id)["id"].get<std::string>();
    // The hook holds this by reference, so each round can put in its own edit without starting the
    // core again. It has to be set before a restore reaches the hooked step, as calling an empty
    // function throws.
    std::function<void()> change;
    stop();
    app::CoreOptions options;
    options.on_step = [&](std::string_view step, const fs::path&) {
        if (step == backups::step::restore_protection_described) change();
    };
    start(options);
    // A tool that keeps timestamps writes the same size and sets the modification time back.
    const auto write_keeping_time = [&] {
        const auto path = game_dir() / "options.txt";
        struct stat before {};
        // Reads the times before the file is written, since writing changes them.
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        varuno::testing::write_file(path, "fov:91\n");
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        // Size and modification time are now the same as before the edit, so a comparison of those
        // two alone would miss it. The kernel still updates the inode's change time, which this
        // call can't set.
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // Edits of a file's content, an added file and a removed file are separate cases, because
    // looking again at the known files would not reveal a new one.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"same size", [&] { varuno::testing::write_file(game_dir() / "options.txt", "fov:91\n"); }},
        {"same size, time set back", write_keeping_time},
        {"added", [&] { varuno::testing::write_file(game_dir() / "saves/새 파일", "new"); }},
        {"removed", [&] { fs::remove(game_dir() / "saves/월드/region/r.0.0.mca"); }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(game_dir());
        varuno::testing::write_tree(game_dir(), kWorld);
        // The live text differs from the "fov:90" of the snapshot but has the same length. Finding
        // 70 or 91 afterwards therefore proves that the old folder is in place, while 90 would
        // mean the restored copy had stayed.
        varuno::testing::write_file(game_dir() / "options.txt", "fov:70\n");
        change = edit;
        EXPECT_EQ(outcome(restore("instance", instance_id, backup)),
                  "복원하는 동안 현재 폴더가 바뀌어 복원을 취소했습니다. 다시 시도해 주세요.");
        const auto live = varuno::testing::read_tree(game_dir());
        EXPECT_EQ(live.at("options.txt"),
                  std::string(name).starts_with("same size") ? "fov:91\n" : "fov:70\n");
        // The protection snapshot is the rollback's copy of the folder with its change.
        const auto listed = list("instance", instance_id);
        // Protection snapshots of earlier rounds stay in the list, so only the newest entry
        // belongs to this round.
        ASSERT_FALSE(listed.empty());
        const auto protection = listed[0]["id"].get<std::string>();
        EXPECT_EQ(listed[0]["description"], "복원 전 자동 보호");
        EXPECT_TRUE(varuno::testing::snapshot_verifies(core->storage, protection));
        EXPECT_EQ(varuno::testing::read_tree(snapshots() / protection / "data"), live);
        EXPECT_TRUE(staging_left().empty());
        for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".varuno-restore-"));
    }
}

// Copies drop the execute bits of files and always give the owner write access, but never give
// group or others more than the source did. The true bits are recorded in the manifest, and the
// restore applies them from there.
TEST_F(Backups, PermissionBitsComeBackAndCopiesAreNoMoreOpenThanTheirSources) {
    // The mask can only be read by setting a new one, so the old value is put back at once. The
    // expected modes are computed from it and hold under any mask.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // Uses lstat so a link would be judged by itself, and keeps the permission, set-ID and sticky
    // bits while dropping the file type.
    const auto mode_of = [](const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    };
    struct Entry {
        const char* path;
        mode_t mode;        // in the game folder
        mode_t copy;        // of its copy in the snapshot
        mode_t restored;    // folders keep the owner's access the launcher needs
        mode_t unrecorded;  // after a restore from a snapshot without the bits
    };
    // The empty path is the game folder itself. For example, start.sh is 0755, its copy is 0644, a
    // restore brings back 0755, and without recorded bits a umask of 022 gives 0644. The folder
    // with 0555 returns as 0755, because the owner keeps write access to folders. Parents stand
    // before their children, which the reverse loop below depends on.
    const std::vector<Entry> entries = {
        {"", 0750, 0750, 0750, 0777 & ~mask},
        {"rcon.secret", 0600, 0600, 0600, 0666 & ~mask},
        {"start.sh", 0755, 0644, 0755, 0666 & ~mask},
        {"plugins", 0700, 0700, 0700, 0777 & ~mask},
        {"plugins/key.pem", 0640, 0640, 0640, 0666 & ~mask},
        {"plugins/readonly", 0555, 0755, 0755, 0777 & ~mask},
        {"world.dat", 0444, 0644, 0444, 0666 & ~mask},
    };
    varuno::testing::write_tree(game_dir(), {{"rcon.secret", "s"},
                                             {"start.sh", "#!/bin/sh\n"},
                                             {"plugins/key.pem", "k"},
                                             {"plugins/readonly/", ""},
                                             {"world.dat", "w"}});
    // Deepest first, so no folder is closed before its entries get their bits.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        fs::permissions(game_dir() / entry->path, fs::perms(entry->mode));
    const auto backup = create("instance", instance_id)["id"].get<std::string>();
    const auto data = snapshots() / backup / "data";
    for (const auto& entry : entries) EXPECT_EQ(mode_of(data / entry.path), entry.copy) << entry.path;

    const auto manifest = snapshots() / backup / "backup.json";
    const auto recorded = varuno::testing::read_file(manifest);
    auto without = json::parse(recorded);
    // Everything else in the manifest stays valid, so a snapshot without recorded bits must still
    // be restored, with the default modes of new files and folders.
    without.erase("modes");
    for (const bool with_bits : {true, false}) {
        SCOPED_TRACE(with_bits ? "recorded bits" : "a snapshot without them");
        varuno::testing::write_file(manifest, with_bits ? recorded : without.dump());
        // Opens every live entry to 0777 first. The modes found after the restore then can't be
        // left over from the live folder or from the round before.
        for (const auto& entry : entries)
            fs::permissions(game_dir() / entry.path, fs::perms::owner_all | fs::perms::group_all |
                                                         fs::perms::others_all);
        ASSERT_TRUE(restore("instance", instance_id, backup).ok);
        for (const auto& entry : entries)
            EXPECT_EQ(mode_of(game_dir() / entry.path),
                      with_bits ? entry.restored : entry.unrecorded)
                << entry.path;
    }
}

// A restore gives each folder back the live folder's set-group-ID and sticky bits and each entry
// the live entry's group, so a folder shared with a group stays open to it; an entry gone from
// the live folder comes back as one made in its set-group-ID folder would. An entry of the
// user's own group keeps it.
TEST_F(Backups, ARestoreKeepsTheLiveFoldersFlagsAndEveryEntrysGroup) {
    // A user can give files only to groups he belongs to, so the test needs a second one and is
    // skipped without it.
    const auto shared = varuno::testing::second_group();
    if (!shared) GTEST_SKIP() << "the user has no second group to give his files";
    const gid_t own = ::getegid();
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // The mode of a newly made file under the present mask, which is what the plain files are
    // expected to have before and after.
    const mode_t file = 0666 & ~mask;
    varuno::testing::write_tree(game_dir(), {{"options.txt", "o"},
                                             {"shared/world.dat", "w"},
                                             {"shared/gone/a.txt", "a"},
                                             {"shared/gone.txt", "g"},
                                             {"drop/note.txt", "n"}});
    using Marks = varuno::testing::EntryMarks;
    // The marks set on the live folder and, at the same time, the marks expected after the
    // restore. 02750 is a set-group-ID folder whose new entries take over its group, and 01770 is
    // a sticky folder. The plain folder drop has no set-group-ID bit, so its note can keep the
    // second group only by being compared with the live note.
    const std::vector<std::pair<std::string, Marks>> live = {
        {"shared/gone/a.txt", {file, *shared}}, {"shared/gone", {02750, *shared}},
        {"shared/gone.txt", {file, *shared}},   {"shared/world.dat", {file, *shared}},
        {"shared", {02750, *shared}},           {"drop/note.txt", {file, *shared}},
        {"drop", {01770, *shared}},             {"options.txt", {file, own}},
        {"", {0750, own}},
    };
    for (const auto& [path, marks] : live) {
        const fs::path entry = game_dir() / path;
        // An owner of -1 leaves the owner as it is and changes only the group. The mode is set
        // afterwards, because a change of group may clear the set-ID bits.
        ASSERT_EQ(::lchown(entry.c_str(), static_cast<uid_t>(-1), marks.group), 0) << path;
        ASSERT_EQ(::chmod(entry.c_str(), marks.mode), 0) << path;
    }
    const auto backup = create("instance", instance_id)["id"].get<std::string>();
    // Removes these entries once they are in the snapshot, so the restore has no live counterpart
    // to copy their group from. They must get it from the folder shared, and the folder gone must
    // also take over the set-group-ID bit, which gives 02750 again.
    fs::remove_all(game_dir() / "shared/gone");
    fs::remove(game_dir() / "shared/gone.txt");
    ASSERT_TRUE(restore("instance", instance_id, backup).ok);
    for (const auto& [path, marks] : live)
        EXPECT_EQ(varuno::testing::entry_marks(game_dir() / path), marks) << path;
}

// Accepting the licence is a statement about the present and must not be undone by an older
// snapshot. Both traces of it, the file in the folder and the date in the server's record, have to
// survive while everything else goes back.
TEST_F(Backups, ServerRestoreKeepsTheCurrentLicenceAcceptance) {
    varuno::testing::write_tree(server_dir(),
                                {{"eula.txt", "eula=false\n"}, {"server.properties", "old\n"}});
    auto summary = create("server", server_id);
    varuno::testing::write_file(server_dir() / "eula.txt", "eula=true\n");
    varuno::testing::write_file(server_dir() / "server.properties", "new\n");
    auto server = storage::load_server(core->storage, server_id).value();
    // The date is added after the snapshot, so the record kept in the snapshot doesn't have it. A
    // restore that simply wrote that record back would lose it.
    server.extra["eula_accepted_at"] = "2026-06-01T00:00:00+00:00";
    ASSERT_TRUE(storage::upsert_server(core->storage, server));

    auto reply = restore("server", server_id, summary["id"]);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(varuno::testing::read_file(server_dir() / "server.properties"), "old\n");
    EXPECT_EQ(varuno::testing::read_file(server_dir() / "eula.txt"), "eula=true\n");
    EXPECT_EQ(storage::load_server(core->storage, server_id)->extra["eula_accepted_at"],
              "2026-06-01T00:00:00+00:00");
    EXPECT_TRUE(server_row_as_written()) << server_row();
    // The old folder became the protection snapshot without the licence that stays live.
    const auto protection = json::parse(reply.json)["protection_backup_id"].get<std::string>();
    // The licence moved on to the restored folder, so the protection snapshot holds only the other
    // file and still has to verify.
    EXPECT_EQ(varuno::testing::read_tree(snapshots() / protection / "data"),
              (Tree{{"server.properties", "new\n"}}));
    EXPECT_TRUE(varuno::testing::snapshot_verifies(core->storage, protection));
}

TEST_F(Backups, AnOldFolderThatCannotBeASnapshotAsItStandsIsCopied) {
    // A run marker that is a folder cannot be left out by removing one file: the protection
    // snapshot is a copy, and the old folder goes once the swap is settled.
    varuno::testing::write_tree(server_dir(), {{"server.properties", "old\n"}});
    const auto backup = create("server", server_id)["id"].get<std::string>();
    // The trailing slash makes the marker a folder, although the server normally has a file under
    // this name.
    varuno::testing::write_tree(
        server_dir(),
        {{"server.properties", "new\n"}, {std::string(servers::kServerMarkerName) + "/", ""}});
    auto reply = restore("server", server_id, backup);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(varuno::testing::read_file(server_dir() / "server.properties"), "old\n");
    const auto protection = json::parse(reply.json)["protection_backup_id"].get<std::string>();
    // The marker folder is left out of the copy just as a marker file would be.
    EXPECT_EQ(varuno::testing::read_tree(snapshots() / protection / "data"),
              (Tree{{"server.properties", "new\n"}}));
    EXPECT_TRUE(varuno::testing::snapshot_verifies(core->storage, protection));
    // Nothing may remain beside the server's folder, so the old folder that had been moved aside
    // is gone too.
    for (const auto& entry : fs::directory_iterator(server_dir().parent_path()))
        EXPECT_EQ(entry.path(), server_dir());
}

// A snapshot brings a record along with its files, and that record has to pass the usual rules for
// instances and servers. This must be decided first, since a refusal after the protection snapshot
// or the swap would leave changes behind.
TEST_F(Backups, ARecordTheRulesRefuseIsRefusedBeforeTheProtectionBackup) {
    varuno::testing::write_tree(game_dir(), {{"options.txt", "snapshot"}});
    varuno::testing::write_tree(server_dir(), {{"server.properties", "snapshot"}});
    const auto instance_backup = create("instance", instance_id)["id"].get<std::string>();
    const auto server_backup = create("server", server_id)["id"].get<std::string>();
    varuno::testing::write_file(game_dir() / "options.txt", "live");
    varuno::testing::write_file(server_dir() / "server.properties", "live");
    const auto instance_row = instances::load_instance(core->storage, instance_id)->name;
    struct Case {
        const char* name;
        std::string kind;
        std::string backup;
        std::function<void(json&)> edit;
        std::string sentence;
    };
    // Each edit breaks one field of the stored record and leaves the files alone, so the hashes
    // still match and only the rule for that field can refuse.
    const std::vector<Case> cases = {
        {"no memory", "instance", instance_backup, [](json& e) { e["memory_mb"] = 0; },
         "메모리는 512~65536 MiB 범위여야 합니다."},
        {"a name of 100,000 characters", "instance", instance_backup,
         [](json& e) { e["name"] = std::string(100'000, 'n'); }, "이름은 1~80자로 입력해 주세요."},
        {"a public address", "server", server_backup, [](json& e) { e["bind_ip"] = "8.8.8.8"; },
         "LAN 테스트 서버는 이 PC 또는 사설 IPv4 주소에만 열 수 있습니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto manifest = snapshots() / c.backup / "backup.json";
        // Keeps the manifest as text, so that the exact bytes can be written back after the edit.
        const auto kept = varuno::testing::read_file(manifest);
        auto edited = json::parse(kept);
        c.edit(edited["entity"]);
        varuno::testing::write_file(manifest, edited.dump());
        const auto& id = c.kind == "server" ? server_id : instance_id;
        EXPECT_EQ(outcome(restore(c.kind, id, c.backup)), c.sentence);
        // Puts the manifest back before the checks below, so that the snapshot can be listed again
        // and the next case starts from a sound one.
        varuno::testing::write_file(manifest, kept);
        EXPECT_EQ(list(c.kind, id).size(), 1u);  // no protection backup
        // Both targets are examined in every round, which would also reveal a restore that touched
        // the wrong one.
        EXPECT_EQ(varuno::testing::read_file(game_dir() / "options.txt"), "live");
        EXPECT_EQ(varuno::testing::read_file(server_dir() / "server.properties"), "live");
        EXPECT_EQ(instances::load_instance(core->storage, instance_id)->name, instance_row);
        EXPECT_EQ(storage::load_server(core->storage, server_id)->extra["bind_ip"], "127.0.0.1");
        for (const auto& entry : fs::directory_iterator(server_dir().parent_path()))
            EXPECT_EQ(entry.path(), server_dir());
        for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".varuno-restore-"));
    }
}

// The snapshot is compared with its manifest before the swap, and any difference ends the restore
// with the live folder and the list of snapshots as they were.
TEST_F(Backups, ADamagedSnapshotIsRefusedBeforeAnythingChanges) {
    varuno::testing::write_tree(game_dir(), kWorld);
    auto summary = create("instance", instance_id);
    const auto data = snapshots() / summary["id"].get<std::string>() / "data";
    // Makes the live folder differ from the snapshot; otherwise a restore carried out by mistake
    // would leave the same content and go unnoticed.
    varuno::testing::write_file(game_dir() / "options.txt", "live\n");
    const auto live = varuno::testing::read_tree(game_dir());
    const auto pristine = varuno::testing::read_tree(data);
    struct Case {
        std::string name;
        std::function<void()> damage;
        std::string sentence;
    };
    const std::vector<Case> cases = {
        {"one byte",
         [&] {
             auto text = varuno::testing::read_file(data / "saves/월드/level.dat");
             // Changes one byte in the middle of the 70,000 and keeps the length, so only the hash
             // can tell the difference.
             text[4096] = 'y';
             varuno::testing::write_file(data / "saves/월드/level.dat", text);
         },
         "백업 SHA-256 검증 실패. 원본은 변경하지 않았습니다."},
        {"extra file", [&] { varuno::testing::write_file(data / "extra", "x"); },
         "백업 파일 목록이 달라졌습니다. 원본은 변경하지 않았습니다."},
        {"extra folder", [&] { fs::create_directories(data / "extra"); },
         "백업 파일 목록이 달라졌습니다. 원본은 변경하지 않았습니다."},
        {"renamed", [&] { fs::rename(data / "options.txt", data / "options.old"); },
         "백업에 알 수 없는 파일이 있습니다."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case damages the same snapshot, so the data is rebuilt from the intact tree each
        // time.
        fs::remove_all(data);
        varuno::testing::write_tree(data, pristine);
        c.damage();
        EXPECT_EQ(outcome(restore("instance", instance_id, summary["id"])), c.sentence);
        EXPECT_EQ(varuno::testing::read_tree(game_dir()), live);
        EXPECT_EQ(list("instance", instance_id).size(), 1u);  // no protection snapshot either
    }

    // A manifest the reader refuses: the sentence names it, the reader's text is the cause.
    fs::remove_all(data);
    varuno::testing::write_tree(data, pristine);
    const auto manifest = data.parent_path() / "backup.json";
    // In the second text the first square bracket is character 15, where a number was expected.
    // The position in the sentence shows that reading ends right there and doesn't go down through
    // the 200 nested brackets.
    const std::pair<std::string, std::string> manifests[] = {
        {"{", "'backup.json' 문서의 형식이 올바르지 않습니다: EOF while parsing an object at line 1 "
              "column 1"},
        {R"({"files":{"a":)" + std::string(200, '['),
         "'backup.json' 문서의 형식이 올바르지 않습니다: invalid type: sequence, expected u64 at line "
         "1 column 15"},
    };
    for (const auto& [text, sentence] : manifests) {
        varuno::testing::write_file(manifest, text);
        EXPECT_EQ(outcome(restore("instance", instance_id, summary["id"])), sentence);
        EXPECT_EQ(varuno::testing::read_tree(game_dir()), live);
    }
}

// A restore needs two copies at its peak: the stage made from the snapshot and possibly a copy of
// the present folder. The room for both is checked at the start, so that the second can't fail for
// space after the first has been written.
TEST_F(Backups, RestoreNeedsRoomForItsStageAndItsProtectionTogether) {
    varuno::testing::write_tree(game_dir(), {{"a", std::string(1000, 'a')}});
    auto summary = create("instance", instance_id);
    varuno::testing::write_file(game_dir() / "a", std::string(3000, 'b'));
    // One volume holds both: the snapshot's 1000 bytes and the current 3000, each with its margin.
    const auto needed = 1000 + 3000 + 2 * backups::kSpaceMargin;
    // One byte short of the sum is refused and the exact sum passes. A check of only the larger
    // part, 3,000 bytes plus one margin, would have let this first attempt through.
    available->store(needed - 1);
    EXPECT_EQ(outcome(restore("instance", instance_id, summary["id"])),
              "복원 임시 폴더를 만들 여유 공간이 부족합니다.");
    EXPECT_EQ(varuno::testing::read_file(game_dir() / "a"), std::string(3000, 'b'));
    available->store(needed);
    EXPECT_TRUE(restore("instance", instance_id, summary["id"]).ok);
    EXPECT_EQ(varuno::testing::read_file(game_dir() / "a"), std::string(1000, 'a'));
}

// The restore is refused first because the snapshot belongs to another target, and then because
// the folder it would replace is used by a second instance.
TEST_F(Backups, RestoreRefusesAnotherTargetsSnapshotAndASharedSource) {
    varuno::testing::write_tree(game_dir(), {{"a", "1"}});
    auto summary = create("instance", instance_id);
    EXPECT_EQ(outcome(restore("server", server_id, summary["id"])), "이 환경의 백업이 아닙니다.");
    // The snapshot and its target are the right pair in the next call, so the added instance is
    // the only reason for the refusal. Replacing the shared folder would change the other instance
    // too.
    add_sharing_instance();
    EXPECT_EQ(outcome(restore("instance", instance_id, summary["id"])),
              "다른 인스턴스가 공유 중인 원본은 복원할 수 없습니다. 공유 연결을 사용하는 환경을 "
              "먼저 확인해 주세요.");
}

// ---- recovery of interrupted swaps

struct Recovery : Backups {
    // A journal as a restore leaves it, with the side folders of the given state.
    backups::Journal journal_for(const std::string& kind, const std::string& id,
                                 const json& before) {
        // The fresh id ties everything together: the journal's file name, the side folders and the
        // staging of the protection snapshot all carry it. The flags committed and
        // protection_in_place keep their defaults, and a test sets them for the state it wants to
        // describe.
        backups::Journal journal;
        journal.id = platform::new_uuid_v4();
        journal.kind = kind;
        journal.target_id = id;
        // Goes through text because the journal keeps its record in an ordered JSON type, while
        // the caller passes the plain one.
        journal.before = nlohmann::ordered_json::parse(before.dump());
        return journal;
    }
    // The tests that examine recovery call this between stop and start, because journals are
    // settled when a core starts. A journal written while a core is running simply stands there
    // until the next start.
    void write(const backups::Journal& journal) {
        EXPECT_TRUE(backups::write_restore_journal(
            journal, root / "backups" / ("restore-" + journal.id + ".json")));
    }
    fs::path side(const fs::path& target, const backups::Journal& journal,
                  const std::string& suffix) {
        // Side folders lie in the same parent as the target, so moving a folder aside or back is a
        // plain rename. The suffix tells which role the folder had in the swap.
        return target.parent_path() / (".varuno-restore-" + journal.id + suffix);
    }
    // The server's present record in the form a journal stores as the state from before the swap.
    nlohmann::ordered_json server_record() {
        return nlohmann::ordered_json::parse(
            record::write(storage::load_server(core->storage, server_id).value()));
    }
    // Returns a copy of the sentences that recovery left for the user; an empty list means that
    // nothing needed attention.
    std::vector<std::string> notices() { return core->recovery_notices.copy(); }
};

// One journal that can't be settled must not keep the program from starting. It blocks its own
// target until someone looks at it, while other targets remain usable.
TEST_F(Recovery, AJournalThatCannotBeSettledBlocksOnlyItsTarget) {
    varuno::testing::write_tree(game_dir(), {{"a", "1"}});
    varuno::testing::write_tree(server_dir(), {{"s", "1"}});
    // The instance's journal lost both side folders; a stray journal names no target at all.
    auto broken = journal_for("instance", instance_id,
                              instances::instance_to_json_value(
                                  instances::load_instance(core->storage, instance_id).value()));
    stop();
    write(broken);
    // Neither the file name nor the content identifies a target, so this journal can be reported
    // but can't hold anything back.
    varuno::testing::write_file(root / "backups" / "restore-not-a-uuid.json", "{}");
    start();
    const auto held = notices();
    ASSERT_EQ(held.size(), 2u);
    // The journal stays on disk, so the next start finds the unsettled swap again.
    EXPECT_TRUE(fs::exists(root / "backups" / ("restore-" + broken.id + ".json")));
    // The instance is refused with the journal's sentence; the server goes on.
    EXPECT_EQ(outcome(call("create_backup",
                           {{"kind", "instance"}, {"id", instance_id}, {"description", ""}})),
              "중단된 백업 복원의 보호 폴더를 찾을 수 없습니다. 원본 경로를 수동 확인해 주세요.");
    create("server", server_id);
}

// The rules for records apply when a restore is asked for, but not when one is rolled back. The
// old record was already in use, and refusing it here would leave the server stuck between two
// states.
TEST_F(Recovery, AStaleBindAddressDoesNotBlockTheRollbackOrTheStart) {
    varuno::testing::write_tree(server_dir(), {{"server.properties", "old"}});
    // The record from before the swap names an address that is no longer a private one here.
    auto before = server_record();
    before["bind_ip"] = "8.8.8.8";
    auto journal = journal_for("server", server_id, json::parse(before.dump()));
    // State "swapped": new content at the target, the old beside it.
    fs::rename(server_dir(), side(server_dir(), journal, "-original"));
    varuno::testing::write_tree(server_dir(), {{"server.properties", "new"}});
    stop();
    write(journal);
    start();
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(varuno::testing::read_file(server_dir() / "server.properties"), "old");
    // The record is written back exactly as the journal holds it, with an address that a restore
    // would refuse in a snapshot.
    EXPECT_EQ(storage::load_server(core->storage, server_id)->extra["bind_ip"], "8.8.8.8");
    EXPECT_TRUE(server_row_as_written()) << server_row();
    // This journal names no snapshot the new content came from, so it can't be shown to exist
    // elsewhere. It is moved aside under another suffix and not deleted.
    EXPECT_EQ(varuno::testing::read_file(side(server_dir(), journal, "-interrupted") /
                                         "server.properties"),
              "new");
    EXPECT_FALSE(fs::exists(root / "backups" / ("restore-" + journal.id + ".json")));
}

// After a rollback, the restored copy may be deleted only if the snapshot it was made from can
// still be listed. With that snapshot in the trash, the copy beside the target might be the user's
// last convenient one and has to stay.
TEST_F(Recovery, ARolledBackCopyGoesOnlyWhenAListedSnapshotHoldsIt) {
    const Tree restored = {{"server.properties", "restored"}, {"world/", ""}, {"world/a", "1"}};
    struct Case {
        const char* name;
        bool remove_snapshot;
        bool copy_stays;
    };
    for (const auto& c : {Case{"listed", false, false}, Case{"removed", true, true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(server_dir());
        varuno::testing::write_tree(server_dir(), restored);
        const auto backup = create("server", server_id)["id"].get<std::string>();
        fs::remove_all(server_dir());
        varuno::testing::write_tree(server_dir(),
                                    {{"server.properties", "old"}, {"eula.txt", "eula=true\n"}});
        auto journal = journal_for("server", server_id, json::parse(server_record().dump()));
        // Names the snapshot the restored copy came from, which is what recovery compares the copy
        // with.
        journal.backup_id = backup;
        // State "swapped": the restored copy, with the live licence, at the target.
        fs::rename(server_dir(), side(server_dir(), journal, "-original"));
        // The licence file is the one difference between the copy and its snapshot. It must not
        // count as the user's own content, or the copy would stay in the first case too.
        auto copy = restored;
        copy["eula.txt"] = "eula=true\n";
        varuno::testing::write_tree(server_dir(), copy);
        // The removal goes through the normal command, so the snapshot ends up in the trash: its
        // files still exist, but it is no longer listed.
        if (c.remove_snapshot) {
            ASSERT_EQ(outcome(call("remove_backup", {{"kind", "server"},
                                                     {"id", server_id},
                                                     {"backupId", backup},
                                                     {"confirmed", true}})),
                      "ok");
        }
        stop();
        write(journal);
        start();
        EXPECT_TRUE(notices().empty());
        EXPECT_EQ(varuno::testing::read_file(server_dir() / "server.properties"), "old");
        std::vector<Tree> beside;
        for (const auto& entry : fs::directory_iterator(server_dir().parent_path()))
            if (entry.path() != server_dir()) beside.push_back(varuno::testing::read_tree(entry));
        // Collects the content of whatever lies beside the server's folder, under any name. The
        // listed case expects nothing, and the other expects exactly one folder with the whole
        // copy, licence included.
        EXPECT_EQ(beside, c.copy_stays ? std::vector<Tree>{copy} : std::vector<Tree>{});
        // Clears away the copy that was kept, so the next round finds only the server's folder.
        for (const auto& entry : fs::directory_iterator(server_dir().parent_path()))
            if (entry.path() != server_dir()) fs::remove_all(entry);
    }
}

// The swap itself is finished and only the old folder is left to deal with. A link in it can't
// become part of a snapshot, so recovery has to leave the folder and the journal alone and tell
// the user.
TEST_F(Recovery, ALinkInTheOriginalFolderKeepsTheJournal) {
    varuno::testing::write_tree(game_dir(), {{"a", "new"}});
    auto journal = journal_for("instance", instance_id,
                               instances::instance_to_json_value(
                                   instances::load_instance(core->storage, instance_id).value()));
    journal.committed = true;
    const auto original = side(game_dir(), journal, "-original");
    varuno::testing::write_tree(original, {{"a", "old"}});
    fs::create_symlink("a", original / "link");
    stop();
    write(journal);
    start();
    ASSERT_EQ(notices().size(), 1u);
    // The notice holds more than this sentence, so it is searched for and not compared as a whole.
    EXPECT_NE(notices()[0].find("백업 대상에 링크 또는 지원하지 않는 파일이 있습니다: "),
              std::string::npos)
        << notices()[0];
    EXPECT_TRUE(fs::exists(original / "a"));
    EXPECT_TRUE(fs::exists(root / "backups" / ("restore-" + journal.id + ".json")));
}

// The restore got past its swap and meant to turn the old folder itself into the protection
// snapshot, but no manifest for it exists. Recovery has to describe the folder anew, because it is
// the only copy of the old state.
TEST_F(Recovery, AFinishedSwapWhoseProtectionManifestIsGoneKeepsTheOldFolderAsItsSnapshot) {
    varuno::testing::write_tree(game_dir(), {{"a", "new"}});
    auto journal = journal_for("instance", instance_id,
                               instances::instance_to_json_value(
                                   instances::load_instance(core->storage, instance_id).value()));
    journal.committed = true;
    // Says that the old folder was to become the snapshot as it stands, without being copied.
    journal.protection_in_place = true;
    const auto original = side(game_dir(), journal, "-original");
    const Tree old = {{"a", "old"}, {"saves/", ""}, {"saves/w", "world"}};
    varuno::testing::write_tree(original, old);
    stop();
    write(journal);
    start();
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(varuno::testing::read_file(game_dir() / "a"), "new");
    const auto listed = list("instance", instance_id);
    ASSERT_EQ(listed.size(), 1u);
    // The snapshot takes the id of the journal, so the user finds it under the id the restore had
    // chosen.
    EXPECT_EQ(listed[0]["id"], journal.id);
    EXPECT_EQ(listed[0]["description"], "복원 전 자동 보호");
    EXPECT_EQ(varuno::testing::read_tree(snapshots() / journal.id / "data"), old);
    EXPECT_TRUE(varuno::testing::snapshot_verifies(core->storage, journal.id));
    // The old folder now lives on as the snapshot's data, so neither it nor the journal may
    // remain.
    EXPECT_FALSE(fs::exists(original));
    EXPECT_FALSE(fs::exists(root / "backups" / ("restore-" + journal.id + ".json")));
}

// Rolling back and making the protection snapshot are separate duties. If the second fails for
// lack of room, the target is still whole and must not be blocked; the user gets one notice and
// the journal is closed.
TEST_F(Recovery, ARollbackWhoseProtectionCopyFailsLeavesTheTargetUsable) {
    const std::string copy_failed =
        "복원을 되돌려 현재 폴더는 그대로 쓸 수 있지만, 복원 전 자동 보호 백업은 만들지 "
        "못했습니다: instance " + instance_id + " (백업을 저장할 여유 공간이 부족합니다.)";
    varuno::testing::write_tree(game_dir(), kWorld);
    const auto backup = create("instance", instance_id)["id"].get<std::string>();
    // Starts as a function that does nothing, because the hook calls it during every restore,
    // including the ones that should succeed.
    std::function<void()> at_described = [] {};
    stop();
    app::CoreOptions options;
    options.on_step = [&](std::string_view step, const fs::path&) {
        if (step == backups::step::restore_protection_described) at_described();
    };
    start(options);
    struct Case {
        const char* name;
        bool at_start;  // else the restore rolls its own swap back
    };
    for (const auto& c : {Case{"the restore's rollback", false}, Case{"at the next start", true}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(game_dir());
        varuno::testing::write_tree(game_dir(), kWorld);
        varuno::testing::write_file(game_dir() / "options.txt", "fov:70\n");
        if (c.at_start) {
            // Killed after moving the old folder aside: the next start puts it back.
            auto journal = journal_for("instance", instance_id,
                                       instances::instance_to_json_value(
                                           instances::load_instance(core->storage, instance_id)
                                               .value()));
            // The old folder was to serve as the protection snapshot. Once it is moved back it is
            // live again, so that snapshot can now only be made by copying.
            journal.protection_in_place = true;
            varuno::testing::write_tree(side(game_dir(), journal, "-stage"), {{"options.txt", "x"}});
            fs::rename(game_dir(), side(game_dir(), journal, "-original"));
            // The half-made protection snapshot the stopped restore would have left, under the
            // journal's id.
            varuno::testing::write_tree(snapshots() / ("staging-" + journal.id),
                                        {{"backup.json", "{}"}});
            stop();
            write(journal);
            // Set while no core is running, so the recovery at the next start already finds no
            // room for the copy.
            available->store(0);
            start(options);
        } else {
            // The folder changes after it was hashed, and the copy finds no room.
            at_described = [&] {
                // The edit forces the rollback and the missing room makes the copy after it fail.
                // Both have to happen at this step, since the restore would not have started at
                // all with no space available.
                varuno::testing::write_file(game_dir() / "saves/새 파일", "new");
                available->store(0);
            };
            // The reply gives the reason the restore was cancelled; the failed protection snapshot
            // is told only through the notices.
            EXPECT_EQ(outcome(restore("instance", instance_id, backup)),
                      "복원하는 동안 현재 폴더가 바뀌어 복원을 취소했습니다. 다시 시도해 주세요.");
            // Disarms the hook, so that the restore at the end of the round can go through.
            at_described = [] {};
        }
        EXPECT_EQ(notices(), std::vector<std::string>{copy_failed});
        const auto live = varuno::testing::read_tree(game_dir());
        EXPECT_EQ(live.at("options.txt"), "fov:70\n");
        // Only the round with the restore's own rollback added this file, and a rollback must keep
        // it.
        EXPECT_EQ(live.contains("saves/새 파일"), !c.at_start);
        // The next start holds nothing against the target and tells nothing again.
        available->store(1ull << 40);
        // A second start shows that the first one left nothing unsettled: no notice, no journal,
        // no staging and no side folder.
        stop();
        start(options);
        EXPECT_TRUE(notices().empty());
        for (const auto& entry : fs::directory_iterator(root / "backups"))
            EXPECT_FALSE(entry.path().filename().string().starts_with("restore-"));
        EXPECT_TRUE(staging_left().empty());
        for (const auto& entry : fs::directory_iterator(game_dir().parent_path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".varuno-restore-"));
        EXPECT_EQ(varuno::testing::read_tree(game_dir()), live);
        // The final proof that the target isn't blocked: an ordinary restore of it succeeds.
        EXPECT_TRUE(restore("instance", instance_id, backup).ok);
        EXPECT_EQ(varuno::testing::read_tree(game_dir()), varuno::testing::read_tree(
                                                              snapshots() / backup / "data"));
    }
}

// The sweep at the start goes by ownership. Stages and staging folders that no standing journal
// refers to are remains of stopped work and go, while content set aside for the user and
// everything that belongs to a journal stays.
TEST_F(Recovery, StartUpSweepsOnlyStagingNoJournalNames) {
    varuno::testing::write_tree(game_dir(), {{"a", "1"}});
    auto journal = journal_for("instance", instance_id,
                               instances::instance_to_json_value(
                                   instances::load_instance(core->storage, instance_id).value()));
    const auto stray_stage =
        game_dir().parent_path() / (".varuno-restore-" + platform::new_uuid_v4() + "-stage");
    const auto interrupted =
        game_dir().parent_path() / (".varuno-restore-" + platform::new_uuid_v4() + "-interrupted");
    const auto staging = snapshots() / ("staging-" + platform::new_uuid_v4());
    // The protection snapshot of a journal that stands waits for its old folder.
    const auto protection = snapshots() / ("staging-" + journal.id);
    varuno::testing::write_tree(protection, {{"backup.json", "{}"}});
    varuno::testing::write_tree(stray_stage, {{"x", "1"}});
    // A folder with this suffix holds content that recovery put aside because it found no other
    // copy, so it stays even without a journal.
    varuno::testing::write_tree(interrupted, {{"mine", "1"}});
    varuno::testing::write_tree(staging, {{"data/x", "1"}});
    // A journal that cannot be settled keeps its own stage.
    varuno::testing::write_tree(side(game_dir(), journal, "-stage"), {{"x", "1"}});
    // The link keeps this journal from being settled, so it still stands when the sweep runs and
    // has to protect its own folders.
    fs::create_symlink("x", side(game_dir(), journal, "-stage") / "link");
    stop();
    write(journal);
    start();
    EXPECT_FALSE(fs::exists(stray_stage));
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(fs::exists(protection / "backup.json"));
    EXPECT_TRUE(fs::exists(interrupted / "mine"));
    EXPECT_TRUE(fs::exists(side(game_dir(), journal, "-stage") / "x"));
}

// Plants one leftover of each sort and checks which of them the cleanup offers under three
// conditions. A leftover may be offered only if nothing owns it and no running work could still be
// using that sort of file.
TEST_F(Recovery, StorageCleanupCountsTheLeftoversNoWorkOwns) {
    // The start-up removal of empty part files would take the ones planted below.
    ASSERT_TRUE(core->downloads->part_sweep()->wait_for(std::chrono::seconds(60)));
    varuno::testing::write_tree(game_dir(), {{"options.txt", "live"}});
    const auto instances_dir = game_dir().parent_path();
    auto standing = journal_for("instance", instance_id,
                                instances::instance_to_json_value(
                                    instances::load_instance(core->storage, instance_id).value()));
    // Written while the core runs, so no recovery touches it and it stands as the owner of the two
    // leftovers that carry its id.
    write(standing);
    const auto fresh = [] { return platform::new_uuid_v4(); };
    // The reason a leftover has to stay. Only none may be cleaned; bytes marks a part file that
    // already holds data, and restore marks a folder that is being discarded at this moment.
    enum class Owner { none, journal, user, bytes, restore };
    // The sort of work that creates such a leftover, and so the sort that holds it back while
    // running.
    enum class Road { swaps, mods, resources, downloads };
    struct Leftover {
        fs::path path;
        Owner owner;
        Road road;
        const char* content;  // a folder's one file, or the file's own bytes
        bool folder = true;
    };
    // The order matters, because a later line picks the seventh entry by its index. The empty part
    // files may go, while the one with content stays. Seven entries have no owner: three from
    // swaps, one from mods, one from resources and two from downloads.
    const std::vector<Leftover> leftovers = {
        {instances_dir / (".varuno-restore-" + fresh() + "-stage"), Owner::none, Road::swaps, "s"},
        {server_dir().parent_path() / (".varuno-restore-" + fresh() + "-discarded"), Owner::none,
         Road::swaps, "d"},
        {snapshots() / ("staging-" + fresh()), Owner::none, Road::swaps, "g"},
        {side(game_dir(), standing, "-stage"), Owner::journal, Road::swaps, "j"},
        {snapshots() / ("staging-" + standing.id), Owner::journal, Road::swaps, "m"},
        {instances_dir / (".varuno-restore-" + fresh() + "-interrupted"), Owner::user, Road::swaps,
         "u"},
        {instances_dir / (".varuno-restore-" + fresh() + "-discarded"), Owner::restore,
         Road::swaps, "r"},
        {game_dir() / "resourcepacks" / (".varuno-resource-" + fresh() + ".pending"), Owner::none,
         Road::resources, "pack", false},
        {game_dir() / "mods" / (".varuno-" + fresh() + ".part"), Owner::none, Road::mods, "jar",
         false},
        {root / "libraries/org/x/x.jar.varuno.part", Owner::none, Road::downloads, "", false},
        {root / "assets/objects/ab/abcd.varuno.part", Owner::none, Road::downloads, "", false},
        {root / "libraries/org/y/y.jar.varuno.part", Owner::bytes, Road::downloads, "half", false},
    };
    for (const auto& left : leftovers) {
        if (left.folder)
            varuno::testing::write_tree(left.path, {{"f", left.content}});
        else
            varuno::testing::write_tree(left.path.parent_path(),
                                        {{left.path.filename().string(), left.content}});
    }
    {
        // Registers the folder as one that is being discarded. Its name looks like that of the
        // unowned folder beside the server, so this entry is all that sets the two apart.
        std::lock_guard held(core->discarding.mutex);
        core->discarding.value.insert(leftovers[6].path);
    }
    // The preview shows paths relative to the data root, so the expected names are built in the
    // same way.
    const auto shown_name = [&](const Leftover& left) {
        return fs::relative(left.path, root).string();
    };
    const auto preview = [&] {
        const auto reply = call("storage_cleanup_preview", {{"kind", "temporary"}});
        EXPECT_TRUE(reply.ok) << reply.json;
        const auto answer = json::parse(reply.json);
        std::set<std::string> names;
        for (const auto& item : answer["items"]) names.insert(item["name"].get<std::string>());
        return names;
    };
    struct Case {
        const char* name;
        bool data_protected;  // a restore or a snapshot runs
        bool jobs_active;
    };
    // Of the seven unowned leftovers, all are offered when nothing runs. A running change holds
    // back the three from swaps and leaves four; running jobs hold back the other four and leave
    // three.
    for (const auto& c : {Case{"nothing runs", false, false}, Case{"a change runs", true, false},
                          Case{"jobs run", false, true}}) {
        SCOPED_TRACE(c.name);
        // Kept outside the branch so that the hold lasts until the end of the round. It has to be
        // gone by the next one, where the leftovers of swaps are expected again.
        std::optional<base::Hold> protection;
        if (c.data_protected) {
            core->protecting_data.raise();
            protection.emplace(core->protecting_data);
        }
        std::vector<std::string> jobs;
        // One job for each road: mods and resources have a key with a prefix, and the bare
        // instance id is the key of its download.
        if (c.jobs_active)
            for (const auto& key : {"mods:" + instance_id, "resources:" + instance_id, instance_id})
                jobs.push_back(core->downloads->create_job(key).value().id);
        std::set<std::string> expected;
        for (const auto& left : leftovers) {
            if (left.owner != Owner::none) continue;
            if (c.data_protected && left.road == Road::swaps) continue;
            if (c.jobs_active && left.road != Road::swaps) continue;
            expected.insert(shown_name(left));
        }
        EXPECT_EQ(preview(), expected);
        // Ends the jobs, because one still active would hold leftovers back from the cleaning
        // below.
        for (const auto& job : jobs) core->downloads->finish_job(job, Status{});
    }
    // One that holds a link is shown apart, as a trash entry is, and never cleaned.
    const auto linked = instances_dir / (".varuno-restore-" + fresh() + "-stage");
    fs::create_directories(linked);
    // The link leads to the live game folder, so a cleanup that followed it would delete the
    // user's files.
    fs::create_symlink(game_dir(), linked / "link");
    const auto reply = call("storage_cleanup_preview", {{"kind", "temporary"}});
    ASSERT_TRUE(reply.ok) << reply.json;
    const auto skipped = json::parse(reply.json)["skipped"];
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0]["name"], fs::relative(linked, root).string());
    // Cleaning everything takes exactly what nothing owns.
    ASSERT_TRUE(app::clean_storage_body(*core, "temporary", true, std::nullopt));
    // Checks the disk and not the reply: each owned leftover must still exist and each unowned one
    // must be gone.
    for (const auto& left : leftovers) {
        SCOPED_TRACE(shown_name(left));
        EXPECT_EQ(fs::exists(left.path), left.owner != Owner::none);
    }
    EXPECT_TRUE(fs::exists(linked / "link"));
    // The folder with the link is still there but is not among the items, because the preview
    // lists it as skipped.
    EXPECT_TRUE(preview().empty());
}

// A world that a running game has open may change at any moment, so neither a snapshot nor a
// restore may touch it. The lock on session.lock is the sign, and it counts even when the launcher
// itself knows of no running game.
TEST_F(Recovery, AWorldOpenInAGameIsNeitherCopiedNorReplaced) {
    varuno::testing::write_tree(game_dir(),
                                {{"saves/w/level.dat", "1"}, {"saves/w/session.lock", ""}});
    // Made before the lock is taken, so there is a sound snapshot for the restore to be refused
    // and later to succeed with.
    auto summary = create("instance", instance_id);
    const auto classes = dir / "classes";
    ASSERT_TRUE(varuno::testing::compile_java_stand_in("worlds/WorldLockHolder.java", classes));
    const auto marker = dir / "locked";
    // The lock has to be held by another process, because POSIX record locks don't conflict within
    // a single one.
    const pid_t pid = ::fork();
    // The child goes straight on to the Java program. If that can't be started it leaves with
    // _exit, so it neither runs the rest of the tests nor the parent's exit handlers.
    if (pid == 0) {
        ::execlp("java", "java", "-cp", classes.c_str(), "WorldLockHolder",
                 (game_dir() / "saves/w/session.lock").c_str(), marker.c_str(), nullptr);
        ::_exit(127);
    }
    // Waits up to 3,000 × 10 ms = 30 seconds for the marker file by which the helper reports that
    // it holds the lock.
    for (int i = 0; i < 3000 && !fs::exists(marker); ++i) ::usleep(10'000);
    ASSERT_TRUE(fs::exists(marker));
    const std::string open_world =
        "게임이 열어 둔 월드가 있어 백업하거나 복원할 수 없습니다. 게임을 닫은 뒤 다시 시도해 "
        "주세요: ";
    EXPECT_TRUE(outcome(call("create_backup",
                             {{"kind", "instance"}, {"id", instance_id}, {"description", ""}}))
                    .starts_with(open_world));
    EXPECT_TRUE(outcome(restore("instance", instance_id, summary["id"])).starts_with(open_world));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // The same restore now succeeds. The kernel drops the locks of a process when it ends, and
    // waiting for the child before this call makes sure that it has ended.
    EXPECT_TRUE(restore("instance", instance_id, summary["id"]).ok);
    EXPECT_TRUE(staging_left().empty());
}

}  // namespace
