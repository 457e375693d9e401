#include "catalog/catalog_records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varuno::catalog {
namespace {

template <class T>
std::string outcome(std::string_view text) {
    auto read = record::read<T>(text);
    return read ? "ok" : read.error().message;
}

const std::string kFile =
    R"({"url":"https://cdn.modrinth.com/data/a/b.jar","filename":"b.jar","size":3,"hashes":{"sha1":"ab"}})";

std::string version_with(std::string_view extra, std::string_view files = "[]") {
    return std::string(
               R"({"id":"v1","project_id":"p1","version_number":"1.0","version_type":"release",)") +
           R"("game_versions":["1.20.1"],"loaders":["fabric"],"files":)" + std::string(files) +
           "," + std::string(extra) + "}";
}

TEST(CatalogRecords, ReadingRulesTable) {
    struct Case {
        std::string what;
        std::string result;
        std::string expected;  // "ok" or the start of the reader's description
    };
    const std::vector<Case> cases = {
        {"unknown keys of any kind are skipped",
         outcome<Version>(
             version_with(R"("dependencies":[],"x":{"y":[1,null]},"downloads":5,"z":null)")),
         "ok"},
        {"dependencies absent", outcome<Version>(version_with(R"("changelog":null)")),
         "missing field `dependencies`"},
        {"date_published null",
         outcome<Version>(version_with(R"("dependencies":[],"date_published":null)")),
         "invalid type: null, expected a string"},
        {"duplicate id, equal values",
         outcome<Version>(version_with(R"("dependencies":[],"id":"v1")")), "duplicate field `id`"},
        {"size -1",
         outcome<Version>(version_with(
             R"("dependencies":[])",
             "[" + std::string(R"({"url":"u","filename":"f","size":-1,"hashes":{}})") + "]")),
         "invalid value: integer `-1`, expected u64"},
        {"size 1.5",
         outcome<Version>(version_with(R"("dependencies":[])",
                                       R"([{"url":"u","filename":"f","size":1.5,"hashes":{}}])")),
         "invalid type: floating point `1.5`, expected u64"},
        {"dependency without type",
         outcome<Version>(version_with(R"("dependencies":[{"project_id":"p"}])")),
         "missing field `dependency_type`"},
        {"version array of eight", outcome<Version>(R"(["a","b","c","d",[],[],[],[]])"), "ok"},
        {"version array of one", outcome<Version>(R"(["a"])"),
         "invalid length 1, expected struct Version with 10 elements"},
        {"file array of three",
         outcome<Version>(version_with(R"("dependencies":[])", R"([["u","f",3]])")),
         "invalid length 3, expected struct File with 5 elements"},
        {"dependency array of two",
         outcome<Version>(version_with(R"("dependencies":[[null,"p"]])")),
         "invalid length 2, expected struct Dependency with 3 elements"},
        {"not an object", outcome<Version>(R"("v1")"),
         "invalid type: string \"v1\", expected struct Version"},
        {"list with a third version lacking loaders",
         outcome<std::vector<Version>>(
             "[" + version_with(R"("dependencies":[])") + "," +
             version_with(R"("dependencies":[])") + "," +
             R"({"id":"v","project_id":"p","version_number":"1","version_type":"beta","game_versions":[],"files":[],"dependencies":[]})" +
             "]"),
         "missing field `loaders`"},
        {"second value after the answer",
         outcome<Version>(version_with(R"("dependencies":[])") + " {}"), "trailing characters"},
        {"white space after the answer",
         outcome<Version>(version_with(R"("dependencies":[])") + " \r\n\t"), "ok"},
        {"project, license with more members",
         outcome<Project>(
             R"({"title":"T","project_type":"mod","client_side":"required","license":{"id":"MIT","name":"x"},"slug":"s"})"),
         "ok"},
        {"license null",
         outcome<Project>(
             R"({"title":"T","project_type":"mod","client_side":"required","license":null})"),
         "invalid type: null, expected struct License"},
        {"license empty",
         outcome<Project>(
             R"({"title":"T","project_type":"mod","client_side":"required","license":{}})"),
         "missing field `id`"},
        {"body null",
         outcome<Project>(
             R"({"title":"T","project_type":"mod","client_side":"x","license":{"id":"M"},"body":null})"),
         "invalid type: null, expected a string"},
        {"image without url",
         outcome<Project>(
             R"({"title":"T","project_type":"mod","client_side":"x","license":{"id":"M"},"gallery":[{"title":"a"}]})"),
         "missing field `url`"},
        {"two titles",
         outcome<Project>(
             R"({"title":"T","title":"T","project_type":"mod","client_side":"x","license":{"id":"M"}})"),
         "duplicate field `title`"},
        {"project array of four", outcome<Project>(R"(["T","mod","x",["MIT"]])"), "ok"},
        {"project array of three", outcome<Project>(R"(["T","mod","x"])"),
         "invalid length 3, expected struct Project with 6 elements"},
        {"empty page", outcome<Search>(R"({"hits":[],"total_hits":0,"offset":0,"limit":20})"),
         "ok"},
        {"offset 2^32", outcome<Search>(R"({"hits":[],"total_hits":0,"offset":4294967296})"),
         "invalid value: integer `4294967296`, expected u32"},
        {"hit without author",
         outcome<Search>(
             R"({"hits":[{"project_id":"p","title":"t","description":"d","downloads":1}],"total_hits":1,"offset":0})"),
         "missing field `author`"},
        {"downloads null",
         outcome<Search>(
             R"({"hits":[{"project_id":"p","title":"t","description":"d","downloads":null,"author":"a"}],"total_hits":1,"offset":0})"),
         "invalid type: null, expected u64"},
        {"downloads 12.0",
         outcome<Search>(
             R"({"hits":[{"project_id":"p","title":"t","description":"d","downloads":12.0,"author":"a"}],"total_hits":1,"offset":0})"),
         "invalid type: floating point `12.0`, expected u64"},
        {"hit array starting with a text",
         outcome<Search>(R"({"hits":[["x"]],"total_hits":1,"offset":0})"),
         "invalid type: string \"x\", expected a sequence"},
        {"hit array of ten",
         outcome<Search>(
             R"({"hits":[[[],"","p","t","d",1,0,[],"","a"]],"total_hits":1,"offset":0})"),
         "ok"},
        {"hit array of nine",
         outcome<Search>(R"({"hits":[[[],"","p","t","d",1,0,[],""]],"total_hits":1,"offset":0})"),
         "invalid length 9, expected struct Hit with 11 elements"},
        {"empty hit array", outcome<Search>(R"({"hits":[[]],"total_hits":1,"offset":0})"),
         "invalid length 2, expected struct Hit with 11 elements"},
        {"two hits members", outcome<Search>(R"({"hits":[],"hits":[],"total_hits":0,"offset":0})"),
         "duplicate field `hits`"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.result.starts_with(c.expected)) << c.what << ": " << c.result;
        if (c.expected != "ok") {
            EXPECT_NE(c.result.find(" at line "), std::string::npos) << c.what;
        }
    }
}

TEST(CatalogRecords, DefaultsAndKeptValues) {
    auto version = record::read<Version>(version_with(
        R"("dependencies":[{"dependency_type":"optional"}])",
        R"([{"url":"u","filename":"f.jar","size":0,"hashes":{"sha1":"a","md5":"b","sha1":"c"}}])"));
    ASSERT_TRUE(version) << version.error().message;
    EXPECT_EQ(version->date_published, "");
    EXPECT_FALSE(version->changelog);
    ASSERT_EQ(version->files.size(), 1u);
    EXPECT_FALSE(version->files[0].primary);
    EXPECT_EQ(version->files[0].size, 0u);
    EXPECT_EQ(version->files[0].hashes,
              (std::map<std::string, std::string>{{"md5", "b"}, {"sha1", "c"}}));
    ASSERT_EQ(version->dependencies.size(), 1u);
    EXPECT_FALSE(version->dependencies[0].project_id);
    EXPECT_FALSE(version->dependencies[0].version_id);

    auto project = record::read<Project>(
        R"({"title":"T","project_type":"mod","client_side":"x","license":{"id":"MIT"},"gallery":[{"url":"i","x":1}]})");
    ASSERT_TRUE(project) << project.error().message;
    EXPECT_EQ(project->license.id, "MIT");
    EXPECT_EQ(project->body, "");
    ASSERT_EQ(project->gallery.size(), 1u);
    EXPECT_FALSE(project->gallery[0].title);
}

TEST(CatalogRecords, PageIsHandedOnWithEveryKeyInOrder) {
    auto page = record::read<Search>(
        R"({"hits":[{"project_id":"p","title":"t","description":"d","downloads":3,"author":"a","icon_url":null,"slug":"s"}],"total_hits":1,"offset":0,"limit":20})");
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(
        record::write(*page),
        R"({"hits":[{"categories":[],"client_side":"","project_id":"p","title":"t","description":"d",)"
        R"("downloads":3,"follows":0,"versions":[],"date_modified":"","author":"a","icon_url":null}],)"
        R"("total_hits":1,"offset":0})");
}

}  // namespace
}  // namespace varuno::catalog
