// The mods folder: the install journal and its limits, the inventory, and shared folders.
#include "mods/mods_folder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/mod_file_name.hpp"
#include "mods/mods_root.hpp"
#include "platform/safe_path.hpp"
#include "support/jar_fixture.hpp"
#include "support/testing.hpp"

namespace varuno::mods {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

const std::string kEntry =
    R"({"file_name":"sodium.jar","project_id":"AANobbMI","version_id":"v1","title":"Sodium","version":"0.5.3","bytes":4,"sha1":"abcd"})";

using test::error_of;

class ModsFolderTest : public ::testing::Test {
  protected:
    fs::path folder() const { return dir_ / "mods"; }
    void journal(const std::string& text) {
        fs::create_directories(folder());
        write_file(folder() / kJournalFileName, text);
    }
    testing::TempDir dir_;
};

TEST_F(ModsFolderTest, JournalReadingRules) {
    const std::string too_large(message::journal_too_large);
    const std::string bad_name(kModFileNameRefused);
    const auto padded = [](std::size_t size) {
        std::string text = "[" + kEntry + "]";
        return text + std::string(size - text.size(), ' ');
    };
    const auto named = [](const std::string& name) {
        return fmt::format(
            R"([{{"file_name":"{}","title":"t","version":"v","bytes":1,"sha1":""}}])", name);
    };
    struct Case {
        std::string journal;
        std::string error;  // empty: read
    };
    const std::vector<Case> cases = {
        {"[]", ""},
        {" \n[" + kEntry + "," + kEntry + "]\n", ""},
        {padded(kMaxJournalBytes), ""},
        {padded(kMaxJournalBytes + 1), too_large},
        {named("x.jar.disabled"), bad_name},
        {named("../x.jar"), bad_name},
        {named(".x.jar"), bad_name},
        {named("X.JAR"), bad_name},
        {"{}", "*"},
        {"[" + kEntry + R"(,{"file_name":"a.jar","title":"t","version":"v","bytes":1}])", "*sha1"},
        {R"([{"pinned":true,"pinned":false,"file_name":"a.jar","title":"t","version":"v","bytes":1,"sha1":""}])",
         "*pinned"},
        {R"([{"file_name":"a.jar","title":null,"version":"v","bytes":1,"sha1":""}])",
         "*invalid type: null"},
        {R"([{"file_name":"a.jar","title":"t","version":"v","bytes":-1,"sha1":""}])",
         "*invalid value: integer `-1`"},
        {R"([{"file_name":"a.jar","title":"t","version":"v","bytes":1.0,"sha1":""}])",
         "*invalid type: floating point"},
        {"[" + kEntry + "] x", "*"},
    };
    for (const Case& c : cases) {
        journal(c.journal);
        const std::string error = error_of(read_mods_journal(folder()));
        const std::string shown = c.journal.substr(0, 80);
        if (c.error.empty())
            EXPECT_EQ(error, "") << shown;
        else if (c.error.starts_with('*'))
            EXPECT_TRUE(!error.empty() && error.find(c.error.substr(1)) != std::string::npos)
                << shown << ": " << error;
        else
            EXPECT_EQ(error, c.error) << shown;
    }
}

TEST_F(ModsFolderTest, JournalDefaultsAndWrittenForm) {
    journal(
        R"([{"file_name":"a.jar","title":"A","version":"1","bytes":7,"sha1":"ff","project_id":null,"other":1}])");
    auto read = read_mods_journal(folder());
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_EQ(read->size(), 1u);
    const Installed& entry = read->front();
    EXPECT_TRUE(entry.enabled);
    EXPECT_FALSE(entry.pinned);
    EXPECT_FALSE(entry.automatic_dependency);
    EXPECT_FALSE(entry.project_id);
    EXPECT_FALSE(entry.version_id);
    EXPECT_EQ(
        write_mods_journal(*read),
        R"([{"automatic_dependency":false,"pinned":false,"enabled":true,"file_name":"a.jar","project_id":null,)"
        R"("version_id":null,"title":"A","version":"1","bytes":7,"sha1":"ff"}])");
    // No journal: an empty one; a link in the journal's place is refused.
    fs::remove(folder() / kJournalFileName);
    EXPECT_EQ(read_mods_journal(folder()).value(), std::vector<Installed>{});
    fs::create_symlink(dir_ / "elsewhere.json", folder() / kJournalFileName);
    EXPECT_EQ(error_of(read_mods_journal(folder())), platform::kLinkPathMessage);
}

TEST_F(ModsFolderTest, InventoryJoinsFilesWithTheJournal) {
    EXPECT_EQ(scan_mods_folder(folder()).value(), std::vector<Installed>{});
    journal("[" + kEntry + "]");
    write_file(folder() / "sodium.jar.disabled", "1234");  // the journal's size
    write_file(folder() / "grown.jar", "12345");
    write_file(folder() / "alpha.jar", "x");
    write_file(folder() / "Zeta.jar", "x");
    write_file(folder() / "MOD.JAR", "x");
    write_file(folder() / "a.jar.bak", "x");
    fs::create_directories(folder() / "dir.jar");
    auto scan = scan_mods_folder(folder());
    ASSERT_TRUE(scan) << scan.error().message;
    std::vector<std::string> titles;
    for (const Installed& mod : *scan) titles.push_back(mod.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Sodium", "Zeta.jar", "alpha.jar", "grown.jar"}));
    const Installed& sodium = scan->at(0);
    EXPECT_EQ(sodium.file_name, "sodium.jar.disabled");
    EXPECT_FALSE(sodium.enabled);
    EXPECT_EQ(sodium.project_id, "AANobbMI");
    const Installed& manual = scan->at(1);
    EXPECT_EQ(manual, manual_install("Zeta.jar", 1));
    EXPECT_EQ(manual.version, "수동 설치");
    EXPECT_EQ(manual.sha1, "");

    // The same file grown by one byte is a manual file.
    write_file(folder() / "sodium.jar.disabled", "12345");
    EXPECT_EQ(scan_mods_folder(folder())->at(0).title, "Zeta.jar");

    fs::create_symlink(folder() / "alpha.jar", folder() / "link.jar");
    EXPECT_EQ(error_of(scan_mods_folder(folder())), platform::kLinkPathMessage);
    fs::remove(folder() / "link.jar");
    journal("{}");
    EXPECT_NE(error_of(scan_mods_folder(folder())), "");
}

// A name that is not UTF-8 is listed under its own bytes, titled with what is known of it, and
// the other files of the folder are listed as usual.
TEST_F(ModsFolderTest, ANameNotUtf8IsListedUnderItsBytes) {
    fs::create_directories(folder());
    write_file(folder() / "bad\xff.jar", "xy");
    write_file(folder() / "good.jar", "x");
    auto scan = scan_mods_folder(folder());
    ASSERT_TRUE(scan) << scan.error().message;
    ASSERT_EQ(scan->size(), 2u);
    EXPECT_EQ(scan->at(0).file_name, "good.jar");
    Installed unreadable = manual_install("bad\xff.jar", 2);
    unreadable.title = message::unreadable_mod_file_name;
    EXPECT_EQ(scan->at(1), unreadable);
    EXPECT_EQ(list_folder_names(folder())->size(), 2u);
}

TEST(ModFileNames, PlainJarNames) {
    for (std::string_view name : {"x.jar", "X.JAR", "x.Jar", ".jar"})
        EXPECT_TRUE(is_plain_jar_name(name)) << name;
    for (std::string_view name : {"x.jar.disabled", "x.jar.bak", "sub/x.jar", ""})
        EXPECT_FALSE(is_plain_jar_name(name)) << name;
    EXPECT_EQ(unreadable_mod_file_name_error().message, "모드 파일 이름을 읽을 수 없습니다.");
}

TEST(ModsFolderShared, TwoInstancesOnOneFolder) {
    test::ModsRoot root;
    const auto source = root.put(1);
    const auto alone = root.put(2);
    const auto sharing = root.put(3, {"isolated", std::nullopt, {{"mods", source.id}}, true});
    const auto whole = root.put(4, {"shared", source.id, {}, true});

    const fs::path mods = resolve_mods_folder(root.paths, source).value();
    EXPECT_EQ(resolve_mods_folder(root.paths, sharing).value(), mods);
    fs::create_directories(mods);
    testing::write_fabric_jar(mods / "lithium.jar", R"({"id":"lithium"})");
    EXPECT_EQ(installed_mod_files(root.paths, sharing.id).value(),
              installed_mod_files(root.paths, source.id).value());
    EXPECT_EQ(installed_mod_files(root.paths, sharing.id)->size(), 1u);
    EXPECT_TRUE(installed_mod_files(root.paths, alone.id)->empty());

    EXPECT_TRUE(is_mods_folder_shared(root.paths, source).value());
    EXPECT_TRUE(is_mods_folder_shared(root.paths, sharing).value());
    EXPECT_TRUE(is_mods_folder_shared(root.paths, whole).value());
    EXPECT_FALSE(is_mods_folder_shared(root.paths, alone).value());
    EXPECT_EQ(error_of(installed_mod_files(root.paths, test::instance_id(99))),
              "인스턴스를 찾을 수 없습니다.");
}

}  // namespace
}  // namespace varuno::mods
