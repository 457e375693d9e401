#include "app/helpers.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/text.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno::app;
using namespace varuno::base;
using nlohmann::json;

namespace {

TEST(Hex, LowerCaseHighHalfFirst) {
    std::array<unsigned char, 32> zeros{};
    EXPECT_EQ(to_hex_lower(zeros), std::string(64, '0'));
    std::array<unsigned char, 20> sha1{};
    sha1[0] = 0xAB;
    sha1[19] = 0x0F;
    EXPECT_EQ(sha1_to_hex(sha1), "ab" + std::string(36, '0') + "0f");
}

TEST(ContainsNul, AnywhereButNotInEmpty) {
    EXPECT_FALSE(contains_nul(""));
    EXPECT_FALSE(contains_nul("motd"));
    EXPECT_TRUE(contains_nul(std::string_view("a\0b", 3)));
    EXPECT_TRUE(contains_nul(std::string_view("\0", 1)));
}

TEST(JsonArrayFindText, ExactVersionsDecideOthersDoNot) {
    struct Case {
        const char* value;  // JSON text; nullptr for no value
        VersionMatch want;
    };
    const Case cases[] = {
        {R"("=1.20.1")", VersionMatch::yes},
        {R"("1.20.1")", VersionMatch::yes},
        {R"("1.20")", VersionMatch::no},
        {R"(">=1.20")", VersionMatch::undecided},
        {R"("1.20.x")", VersionMatch::undecided},
        {R"("=")", VersionMatch::undecided},
        {R"("")", VersionMatch::undecided},
        {R"("==1.20.1")", VersionMatch::undecided},  // only one "=" comes off
        {R"(["1.19.4", "1.20.1"])", VersionMatch::yes},
        {R"(["1.19.4", "1.20"])", VersionMatch::no},
        {R"(["1.20.1", "1.20.x"])", VersionMatch::undecided},  // one bad element spoils the list
        {R"(["1.20.1", 7])", VersionMatch::undecided},
        {R"([])", VersionMatch::no},
        {R"(1.201)", VersionMatch::undecided},
        {R"({"v": "1.20.1"})", VersionMatch::undecided},
        {R"(null)", VersionMatch::undecided},
        {nullptr, VersionMatch::undecided},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        if (c.value) {
            json v = json::parse(c.value);
            EXPECT_EQ(json_array_find_text(&v, "1.20.1"), c.want);
        } else {
            EXPECT_EQ(json_array_find_text(nullptr, "1.20.1"), c.want);
        }
    }
}

TEST(JavaProbeHelper, ResolvesLinksOrGivesNothing) {
    varuno::testing::TempDir tmp;
    fs::create_directories(tmp / "jdk/bin");
    varuno::testing::write_file(tmp / "jdk/bin/java", "");
    fs::create_symlink(tmp / "jdk/bin/java", tmp / "java");
    EXPECT_EQ(java_probe_helper(tmp / "java"), fs::canonical(tmp / "jdk/bin/java"));
    EXPECT_EQ(java_probe_helper(tmp / "missing"), std::nullopt);
}

TEST(UpdateJournalPath, JoinsJournalUnderTheFolderAndRefusesALink) {
    varuno::testing::TempDir tmp;
    EXPECT_EQ(update_journal_path(tmp / "apply").value(), tmp / "apply" / "journal.json");
    fs::create_directory(tmp / "apply");
    fs::create_symlink("/tmp/elsewhere", tmp / "apply" / "journal.json");
    auto r = update_journal_path(tmp / "apply");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "링크 경로는 사용할 수 없습니다.");
}

TEST(FindingLine, JoinsMembersAndSteps) {
    const std::vector<Finding> findings = {
        {"메모리 부족", "힙이 가득 찼습니다", "할당량이 작음", {"메모리를 늘리기", "모드 줄이기"}},
        {"T", "O", "C", {}},
    };
    EXPECT_EQ(finding_lines(findings),
              (std::vector<std::string>{
                  "메모리 부족: 힙이 가득 찼습니다. 원인 후보: 할당량이 작음. 안전한 확인: "
                  "메모리를 늘리기; 모드 줄이기",
                  "T: O. 원인 후보: C. 안전한 확인: "}));
}

