// The recent-run text of an instance: which log files form the latest run, the tails, the
// crash report the game log names and the masking of what is shown.
#include "diagnostics/instance_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using varuno::testing::write_file;

namespace {

struct InstanceLog : ::testing::Test {
    varuno::testing::TempDir dir;
    fs::path root = dir.path();
    fs::path game = dir.path() / "instances" / "abc" / "minecraft";
    int age = 100;

    // Files written later are newer, whatever the file system's time resolution.
    void log(const std::string& name, const std::string& body) {
        const fs::path file = root / "logs" / name;
        fs::create_directories(file.parent_path());
        write_file(file, body);
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(age--));
    }
    std::string read() {
        auto text = diagnostics::read_run_logs(root, "abc", game);
        EXPECT_TRUE(text) << text.error().message;
        return text.value_or("");
    }
};

TEST_F(InstanceLog, TheLatestRunsFilesOldestFirstAndNothingOfOthers) {
    EXPECT_EQ(read(), diagnostics::kNoLogText);
    log("game-other-j9.log", "someone else");
    EXPECT_EQ(read(), diagnostics::kNoLogText);

    log("game-abc-j1.log", "old run");
    log("task-abc-j2.json", "{\"phase\":\"downloads\"}");
    log("game-abc-j2.log", "[main/INFO]: Setting user: Steve\naccess_token=abc.def-ghi done");
    log("loader-abc-j2.log", "installer ok");
    EXPECT_EQ(read(),
              "[task-abc-j2.json]\n{\"phase\":\"downloads\"}\n"
              "[game-abc-j2.log]\n[main/INFO]: Setting user: Steve\naccess_token=[가림] done\n"
              "[loader-abc-j2.log]\ninstaller ok\n");
}

// A failure record is written whole when the run fails: an empty one was never written, and the
// run's log says so rather than showing file names over nothing. An empty game log alone (a game
// that has printed nothing yet) is shown as it is.
TEST_F(InstanceLog, AnUnwrittenFailureRecordIsSaidInASentence) {
    log("game-abc-j1.log", "");
    EXPECT_EQ(read(), "[game-abc-j1.log]\n\n");
    log("task-abc-j2.json", "");
    EXPECT_EQ(read(), diagnostics::kUnwrittenLogText);
    log("game-abc-j2.log", "");
    EXPECT_EQ(read(), diagnostics::kUnwrittenLogText);
    log("loader-abc-j2.log", "installer ok");
    EXPECT_EQ(read(), "[task-abc-j2.json]\n\n[game-abc-j2.log]\n\n[loader-abc-j2.log]\ninstaller ok\n");
}

TEST_F(InstanceLog, ALongLogGivesItsLastBytesWithACutCharacterReplaced) {
    // "가" is three bytes: the tail starts one byte into one of them.
    const std::string body = "가" + std::string(diagnostics::kLogTailBytes - 2, 'x');
    log("game-abc-j1.log", body);
    const std::string expected =
        "[game-abc-j1.log]\n\uFFFD" + std::string(diagnostics::kLogTailBytes - 2, 'x') + "\n";
    EXPECT_TRUE(read() == expected);
}

