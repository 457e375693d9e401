// A server's latest session: its console lines first, else the log file after the last session
// header, with the server's own crash report and every token masked.
#include "diagnostics/server_log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "diagnostics/instance_log.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;

namespace {

struct ServerLog : ::testing::Test {
    varuno::testing::TempDir dir;
    fs::path server = dir.path();
    std::string read(const std::vector<std::string>& lines = {}) {
        auto text = diagnostics::read_server_session_log(server, lines);
        EXPECT_TRUE(text) << text.error().message;
        return text.value_or("");
    }
    void file(const std::string& body) {
        varuno::testing::write_file(server / "launcher-server.log", body);
    }
};

TEST_F(ServerLog, TheLatestSessionOnly) {
    EXPECT_EQ(read(), diagnostics::kNoLogText);
    file(
        "old start\n[Varuno server session 1]\nFAILED TO BIND TO PORT\n[Varuno server session 2]\n"
        "[Server thread/INFO]: Done (2.1s)! token:abc\n");
    EXPECT_EQ(read(), "[Server thread/INFO]: Done (2.1s)! token:[가림]\n");
    // A header without its closing bracket and line end leaves the whole tail.
    file("before\n[Varuno server session 3");
    EXPECT_EQ(read(), "before\n[Varuno server session 3");
    file("no header at all\n");
    EXPECT_EQ(read(), "no header at all\n");
    // Buffered console lines win over the file; the launcher's state lines alone, as a server
    // found again after a restart of the launcher has, are no output of the server's.
    EXPECT_EQ(read({"[Server thread/INFO]: Starting", "access_token=zz"}),
              "[Server thread/INFO]: Starting\naccess_token=[가림]");
    EXPECT_EQ(read({"[Varuno] 서버 상태: running", "", std::string(diagnostics::kFoundAgainExit)}),
              "no header at all\n");
    EXPECT_EQ(read({"[Varuno] 서버 상태: failed", "서버를 시작하지 못했습니다."}),
              "[Varuno] 서버 상태: failed\n서버를 시작하지 못했습니다.");
}

TEST_F(ServerLog, TheServersCrashReport) {
    fs::create_directories(server / "crash-reports");
    varuno::testing::write_file(server / "crash-reports" / "crash-2026-12-19_17.00.00-server.txt",
                                "---- Minecraft Crash Report ----\nclient_secret=s3cret\n");
    const std::string linked =
        read({"[Server thread/ERROR]: This crash report has been saved to: " +
                  (server / "crash-reports" / "crash-2026-12-19_17.00.00-server.txt").string(),
              "--accessToken abc"});
    EXPECT_TRUE(linked.starts_with(
        "[로그가 연결한 충돌 보고서: crash-2026-12-19_17.00.00-server.txt]\n"
        "---- Minecraft Crash Report ----\nclient_secret=[가림]\n\n[실행 로그]\n"))
        << linked;
    EXPECT_TRUE(linked.ends_with("--accessToken [가림]")) << linked;
    // Servers up to 1.20.4 print the folder with a "/./" in it.
    const std::string dotted = read(
        {"[Server thread/ERROR]: This crash report has been saved to: " +
         (server / "." / "crash-reports" / "crash-2026-12-19_17.00.00-server.txt").string()});
    EXPECT_TRUE(dotted.starts_with(
        "[로그가 연결한 충돌 보고서: crash-2026-12-19_17.00.00-server.txt]\n"))
        << dotted;
    // A client report is refused for a server.
    const std::string refused = read({"Crash report saved to: crash-x-client.txt token:abc"});
    EXPECT_EQ(refused,
              "Crash report saved to: crash-x-client.txt token:[가림]\n[Varuno] 로그의 충돌 보고서 "
              "경로를 안전하게 "
              "연결하지 못했습니다. 원본은 변경하지 않았습니다.");
}

// A start that is queued or installing has begun no session in the file: its console, which
// the start cleared, goes after the file's last session instead of hiding it.
TEST_F(ServerLog, AStartBeforeItsSessionKeepsTheLastOne) {
    file("old run\n[Varuno server session 1]\n[12:00:01 ERROR]: **** FAILED TO BIND TO PORT!\n");
    const std::vector<std::string> console = {"[Varuno] 서버 상태: installing",
                                              "[설치] Downloading installer"};
    const auto pending = diagnostics::read_server_session_texts(server, console, true);
    ASSERT_TRUE(pending);
    const std::string whole =
        "[12:00:01 ERROR]: **** FAILED TO BIND TO PORT!\n[Varuno] 서버 상태: installing\n"
        "[설치] Downloading installer";
    EXPECT_EQ(pending->searched, whole);
    EXPECT_EQ(pending->shown, whole);
    // Another run's console stands alone, as before.
    const auto other = diagnostics::read_server_session_texts(server, console);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->searched, "[Varuno] 서버 상태: installing\n[설치] Downloading installer");
}

// The diagnosis's whole session: the file's session with the console lines it does not hold
// after it, each of the file's lines where it stands, repeats included.
TEST(ServerConsoleJoin, TheFileKeepsItsLinesAndTheConsoleAddsOnlyItsOwn) {
    const std::string state = "[Varuno] 서버 상태: stopping";
    // A server that prints one line over and over, its console holding the last 300.
    std::string spam;
    for (int i = 0; i < 600; ++i)
        spam += (i % 50 == 7 ? "saved " + std::to_string(i) : "tick") + "\n";
    std::vector<std::string> spam_console;
    for (std::string_view line : base::split_at(spam, '\n'))
        if (!line.empty()) spam_console.emplace_back(line);
    spam_console.erase(spam_console.begin(), spam_console.end() - 300);
    struct Case {
        const char* name;
        std::string session;
        std::vector<std::string> console;
        std::optional<std::string> joined;
    };
    const Case cases[] = {
        {"the console holds the file's last lines", "a\nb\nc\n", {"b", "c"}, "a\nb\nc\n"},
        {"a line the file repeats earlier", "x\na\nx\nb\nx\n", {"b", "x"}, "x\na\nx\nb\nx\n"},
        {"the launcher's own lines go after the file", "a\nb\n", {"a", state, "b"},
         "a\nb\n" + state},
        {"the file has lines the console has not yet", "a\nb\nc\n", {"a", "b"}, "a\nb\nc\n"},
        {"lines the file did not get yet", "a\nb\n", {"b", "c"}, "a\nb\nc"},
        {"trailing spaces and CR the console trims", "a \r\nb\t\r\n", {"a", "b"},
         "a \r\nb\t\r\n"},
        {"two streams that crossed on their way", "a\nb\nc\nd\n", {"b", "a", "c", "d"},
         "a\nb\nc\nd\na"},
        {"another run's session", "a\nb\n", {state, "서버를 시작하지 못했습니다."}, std::nullopt},
        {"blank lines alone prove nothing", "a\n\nb\n", {"", state}, std::nullopt},
        {"a session of repeated lines", spam, spam_console, spam},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diagnostics::join_console(c.session, c.console), c.joined) << c.name;
}

}  // namespace
