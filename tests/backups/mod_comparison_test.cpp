// The comparison of an instance's mods with one of its snapshots: a table of folder changes
// between a real snapshot and the live folder, then the manifest's bad records and limits, the
// folder's limits, links, the bytes hashed, a file changed while it is hashed, and the refusals.
#include "backups/mod_comparison.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/backup_work.hpp"
#include "backup_fixture.hpp"
#include "backups/backup_walk.hpp"
#include "base/text.hpp"
#include "platform/safe_path.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using backups::BackupModDiff;
using nlohmann::json;
namespace vt = varuno::testing;

namespace {

// Cases build on three steps: snapshot_of() records a folder, now() replaces the live one, and
// compare() sets the two against each other. The manifest is edited in between when a case needs
// records that a real snapshot would not give.
struct ModComparison : vt::BackupFixture {
    fs::path mods() const { return game_dir() / "mods"; }

    // A snapshot of the game folder holding `tree`; its id.
    std::string snapshot_of(const vt::Tree& tree) {
        // The folder is emptied first because one test may take several snapshots, and a file left
        // from an earlier tree would be recorded in the next one.
        fs::remove_all(game_dir());
        vt::write_tree(game_dir(), tree);
        return create("instance", instance_id)["id"].get<std::string>();
    }
    // The live folder replaced by `tree`.
    void now(const vt::Tree& tree) {
        fs::remove_all(game_dir());
        vt::write_tree(game_dir(), tree);
    }
    // Calls the comparison directly, not through the command, so that a test can pass its own byte
    // limit and step hook.
    Result<BackupModDiff> compare(const std::string& backup,
                                  backups::ModComparisonLimits limits = {},
                                  backups::StepHook hook = {}) {
        // The context is built anew on each call, so a hook given to one comparison does not stay
        // for the next.
        auto context = app::backup_context(*core);
        context.at_step = std::move(hook);
        return backups::compare_mods_with_backup(context, instance_id, backup, limits);
    }
    // Success becomes "ok", so a test that expects a refusal prints a readable mismatch when the
    // comparison goes through.
    static std::string sentence(const Result<BackupModDiff>& result) {
        return result ? "ok" : result.error().message;
    }
    // Rewrites the snapshot's manifest after `change`, keeping its totals consistent.
    void edit_manifest(const std::string& backup,
                       const std::function<void(backups::Snapshot&)>& change) {
        // A failed ASSERT here leaves only this helper. The calling test is marked failed but runs
        // on.
        auto snapshot = backups::read_snapshot(core->storage, backup);
        ASSERT_TRUE(snapshot) << snapshot.error().message;
        change(*snapshot);
        // Both totals are derived again from the records. Adding one record of {1, digest} raises
        // the file count by one and the bytes by one.
        snapshot->summary.file_count = snapshot->files.size();
        snapshot->summary.bytes = 0;
        for (const auto& [path, file] : snapshot->files) snapshot->summary.bytes += file.bytes;
        auto text = backups::write_snapshot_manifest(*snapshot);
        ASSERT_TRUE(text);
        // Only the manifest is rewritten, so an added record has no stored file behind it. The
        // tests need no more than the record's path, size and digest.
        vt::write_file(snapshots() / backup / backups::kManifestName, *text);
    }
};

// Has the length and alphabet of a SHA-256 digest in hex, so a record that uses it can be refused
// only for its name or for the number of records.
const std::string kDigest(64, 'a');

TEST_F(ModComparison, FolderChangesSinceTheSnapshot) {
    struct Case {
        const char* name;
        vt::Tree before;
        vt::Tree after;
        BackupModDiff want;
    };
    // Each expected diff lists added, removed and changed names in that order. A bare {} expects
    // three empty lists.
    const std::vector<Case> cases = {
        {"a missing mods folder removes every recorded jar",
         {{"mods/a.jar", "a"}, {"mods/b.jar", "b"}, {"options.txt", "x"}},
         {{"options.txt", "x"}},
         {{}, {"a.jar", "b.jar"}, {}}},
        {"disabled files, other files, sub-folders and jars outside mods are ignored",
         {{"mods/a.jar.disabled", "1"},
          {"mods/readme.txt", "1"},
          {"mods/sub/c.jar", "1"},
          {"x.jar", "1"}},
         {{"mods/a.jar.disabled", "22"},
          {"mods/readme.txt", "22"},
          {"mods/sub/c.jar", "22"},
          {"mods/sub/d.jar", "1"},
          {"x.jar", "22"}},
         {}},
        {"the .jar ending ignores case but names do not",
         {{"mods/UPPER.JAR", "u"}, {"mods/Mod.jar", "m"}},
         {{"mods/UPPER.JAR", "u"}, {"mods/mod.jar", "m"}},
         {{"mod.jar"}, {"Mod.jar"}, {}}},
        {"same size with other content, and another size, are changed",
         {{"mods/same.jar", "aaaa"}, {"mods/grown.jar", "b"}, {"mods/kept.jar", "k"}},
         {{"mods/same.jar", "bbbb"}, {"mods/grown.jar", "bb"}, {"mods/kept.jar", "k"}},
         {{}, {}, {"grown.jar", "same.jar"}}},
        {"new files are added in byte order; a folder with a jar name is skipped",
         {{"mods/kept.jar", "k"}},
         {{"mods/kept.jar", "k"},
          {"mods/z.jar", "z"},
          {"mods/B.jar", "b"},
          {"mods/a.jar", "a"},
          {"mods/folder.jar/", ""}},
         {{"B.jar", "a.jar", "z.jar"}, {}, {}}},
    };
    // The snapshot has to be taken before now() runs, since now() deletes the tree it was taken
    // from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string backup = snapshot_of(c.before);
        now(c.after);
        auto got = compare(backup);
        ASSERT_TRUE(got) << got.error().message;
        EXPECT_EQ(*got, c.want);
    }
}

