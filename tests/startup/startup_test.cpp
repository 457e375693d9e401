// The real program, run as a child: start-failure reports, exit statuses and the self-test switch.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/core.hpp"
#include "app/startup.hpp"
#include "java/discovery.hpp"
#include "java/fake_java.hpp"
#include "support/testing.hpp"

using namespace varuno;
namespace vt = varuno::testing;
using vt::run_program;

namespace {

const std::string kNoDisplayReport =
    "Varuno를 시작하지 못했습니다.\n단계: L03 · 창 및 WebView 준비\n\nLinux 데스크톱 세션과 GTK 3, "
    "WebKitGTK 4.1 설치 상태를 확인해 주세요.\n다시 실행해도 같다면 이 단계 코드를 전달해 주세요.\n";

std::map<std::string, std::string> base_env(const vt::TempDir& dir) {
    return {{"HOME", (dir / "home").string()},
            {"XDG_DATA_HOME", (dir / "data").string()},
            {"TMPDIR", (dir / "tmp").string()},
            {"PATH", "/usr/bin:/bin"}};
}

void make_dirs(const vt::TempDir& dir) {
    for (const char* d : {"home", "data", "tmp"}) std::filesystem::create_directories(dir / d);
}

// A user id the user database answers nothing for on this machine, looked up when the test runs:
// any fixed one may have been given to a real user here.
std::optional<uid_t> unknown_user_id() {
    constexpr uid_t kFirst = 54321;
    constexpr uid_t kTries = 100000;
    for (uid_t uid = kFirst; uid < kFirst + kTries; ++uid)
        if (::getpwuid(uid) == nullptr) return uid;
    return std::nullopt;
}

}  // namespace

TEST(Startup, NoDisplayFailsAtTheWindowStage) {
    vt::TempDir dir;
    make_dirs(dir);
    auto outcome = run_program({VARUNO_BINARY}, base_env(dir));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, kNoDisplayReport);
    // Any other first argument, a case-folded switch among them, starts the application.
    for (const char* arg : {"--LINUX-CHECK", "--linux-check=1", "--linux-checks", "x"}) {
        auto other = run_program({VARUNO_BINARY, arg}, base_env(dir));
        EXPECT_EQ(other.status, 1) << arg;
        EXPECT_EQ(other.err, kNoDisplayReport) << arg;
    }
}

TEST(Startup, UnreadableLocationFilePrintsOnlyTheDataRootLine) {
    vt::TempDir dir;
    make_dirs(dir);
    auto app_dir = dir / "data" / app::kApplicationId;
    // A folder where the location file should be: it exists but cannot be read as a file.
    std::filesystem::create_directories(app_dir / "storage-location.json");
    auto outcome = run_program({VARUNO_BINARY}, base_env(dir));
    EXPECT_EQ(outcome.err, std::string(app::kDataRootFailureLine) + "\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.empty());
}

TEST(Startup, NoDataFolderFailsAtTheFirstStage) {
    if (geteuid() != 0) GTEST_SKIP() << "needs a user id without a home entry";
    const std::optional<uid_t> stranger = unknown_user_id();
    if (!stranger) GTEST_SKIP() << "every user id tried is known to the user database";
    vt::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    // The checkout may sit in a private folder the stranger cannot enter: it runs a copy.
    const auto binary = dir / "varuno";
    std::filesystem::copy_file(VARUNO_BINARY, binary);
    if (run_program({"/usr/bin/test", "-x", binary.string()}, {}, *stranger).status != 0)
        GTEST_SKIP() << "another user cannot reach the temporary folder " << dir.path();
    // No XDG_DATA_HOME, an empty HOME, and a user id the user database does not know.
    auto outcome = run_program({binary.string()},
                               {{"HOME", ""}, {"XDG_DATA_HOME", "relative/path"}}, *stranger);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "Varuno를 시작하지 못했습니다.\n단계: L01 · 사용자 데이터 위치 확인\n\n원인은 아직 확인되지 "
              "않았습니다.\n다시 실행해도 같다면 이 단계 코드를 전달해 주세요.\n");
}

TEST(Startup, SelfTestRunsEveryCheckAndPrintsTheFixedReport) {
    vt::TempDir dir;
    make_dirs(dir);
    auto env = base_env(dir);
    // A runtime of our own beside whatever the machine has.
    java::test::fake_jdk(dir / "jdk", "21", "21.0.5");
    env["JAVA_HOME"] = (dir / "jdk/21").string();
    // Further arguments, even a case-folded switch, change nothing.
    auto outcome = run_program({VARUNO_BINARY, "--linux-check", "--LINUX-CHECK", "extra"}, env);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");

    java::JavaSearchPlaces places{env["JAVA_HOME"], env["PATH"], {"/usr/lib/jvm", "/usr/java"}};
    nlohmann::json found = nlohmann::json::array();
    for (const auto& runtime : java::find_java_runtimes(places)) found.push_back(runtime.version + " (" + runtime.arch + ")");
    EXPECT_NE(std::find(found.begin(), found.end(), "21.0.5 (amd64)"), found.end());
    EXPECT_EQ(outcome.out,
              R"({"arch":"x86_64","game_started":false,"gui_tested":false,"instance":true,"java":)" + found.dump() +
                  R"(,"launch_arguments":true,"os":"linux","settings":true,"sqlite_reopen":true,"version":"0.3.0",)"
                  R"("volume_readable":true,"windows_auto_update":false})"
                  "\n");
    // The throw-away check folder is gone afterwards.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

TEST(Startup, SelfTestFailsWhenTheTemporaryFolderCannotBeWritten) {
    vt::TempDir dir;
    make_dirs(dir);
    auto env = base_env(dir);
    env["TMPDIR"] = (dir / "missing").string();
    auto outcome = run_program({VARUNO_BINARY, "--linux-check"}, env);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "Linux 진단 실패: No such file or directory\n");
}

TEST(Startup, ADataFolderHeldByAnotherLauncherIsTheWholeAnswer) {
    const char* display = std::getenv("DISPLAY");
    if (!display) GTEST_SKIP() << "no display";
    vt::TempDir dir;
    make_dirs(dir);
    const auto root = dir / "data" / app::kApplicationId / "VarunoData";
    std::filesystem::create_directories(root);
    const int held = ::open((root / app::kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    auto env = base_env(dir);
    env["DISPLAY"] = display;
    for (const char* name : {"XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
        if (const char* value = std::getenv(name)) env[name] = value;
    auto outcome = run_program({VARUNO_BINARY}, env, std::nullopt, std::chrono::seconds(60));
    ::close(held);
    EXPECT_EQ(outcome.status, 1);
    const std::string report = "Varuno를 시작하지 못했습니다.\n단계: L04 · 런처 저장소 및 설정 열기\n\n" +
                               std::string(app::kLockHeldSentence) + "\n";
    EXPECT_TRUE(outcome.err.ends_with(report)) << outcome.err;
    EXPECT_EQ(outcome.err.find("원인은"), std::string::npos) << outcome.err;
}

TEST(Startup, StageBytesMapToReportedCodes) {
    const std::uint8_t expected[] = {3, 3, 3, 3, 4, 5, 6, 3, 3};
    for (std::uint8_t b = 0; b < 9; ++b) EXPECT_EQ(app::stage_code(b), expected[b]) << int(b);
    EXPECT_EQ(app::stage_code(255), 3);
}
