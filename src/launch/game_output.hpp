#pragma once
// A running game's output and exit. Two readers copy the game's standard output and error into
// its game log line by line, with the account's access token hidden; the exit waiter waits for
// the process, gives the readers a bounded grace period to drain (a process the game started may
// hold the pipes open for ever), writes the exit sentence as the log's last text and hands the
// end of the run to the caller.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "base/result.hpp"
#include "platform/capped_log.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace varuno::launch {

inline constexpr std::string_view kRedacted = "[REDACTED]";
// The token an offline profile puts on the command line: nothing secret to hide.
inline constexpr std::string_view kOfflineToken = "0";
// A line without a line feed is cut into pieces of this size.
inline constexpr std::size_t kLinePieceLimit = 1024 * 1024;
inline constexpr std::size_t kOutputReadBuffer = 8192;
// How long the readers may still drain after the game's process has exited.
using platform::kReaderGrace;
// What one game log may hold; output past it still reaches the ready watch.
inline constexpr std::uint64_t kGameLogLimit = 32ull * 1024 * 1024;
// Longer lines never count as the game-ready line.
inline constexpr std::size_t kReadyLineLimit = 240;

// Every non-overlapping occurrence of the secret replaced by "[REDACTED]"; an empty secret leaves
// the line as it is.
std::string redact_secret(std::string_view line, std::string_view secret);

// The run's game log: one file shared by both readers and the exit waiter, each write whole
// under the lock, so lines of the two streams interleave only between lines. Past its cap it
// takes one marker line and no more output.
class GameLog {
  public:
    // Creates the file empty (an existing one is truncated).
    static Result<std::shared_ptr<GameLog>> create(const std::filesystem::path& path,
                                                   std::uint64_t limit = kGameLogLimit);
    // A write error is dropped: the game goes on.
    void write(std::string_view bytes) { log_.write(bytes); }
    // The exit sentence, the log's last text: after the marker too.
    void write_exit(std::string_view bytes) { log_.write_last(bytes); }

  private:
    GameLog(platform::UniqueFd fd, std::uint64_t limit) : log_(std::move(fd), limit) {}
    platform::CappedLog log_;
};

// Splits one stream into lines (line end kept) and hides the token. A line longer than the
// piece limit is cut; the last (token length - 1) bytes before a cut stay for the next piece,
// so a token across the cut is still found, and so do the first bytes of a character the cut
// would split. Holds at most one piece and a read.
class OutputLines {
  public:
    using Emit = std::function<void(std::string piece)>;
    // The offline token "0" and an empty one hide nothing.
    explicit OutputLines(std::string_view token, std::size_t piece_limit = kLinePieceLimit);

    void feed(std::string_view bytes, const Emit& emit);
    // The end of the stream: a last line without a line feed.
    void finish(const Emit& emit);

  private:
    // Emits pending_ from start_ up to `until` (or past it, to the end of a token that begins
    // before it), looking no further than `cut`.
    void emit_piece(std::size_t cut, std::size_t until, const Emit& emit);
    std::string secret_;
    std::size_t limit_;
    std::string pending_;
    std::size_t start_ = 0;  // pending_ before this was emitted
    std::size_t scanned_ = 0;  // pending_ from start_ to here holds no line feed
};

// One launch's ready notice: sent once, for the first short line that `is_ready` accepts
// before the game ends.
struct ReadyWatch {
    std::string name;
    std::function<void(std::string line)> notify;
    // The line without its line end and colour codes matches the ready signal.
    std::function<bool(std::string_view line)> is_ready;
    std::atomic<bool> waiting{true};
};

void record_game_output_line(ReadyWatch& watch, std::string_view line);

// How a run ended, in the words of the job and the game log.
struct GameOutcome {
    bool success = false;
    std::string message;
};
GameOutcome classify_game_exit(const Result<platform::ExitStatus>& status);

struct GameExitHooks {
    // The process has ended; the readers may still be draining.
    std::function<void()> game_gone;
    // The exit sentence is the log's last text; the run is over.
    std::function<void(const GameOutcome& outcome)> run_closed;
};

// Starts both readers and the exit waiter for a started game and returns at once. The child
// must have been started with both output streams piped.
void watch_game(boost::asio::any_io_executor executor, platform::ChildProcess child,
                std::shared_ptr<GameLog> log, std::string token, std::shared_ptr<ReadyWatch> watch,
                GameExitHooks hooks, std::chrono::milliseconds grace = kReaderGrace);

}  // namespace varuno::launch