TEST_F(ModComparison, NamesThatAreNotTextAreComparedByTheBytesTheSnapshotKeeps) {
    // Latin-1 and CP949 names, and one with a backslash, as another system's archive leaves them.
    const std::string latin1 = "caf\xe9.jar", cp949 = "\xc7\xd1\xb1\xdb.jar", slash = "a\\b.jar";
    const std::string backup = snapshot_of({{"mods/" + latin1, "l"},
                                            {"mods/" + cp949, "cccc"},
                                            {"mods/" + slash, "b"},
                                            {"mods/plain.jar", "p"}});
    // snapshot_of() leaves its tree in place, so the live folder still holds what was recorded and
    // no name may show up as a difference.
    auto same = compare(backup);
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(*same, BackupModDiff{});

    // Four bytes replace four bytes, so the size still matches the record and only the content
    // tells that the file changed.
    vt::write_file(mods() / cp949, "dddd");
    fs::remove(mods() / slash);
    const std::string added = "new\xff.jar";
    vt::write_file(mods() / added, "n");
    auto got = compare(backup);
    ASSERT_TRUE(got) << got.error().message;
    const auto shown = [](const std::string& name) { return base::decode_output_line(name); };
    // The added and changed names are expected in their decoded form. The removed one is plain
    // ASCII with a backslash and is expected as it stands.
    EXPECT_EQ(*got, (BackupModDiff{{shown(added)}, {slash}, {shown(cp949)}}));
}

TEST_F(ModComparison, TheCommandAnswersTheThreeListsInOrder) {
    const std::string backup = snapshot_of({{"mods/old.jar", "o"}, {"mods/kept.jar", "k"}});
    // "k" becomes "K", one byte each, so kept.jar lands in the changed list by its content and not
    // by its size.
    now({{"mods/new.jar", "n"}, {"mods/kept.jar", "K"}});
    auto reply = call("compare_backup_mods", {{"id", instance_id}, {"backupId", backup}});
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, R"({"added":["new.jar"],"removed":["old.jar"],"changed":["kept.jar"]})");
}

