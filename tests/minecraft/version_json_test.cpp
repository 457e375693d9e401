/*
 * Checks how version documents are interpreted, mostly through tables of short JSON texts that doc
 * parses and the function under test then reads. The tests go from single rules to argument lists,
 * placeholders and download entries, and end with resolve_libraries on a whole generated document.
 * Refusals are compared by message, so each table also fixes which problem is reported for an
 * input. The expected results hold for Linux, so the rule and library cases depend on the machine
 * that runs them.
 */
#include "minecraft/version_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/record.hpp"
#include "minecraft/version_fixture.hpp"

namespace fs = std::filesystem;
using namespace varuno::minecraft;
using varuno::record::read;

namespace {

// Uses EXPECT because gtest's fatal assertions need a function returning void. A text that does
// not parse marks the test as failed, and the caller goes on with a null document.
nlohmann::json doc(const std::string& text) {
    auto parsed = read<nlohmann::json>(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(nullptr);
}

// expected: "true", "false", or the start of the failure text.
struct RuleCase {
    std::string item;
    std::string os_version;
    // Compared as a prefix, so a message can be given by its opening words, as with "missing )"
    // for the broken pattern.
    std::string expected;
};

// The last matching rule decides: allow followed by disallow for linux gives false, while disallow
// for osx followed by allow gives true. No "rules" key means allowed, but an empty list allows
// nothing. Patterns are searched for within the value, which is why "x86" matches here and "^x86$"
// does not. A name that is a number, or features that are not an object, put no condition on the
// rule.
TEST(VersionJsonRules, DecideForThisMachine) {
    const std::vector<RuleCase> cases = {
        {R"({})", "12", "true"},
        {R"({"rules":[]})", "12", "false"},
        {R"({"rules":{}})", "12", "잘못된 규칙 형식"},
        {R"({"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}]})", "12",
         "false"},
        {R"({"rules":[{"action":"disallow","os":{"name":"osx"}},{"action":"allow"}]})", "12",
         "true"},
        {R"({"rules":[{"action":"allow","os":{"name":"windows"}}]})", "12", "false"},
        {R"({"rules":[{"action":"allow","os":{"name":7}}]})", "12", "true"},
        {R"({"rules":[{"action":"allow","os":{"arch":"x86"}}]})", "12", "true"},
        {R"({"rules":[{"action":"allow","os":{"arch":"^x86$"}}]})", "12", "false"},
        {R"({"rules":[{"action":"allow","os":{"arch":"("}}]})", "12", "missing )"},
        {R"({"rules":[{"action":"allow","os":{"version":"^1[0-9]"}}]})", "12", "true"},
        {R"({"rules":[{"action":"allow","os":{"version":"^1[0-9]"}}]})", "9", "false"},
        {R"({"rules":[{"action":"allow","os":{"version":"^1"}}]})", "", "false"},
        {R"({"rules":[{"action":"allow","features":{"is_demo_user":true}}]})", "12", "false"},
        {R"({"rules":[{"action":"allow","features":{"has_custom_resolution":false}}]})", "12",
         "true"},
        {R"({"rules":[{"action":"allow","features":{"x":"false"}}]})", "12", "false"},
        {R"({"rules":[{"action":"allow","features":true}]})", "12", "true"},
        {R"({"rules":[{"os":{"name":"linux"}}]})", "12", "false"},
        {R"({"rules":[{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}]})", "12",
         "true"},
    };
    for (const auto& c : cases) {
        auto r = rules_allow(doc(c.item), c.os_version);
        // Folds the three outcomes, allowed, not allowed and failed, into one string so that a
        // single comparison covers them.
        const std::string got = r ? (*r ? "true" : "false") : r.error().message;
        EXPECT_TRUE(got.starts_with(c.expected)) << c.item << " on " << c.os_version << ": " << got;
    }
}

// `expected` is compared only when `failure` is empty; otherwise the message alone is checked.
struct ArgumentCase {
    std::string values;
    std::vector<std::string> expected;
    std::string failure;
};