TEST(DecodeOutputLine, ReplacesEachInvalidSequenceOnce) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain line\r\n", "plain line\r\n"},  // line ends stay
        {"한글 ✓ \xF0\x9F\x98\x80", "한글 ✓ \xF0\x9F\x98\x80"},
        {std::string("a\xFF") + "b", "a" + fffd + "b"},
        {"\xE2\x82", fffd},  // truncated sequence: one replacement
        {std::string("\xE2\x82") + "A", fffd + "A"},
        {"\xC0\xAF", fffd + fffd},                        // overlong lead bytes are never valid
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogates
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF0\x9F\x98", fffd},
        {std::string("\0x", 2), std::string("\0x", 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_output_line(c.in), c.out) << c.in;
}

TEST(DiagnosticsTextHelper, MatchesAnyOfThreeOnTheDecodedName) {
    varuno::testing::TempDir tmp;
    varuno::testing::write_file(tmp / "latest.log", "");
    varuno::testing::write_file(tmp / "crash-\xFF.txt", "");
    varuno::testing::write_file(tmp / "other.txt", "");
    const re2::RE2 first("^latest"), second("^debug"), third("^crash-\xEF\xBF\xBD");
    auto entry = [&](const char* name) { return fs::directory_entry(tmp / name); };
    EXPECT_TRUE(diagnostics_text_helper(entry("latest.log"), first, second, third));
    EXPECT_TRUE(diagnostics_text_helper(entry("crash-\xFF.txt"), first, second, third));
    EXPECT_FALSE(diagnostics_text_helper(entry("other.txt"), first, second, third));
}

TEST(SampleGameProcess, CpuNeedsAnEarlierSampleAndTheSamePair) {
    const ProcessEntry table[] = {
        {100, 5000, 1'000'000, 250.0f, 125},
        {200, 6000, 0, 37.0f, 9},
        {300, 0, 10, 1.0f, 1},
    };
    const ProcessKey kept[] = {{100, 5000}, {200, 6000}};
    SampleState later{table, true, kept, 2.0f};

    EXPECT_EQ(sample_game_process(later, "job-a", {100, 5000}),
              (GameSample{"job-a", 1'000'000u, 100.0f, 125u}));  // 250 / 2 lowered to 100
    EXPECT_EQ(sample_game_process(later, "job-b", {200, 6000}),
              (GameSample{"job-b", std::nullopt, 18.5f, 9u}));  // memory 0 reads as null

    SampleState first = later;
    first.sampled_before = false;
    EXPECT_EQ(sample_game_process(first, "job-a", {100, 5000})->cpu_percent, std::nullopt);

    SampleState not_kept = later;
    not_kept.kept = {};
    EXPECT_EQ(sample_game_process(not_kept, "job-a", {100, 5000})->cpu_percent, std::nullopt);

    SampleState no_cpus = later;
    no_cpus.cpu_count = 0.0f;  // not finite: null rather than a clamped 100
    EXPECT_EQ(sample_game_process(no_cpus, "job-a", {100, 5000})->cpu_percent, std::nullopt);

    SampleState negative = later;
    const ProcessEntry odd[] = {{100, 5000, 1, -3.0f, 1}};
    negative.table = odd;
    EXPECT_EQ(sample_game_process(negative, "job-a", {100, 5000})->cpu_percent, 0.0f);

    EXPECT_EQ(sample_game_process(later, "job-a", {100, 4999}), std::nullopt);  // id reused
    EXPECT_EQ(sample_game_process(later, "job-c", {300, 0}), std::nullopt);     // no start time
    EXPECT_EQ(sample_game_process(later, "job-d", {400, 1}), std::nullopt);     // ended
}

}  // namespace