TEST_F(ModComparison, RecordsAreReadFromTheManifest) {
    const std::string backup = snapshot_of({{"mods/a.jar", "same"}});
    // An upper-case digest names the same content.
    edit_manifest(backup, [](backups::Snapshot& s) {
        auto& digest = s.files.at("mods/a.jar").sha256;
        std::ranges::transform(digest, digest.begin(), ::toupper);
    });
    auto same = compare(backup);
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(*same, BackupModDiff{});

    struct Bad {
        const char* path;
        std::string digest;
    };
    // The first two records have a bad name with a well-formed digest. The last two have a good
    // name with a bad digest: one is 63 characters long, the other has 64 but ends in "g", which
    // is not hex.
    for (const Bad& bad : {Bad{"mods/b:c.jar", kDigest}, Bad{"mods/b\\c.jar", kDigest},
                           Bad{"mods/short.jar", std::string(63, 'a')},
                           Bad{"mods/not-hex.jar", std::string(63, 'a') + "g"}}) {
        SCOPED_TRACE(bad.path);
        // A new snapshot for each record keeps the bad ones apart, so an earlier one cannot cause
        // the refusal expected of a later one.
        const std::string other = snapshot_of({{"mods/a.jar", "same"}});
        edit_manifest(other, [&](backups::Snapshot& s) { s.files[bad.path] = {1, bad.digest}; });
        EXPECT_EQ(sentence(compare(other)), "백업에 올바르지 않은 모드 기록이 있습니다.");
    }
    // A record that does not qualify is not looked at, however it reads.
    const std::string ignored = snapshot_of({});
    // Both the colon in the name and the digest "x" would be refused directly under mods. The
    // record passes because it lies in a sub-folder.
    edit_manifest(ignored, [](backups::Snapshot& s) { s.files["mods/sub/b:c.jar"] = {1, "x"}; });
    EXPECT_EQ(sentence(compare(ignored)), "ok");
}

TEST_F(ModComparison, AtMost8192RecordsAreCompared) {
    const std::string backup = snapshot_of({});
    // The inner lambda copies n, because it runs after the outer call has returned. Records are
    // keyed by path, so a second fill overwrites m0, m1 and so on: filling 8193 after 8192 leaves
    // 8193 records, not 16385.
    const auto fill = [](std::size_t n) {
        return [n](backups::Snapshot& s) {
            for (std::size_t i = 0; i < n; ++i)
                s.files["mods/m" + std::to_string(i) + ".jar"] = {1, kDigest};
        };
    };
    edit_manifest(backup, fill(backups::kModRecordLimit));
    auto all = compare(backup);
    ASSERT_TRUE(all) << all.error().message;
    // The live folder has no jars, so every record counts as removed. The literal also pins the
    // value of the limit constant.
    EXPECT_EQ(all->removed.size(), 8192u);
    edit_manifest(backup, fill(backups::kModRecordLimit + 1));
    EXPECT_EQ(sentence(compare(backup)), "백업의 모드 수가 비교 한도를 초과했습니다.");
}

TEST_F(ModComparison, AtMost8192FolderEntriesOfAnyKind) {
    const std::string backup = snapshot_of({});
    // The sub-folder takes the first place and the loop starts at 1, so 1 + 8191 entries reach the
    // limit exactly.
    fs::create_directories(mods() / "sub");
    for (std::size_t i = 1; i < backups::kModEntryLimit; ++i)
        vt::write_file(mods() / ("f" + std::to_string(i) + ".txt"), "");
    auto all = compare(backup);
    ASSERT_TRUE(all) << all.error().message;
    EXPECT_EQ(*all, BackupModDiff{});
    // None of these entries is a jar, so this refusal shows that entries count towards the limit
    // whatever their name.
    vt::write_file(mods() / "one-more.txt", "");
    EXPECT_EQ(sentence(compare(backup)),
              "mods 폴더 항목이 비교 한도를 초과했습니다. 부분 비교 결과는 표시하지 않습니다.");
}

TEST_F(ModComparison, LinksAndUnsafeNamesWithAJarNameEndTheComparison) {
    const std::string backup = snapshot_of({{"mods/a.jar", "a"}});
    // The same link target is used twice. Under a .txt name the link is passed over, under a .jar
    // name it ends the comparison.
    fs::create_symlink(game_dir() / "mods" / "a.jar", mods() / "notes.txt");
    EXPECT_EQ(sentence(compare(backup)), "ok");
    fs::create_symlink(game_dir() / "mods" / "a.jar", mods() / "linked.jar");
    EXPECT_EQ(sentence(compare(backup)), "백업 대상에 링크 또는 지원하지 않는 파일이 있습니다: " +
                                             (mods() / "linked.jar").string());
    // The link has to go first, or its refusal could hide the one expected for the colon in the
    // name.
    fs::remove(mods() / "linked.jar");
    vt::write_file(mods() / "a:b.jar", "x");
    EXPECT_EQ(sentence(compare(backup)), "안전하지 않은 파일 경로입니다.");
}

