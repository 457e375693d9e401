#pragma once
// The dedicated-server registry held in Core: console and status lines for the page and the
// current state word of every server the registry knows.

#include <map>
#include <mutex>
#include <string>

#include "base/broadcast.hpp"
#include "base/record.hpp"

namespace varuno::servers {

inline constexpr std::size_t kConsoleChannelCapacity = 256;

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

class ServerRegistry {
public:
    ServerRegistry() : lines_(kConsoleChannelCapacity) {}

    base::BroadcastChannel<ConsoleLine>& lines() { return lines_; }

    void set_state(const std::string& server_id, std::string state);
    std::map<std::string, std::string> states() const;
    // True while a server is being prepared or its process is alive.
    bool any_server_active() const;

private:
    base::BroadcastChannel<ConsoleLine> lines_;
    mutable std::mutex states_mutex_;
    std::map<std::string, std::string> states_;
};

}  // namespace varuno::servers
