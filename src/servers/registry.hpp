#pragma once
// The dedicated-server registry held in Core: the state word of every server started since the
// launcher started, the last console lines of each, the servers whose save-and-restart is under
// way, and the channel that carries every console and state line to the page. Nothing of it is
// stored: after a restart of the launcher every server is without state.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/broadcast.hpp"
#include "base/record.hpp"
#include "base/result.hpp"
#include "diagnostics/server_log.hpp"
#include "platform/files.hpp"

namespace varuno::servers {

inline constexpr std::size_t kConsoleChannelCapacity = 256;
inline constexpr std::size_t kConsoleLineLimit = 300;
inline constexpr std::string_view kStoppedState = "stopped";
inline constexpr std::string_view kStateLinePrefix = diagnostics::kServerStatePrefix;
inline constexpr std::string_view kNotRestartableSentence =
    "접속 가능한 서버만 저장 후 재시작할 수 있습니다. 진행 중인 작업을 기다려 주세요.";

// "queued", "installing", "starting", "running" and "stopping"; "stopped", "failed" and no
// state are not active.
bool is_active_state(std::string_view state);

// One console or status line of a server: the payload of "launcher:server".
struct ConsoleLine {
    std::string server_id;
    std::string status;
    std::string line;

    static constexpr std::string_view record_name = "ConsoleLine";
    static constexpr auto fields() {
        return std::make_tuple(record::field("server_id", &ConsoleLine::server_id),
                               record::field("status", &ConsoleLine::status),
                               record::field("line", &ConsoleLine::line));
    }
};

// A running server's standard input; one write at a time, whole.
struct ServerStdin {
    std::mutex mutex;
    platform::UniqueFd fd;
};

// Each member has its own mutex, held only for the lookup or change itself. The only nesting is
// the restart set before the state map; the console buffers and the state map are never held
// together.
class ServerRegistry {
  public:
    ServerRegistry() : lines_(kConsoleChannelCapacity) {}

    base::BroadcastChannel<ConsoleLine>& lines() { return lines_; }

    // Appends to the server's console (dropping its oldest line at the limit) and publishes the
    // line with the server's current state ("stopped" when it has none).
    void push_console_line(const std::string& server_id, std::string line);
    // Replaces the state and adds the state line, even when the state did not change.
    void set_server_state(const std::string& server_id, std::string_view state);
    // True while the server is in the restart set or its state is active.
    bool server_state(const std::string& server_id) const;
    // The plain state word; none for a server never started.
    std::optional<std::string> state_of(const std::string& server_id) const;
    // True while any server is in the restart set or any state is active.
    bool any_server_active() const;
    // Puts a running server that is not restarting yet into the restart set.
    Status check_restartable(const std::string& server_id);
    // Takes the server out of the restart set (the restart ended or was withdrawn).
    void end_restart(const std::string& server_id);

    bool restarting(const std::string& server_id) const;
    // Stores "queued" unless its state is active; no line is added.
    bool try_queue(const std::string& server_id);
    // Takes the server out of the restart set; false when it was not there.
    bool leave_restart(const std::string& server_id);
    void clear_console(const std::string& server_id);

    // The standard input of a running server, from its start until its exit is recorded.
    void set_input(const std::string& server_id, std::shared_ptr<ServerStdin> input);
    void remove_input(const std::string& server_id);
    std::shared_ptr<ServerStdin> input(const std::string& server_id) const;

    // A server this launcher started before it was killed, found running again: "starting" (its
    // ready line is still to be seen) with its process id and start time, without a console or
    // an input.
    void adopt(const std::string& server_id, std::int64_t pid, std::uint64_t start_time);
    std::optional<std::pair<std::int64_t, std::uint64_t>> adopted(
        const std::string& server_id) const;
    void forget_adopted(const std::string& server_id);

    // A copy of the server's console, oldest first; empty when it has none.
    std::vector<std::string> console_lines(const std::string& server_id) const;
    // Every state word, for the snapshot.
    std::map<std::string, std::string> states() const;

  private:
    base::BroadcastChannel<ConsoleLine> lines_;
    mutable std::mutex restarts_mutex_;
    std::set<std::string> restarts_;
    mutable std::mutex states_mutex_;
    std::map<std::string, std::string> states_;
    mutable std::mutex consoles_mutex_;
    std::map<std::string, std::deque<std::string>> consoles_;
    mutable std::mutex inputs_mutex_;
    std::map<std::string, std::shared_ptr<ServerStdin>> inputs_;
    mutable std::mutex adopted_mutex_;
    std::map<std::string, std::pair<std::int64_t, std::uint64_t>> adopted_;
};

}  // namespace varuno::servers
