// The direct apply of a mod plan and the recovery of an interrupted one: the journal rules, the
// placement that never replaces, the refusals, and each way a recovery decides or stops.
#include "mods/mod_apply.hpp"

#include <gtest/gtest.h>

#include "mods/mod_apply_fixture.hpp"
#include "mods/mod_cache.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::mods;
using namespace varuno::mods::test;
namespace vt = varuno::testing;

namespace {

struct DirectApply : ApplyGround {};

TEST_F(DirectApply, PlacesEveryFileThenTheJournalAndRemovesTheRecord) {
    auto p = plan();
    // P-b.jar is the project id the fixture gives to b.jar, so only that entry should come out as
    // an automatic dependency. The new entries follow old.jar in plan order, which puts a.jar at
    // index 1 and b.jar at index 2.
    p.dependency_ids = {"P-b.jar"};
    // The expected tree is worked out from the journal on disk, so it must be taken before the
    // apply rewrites that journal.
    const auto expected = new_tree(p);
    ASSERT_TRUE(apply_mod_plan(paths, p, staging));
    EXPECT_EQ(vt::read_tree(folder), expected);
    EXPECT_FALSE(fs::exists(pending()));
    auto journal = read_mods_journal(folder).value();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_FALSE(journal[1].automatic_dependency);
    EXPECT_TRUE(journal[2].automatic_dependency);
}

// A file that appears at the target after the checks is never replaced; what the change placed
// before it is taken back and the journal stays the old one.
TEST_F(DirectApply, AFileThatAppearsAtTheTargetStays) {
    // Between the checks and the placement of the second file, someone writes its name.
    const auto refused =
        apply_mod_plan(paths, plan(), staging, [&](std::string_view step, const fs::path&) {
            // The step is reported once for each staged file. At the first report a.jar is not
            // placed yet and nothing happens; at the second it is there, so the foreign b.jar
            // appears after its temporary is written and before it is placed.
            if (step == apply_step::temporary_written && fs::exists(folder / "a.jar"))
                vt::write_file(folder / "b.jar", "someone else's");
        });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, message::placement_failed);
    // The expected tree has no a.jar, which proves the rollback, and no temporary file, which
    // proves the cleanup. The foreign b.jar is the one difference from the old tree.
    auto expected = old_tree;
    expected["b.jar"] = "someone else's";
    EXPECT_EQ(vt::read_tree(folder), expected);
    EXPECT_FALSE(fs::exists(pending()));
}

// The change is complete once the journal is written: a record that cannot be removed then is a
// warning for the next recovery, not a failure.
TEST_F(DirectApply, ARecordThatCannotBeRemovedLeavesACompleteChangeAndAWarning) {
    const auto p = plan();
    const auto expected = new_tree(p);
    const auto applied =
        apply_mod_plan(paths, p, staging, [&](std::string_view step, const fs::path&) {
            // Acting at this step means the new journal is already on disk, so the change counts
            // as done whatever happens to the record.
            if (step != apply_step::journal_written) return;
            fs::remove(pending());
            // A directory with something in it takes the place of the record, and a plain remove
            // cannot delete that.
            fs::create_directories(pending() / "held");
        });
    ASSERT_TRUE(applied) << applied.error().message;
    // A successful apply returns an optional sentence: empty when all went well, the warning when
    // the record was left.
    EXPECT_EQ(applied->value_or(""), message::pending_left);
    EXPECT_EQ(vt::read_tree(folder), expected);
}

TEST_F(DirectApply, AStagedFileWhoseSha512DiffersIsRefusedAndNothingChanges) {
    auto p = plan();
    // The value has the length of a SHA-512 digest but not the right content, and the SHA-1 and
    // size still match the staged file. Only a real comparison of SHA-512 can refuse it, and it
    // does so with the same sentence as a changed SHA-1.
    p.mods[1].sha512 = std::string(128, 'a');
    const auto refused = apply_mod_plan(paths, p, staging);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, message::placed_sha1_changed);
    EXPECT_EQ(vt::read_tree(folder), old_tree);
    EXPECT_FALSE(fs::exists(pending()));
}

