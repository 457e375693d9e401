#pragma once
// A running server process: its output as console and log lines, the ready line, its standard
// input for console commands, and its end as the final state. Nothing here ends a server by
// force; a server stops when it obeys "stop" or ends by itself.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "servers/registry.hpp"
#include "servers/run/own_log.hpp"
#include "servers/run/server_marker.hpp"

namespace varuno::servers {

inline constexpr std::string_view kServerLogName = "launcher-server.log";
// The log is rotated past this size: the full one becomes "launcher-server.log.1".
inline constexpr std::uint64_t kServerLogRotateBytes = 16ull * 1024 * 1024;
inline constexpr std::size_t kServerCommandLimit = 2048;
inline constexpr std::string_view kReadyStart = "Done (";
inline constexpr std::string_view kReadyEnd = ")! For help, type \"help\"";

namespace sentence {
inline constexpr std::string_view clean_exit = "서버를 정상 종료했습니다.";
inline constexpr std::string_view abnormal_exit =
    "서버가 비정상 종료되었습니다. 서버 콘솔을 확인해 주세요.";
inline constexpr std::string_view abnormal_exit_code =
    "서버가 비정상 종료되었습니다 (종료 코드 {}). 서버 콘솔을 확인해 주세요.";
inline constexpr std::string_view not_ready = "서버가 아직 준비되지 않았습니다.";
inline constexpr std::string_view one_line = "한 줄의 서버 명령만 입력해 주세요.";
}  // namespace sentence

// The server's own ready line: "Done (" then ")! For help, type "help"" later in the line,
// behind whatever log prefix the software prints.
bool is_ready_line(std::string_view text);

// `launcher-server.log` of a server folder, opened for appending and shared by the start (its
// session header) and both output readers; each write lands whole. Past the rotation size the
// file is renamed to "<name>.1" (replacing an older one) and a new one begins.
class ServerLog {
  public:
    static Result<std::shared_ptr<ServerLog>> open(const std::filesystem::path& path,
                                                   std::uint64_t rotate_at = kServerLogRotateBytes);
    Status write(std::string_view text);

  private:
    ServerLog(std::filesystem::path path, platform::UniqueFd fd, std::uint64_t size,
              std::uint64_t rotate_at)
        : path_(std::move(path)), fd_(std::move(fd)), size_(size), rotate_at_(rotate_at) {}
    std::mutex mutex_;
    std::filesystem::path path_;
    platform::UniqueFd fd_;
    std::uint64_t size_;
    const std::uint64_t rotate_at_;
};

// Writes one command line to the server's standard input; a command that is exactly "stop"
// (trimmed) sets "stopping" once it has been written. A closed input is a failure, never a signal.
Status send_server_command(ServerRegistry& registry, const std::string& server_id,
                           std::string_view text);
// The user's own commands: a "stop" also withdraws a save-and-restart in progress.
Status issue_console_command(ServerRegistry& registry, const std::string& server_id,
                             std::string_view text);

// How a server's process ended: clean (exit code 0) or not, and the sentence that says so, with
// the exit code of an abnormal end (128 and the signal's number for an end by a signal).
struct ServerExit {
    bool clean = false;
    std::string sentence;
};
ServerExit classify_server_exit(const Result<platform::ExitStatus>& status);

// How a watched server reports its end beyond the registry.
struct ServerWatch {
    std::string server_id;
    std::shared_ptr<ServerLog> log;
    // The server folder, whose run marker goes when the end is recorded.
    std::filesystem::path folder;
    // After the state is set: the job's end (clean or not, with the exit sentence).
    std::function<void(bool clean, std::string_view message)> exited;
    // The registry, or none once its owner has gone.
    std::function<std::shared_ptr<ServerRegistry>()> registry;
};

// Reads the started server's output on a thread of its own until the server exits and the
// readers have drained, then removes its input, calls `exited` and sets "stopped" or "failed";
// an abnormal end's sentence follows the state line in the console.
// Both output streams must be pipes.
void watch_server(platform::ChildProcess child, ServerWatch watch);

// How often a server found again looks at its own log until it is ready.
inline constexpr std::chrono::milliseconds kAdoptedLogPoll{500};

// Waits on a thread of its own for a server found running again (no child of ours) to end: it is
// "starting" until its own log shows this run's ready line, then "running". At its end its
// marker goes and `exited` tells its job (clean when the launcher asked for it or its own log
// shows it obeyed a stop, with the line saying its exit code is unknown); then such an end
// ("stopping", or OwnLogReadiness::stopped_itself) is "stopped", any other "failed" with that
// line.
void watch_adopted_server(std::string server_id, std::filesystem::path folder, ServerMarker marker,
                          std::function<std::shared_ptr<ServerRegistry>()> registry,
                          std::function<void(bool clean, std::string_view message)> exited = {});

}  // namespace varuno::servers
