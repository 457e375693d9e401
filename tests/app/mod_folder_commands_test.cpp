// Virtual folders through the dispatcher: the layout's view by file names, every change with its
// refusals, assignments that follow a mod through updates, renames and switching, and the folder
// toggle that changes exactly the reviewed files.
#include "app/commands/mod_folder_commands.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/guards.hpp"
#include "mods/mod_folders.hpp"
#include "mods/mod_identity.hpp"
#include "mods/mod_switch.hpp"
#include "storage/store.hpp"
#include "support/jar_fixture.hpp"
#include "support/mods_instance.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// Fixture for tests that drive the folder commands through the dispatcher. The helpers build JSON
// actions, while stored() reads the saved text behind the commands, so a test can compare what a
// command answers with what it keeps.
struct ModFolders : vt::ModsInstance {
    // Grows with each catalog_mod call, which rewrites the journal file from this vector. A test
    // that wants an old entry gone has to clear it here first.
    std::vector<mods::Installed> journal;

    json layout() { return ok("mod_folders", {{"id", instance.id}}); }
    json change(json action) {
        return ok("change_mod_folders", {{"id", instance.id}, {"action", action}});
    }
    std::string refused(json action) {
        return refusal("change_mod_folders", {{"id", instance.id}, {"action", action}});
    }
    // Takes the id from the last folder in the reply, so it relies on a new folder being appended
    // at the end.
    std::string create(const std::string& name, const std::string& color = "green") {
        const json after = change({{"kind", "save"}, {"name", name}, {"color", color}});
        return after["folders"].back()["id"];
    }
    // The destination is JSON rather than a string so that a test can pass a folder id or nullptr,
    // which takes the files out of their folder.
    json move(std::vector<std::string> files, json destination) {
        return {{"kind", "move"}, {"files", files}, {"destination", destination}};
    }
    // The JAR has to be written first, because its size goes into the journal entry. Setting
    // project_id is what makes the layout key the mod by project instead of by content.
    void catalog_mod(const std::string& file, const std::string& project) {
        vt::write_fabric_jar(folder / file, fmt::format(R"({{"id":"{}"}})", project));
        mods::Installed entry = mods::manual_install(file, fs::file_size(folder / file));
        entry.project_id = project;
        entry.version_id = "v-" + file;
        journal.push_back(entry);
        vt::write_file(folder / mods::kJournalFileName, mods::write_mods_journal(journal));
    }
    // Reads the raw setting, so tests can pin the exact saved text. It is an empty string for an
    // instance whose layout was never saved.
    std::string stored() {
        return storage::get_setting(core->storage, "mod-folders:" + instance.id).value();
    }
    // The reviewed names have to be exactly the files that the switch would change, in whatever
    // order.
    json toggle(const std::string& folder_id, bool enable, std::vector<std::string> reviewed) {
        return {
            {"id", instance.id}, {"folder", folder_id}, {"enable", enable}, {"reviewed", reviewed}};
    }
};

TEST_F(ModFolders, EmptyLayoutWithoutTouchingTheFolder) {
    // With the mods folder gone, the later exists check shows that reading a layout does not
    // create it again.
    fs::remove_all(folder);
    EXPECT_EQ(vt::call_command(dispatcher, "mod_folders", {{"id", instance.id}}).json,
              R"({"folders":[],"assignments":{}})");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(refusal("mod_folders", {{"id", "00000000-0000-4000-8000-000000000009"}}),
              "인스턴스를 찾을 수 없습니다.");
}