TEST_F(InstanceLog, TheCrashReportTheLogNames) {
    const std::string report = "---- Minecraft Crash Report ----\ntoken:secretvalue";
    fs::create_directories(game / "crash-reports");
    fs::create_directories(root / "elsewhere" / "crash-reports");
    write_file(game / "crash-reports" / "crash-2026-01-01_10.00.00-client.txt", report);
    write_file(game / "crash-reports" / "crash-big-client.txt", std::string(100'000, 'r'));
    write_file(root / "elsewhere" / "crash-reports" / "crash-x-client.txt", report);
    write_file(game / "crash-reports" / "crash-2026-01-01_10.00.01-fml.txt", "loader report");
    const std::string linked =
        "[로그가 연결한 충돌 보고서: crash-2026-01-01_10.00.00-client.txt]\n" +
        std::string("---- Minecraft Crash Report ----\ntoken:[가림]\n[실행 로그]\n");
    const std::string absolute =
        (game / "crash-reports" / "crash-2026-01-01_10.00.00-client.txt").string();
    struct Case {
        std::string line;
        std::string starts;  // what the result begins with
        std::string ends;    // and ends with
    };
    const Case cases[] = {
        {"#@!@# Crash report saved to: " + absolute + " #@!@#", linked, "end\n"},
        {"Crash report saved to: crash-2026-01-01_10.00.00-client.txt", linked, "end\n"},
        {"This crash report has been saved to: "
         "'./crash-reports/crash-2026-01-01_10.00.00-client.txt'",
         linked, "end\n"},
        {"Crash report saved to: " +
             (root / "elsewhere" / "crash-reports" / "crash-x-client.txt").string(),
         "[game",
         "[Varuno] 로그가 가리킨 충돌 보고서 crash-x-client.txt을 읽지 못했습니다. "
         "파일/권한/안전한 경로를 확인해 주세요. "
         "원본은 변경하지 않았습니다."},
        // The same file through "." and "..", as older games and servers print it.
        {"Crash report saved to: " + (game / "." / "crash-reports" / "..").string() +
             "/crash-reports/./crash-2026-01-01_10.00.00-client.txt",
         linked, "end\n"},
        // The loader's own report, named with no colon.
        {"[Render thread/FATAL] [net.minecraftforge.common.ForgeMod/]: Crash report saved to "
         "./crash-reports/crash-2026-01-01_10.00.01-fml.txt",
         "[로그가 연결한 충돌 보고서: crash-2026-01-01_10.00.01-fml.txt]\nloader report\n[실행 "
         "로그]\n",
         "end\n"},
        {"Crash report saved to: crash-x-server.txt", "[game",
         "[Varuno] 로그의 충돌 보고서 경로를 안전하게 연결하지 못했습니다. 원본은 변경하지 "
         "않았습니다."},
        {"Crash report saved to: crash-big-client.txt",
         "[로그가 연결한 충돌 보고서: crash-big-client.txt · 앞부분 96 KiB]\n" +
             std::string(98'304, 'r') + "\n[실행 로그]\n",
         "end\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "game-abc-r" + std::to_string(n++) + ".log";
        log(name, "start\n" + c.line + "\nend");
        const std::string text = read();
        EXPECT_EQ(diagnostics::read_run_texts(root, "abc", game)->shown, text) << c.line;
        EXPECT_TRUE(text.starts_with(c.starts)) << c.line << "\n" << text.substr(0, 300);
        EXPECT_TRUE(text.ends_with(c.ends))
            << c.line << "\n"
            << text.substr(text.size() - std::min<std::size_t>(text.size(), 300));
    }
}

TEST_F(InstanceLog, OneReadGivesTheTailAndTheWholeFileUpToItsBoundElseItsHeadAndTail) {
    struct Case {
        std::string body;
        std::string bounded;
        std::string tail;
    };
    // A bound of 8 bytes and a tail of 4: "가" is three bytes, cut at the end of the head or the
    // start of the tail.
    const Case cases[] = {
        {"", "", ""},
        {"123", "123", "123"},
        {"12345678", "12345678", "5678"},
        {"1234abcde", "1234\nbcde", "bcde"},
        {"12가bc가def", "12\uFFFD\n\uFFFDdef", "\uFFFDdef"},
        {"1가bcde", "1가bcde", "bcde"},
        {"12가xy", "12가xy", "\uFFFDxy"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path file = root / ("bounded-" + std::to_string(n++));
        write_file(file, c.body);
        const auto reads = diagnostics::read_log_reads(file, 8, 4);
        ASSERT_TRUE(reads) << c.body;
        EXPECT_EQ(reads->bounded, c.bounded) << c.body;
        EXPECT_EQ(reads->tail, c.tail) << c.body;
    }
    EXPECT_FALSE(diagnostics::read_log_reads(root / "missing", 8, 4));
}

// A cut that would split a credential's label or value starts past the value instead, so no bit
// of it is shown without the label that masks it.
TEST_F(InstanceLog, ACutNeverLeavesACredentialWithoutItsLabel) {
    const std::string label = "--accessToken ";
    const std::string value = "eyJ0eXAiOiJKV1QiLCJhbGciOiJSUzI1NiJ9.payload-x_sig";
    const std::string pad(70'000, 'A');
    const std::size_t secret = label.size() + value.size();
    for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{9}, label.size(),
                                  label.size() + 1, secret - 1, secret, secret + 1}) {
        // The last 64 KiB begin `cut` bytes into the label.
        const std::string rest =
            " after" + std::string(diagnostics::kLogTailBytes - secret + cut - 7, 'b') + "\n";
        const std::string body = pad + label + value + rest;
        const std::string expected =
            cut == 0 ? label + value + rest : rest.substr(cut > secret ? cut - secret : 0);
        const fs::path file = root / ("cut-" + std::to_string(cut));
        write_file(file, body);
        const auto tail = diagnostics::read_log_tail(file);
        ASSERT_TRUE(tail);
        EXPECT_EQ(*tail, expected) << cut;
        const auto reads = diagnostics::read_log_reads(file, 2 * diagnostics::kLogTailBytes,
                                                       diagnostics::kLogTailBytes);
        ASSERT_TRUE(reads);
        EXPECT_EQ(reads->tail, expected) << cut;
        EXPECT_EQ(reads->bounded, std::string(diagnostics::kLogTailBytes, 'A') + "\n" + expected)
            << cut;
    }
}

TEST_F(InstanceLog, TheWholeRunStaysBehindALinkedReport) {
    fs::create_directories(game / "crash-reports");
    write_file(game / "crash-reports" / "crash-a-client.txt", "report");
    const std::string body =
        "early cause\n" + std::string(70'000, '.') + "\nCrash report saved to: crash-a-client.txt";
    log("game-abc-j1.log", body);
    const auto texts = diagnostics::read_run_texts(root, "abc", game);
    ASSERT_TRUE(texts);
    EXPECT_EQ(texts->searched,
              "[로그가 연결한 충돌 보고서: crash-a-client.txt]\nreport\n[실행 "
              "로그]\n[game-abc-j1.log]\n" +
                  body + "\n");
    EXPECT_EQ(texts->shown, read());
    EXPECT_EQ(read().find("early cause"), std::string::npos);
}

}  // namespace