TEST_F(DirectApply, ARecordLeftBehindBlocksTheNextApply) {
    // An empty object describes no change at all, yet it blocks the apply: the presence of the
    // record is enough, and recovery has to deal with it first.
    vt::write_file(pending(), "{}");
    const auto refused = apply_mod_plan(paths, plan(), staging);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, message::recover_first);
    EXPECT_EQ(vt::read_tree(folder), old_tree);
}

TEST_F(DirectApply, AChangedRevisionIsRefused) {
    auto p = plan();
    // All else in the plan still fits the folder, so the revision alone causes the refusal.
    p.revision = "other";
    EXPECT_EQ(error_of(apply_mod_plan(paths, p, staging)), message::apply_revision_changed);
}

TEST_F(DirectApply, TwoJarsOfOneFabricModAreRefusedBeforeAnythingIsWritten) {
    // The two JARs differ in file name and in the content of x, hence in their hashes. What they
    // share is the id inside fabric.mod.json, so the clash can only be found by reading the
    // descriptors.
    const auto descriptor = R"({"schemaVersion":1,"id":"same","version":"1"})";
    const auto mine = fakes::build_jar({{"fabric.mod.json", descriptor}, {"x", "1"}});
    const auto theirs = fakes::build_jar({{"fabric.mod.json", descriptor}, {"x", "2"}});
    vt::write_file(folder / "theirs.jar", theirs.bytes);
    vt::write_file(staging / "mine.jar", mine.bytes);
    // The plan is made after theirs.jar is in the folder, so its revision covers that file. Made
    // earlier, it would be refused for a changed revision and the duplicate id would not be
    // reached.
    auto p = plan();
    p.mods = {planned_jar("mine.jar", mine)};
    const auto refused = apply_mod_plan(paths, p, staging);
    ASSERT_FALSE(refused);
    // The sentence names the installed file first and the planned one second.
    EXPECT_EQ(refused.error().message,
              "theirs.jar과 mine.jar" + std::string(message::same_fabric_id_planned));
    EXPECT_FALSE(fs::exists(folder / "mine.jar"));
}

// A new file under a planned name is a new entry: the journal after differs from the one before,
// so an interrupted change can always tell which side it is on.
TEST(JournalAfterPlan, AnEntryIsKeptOnlyWhileItDescribesThePlannedFile) {
    Installed old = manual_install("m.jar", 10);
    old.sha1 = std::string(40, '1');
    old.project_id = "P";
    old.version_id = "V1";
    old.automatic_dependency = true;
    // The pin is the mark that tells a kept entry from a new one: it survives only when the old
    // entry is carried over.
    old.pinned = true;
    struct Case {
        std::string name;
        std::uint64_t bytes;
        std::string sha1;
        std::string version_id;
        bool replaced;
    };
    // Each row after the first differs from the old entry in one field, so size, SHA-1 and version
    // are each shown to be enough to replace it.
    for (const auto& c :
         std::vector<Case>{{"same file", 10, std::string(40, '1'), "V1", false},
                           {"other size", 11, std::string(40, '1'), "V1", true},
                           {"other SHA-1", 10, std::string(40, '2'), "V1", true},
                           {"other version", 10, std::string(40, '1'), "V2", true}}) {
        ModPlan plan;
        Planned p;
        p.file_name = "m.jar";
        p.project_id = "P";
        p.version_id = c.version_id;
        p.title = "M";
        p.bytes = c.bytes;
        p.sha1 = c.sha1;
        plan.mods = {p};
        const auto after = journal_after_plan({old}, plan);
        ASSERT_EQ(after.size(), 1u) << c.name;
        // The plan lists no dependency ids, so the flag is cleared even for the same file. That is
        // also why the journal text differs in the first row, where nothing else changes.
        EXPECT_FALSE(after[0].automatic_dependency) << c.name;
        EXPECT_EQ(after[0].bytes, c.bytes) << c.name;
        EXPECT_EQ(after[0].sha1, c.sha1) << c.name;
        EXPECT_EQ(after[0].pinned, !c.replaced) << c.name;
        EXPECT_EQ(write_mods_journal(after) != write_mods_journal({old}), true) << c.name;
    }
}

