/*
 * Runs resolve_data_root and check_no_link against real files, folders and links in a temporary
 * directory. Most tests write a location file beside the app folder, resolve it, and compare
 * either the returned path or the exact error sentence. The default folder is expected only when
 * no location file can be found; a location file that is present but unusable must produce an
 * error.
 */
#include "storage/data_root.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/testing.hpp"

namespace fs = std::filesystem;
using varuno::storage::check_no_link;
using varuno::storage::resolve_data_root;
using varuno::testing::TempDir;
using varuno::testing::write_file;

namespace {

// Compared in full, so a change of wording in the resolver must be repeated here.
const std::string kLocation =
    "설정된 게임 데이터 위치를 찾을 수 없습니다. 드라이브 연결과 storage-location.json을 확인해 "
    "주세요.";

// GoogleTest builds a new fixture for each test, so a test starts with an empty app folder and no
// location file.
class DataRoot : public ::testing::Test {
  protected:
    fs::path app() const { return tmp_ / "app"; }
    fs::path location() const { return app() / "storage-location.json"; }
    void SetUp() override { fs::create_directory(app()); }
    // A folder that looks like a moved data root.
    fs::path make_root(const std::string& name) {
        // Creates parents too, which lets a caller pass a nested name such as "parent/root".
        fs::create_directories(tmp_ / name);
        // These two bytes are not an SQLite database, so resolving must not depend on opening the
        // file.
        write_file(tmp_ / name / "launcher.sqlite3", "db");
        return tmp_ / name;
    }
    // dump() adds the quotes and escapes; `after` lands outside the JSON string, where only
    // whitespace keeps the content valid.
    void point_to(const std::string& path_text, const std::string& after = "\n") {
        write_file(location(), nlohmann::json(path_text).dump() + after);
    }
    TempDir tmp_;
};

TEST_F(DataRoot, WithoutALocationFileTheDefaultFolderIsUsed) {
    EXPECT_EQ(resolve_data_root(app()).value(), app() / "VarunoData");
    EXPECT_FALSE(fs::exists(app() / "VarunoData"));  // not created here

    // A link whose target is missing counts as no location file, not as a read failure.
    fs::create_symlink(tmp_ / "gone.json", location());
    EXPECT_EQ(resolve_data_root(app()).value(), app() / "VarunoData");
}

TEST_F(DataRoot, ConfiguredFolderIsReturnedUnchanged) {
    make_root("moved");
    const std::string text = (tmp_ / "." / "moved").string();  // not made canonical
    point_to(text);
    // native() compares characters; path equality would overlook differences such as doubled
    // separators.
    EXPECT_EQ(resolve_data_root(app()).value().native(), text);

    write_file(location(), " \t\r\n" + nlohmann::json(text).dump() + " \r\n\t");
    EXPECT_EQ(resolve_data_root(app()).value().native(), text);
}

TEST_F(DataRoot, LinksOnlyMatterAtTheLastPart) {
    auto real = make_root("parent/root");
    fs::create_directory_symlink(tmp_ / "parent", tmp_ / "via");
    point_to((tmp_ / "via" / "root").string());
    EXPECT_EQ(resolve_data_root(app()).value(), tmp_ / "via" / "root");

    fs::create_directory(tmp_ / "linked-db");
    // The database entry itself may be a link, as long as it leads to a regular file.
    fs::create_symlink(real / "launcher.sqlite3", tmp_ / "linked-db" / "launcher.sqlite3");
    point_to((tmp_ / "linked-db").string());
    EXPECT_EQ(resolve_data_root(app()).value(), tmp_ / "linked-db");

    // The target is a usable root, so the refusal can only come from the link in the last part.
    fs::create_directory_symlink(real, tmp_ / "root-link");
    point_to((tmp_ / "root-link").string());
    auto r = resolve_data_root(app());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message,
              "링크 경로를 처리할 수 없습니다: " + (tmp_ / "root-link").string());
}

TEST_F(DataRoot, UnusableConfiguredFolderIsAFailureNotTheDefault) {
    fs::create_directory(tmp_ / "empty");
    // A folder bearing the database's name must not pass for the database file.
    fs::create_directories(tmp_ / "db-folder" / "launcher.sqlite3");
    make_root("rel");
    const char* const cases[] = {"empty", "db-folder", "absent"};
    for (const char* name : cases) {
        SCOPED_TRACE(name);
        point_to((tmp_ / name).string());
        auto r = resolve_data_root(app());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, kLocation);
    }

    // A relative path is refused even where it would resolve from the working folder.
    const fs::path cwd = fs::current_path();
    fs::current_path(tmp_.path());
    point_to("rel");
    auto relative = resolve_data_root(app());
    // The working folder belongs to the whole process, so it is restored before the assertions,
    // which may leave the test early.
    fs::current_path(cwd);
    ASSERT_FALSE(relative.has_value());
    EXPECT_EQ(relative.error().message, kLocation);
}

TEST_F(DataRoot, ContentMustBeExactlyOneJsonString) {
    auto root = make_root("moved").string();
    auto at = [](std::string message, std::size_t column) {
        return message + " at line 1 column " + std::to_string(column);
    };
    // The reader's own sentence comes back unchanged.
    const struct {
        // Columns count bytes from 1, and 0 means nothing was consumed. For a root of "/ab" (3
        // bytes), the quoted string fills columns 1 to 5, a space is 6 and the second string
        // starts at 7, which is size + 4. The bad byte case reports the closing quote, size + 3.
        // The sums hold while the path needs no JSON escapes.
        std::string content, message;
    } cases[] = {
        {root + "\n", at("expected value", 1)},
        {nlohmann::json({{"path", root}}).dump(), at("invalid type: map, expected a string", 0)},
        {nlohmann::json(root).dump() + " \"second\"", at("trailing characters", root.size() + 4)},
        {"\"" + root + "\xFF\"", at("invalid unicode code point", root.size() + 3)},
        {"", at("EOF while parsing a value", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        write_file(location(), c.content);
        auto r = resolve_data_root(app());
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, c.message);
    }
}

TEST_F(DataRoot, UnreadableOrOversizedLocationFile) {
    // Something exists at the path, so the default folder is no longer an acceptable answer.
    fs::create_directory(location());
    auto dir = resolve_data_root(app());
    ASSERT_FALSE(dir.has_value());
    EXPECT_EQ(dir.error().message, "Is a directory");

    fs::remove(location());
    // Trailing spaces keep the JSON valid, so size is the only ground for refusal: the padding
    // alone equals the limit and the quoted path goes beyond it.
    point_to(make_root("moved").string(), std::string(varuno::storage::kStorageLocationLimit, ' '));
    auto big = resolve_data_root(app());
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().message, varuno::storage::kLocationTooLargeMessage);
}

TEST(CheckNoLink, StatusOfThePathItself) {
    TempDir tmp;
    write_file(tmp / "file", "abc");
    auto st = check_no_link(tmp / "file");
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(S_ISREG(st->st_mode));
    EXPECT_EQ(st->st_size, 3);

    auto missing = check_no_link(tmp / "absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "No such file or directory");

    // Following this link would give "No such file or directory"; the link sentence proves that
    // the entry itself was examined.
    fs::create_symlink(tmp / "absent", tmp / "dangling");
    auto link = check_no_link(tmp / "dangling");
    ASSERT_FALSE(link.has_value());
    EXPECT_EQ(link.error().message,
              "링크 경로를 처리할 수 없습니다: " + (tmp / "dangling").string());
}

}  // namespace