// A plain string yields one argument, and an object yields its single value or each item of its
// list, in place. In the first case five arguments therefore come out of four elements. One bad
// item refuses the whole list, even after a good one such as "ok".
TEST(VersionJsonArguments, BothFormsExpandInOrder) {
    const std::vector<ArgumentCase> cases = {
        {R"(["--a", {"rules":[{"action":"allow"}],"value":"--b"}, {"rules":[{"action":"allow"}],"value":["--c","d"]}, "e"])",
         {"--a", "--b", "--c", "d", "e"},
         ""},
        {R"([{"rules":[{"action":"allow","features":{"is_demo_user":true}}],"value":"--demo"}, "x"])",
         {"x"},
         ""},
        // Not allowed: its malformed value is never looked at.
        {R"([{"rules":[{"action":"allow","os":{"name":"osx"}}],"value":5}])", {}, ""},
        {R"([{"rules":[{"action":"allow"}],"value":["ok",5]}])", {}, "잘못된 실행 인자"},
        {R"([{"rules":[{"action":"allow"}],"value":5}])", {}, "잘못된 실행 인자 형식"},
        {R"([{"rules":[{"action":"allow"}]}])", {}, "잘못된 실행 인자 형식"},
        {R"([{"value":"--no-rules"}])", {"--no-rules"}, ""},
        {R"([{"rules":"x","value":"--v"}])", {}, "잘못된 규칙 형식"},
    };
    for (const auto& c : cases) {
        auto r = expand_argument_values(doc(c.values));
        if (c.failure.empty()) {
            // Fatal, because *r on the next line may only be read when r holds a value.
            ASSERT_TRUE(r) << c.values << ": " << r.error().message;
            EXPECT_EQ(*r, c.expected) << c.values;
        } else {
            ASSERT_FALSE(r) << c.values;
            EXPECT_EQ(r.error().message, c.failure) << c.values;
        }
    }
}

TEST(VersionJsonArguments, PlaceholdersAreFilledOrRefused) {
    const Placeholders table = {{"version_name", "1.20"}, {"game_directory", "/g"}};
    EXPECT_EQ(substitute_placeholders(table, "${version_name}-x").value(), "1.20-x");
    // Covers several placeholders in one argument, including the same one twice in a row.
    EXPECT_EQ(
        substitute_placeholders(table, "${game_directory}/${version_name}/${version_name}").value(),
        "/g/1.20/1.20");
    EXPECT_EQ(substitute_placeholders(table, "plain").value(), "plain");
    // Three ways to be left with an unfilled placeholder: a name that is not in the table, an
    // opening with nothing after it, and a known name without its closing brace.
    for (const std::string arg : {"${auth_player_name}", "a${", "${version_name"}) {
        auto r = substitute_placeholders(table, arg);
        ASSERT_FALSE(r) << arg;
        EXPECT_EQ(r.error().message, "지원하지 않는 실행 인자가 있습니다.");
    }
    // A value is never searched again, in either table order: what it brings in stays and is
    // refused.
    EXPECT_FALSE(substitute_placeholders({{"a", "${b"}}, "${a}"));
    EXPECT_FALSE(substitute_placeholders({{"a", "${b}"}, {"b", "c"}}, "${a}"));
    EXPECT_FALSE(substitute_placeholders({{"b", "c"}, {"a", "${b}"}}, "${a}"));
}

TEST(VersionJsonReaders, DownloadEntriesAndJavaVersion) {
    const fs::path root = "/data";
    auto entry = read_download_entry(root, "libraries/a/b.jar",
                                     doc(R"({"url":"https://x/b.jar","sha1":"ab","size":12})"));
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(entry->path, root / "libraries/a/b.jar");
    EXPECT_EQ(entry->url, "https://x/b.jar");
    EXPECT_EQ(entry->size, 12u);
    // The two-character hash is taken over as it stands; its length is not checked when the entry
    // is read.
    EXPECT_EQ(entry->checksum.hex, "ab");

    // The size must be a non-negative JSON integer. 1e3 is a whole number but parses as floating
    // point, so it is refused like 1.5, and all these cases share the message for a missing size.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({"sha1":"ab","size":1})", "파일 URL 누락"},
        {R"({"url":"u","size":1})", "SHA-1 누락"},
        {R"({"url":"u","sha1":"ab"})", "파일 크기 누락"},
        {R"({"url":"u","sha1":"ab","size":-1})", "파일 크기 누락"},
        {R"({"url":"u","sha1":"ab","size":1.5})", "파일 크기 누락"},
        {R"({"url":"u","sha1":"ab","size":1e3})", "파일 크기 누락"},
        {R"({"url":"u","sha1":"ab","size":"1"})", "파일 크기 누락"},
    };
    for (const auto& [text, message] : refused) {
        auto r = read_download_entry(root, "x.jar", doc(text));
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().message, message) << text;
    }
    // The first ".." only cancels "libraries"; the second one leaves /data and would lead to
    // /etc/x.
    auto escaping = read_download_entry(root, "libraries/../../etc/x",
                                        doc(R"({"url":"u","sha1":"ab","size":1})"));
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error().message, "저장 경로를 벗어날 수 없습니다.");

    // 8 is the answer whenever no usable version is given: a missing entry, a negative number or a
    // number written as a string.
    EXPECT_EQ(read_java_major(doc(R"({})")), 8u);
    EXPECT_EQ(read_java_major(doc(R"({"javaVersion":{"majorVersion":21}})")), 21u);
    EXPECT_EQ(read_java_major(doc(R"({"javaVersion":{"majorVersion":-1}})")), 8u);
    EXPECT_EQ(read_java_major(doc(R"({"javaVersion":{"majorVersion":"17"}})")), 8u);
}

