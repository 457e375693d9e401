#include "app/helpers.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/safe_path.hpp"
#include "base/text.hpp"
#include "java/discovery.hpp"
#include "platform/hashing.hpp"

namespace varuno::app {

std::string to_hex_lower(std::span<const unsigned char, 32> digest) {
    return platform::hex_lower(digest);
}

std::string sha1_to_hex(std::span<const unsigned char, 20> digest) {
    return platform::hex_lower(digest);
}

bool contains_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

namespace {

bool is_exact_version(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

}  // namespace

VersionMatch json_array_find_text(const nlohmann::json* value, std::string_view game_version) {
    if (value == nullptr) return VersionMatch::undecided;
    if (value->is_string()) {
        std::string_view text = value->get_ref<const std::string&>();
        if (text.starts_with('=')) text.remove_prefix(1);
        if (!is_exact_version(text)) return VersionMatch::undecided;
        return text == game_version ? VersionMatch::yes : VersionMatch::no;
    }
    if (value->is_array()) {
        bool found = false;
        for (const auto& item : *value) {
            if (!item.is_string()) return VersionMatch::undecided;
            const std::string& text = item.get_ref<const std::string&>();
            if (!is_exact_version(text)) return VersionMatch::undecided;
            found = found || text == game_version;
        }
        return found ? VersionMatch::yes : VersionMatch::no;
    }
    return VersionMatch::undecided;
}

std::optional<std::filesystem::path> java_probe_helper(const std::filesystem::path& candidate) {
    return java::canonical_java_path(candidate);
}

Result<std::filesystem::path> update_journal_path(
    const std::filesystem::path& update_record_folder) {
    return platform::resolve_safe_path(update_record_folder, "journal.json");
}

std::string finding_line(const Finding& finding) {
    std::string line = finding.title + ": " + finding.observed +
                       ". 원인 후보: " + finding.possible_cause + ". 안전한 확인: ";
    for (std::size_t i = 0; i < finding.steps.size(); ++i) {
        if (i > 0) line += "; ";
        line += finding.steps[i];
    }
    return line;
}

std::vector<std::string> finding_lines(std::span<const Finding> findings) {
    std::vector<std::string> lines;
    lines.reserve(findings.size());
    for (const auto& f : findings) lines.push_back(finding_line(f));
    return lines;
}

bool diagnostics_text_helper(const std::filesystem::directory_entry& entry, const re2::RE2& first,
                             const re2::RE2& second, const re2::RE2& third) {
    const std::string name = base::decode_output_line(entry.path().filename().native());
    return re2::RE2::PartialMatch(name, first) || re2::RE2::PartialMatch(name, second) ||
           re2::RE2::PartialMatch(name, third);
}

std::optional<GameSample> sample_game_process(const SampleState& state, std::string_view job_id,
                                              ProcessKey tracked) {
    auto it = std::find_if(state.table.begin(), state.table.end(),
                           [&](const ProcessEntry& p) { return p.pid == tracked.pid; });
    if (it == state.table.end() || it->start_time == 0 || it->start_time != tracked.start_time)
        return std::nullopt;

    GameSample sample;
    sample.job_id = std::string(job_id);
    if (it->memory_bytes != 0) sample.memory_bytes = it->memory_bytes;
    // CPU use is measured between two refreshes, so a process seen for the first time has none.
    bool seen_before = state.sampled_before &&
                       std::find(state.kept.begin(), state.kept.end(), tracked) != state.kept.end();
    if (seen_before) {
        float percent = it->cpu_usage / state.cpu_count;
        if (std::isfinite(percent)) sample.cpu_percent = std::clamp(percent, 0.0f, 100.0f);
    }
    sample.elapsed_seconds = it->run_time;
    return sample;
}

}  // namespace varuno::app
