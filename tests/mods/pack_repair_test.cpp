// The state of each linked file in a mods folder, and the user's choice of files to repair.
#include "mods/packs/pack_repair.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "mods/mods_root.hpp"
#include "support/testing.hpp"

namespace varuno::mods::packs {
namespace {

using test::error_of;

const std::string kSha1(40, 'a');
const std::string kSha512(128, 'b');

// Fills in the files and nothing else. With its empty name this link would not pass
// validate_pack_link, but the repair functions under test do not ask for that.
Link link_of(std::vector<std::string> names) {
    Link link;
    for (const std::string& name : names)
        link.files.push_back({"mods/" + name, 10, kSha1, kSha512});
    return link;
}

HashedMod right(std::string file_name, bool enabled = true) {
    return {std::move(file_name), "t", enabled, 10, kSha1, kSha512};
}
// Size and sha1 equal those of right(), so sha512 alone tells the two apart. Code that compared
// just the size or the sha1 would take this file for the linked one.
HashedMod other(std::string file_name) {
    return {std::move(file_name), "t", true, 10, kSha1, std::string(128, 'c')};
}

// The link names one file, x.jar, and each case varies what the folder and the journal hold. A
// file under the linked name, switched off or not, is judged first; the content of other files
// counts only when no such file exists.
TEST(PackRepair, EachLinkedFileIsDecidedByTwinNameThenContent) {
    struct Case {
        std::string what;
        std::vector<HashedMod> mods;
        std::vector<Installed> journal;
        std::string status;
        std::optional<std::string> local;
    };
    Installed pin;
    pin.file_name = "x.jar";
    pin.pinned = true;
    HashedMod upper = right("moved.jar");
    upper.sha1 = std::string(40, 'A');  // digests compare without letter case
    // The digest reported as local belongs to the file that decided the status. With x.jar correct
    // and x.jar.disabled beside it, the status is "disabled" and the digest is that of the
    // disabled file. A pin replaces "missing" and "damaged" but not "matched", and a pinned
    // damaged file still reports its digest. A disabled copy under another name does not count as
    // "renamed", so the linked file is missing.
    const std::vector<Case> cases = {
        {"same name, same content", {right("X.JAR")}, {}, "matched", kSha512},
        {"switched off beside an enabled copy",
         {right("x.jar"), other("x.jar.disabled")},
         {},
         "disabled",
         std::string(128, 'c')},
        {"same name, other content, right content elsewhere",
         {other("x.jar"), right("y.jar")},
         {},
         "damaged",
         std::string(128, 'c')},
        {"right content under another name", {upper}, {}, "renamed", kSha512},
        {"right content only switched off under another name",
         {right("y.jar.disabled", false)},
         {},
         "missing",
         std::nullopt},
        {"pinned and missing", {}, {pin}, "pinned", std::nullopt},
        {"pinned and damaged", {other("x.jar")}, {pin}, "pinned", std::string(128, 'c')},
        {"pinned and matching", {right("x.jar")}, {pin}, "matched", kSha512},
    };
    for (const Case& c : cases) {
        auto files = inspect_linked_files(link_of({"x.jar"}), c.mods, c.journal);
        ASSERT_TRUE(files) << c.what;
        ASSERT_EQ(files->size(), 1u);
        // The name is reported without its mods/ prefix, and the last digest is the one the link
        // expects.
        EXPECT_EQ((*files)[0], (RepairFile{"x.jar", c.status, 10, c.local, kSha512})) << c.what;
    }
    // Without the mods/ prefix no file name can be taken from the path, so the whole inspection
    // fails instead of leaving that file out.
    Link broken = link_of({"x.jar"});
    broken.files[0].path = "x.jar";
    EXPECT_EQ(error_of(inspect_linked_files(broken, {}, {})), message::repair_path_unreadable);
}

// A choice repeats the local digest and the expected digest the user was shown. Both are compared
// with a new inspection, so a file that changed in between is refused and not overwritten.
TEST(PackRepair, OnlyCurrentMissingOrDamagedFilesMayBeChosen) {
    const Link link = link_of({"m.jar", "d.jar", "ok.jar"});
    const std::vector<RepairFile> inspected = {
        {"m.jar", "missing", 10, std::nullopt, kSha512},
        {"d.jar", "damaged", 10, std::string(128, 'c'), kSha512},
        {"ok.jar", "matched", 10, kSha512, kSha512},
    };
    // The missing file is chosen with no local digest, the damaged one with the digest it has now.
    // Targets come back in the order of the choices, each with the link's own entry as expected.
    auto chosen = match_repair_choices(
        {{"m.jar", std::nullopt, kSha512}, {"d.jar", std::string(128, 'c'), kSha512}}, inspected,
        link);
    ASSERT_TRUE(chosen) << chosen.error().message;
    ASSERT_EQ(chosen->size(), 2u);
    EXPECT_EQ((*chosen)[1].expected.path, "mods/d.jar");

    // In the first case the second choice also carries a wrong expected digest, yet the repeated
    // name is what gets reported. The others are a file that needs no repair, a local digest that
    // is no longer current, and a digest for a file that was inspected as missing.
    const std::vector<std::pair<std::vector<RepairChoice>, std::string_view>> refused = {
        {{{"m.jar", std::nullopt, kSha512}, {"m.jar", std::nullopt, std::string(128, 'e')}},
         message::repair_choice_twice},
        {{{"ok.jar", kSha512, kSha512}}, message::repair_target_changed},
        {{{"d.jar", std::string(128, 'f'), kSha512}}, message::repair_target_changed},
        {{{"m.jar", kSha512, kSha512}}, message::repair_target_changed},
    };
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_EQ(error_of(match_repair_choices(refused[i].first, inspected, link)),
                  refused[i].second)
            << "case " << i;
    // The choice agrees with the inspection, but this link does not list m.jar, so there is no
    // entry to repair it from.
    EXPECT_EQ(error_of(match_repair_choices({{"m.jar", std::nullopt, kSha512}}, inspected,
                                            link_of({"d.jar"}))),
              message::repair_not_in_link);
}

TEST(PackRepair, TheCatalogFileMustBeTheLinkedOne) {
    const RepairTarget target{{"Mod.jar", "missing", 10, std::nullopt, kSha512},
                              {"mods/Mod.jar", 10, kSha1, kSha512}};
    catalog::File file{
        .url = "u",
        .filename = "Mod.jar",
        .size = 10,
        .hashes = {{"sha1", std::string(40, 'A')}, {"sha512", std::string(128, 'B')}}};
    EXPECT_TRUE(check_repair_jar(file, target)) << "hashes compare without letter case";
    const std::string refused = "Mod.jar" + std::string(message::repair_jar_suffix);
    // Each change alone is enough for a refusal. The file name is compared with its letter case,
    // unlike the hashes, and a missing sha1 is a refusal even though the sha512 still agrees.
    for (auto change : std::vector<std::function<void(catalog::File&)>>{
             [](catalog::File& f) { f.filename = "mod.jar"; },
             [](catalog::File& f) { f.size = 11; },
             [](catalog::File& f) { f.hashes.erase("sha1"); },
             [](catalog::File& f) { f.hashes["sha512"] = std::string(128, 'c'); }}) {
        catalog::File changed = file;
        change(changed);
        EXPECT_EQ(error_of(check_repair_jar(changed, target)), refused);
    }
}

}  // namespace
}  // namespace varuno::mods::packs