TEST_F(ModFolders, SavingFoldFolderNames) {
    // The spaces around the name are trimmed before it is stored, so the layout shows "Tools".
    const std::string tools = create("  Tools ");
    const json after = layout();
    EXPECT_EQ(after["folders"][0],
              json({{"id", tools}, {"name", "Tools"}, {"color", "green"}, {"collapsed", false}}));
    // 32 hex digits and 4 hyphens make 36, the length of a UUID in the form the instance ids use.
    EXPECT_EQ(tools.size(), 36u);

    // Trimming gives "tools", which equals the stored "Tools" once case is ignored, so the name
    // counts as taken.
    EXPECT_EQ(refused({{"kind", "save"}, {"name", " tools "}, {"color", "blue"}}),
              mods::message::folder_name_taken);
    // Its own name in another case, and a new colour.
    change({{"kind", "save"}, {"id", tools}, {"name", "TOOLS"}, {"color", "purple"}});
    // A fold carries only the collapsed flag. The name and colour from the save just before must
    // survive it.
    change({{"kind", "fold"}, {"id", tools}, {"collapsed", true}});
    EXPECT_EQ(layout()["folders"][0],
              json({{"id", tools}, {"name", "TOOLS"}, {"color", "purple"}, {"collapsed", true}}));

    std::string korean;
    // Each of these characters takes three bytes in UTF-8, so the accepted name is 144 bytes long.
    // The limit of 48 therefore counts characters, not bytes.
    for (int i = 0; i < 48; ++i) korean += "가";
    create(korean);
    // One character over the limit, a name that is empty after trimming, and a tab inside the name
    // share one message.
    for (const std::string& bad : {korean + "가", std::string("   "), std::string("a\tb")})
        EXPECT_EQ(refused({{"kind", "save"}, {"name", bad}, {"color", "gray"}}),
                  mods::message::folder_name_refused);
    // A save with an id is an edit, so an unknown id is refused instead of creating a folder.
    EXPECT_EQ(refused({{"kind", "save"}, {"id", "nope"}, {"name", "X"}, {"color", "gray"}}),
              mods::message::folder_missing);
    EXPECT_EQ(refused({{"kind", "fold"}, {"id", "nope"}, {"collapsed", true}}),
              mods::message::folder_missing);
    EXPECT_EQ(refusal("change_mod_folders",
                      {{"id", instance.id}, {"action", {{"kind", "save"}, {"name", "A"}}}}),
              "invalid args `action` for command `change_mod_folders`: missing field `color`");
}

TEST_F(ModFolders, AtMost128Folders) {
    for (int i = 0; i < 128; ++i) create(fmt::format("F{}", i));
    EXPECT_EQ(refused({{"kind", "save"}, {"name", "one more"}, {"color", "green"}}),
              mods::message::folders_full);
    // Index 1 is F1. Deleting it leaves 127 folders, so one more fits, and it lands at the end
    // rather than in the freed place.
    const std::string second = layout()["folders"][1]["id"];
    change({{"kind", "delete"}, {"id", second}});
    create("last");
    const json after = layout();
    EXPECT_EQ(after["folders"].size(), 128u);
    EXPECT_EQ(after["folders"].back()["name"], "last");
}