TEST(VersionJsonLibraries, ApplyingFilesAndTheirFailures) {
    const fs::path root = "/data";
    // Uses the default shape, so the fixture's fixed libraries are the only ones in the document.
    const auto fx = varuno::testing::make_version_fixture();
    auto files = resolve_libraries(root, doc(fx.document_text));
    ASSERT_TRUE(files) << files.error().message;
    std::vector<std::string> classpath, natives, downloads;
    // Paths are made relative to the root so that they can be compared with plain strings.
    for (const auto& p : files->classpath) classpath.push_back(p.lexically_relative(root));
    for (const auto& p : files->natives) natives.push_back(p.lexically_relative(root));
    for (const auto& d : files->downloads) downloads.push_back(d.path.lexically_relative(root));
    // In document order. mac-only is dropped by its rule, and the natives archive is listed
    // separately instead of here.
    EXPECT_EQ(classpath,
              (std::vector<std::string>{"libraries/org/fx/core/1.0/core-1.0.jar",
                                        "libraries/org/fx/not-windows/1.0/not-windows-1.0.jar"}));
    EXPECT_EQ(natives, (std::vector<std::string>{
                           "libraries/org/fx/natives/1.0/natives-1.0-natives-linux-64.jar"}));
    // core, not-windows and the Linux natives archive. The archive comes last because its library
    // follows the others in the document.
    EXPECT_EQ(downloads.size(), 3u);
    EXPECT_EQ(downloads.back(), natives.back());

    // Once a library names a Linux classifier, that classifier must exist: an entry for Windows
    // alone, or no downloads at all, is an error and is not skipped.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({})", "라이브러리 목록 누락"},
        {R"({"libraries":{}})", "라이브러리 목록 누락"},
        {R"({"libraries":[{"downloads":{"artifact":{"url":"u","sha1":"s","size":1}}}]})",
         "라이브러리 경로 누락"},
        {R"({"libraries":[{"natives":{"linux":"natives-linux"},"downloads":{"classifiers":{"natives-windows":{"path":"w.jar","url":"u","sha1":"s","size":1}}}}]})",
         "네이티브 라이브러리 경로 누락"},
        {R"({"libraries":[{"natives":{"linux":"natives-linux"}}]})",
         "네이티브 라이브러리 경로 누락"},
        {R"({"libraries":[{"downloads":{"artifact":{"path":"../../x.jar","url":"u","sha1":"s","size":1}}}]})",
         "저장 경로를 벗어날 수 없습니다."},
        {R"({"libraries":[{"rules":5}]})", "잘못된 규칙 형식"},
    };
    for (const auto& [text, message] : refused) {
        auto r = resolve_libraries(root, doc(text));
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().message, message) << text;
    }
    // A library with neither part, or for another system, adds nothing.
    auto empty = resolve_libraries(
        root, doc(R"({"libraries":[{"name":"a:b:1"},{"rules":[],"natives":{"linux":"x"}}]})"));
    // The second library names a Linux classifier without any download, which is refused in the
    // table above. Here its empty rule list excludes it first, so the gap is never reported.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->downloads.empty() && empty->classpath.empty() && empty->natives.empty());
}

}  // namespace
