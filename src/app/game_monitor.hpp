#pragma once
// Live monitoring of the games this launcher started: one session for the whole launcher,
// opened for one instance, samples the tracked processes of that instance on request. The slot
// in Core is held only to look the session up or swap it; a sample's reads happen under the
// session's own lock, so starting or stopping (the window's thread) never waits for one.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/helpers.hpp"
#include "base/clock.hpp"
#include "base/result.hpp"
#include "platform/system_info.hpp"

namespace varuno::app {

class Core;

// A sample answer is computed at most this often per session; faster calls get the last one.
inline constexpr float kMonitorSampleSeconds = 1.0f;

namespace sentence {
inline constexpr const char* monitor_off = "성능 모니터링을 먼저 켜 주세요.";
inline constexpr const char* monitor_replaced =
    "성능 모니터링 세션이 바뀌었습니다. 다시 켜 주세요.";
}  // namespace sentence

struct MonitorSession {
    std::string token;
    std::string instance_id;

    // Serialises the samples of this session; taken after the slot has been let go.
    std::mutex work;
    platform::ProcessReader reader;
    std::vector<GameSample> cached;
    std::optional<base::Clock::Instant> last_sample;
    std::vector<ProcessKey> previous;
};

// Opens a session for a stored instance (running or not) in place of any other; its token.
Result<std::string> start_monitor_session(Core& core, std::string_view instance_id);
// The instance's tracked games now: memory, CPU (from the second sample that saw the game) and
// run time.
Result<std::vector<GameSample>> sample_monitor_session(Core& core, std::string_view token);
// Ends the session when the token is still its own; any other token changes nothing.
void stop_monitor_session(Core& core, std::string_view token);

}  // namespace varuno::app