TEST_F(ModFolders, AssignmentsFollowTheMod) {
    catalog_mod("sodium-1.jar", "AANobbMI");
    vt::write_fabric_jar(folder / "hand.jar", R"({"id":"hand"})");
    const std::string a = create("A");
    const json moved = change(move({"sodium-1.jar", "hand.jar"}, a));
    EXPECT_EQ(moved["assignments"], json({{"hand.jar", a}, {"sodium-1.jar", a}}));
    // A file without a catalog project is recognised by the SHA-1 of its contents, so the expected
    // key is computed from the file itself.
    const std::string sha1 = mods::hash_mod_file_sha1(folder / "hand.jar").value();
    // The saved keys hold no file names: "project:" plus the project id, or "manual:" plus the
    // hash. That is why assignments outlast renames. The doubled braces are fmt escapes for single
    // ones.
    EXPECT_EQ(
        stored(),
        fmt::format(R"({{"folders":[{{"id":"{}","name":"A","color":"green","collapsed":false}}],)"
                    R"("assignments":{{"manual:{}":"{}","project:AANobbMI":"{}"}}}})",
                    a, sha1, a, a));

    // An update to a new file name, switching off, and a rename of the manual file.
    fs::remove(folder / "sodium-1.jar");
    // Without this the rewritten journal would still list sodium-1.jar. The new entry has the same
    // project id, so the stored key still matches.
    journal.clear();
    catalog_mod("sodium-2.jar", "AANobbMI");
    // The journal keeps saying sodium-2.jar, yet the layout has to find the mod and answer with
    // its name on disk.
    fs::rename(folder / "sodium-2.jar", folder / "sodium-2.jar.disabled");
    // A rename leaves the bytes alone, so the hash, and with it the folder, stays the same.
    fs::rename(folder / "hand.jar", folder / "renamed.jar");
    EXPECT_EQ(layout()["assignments"], json({{"renamed.jar", a}, {"sodium-2.jar.disabled", a}}));
    // New contents: the manual file is unassigned, its stored key stays.
    vt::write_fabric_jar(folder / "renamed.jar", R"({"id":"other"})");
    EXPECT_EQ(layout()["assignments"], json({{"sodium-2.jar.disabled", a}}));
    EXPECT_NE(stored().find("manual:" + sha1), std::string::npos);

    const json unassigned = change(move({"sodium-2.jar.disabled"}, nullptr));
    EXPECT_EQ(unassigned["assignments"], json::object());
}

TEST_F(ModFolders, MoveRefusals) {
    vt::write_fabric_jar(folder / "a.jar", R"({"id":"a"})");
    const std::string a = create("A");
    // Compared again after the refusals to show that none of them wrote anything.
    const std::string before = stored();
    std::vector<std::string> many;
    // The names are all different and none exists on disk. The selection message therefore comes
    // from the count, and it is checked before the files are looked up.
    for (int i = 0; i < 1025; ++i) many.push_back(fmt::format("{}.jar", i));
    const std::vector<std::pair<json, std::string_view>> cases = {
        {move({"a.jar"}, "nope"), mods::message::move_destination_missing},
        {move({}, a), mods::message::move_selection_refused},
        {move({"a.jar", "a.jar"}, a), mods::message::move_selection_refused},
        {move(many, a), mods::message::move_selection_refused},
        {move({"a.jar", "gone.jar"}, a), mods::message::move_list_changed},
    };
    // The action is printed on failure, since the loop alone would not tell which case broke.
    for (const auto& [action, sentence] : cases)
        EXPECT_EQ(refused(action), sentence) << action.dump();
    EXPECT_EQ(stored(), before);

    // Deleting a folder drops its assignments; deleting an unknown id stores the same layout.
    change(move({"a.jar"}, a));
    change({{"kind", "delete"}, {"id", "nope"}});
    EXPECT_EQ(layout()["assignments"], json({{"a.jar", a}}));
    const json deleted = change({{"kind", "delete"}, {"id", a}});
    EXPECT_EQ(deleted, json({{"folders", json::array()}, {"assignments", json::object()}}));
    // After the last folder goes, an explicit empty layout is stored; the setting does not become
    // empty text.
    EXPECT_EQ(stored(), R"({"folders":[],"assignments":{}})");
}

TEST_F(ModFolders, AnUnreadableStoredLayoutIsLeftAlone) {
    // Valid JSON without the required assignments field. The text is 14 characters long, which is
    // the column the error reports.
    ASSERT_TRUE(
        storage::put_setting(core->storage, "mod-folders:" + instance.id, R"({"folders":[]})"));
    const std::string broken = "missing field `assignments` at line 1 column 14";
    EXPECT_EQ(refusal("mod_folders", {{"id", instance.id}}), broken);
    // A change has to read the old layout before it can write, so it fails with the same error and
    // cannot overwrite the text.
    EXPECT_EQ(refused({{"kind", "save"}, {"name", "A"}, {"color", "green"}}), broken);
    EXPECT_EQ(stored(), R"({"folders":[]})");
}