TEST_F(ModComparison, TheBytesToHashAreBoundedBeforeAFileIsRead) {
    // Each jar has four bytes and stays unchanged, so sizes alone cannot settle the comparison and
    // both files must be hashed, 8 bytes in all.
    const std::string backup = snapshot_of({{"mods/a.jar", "1234"}, {"mods/b.jar", "5678"}});
    std::vector<std::string> hashed;
    const auto note = [&](std::string_view step, const fs::path& path) {
        if (step == backups::kModHashedStep) hashed.push_back(path.filename());
    };
    // The limit is inclusive: 4 + 4 = 8 is still accepted.
    auto exact = compare(backup, {8}, note);
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(hashed.size(), 2u);
    hashed.clear();
    // With 7 the first file fits, but the second would bring the sum to 8. It is refused before
    // the hash step is reported for it, so one name is noted.
    EXPECT_EQ(sentence(compare(backup, {7}, note)),
              "비교할 모드가 4 GiB를 초과했습니다. 부분 비교 결과는 표시하지 않습니다.");
    EXPECT_EQ(hashed.size(), 1u);
    // The sentence speaks of 4 GiB whatever limit is passed, so the default must stay at 4 × 1024³
    // bytes to keep it true.
    EXPECT_EQ(backups::ModComparisonLimits{}.hashed_bytes, 4'294'967'296u);
}

TEST_F(ModComparison, AFileAppendedToWhileItIsHashedFailsTheComparison) {
    const std::string backup = snapshot_of({{"mods/a.jar", "content"}});
    auto got = compare(backup, {}, [](std::string_view step, const fs::path& path) {
        if (step != backups::kModHashedStep) return;
        // The temporary stream closes at the end of this statement, so the file has grown from 7
        // to 11 bytes before the hook returns to the comparison.
        std::ofstream(path, std::ios::app) << "more";
    });
    EXPECT_EQ(sentence(got), "비교 중 모드가 변경되었습니다. 다시 비교해 주세요.");
}

TEST_F(ModComparison, OnlyThisInstancesIsolatedSnapshotsAreCompared) {
    vt::write_file(server_dir() / "server.properties", "motd=x\n");
    const std::string server_backup = create("server", server_id)["id"].get<std::string>();
    EXPECT_EQ(sentence(compare(server_backup)), "선택한 백업이 이 인스턴스의 백업이 아닙니다.");

    instances::InstanceInput input;
    input.name = "다른 인스턴스";
    input.version = "1.20.1";
    input.memory_mb = 2048;
    const std::string other = instances::create_instance_record(core->storage, input).value().id;
    // The instance is made through its record alone, so the test creates the game folder itself
    // before taking the snapshot.
    fs::create_directories(root / "instances" / other / "minecraft");
    const std::string other_backup = create("instance", other)["id"].get<std::string>();
    EXPECT_EQ(sentence(compare(other_backup)), "선택한 백업이 이 인스턴스의 백업이 아닙니다.");

    const std::string backup = snapshot_of({{"mods/a.jar", "a"}});
    // This snapshot does belong to the instance, so the ownership check passes and only the edited
    // mode can cause the refusal.
    edit_manifest(backup,
                  [](backups::Snapshot& s) { s.entity["environment"]["mode"] = "integrated"; });
    EXPECT_EQ(sentence(compare(backup)), "분리 환경의 백업만 비교할 수 있습니다.");
}

TEST_F(ModComparison, ABusyLauncherRefusesBeforeAnythingIsRead) {
    const std::string backup = snapshot_of({{"mods/a.jar", "a"}});
    // The job is never finished, so the launcher counts as busy for both calls below. The snapshot
    // is taken beforehand, while it is still idle.
    ASSERT_TRUE(core->downloads->create_job(instance_id));
    // Even a snapshot that does not exist: the refusal comes first.
    for (const std::string& id : {backup, platform::new_uuid_v4()}) {
        auto reply = call("compare_backup_mods", {{"id", instance_id}, {"backupId", id}});
        EXPECT_EQ(outcome(reply), "게임·서버·다운로드가 모두 끝난 후 저장 공간을 관리해 주세요.");
    }
}

}  // namespace
