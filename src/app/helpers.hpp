#pragma once
// Small stateless helpers, each carrying one exact rule of a feature.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/record.hpp"
#include "base/result.hpp"

namespace re2 {
class RE2;
}

namespace varuno::app {

// Lower-case hexadecimal text of a SHA-256 digest (64 characters).
std::string to_hex_lower(std::span<const unsigned char, 32> digest);
// Lower-case hexadecimal text of a SHA-1 digest (40 characters).
std::string sha1_to_hex(std::span<const unsigned char, 20> digest);

// The server settings writer refuses values holding a NUL byte.
bool contains_nul(std::string_view text);

enum class VersionMatch { yes, no, undecided };

// Whether a mod's declared game-version requirement names exactly `game_version`. Only exact
// versions (digits and dots, one leading "=" allowed on a lone text) decide; ranges, wildcards and
// anything else leave it undecided. `value` is null when the mod declares nothing.
VersionMatch json_array_find_text(const nlohmann::json* value, std::string_view game_version);

// The canonical absolute path of a candidate Java executable, or nothing when it cannot be
// resolved.
std::optional<std::filesystem::path> java_probe_helper(const std::filesystem::path& candidate);

// "journal.json" inside an update-record folder, joined by the safe-path rule.
Result<std::filesystem::path> update_journal_path(
    const std::filesystem::path& update_record_folder);

// The members of a diagnosis finding that the AI helper's questions quote.
struct Finding {
    std::string title;
    std::string observed;
    std::string possible_cause;
    std::vector<std::string> steps;
};

// "title: observed. 원인 후보: cause. 안전한 확인: step; step".
std::string finding_line(const Finding& finding);
// One line per finding, in order.
std::vector<std::string> finding_lines(std::span<const Finding> findings);

// True when the entry's file name (invalid UTF-8 replaced) matches the first, second or third
// expression, tested in that order.
bool diagnostics_text_helper(const std::filesystem::directory_entry& entry, const re2::RE2& first,
                             const re2::RE2& second, const re2::RE2& third);

// One process as the system-information reader reported it at its last refresh.
struct ProcessEntry {
    std::uint32_t pid = 0;
    std::uint64_t start_time = 0;    // seconds since the Unix epoch; 0 when unknown
    std::uint64_t memory_bytes = 0;  // resident memory
    float cpu_usage = 0;             // percent of one CPU since the previous refresh
    std::uint64_t run_time = 0;      // whole seconds
};

// A process id with the start time recorded for it, which tells a reused id apart.
struct ProcessKey {
    std::uint32_t pid = 0;
    std::uint64_t start_time = 0;
    bool operator==(const ProcessKey&) const = default;
};

// What the monitor knows at one sample.
struct SampleState {
    std::span<const ProcessEntry> table;  // just refreshed
    bool sampled_before = false;          // the session took a sample earlier
    std::span<const ProcessKey> kept;     // the tracked pairs of that earlier sample
    float cpu_count = 1;                  // CPUs available to the launcher
};

struct GameSample {
    std::string job_id;
    std::optional<std::uint64_t> memory_bytes;
    std::optional<float> cpu_percent;
    std::uint64_t elapsed_seconds = 0;
    bool operator==(const GameSample&) const = default;

    static constexpr std::string_view record_name = "GameSample";
    static constexpr auto fields() {
        return std::make_tuple(record::field("job_id", &GameSample::job_id),
                               record::field("memory_bytes", &GameSample::memory_bytes),
                               record::field("cpu_percent", &GameSample::cpu_percent),
                               record::field("elapsed_seconds", &GameSample::elapsed_seconds));
    }
};

// The sample of one tracked game process, or nothing when it has ended or its id was reused.
std::optional<GameSample> sample_game_process(const SampleState& state, std::string_view job_id,
                                              ProcessKey tracked);

}  // namespace varuno::app