TEST_F(ModFolders, ChangesWaitForNoProtection) {
    // While this is raised a change is refused outright, not queued: after lowering it, the stored
    // text is still empty.
    core->protecting_data.raise();
    EXPECT_EQ(refused({{"kind", "save"}, {"name", "A"}, {"color", "green"}}),
              app::sentence::protection);
    core->protecting_data.lower();
    EXPECT_EQ(stored(), "");
}

TEST_F(ModFolders, ToggleChangesExactlyTheReviewedFiles) {
    // For enabling, only a and b count: c is already on, and outside is off but belongs to no
    // folder.
    vt::write_fabric_jar(folder / "a.jar.disabled", R"({"id":"a"})");
    vt::write_fabric_jar(folder / "b.jar.disabled", R"({"id":"b"})");
    vt::write_fabric_jar(folder / "c.jar", R"({"id":"c"})");
    vt::write_fabric_jar(folder / "outside.jar.disabled", R"({"id":"o"})");
    const std::string a = create("A");
    change(move({"a.jar.disabled", "b.jar.disabled", "c.jar"}, a));

    const std::string changed(mods::message::folder_toggle_changed);
    // Too short a list (b is missing) and too long a list (c would not change) are refused alike.
    EXPECT_EQ(refusal("toggle_mod_virtual_folder", toggle(a, true, {"a.jar.disabled"})), changed);
    EXPECT_EQ(refusal("toggle_mod_virtual_folder",
                      toggle(a, true, {"a.jar.disabled", "b.jar.disabled", "c.jar"})),
              changed);
    EXPECT_EQ(
        refusal("toggle_mod_virtual_folder", toggle(a, true, {"a.jar.disabled", "a.jar.disabled"})),
        mods::message::folder_toggle_duplicate);
    EXPECT_EQ(refusal("toggle_mod_virtual_folder", toggle("nope", true, {"a.jar.disabled"})),
              mods::message::folder_missing);
    EXPECT_TRUE(fs::exists(folder / "a.jar.disabled"));

    // The names are given in reverse order, so the comparison ignores order. Success answers null.
    EXPECT_EQ(
        ok("toggle_mod_virtual_folder", toggle(a, true, {"b.jar.disabled", "a.jar.disabled"})),
        json());
    EXPECT_TRUE(fs::exists(folder / "a.jar") && fs::exists(folder / "b.jar"));
    EXPECT_TRUE(fs::exists(folder / "outside.jar.disabled"));
    // Everything is on now: nothing would change.
    EXPECT_EQ(refusal("toggle_mod_virtual_folder", toggle(a, true, {})), changed);
    // The files now have other names on disk, but the content keys still place them in the folder.
    EXPECT_EQ(layout()["assignments"], json({{"a.jar", a}, {"b.jar", a}, {"c.jar", a}}));
}

TEST_F(ModFolders, ToggleNeverChangesASharedFolder) {
    instances::Instance sharing = instance;
    sharing.id = "00000000-0000-4000-8000-000000000002";
    // The second instance takes its mods from this one, so a toggle here would change the mods of
    // both.
    sharing.environment = {"isolated", std::nullopt, {{"mods", instance.id}}, true};
    ASSERT_TRUE(instances::upsert_instance(core->storage, sharing));
    vt::write_fabric_jar(folder / "a.jar", R"({"id":"a"})");
    const std::string a = create("A");
    change(move({"a.jar"}, a));
    // The reviewed list is correct, so sharing is the only ground left for the refusal.
    EXPECT_EQ(refusal("toggle_mod_virtual_folder", toggle(a, false, {"a.jar"})),
              mods::message::shared_folder_unconfirmed);
    EXPECT_TRUE(fs::exists(folder / "a.jar"));
}

}  // namespace