// Recovery tests write the record by hand and arrange the folder to match a chosen moment of an
// apply, so no apply has to be interrupted.
struct Recovery : ApplyGround {
    Pending record(const ModPlan& p) {
        Pending pending;
        pending.instance_id = instance.id;
        pending.files = p.mods;
        // Both journal texts come from the folder as it is now, so the record must be built before
        // a test edits or removes the journal. Recovery compares the journal on disk with these
        // two texts to choose a direction.
        pending.before = vt::read_file(folder / std::string(kJournalFileName));
        pending.after = new_tree(p)[std::string(kJournalFileName)];
        return pending;
    }
    void write(const Pending& pending) { vt::write_file(this->pending(), record::write(pending)); }
};

TEST_F(Recovery, NoRecordIsNothingToDo) {
    ASSERT_TRUE(recover_mod_install(paths, instance.id));
    EXPECT_EQ(vt::read_tree(folder), old_tree);
}

TEST_F(Recovery, RollsBackWhatWasPlacedAndSkipsWhatWasNot) {
    const auto p = plan();
    // The journal still equals the text before the change, so recovery goes back: a.jar is
    // removed, and the missing b.jar is passed over without an error.
    write(record(p));
    vt::write_file(folder / "a.jar", a.bytes);
    ASSERT_TRUE(recover_mod_install(paths, instance.id));
    EXPECT_EQ(vt::read_tree(folder), old_tree);
    EXPECT_FALSE(fs::exists(pending()));
    // Run again: nothing left to do.
    EXPECT_TRUE(recover_mod_install(paths, instance.id));
}

TEST_F(Recovery, AFirstInstallWithoutAJournalRollsBack) {
    const auto p = plan();
    auto pending = record(p);
    // An empty value stands for a folder that had no journal before the change. The file is
    // removed as well so that the disk agrees with the record.
    pending.before = std::nullopt;
    fs::remove(folder / std::string(kJournalFileName));
    write(pending);
    vt::write_file(folder / "a.jar", a.bytes);
    ASSERT_TRUE(recover_mod_install(paths, instance.id));
    EXPECT_FALSE(fs::exists(folder / "a.jar"));
    EXPECT_FALSE(fs::exists(pending_journal_path(paths, instance.id).value()));
}

TEST_F(Recovery, RollsForwardOnceTheNewJournalIsThere) {
    const auto p = plan();
    const auto expected = new_tree(p);
    write(record(p));
    // The journal now equals the text after the change and both JARs match their hashes, so what
    // is left for recovery is to drop the record.
    vt::write_tree(folder, expected);
    ASSERT_TRUE(recover_mod_install(paths, instance.id));
    EXPECT_EQ(vt::read_tree(folder), expected);
    EXPECT_FALSE(fs::exists(pending()));
}

// An unchanged journal says nothing about how far the change got: the files decide.
TEST_F(Recovery, AnUnchangedJournalIsDecidedByTheFilesPresent) {
    const auto p = plan();
    auto pending = record(p);
    // With equal texts before and after, the comparison of journals fits both directions. One JAR
    // of two then means going back, and both present means the change is complete.
    pending.after = *pending.before;
    write(pending);
    vt::write_file(folder / "a.jar", a.bytes);
    ASSERT_TRUE(recover_mod_install(paths, instance.id));
    EXPECT_EQ(vt::read_tree(folder), old_tree);

    // A finished recovery removes the record, so the second half has to write it again.
    write(pending);
    vt::write_file(folder / "a.jar", a.bytes);
    vt::write_file(folder / "b.jar", b.bytes);
    ASSERT_TRUE(recover_mod_install(paths, instance.id));
    EXPECT_TRUE(fs::exists(folder / "a.jar") && fs::exists(folder / "b.jar"));
    EXPECT_FALSE(fs::exists(this->pending()));
}

