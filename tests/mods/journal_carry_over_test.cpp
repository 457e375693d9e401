// Which journal entries a prepared copy of a mods folder keeps, and the update-check records.
#include "mods/journal_carry_over.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "mods/update_check_records.hpp"
#include "support/testing.hpp"

namespace varuno::mods {
namespace {

namespace fs = std::filesystem;

// Every entry gets the same project and version, so within these tests only the file name can set
// one entry apart from another.
Installed entry(std::string file_name) {
    Installed mod = manual_install(std::move(file_name), 3);
    mod.project_id = "P";
    mod.version_id = "V";
    return mod;
}

// The plan carries one replaced entry and an empty list of planned mods, so a dropped journal
// entry can only come from the action, the replaced name and the folder's files.
ModPlan plan(ModAction action, std::string replaced) {
    ModPlan out;
    out.action = action;
    out.replacements = {entry(std::move(replaced))};
    return out;
}

TEST(JournalCarryOver, RemovalKeepsTheEntryWhileEitherNameExists) {
    testing::TempDir dir;
    const Installed journal = entry("a.jar");
    // The journal says a.jar while the plan says a.jar.disabled. The two have to be matched as one
    // mod with the suffix set aside, otherwise the last check of the removal, with neither file
    // left, would still keep the entry.
    const ModPlan remove = plan(ModAction::remove, "a.jar.disabled");
    testing::write_file(dir / "a.jar.disabled", "x");
    EXPECT_TRUE(keep_in_prepared_journal(journal, remove, dir.path()));
    // The rename leaves just the enabled name on disk, so each of the two names is tried alone
    // before both are gone.
    fs::rename(dir / "a.jar.disabled", dir / "a.jar");
    EXPECT_TRUE(keep_in_prepared_journal(journal, remove, dir.path()));
    fs::remove(dir / "a.jar");
    EXPECT_FALSE(keep_in_prepared_journal(journal, remove, dir.path()));

    // Any other plan replacing the file drops its entry, whatever lies in the folder.
    testing::write_file(dir / "a.jar.disabled", "x");
    EXPECT_FALSE(
        keep_in_prepared_journal(journal, plan(ModAction::update, "a.jar.disabled"), dir.path()));
    // A replacement of another file, or a case-different name, leaves the entry alone.
    EXPECT_TRUE(keep_in_prepared_journal(journal, plan(ModAction::update, "A.jar"), dir.path()));
    EXPECT_TRUE(keep_in_prepared_journal(journal, plan(ModAction::update, "b.jar"), dir.path()));
}

// Nothing is listed as replaced here. The entry falls because its name equals a planned file name
// once ASCII case is ignored, as sodium-0.5.jar does with Sodium-0.5.JAR.
TEST(JournalCarryOver, RepairDropsAPlannedNameInAnyAsciiCase) {
    testing::TempDir dir;
    ModPlan repair;
    repair.action = ModAction::repair;
    Planned planned;
    planned.file_name = "Sodium-0.5.JAR";
    repair.mods.push_back(planned);
    EXPECT_FALSE(keep_in_prepared_journal(entry("sodium-0.5.jar"), repair, dir.path()));
    // The whole name has to match: a trailing .x is enough to make it another file, so a
    // comparison by prefix would fail here.
    EXPECT_TRUE(keep_in_prepared_journal(entry("sodium-0.5.jar.x"), repair, dir.path()));
    // The same planned name in another kind of plan is no reason to drop it.
    repair.action = ModAction::sync;
    EXPECT_TRUE(keep_in_prepared_journal(entry("sodium-0.5.jar"), repair, dir.path()));
}

TEST(UpdateCheckRecords, EveryKeyWrittenInOrder) {
    const UpdateCheckResult skipped{"a.jar", std::nullopt, std::nullopt, "고정된 모드"};
    EXPECT_EQ(record::write(skipped),
              R"({"file_name":"a.jar","info":null,"error":null,"skipped":"고정된 모드"})");
    // The values are given by position, so they must follow the declaration order of the struct.
    // Neighbouring strings such as the two channels would still compile if swapped, and only the
    // text below would show it.
    UpdateInfo info{"1.0",
                    "1.1",
                    "V2",
                    true,
                    false,
                    "release",
                    "beta",
                    "1.20.1",
                    "fabric",
                    "b.jar",
                    std::string(kNoChangelog),
                    1,
                    0,
                    {std::string(kUpdateCheckWarning)}};
    EXPECT_EQ(record::write(UpdateCheckResult{"b.jar", info, std::nullopt, std::nullopt}),
              R"({"file_name":"b.jar","info":{"current_version":"1.0","latest_version":"1.1",)"
              R"("version_id":"V2","available":true,"install_allowed":false,)"
              R"("current_channel":"release","channel":"beta","game_version":"1.20.1",)"
              R"("loader":"fabric","file_name":"b.jar","changelog":")" +
                  std::string(kNoChangelog) +
                  R"(","added_dependencies":1,"removed_dependencies":0,"warnings":[")" +
                  std::string(kUpdateCheckWarning) + R"("]},"error":null,"skipped":null})");
}

}  // namespace
}  // namespace varuno::mods
