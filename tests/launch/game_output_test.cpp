// A game's output and exit: lines into the game log with the token hidden, cut pieces of
// endless lines, and the end of a run, with the stand-in game as a real child.
#include "launch/game_output.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <optional>

#include "base/runtime.hpp"
#include "base/text.hpp"
#include "fakes/java_stand_in.hpp"
#include "instances/launch_options.hpp"
#include "support/process_gone.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using namespace varuno::launch;

namespace {

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(RedactSecret, HidesEveryOccurrenceAndNothingElse) {
    struct Case {
        std::string line, secret, expected;
    };
    const Case cases[] = {
        {"a SECRET b SECRET\n", "SECRET", "a [REDACTED] b [REDACTED]\n"},
        {"aaa", "aa", "[REDACTED]a"},
        {"nothing here", "SECRET", "nothing here"},
        {"", "SECRET", ""},
        // An empty secret is nothing to hide (and must not loop for ever).
        {"abc", "", "abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(redact_secret(c.line, c.secret), c.expected) << c.line;
}

std::vector<std::string> pieces_of(OutputLines& lines, std::string_view stream, std::size_t chunk) {
    std::vector<std::string> pieces;
    auto emit = [&](std::string piece) { pieces.push_back(std::move(piece)); };
    for (std::size_t at = 0; at < stream.size(); at += chunk) lines.feed(stream.substr(at, chunk), emit);
    lines.finish(emit);
    return pieces;
}

// A token that runs across a cut is still hidden, wherever the cut falls and however the
// stream arrives.
// Both readers share one watch: the first ready line raises the one notice; later ones, long
// lines and lines after the watch stopped waiting raise none.
TEST(ReadyWatch, TheFirstReadyLineRaisesTheOneNotice) {
    const std::string ready = "[12:34:56] [Render thread/WARN] [ModernFix/]: Game took 12.5 seconds to start";
    ReadyWatch watch;
    watch.name = "Pack";
    watch.is_ready = instances::launch_window::is_ready_signal_line;
    std::vector<std::string> sent;
    watch.notify = [&](std::string line) { sent.push_back(std::move(line)); };
    record_game_output_line(watch, "[12:34:55] [main/INFO]: Loading\n");
    record_game_output_line(watch, std::string(kReadyLineLimit + 1, 'x'));
    EXPECT_TRUE(sent.empty());
    record_game_output_line(watch, "\x1b[33m" + ready + "\x1b[0m\r\n");
    record_game_output_line(watch, ready + "\n");
    EXPECT_EQ(sent, std::vector<std::string>{"ready:Pack · ModernFix 초기 로딩 완료"});

    ReadyWatch ended;
    ended.is_ready = watch.is_ready;
    ended.notify = watch.notify;
    ended.waiting = false;
    record_game_output_line(ended, ready);
    EXPECT_EQ(sent.size(), 1u);
}

TEST(OutputLines, ATokenAcrossACutStaysHidden) {
    const std::string token = "SECRET";
    for (std::size_t at = 0; at < 20; ++at) {
        for (std::size_t chunk : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
            std::string stream = std::string(at, 'x') + token + std::string(30, 'y') + token + "\nend";
            OutputLines lines(token, 16);
            std::string joined;
            for (const auto& piece : pieces_of(lines, stream, chunk)) joined += piece;
            EXPECT_EQ(count(joined, token), 0u) << at << "/" << chunk;
            EXPECT_EQ(joined, redact_secret(stream, token)) << at << "/" << chunk;
        }
    }
}

// A valid character is never cut in two: the bytes of one that would straddle a cut go with the
// next piece, as a token's do, wherever the cut falls and however the stream arrives.
TEST(OutputLines, ACutNeverSplitsACharacter) {
    const std::string text = "한글 €uro 𝄞 ñ";  // characters of 3, 3, 4 and 2 bytes
    for (const std::string& token : {std::string(kOfflineToken), std::string("SECRET")}) {
        for (std::size_t at = 0; at < 20; ++at) {
            for (std::size_t chunk : {std::size_t(1), std::size_t(5), std::size_t(4096)}) {
                const std::string stream =
                    std::string(at, 'x') + text + text + token + text + text + "\nend";
                OutputLines lines(token, 16);
                std::string joined;
                for (const auto& piece : pieces_of(lines, stream, chunk)) {
                    EXPECT_TRUE(base::is_valid_utf8(piece)) << at << "/" << chunk << ": " << piece;
                    joined += piece;
                }
                const std::string hidden =
                    token == kOfflineToken ? stream : redact_secret(stream, token);
                EXPECT_EQ(joined, hidden) << token << " " << at << "/" << chunk;
            }
        }
    }
}

TEST(OutputLines, LinesKeepTheirEndsAndTheOfflineTokenHidesNothing) {
    OutputLines lines(kOfflineToken);
    const auto pieces = pieces_of(lines, "line 0\r\nsecond 00\nlast without end", 5);
    EXPECT_EQ(pieces, (std::vector<std::string>{"line 0\r\n", "second 00\n", "last without end"}));
}

// An endless line leaves in pieces of the limit while it arrives, so the reader holds at most
// one piece and a read.
TEST(OutputLines, AFloodWithoutLineFeedLeavesInPiecesAsItComes) {
    OutputLines lines("0");
    std::size_t emitted = 0, largest = 0;
    auto emit = [&](std::string piece) {
        emitted += piece.size();
        largest = std::max(largest, piece.size());
    };
    const std::string chunk(kOutputReadBuffer, 'f');
    const std::size_t total = 8 * kLinePieceLimit + 100;
    std::size_t fed = 0;
    while (fed < total) {
        const std::size_t n = std::min(chunk.size(), total - fed);
        lines.feed(std::string_view(chunk).substr(0, n), emit);
        fed += n;
        ASSERT_LE(fed - emitted, kLinePieceLimit) << "bytes held back grow with the flood";
    }
    lines.finish(emit);
    EXPECT_EQ(emitted, total);
    EXPECT_EQ(largest, kLinePieceLimit);
}

// The stand-in game started as the launch starts it, watched to its end.
struct WatchedGame : ::testing::Test {
    static inline std::optional<varuno::testing::TempDir> classes;
    static void SetUpTestSuite() {
        classes.emplace();
        ASSERT_TRUE(varuno::testing::compile_java_stand_in("game/FakeGame.java", classes->path()));
    }
    static void TearDownTestSuite() { classes.reset(); }

    varuno::testing::TempDir dir;
    pid_t pid = -1;

    struct Ended {
        GameOutcome outcome;
        bool gone_first = false;
        std::string log;
    };

    std::future<Ended> start(const std::vector<std::string>& properties, const std::string& token,
                             std::chrono::milliseconds grace = kReaderGrace,
                             std::shared_ptr<ReadyWatch> watch = nullptr,
                             std::uint64_t log_limit = kGameLogLimit) {
        platform::ProcessSpec spec;
        spec.program = "java";
        spec.args = properties;
        spec.args.insert(spec.args.end(), {"-cp", classes->path().string(), "FakeGame", "--username", "Steve",
                                           "--accessToken", token});
        spec.in = platform::Stdio::null;
        spec.working_directory = dir.path();
        spec.outlives_handle = true;
        auto child = platform::ChildProcess::spawn(spec);
        EXPECT_TRUE(child) << child.error().message;
        pid = child->pid();
        auto log = GameLog::create(dir / "game.log", log_limit);
        EXPECT_TRUE(log);
        auto ended = std::make_shared<std::promise<Ended>>();
        auto gone = std::make_shared<std::atomic<bool>>(false);
        GameExitHooks hooks;
        hooks.game_gone = [gone] { gone->store(true); };
        hooks.run_closed = [ended, gone, path = dir / "game.log"](const GameOutcome& outcome) {
            ended->set_value({outcome, gone->load(), varuno::testing::read_file(path)});
        };
        watch_game(base::shared_runtime().workers().get_executor(), std::move(*child), *log, token,
                   std::move(watch), std::move(hooks), grace);
        return ended->get_future();
    }

    Ended wait(std::future<Ended>& run) {
        EXPECT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        return run.get();
    }
};

TEST_F(WatchedGame, TheLogHoldsEveryLineWithTheTokenHiddenAndTheExitLast) {
    const std::string token(300, 't');
    auto run = start({"-Dfakegame.exit=3"}, token);
    const Ended ended = wait(run);
    EXPECT_FALSE(ended.outcome.success);
    EXPECT_EQ(ended.outcome.message, "Minecraft가 종료 코드 3로 종료되었습니다. 실행 로그를 확인해 주세요.");
    EXPECT_TRUE(ended.gone_first);
    EXPECT_EQ(ended.log.find(token), std::string::npos);
    EXPECT_NE(ended.log.find("[main/INFO]: token [REDACTED] seen twice [REDACTED]\n"), std::string::npos);
    EXPECT_NE(ended.log.find("[render/WARN]: session [REDACTED]\n"), std::string::npos);
    EXPECT_NE(ended.log.find("bad \xEF\xBF\xBD\xEF\xBF\xBD utf8\n"), std::string::npos);
    EXPECT_NE(ended.log.find("[main/INFO]: " + std::string(5000, 'x') + "\n"), std::string::npos);
    EXPECT_TRUE(ended.log.ends_with("last line without a line feed" + ended.outcome.message)) << ended.log;
}

TEST_F(WatchedGame, AnOfflineTokenLeavesTheLinesAsTheyAre) {
    auto run = start({}, "0");
    const Ended ended = wait(run);
    EXPECT_TRUE(ended.outcome.success);
    EXPECT_EQ(ended.outcome.message, "게임을 정상 종료했습니다. (종료 코드 0)");
    EXPECT_NE(ended.log.find("[main/INFO]: token 0 seen twice 0\n"), std::string::npos);
}

// Past its cap the log takes one marker line and no more output, while the lines still reach
// the ready watch; the exit sentence comes after the marker.
TEST_F(WatchedGame, PastTheCapTheLogStopsButTheReadyWatchStillSeesTheLines) {
    const fs::path running = dir / "running";
    varuno::testing::write_file(running, "");
    auto watch = std::make_shared<ReadyWatch>();
    watch->name = "Pack";
    watch->is_ready = [](std::string_view line) { return line.ends_with("(ready)"); };
    auto notice = std::make_shared<std::promise<std::string>>();
    watch->notify = [notice](std::string line) { notice->set_value(std::move(line)); };
    // Room for the first line or two of the game, not for its ready line.
    constexpr std::uint64_t kLimit = 70;
    auto run = start({"-Dfakegame.wait=" + running.string()}, "0", kReaderGrace, watch, kLimit);
    auto seen = notice->get_future();
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(seen.get(), "ready:Pack · ModernFix 초기 로딩 완료");
    fs::remove(running);
    const Ended ended = wait(run);
    const std::string marker(platform::kLogCutMarker);
    EXPECT_EQ(count(ended.log, marker), 1u) << ended.log;
    EXPECT_TRUE(ended.log.ends_with(marker + ended.outcome.message)) << ended.log;
    EXPECT_LE(ended.log.size(), kLimit + marker.size() + ended.outcome.message.size());
    EXPECT_EQ(ended.log.find("(ready)"), std::string::npos);
}

// A process the game started keeps both pipes open long after the game exited: the run still
// ends once the grace period is over, with the exit sentence last.
TEST_F(WatchedGame, AChildHoldingThePipesDoesNotKeepTheRunOpen) {
    auto run = start({"-Dfakegame.child=600"}, "0", std::chrono::milliseconds(500));
    const Ended ended = wait(run);
    EXPECT_TRUE(ended.outcome.success);
    EXPECT_TRUE(ended.log.ends_with("last line without a line feed" + ended.outcome.message)) << ended.log;
    // The child is still running in the game's group; it goes with the test.
    ASSERT_EQ(::kill(-pid, SIGKILL), 0);
}

}  // namespace