TEST_F(Recovery, StopsWithItsSentenceAndKeepsTheRecord) {
    const auto p = plan();
    struct Case {
        std::string name;
        // The change runs after the record is built and before it is written, so a case can alter
        // the folder, the record or both.
        std::function<void(Pending&)> change;
        std::string_view sentence;
    };
    const std::vector<Case> cases{
        {"edited journal",
         [&](Pending&) { vt::write_file(folder / std::string(kJournalFileName), "[]"); },
         message::journal_changed_since},
        {"replaced placed file", [&](Pending&) { vt::write_file(folder / "a.jar", "user's"); },
         message::rollback_file_changed},
        {"changed after roll forward",
         [&](Pending& pending) {
             // Putting the new journal in place sends recovery forward, where the placed files are
             // checked. The a.jar bytes are right, so the refusal is due to b.jar.
             vt::write_file(folder / std::string(kJournalFileName), pending.after);
             vt::write_file(folder / "a.jar", a.bytes);
             vt::write_file(folder / "b.jar", "user's");
         },
         message::placed_file_changed},
        {"other instance", [&](Pending& pending) { pending.instance_id = instance_id(2); },
         message::pending_other_instance},
    };
    for (const auto& c : cases) {
        // Each case starts from the old folder. The two JARs are removed separately because the
        // old tree does not contain them and an earlier case may have left them.
        vt::write_tree(folder, old_tree);
        fs::remove(folder / "a.jar");
        fs::remove(folder / "b.jar");
        auto pending = record(p);
        c.change(pending);
        write(pending);
        // Read back before the recovery, so the comparison shows that a stop leaves the record
        // byte for byte as it was.
        const auto text = vt::read_file(this->pending());
        EXPECT_EQ(error_of(recover_mod_install(paths, instance.id)), c.sentence) << c.name;
        EXPECT_EQ(vt::read_file(this->pending()), text) << c.name;
    }
    // One byte over the limit. Spaces alone are no record either, so getting the size sentence
    // shows that the size is checked before the text is parsed.
    vt::write_file(pending(), std::string(kMaxPendingBytes + 1, ' '));
    EXPECT_EQ(error_of(recover_mod_install(paths, instance.id)), message::pending_too_large);
}

TEST_F(Recovery, TemporariesOfAKilledApplyAreRemovedAndOthersStay) {
    // The name has the shape of an apply's temporary: a fixed prefix, a UUID and the .part ending.
    const auto temporary =
        ".varuno-" + std::string("0b8f7c2e-4a31-4f0e-9d1c-2e5b6a7c8d9e") + ".part";
    vt::write_file(folder / temporary, "half");
    // Prefix and ending fit but the middle is no UUID, so the file counts as the user's own and
    // must stay.
    vt::write_file(folder / ".varuno-notauuid.part", "mine");
    EXPECT_EQ(remove_placed_temporaries(folder), 4u);
    EXPECT_FALSE(fs::exists(folder / temporary));
    EXPECT_TRUE(fs::exists(folder / ".varuno-notauuid.part"));
}

TEST(ModCache, NamesAnEntryByItsDigestInLowerCase) {
    const fs::path root = "/data";
    // Upper and lower case digests have to lead to the same cache entry, or one JAR could be
    // stored twice.
    const std::string digest(128, 'A');
    EXPECT_EQ(mod_cache_path(root, digest).value(),
              root / "mod-cache" / (std::string(128, 'a') + ".jar"));
    // Two digests miss the length of 128 by one. The other two have exactly 128 characters but
    // hold some that are not hexadecimal, so length and alphabet are checked separately.
    for (const auto& bad : {std::string(127, 'a'), std::string(129, 'a'),
                            std::string(127, 'a') + "g", std::string(124, 'a') + ".jar"})
        EXPECT_EQ(error_of(mod_cache_path(root, bad)), message::bad_cache_digest) << bad;
}

}  // namespace
