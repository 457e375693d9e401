// A log split into lines, each with the level of the record it belongs to and whether it is a
// frame.
#include "diagnostics/log_lines.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "base/text.hpp"
#include "platform/text_case.hpp"

namespace varuno::diagnostics::log_detail {

namespace {

// The level of a record's first line: a level word closing one of its first three bracket
// groups ("[main/INFO]", "[12:00:01 WARN]", "[main] [FATAL]"); none when it has no header.
std::optional<Level> header_level(std::string_view line, std::size_t& content, bool& warned) {
    std::size_t at = 0;
    for (int group = 0; group < 3 && at < line.size() && line[at] == '['; ++group) {
        const auto close = line.find(']', at);
        if (close == std::string_view::npos || close - at > 120) break;
        std::string_view inside = line.substr(at + 1, close - at - 1);
        if (const auto cut = inside.find_last_of("/ "); cut != std::string_view::npos)
            inside.remove_prefix(cut + 1);
        at = close + 1;
        if (at < line.size() && line[at] == ':') ++at;
        while (at < line.size() && line[at] == ' ') ++at;
        content = at;
        // Printed stack traces that the loader logs at INFO are errors all the same.
        const bool redirected = line.find("[stderr") != std::string_view::npos ||
                                line.find("uncaughtexception") != std::string_view::npos;
        for (std::string_view quiet : {"trace", "debug", "info", "warn", "warning"})
            if (inside == quiet) {
                warned = inside.starts_with("warn");
                return redirected ? Level::error : Level::quiet;
            }
        for (std::string_view loud : {"error", "fatal", "severe"})
            if (inside == loud) return Level::error;
    }
    return std::nullopt;
}

// Past a logger's name in brackets after the level ("[net.minecraft.client.Minecraft/]: "), so
// that the content is the message; a plugin's own prefix ("[Essentials]") stays.
std::size_t after_logger(std::string_view line, std::size_t at) {
    if (at >= line.size() || line[at] != '[') return at;
    const auto close = line.find(']', at);
    if (close == std::string_view::npos || close - at > 120) return at;
    const std::string_view inside = line.substr(at + 1, close - at - 1);
    if (inside.find_first_of("/.") == std::string_view::npos) return at;
    at = close + 1;
    if (at < line.size() && line[at] == ':') ++at;
    while (at < line.size() && line[at] == ' ') ++at;
    return at;
}

std::optional<Section> section_header(std::string_view lowered) {
    if (lowered.starts_with("[로그가 연결한 충돌 보고서: ")) return Section::crash_report;
    if (lowered == "[실행 로그]") return Section::plain;
    if (!lowered.ends_with(']')) return std::nullopt;
    if (lowered.starts_with("[game-")) return Section::game;
    if (lowered.starts_with("[loader-")) return Section::loader;
    if (lowered.starts_with("[task-")) return Section::task;
    return std::nullopt;
}

// A line that goes on with the record above it: an indented or stack-trace line, or a
// throwable's name ("java.net.SocketTimeoutException: Read timed out").
bool continues_record(std::string_view lowered) {
    if (lowered.starts_with(' ') || lowered.starts_with('\t')) return true;
    // A crash report's "Details:" belongs to the "-- MOD x --" section above it, and a loader's
    // list of mods to its heading even where a paste lost the list's indent.
    for (std::string_view start :
         {"at ", "caused by:", "suppressed:", "... ", "details:", "mod id: '"})
        if (lowered.starts_with(start)) return true;
    // NeoForge numbers its causes ("Caused by 0: …"); a line that opens with a colour code
    // ("§7class …") is the rest of a message the loader broke.
    if (lowered.starts_with("caused by ")) {
        const auto colon = lowered.find(':');
        const std::string_view number =
            colon == std::string_view::npos ? std::string_view() : lowered.substr(10, colon - 10);
        if (!number.empty() && std::all_of(number.begin(), number.end(),
                                           [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    if (lowered.starts_with("§")) return true;
    const std::string_view name = lowered.substr(0, lowered.find(':'));
    return name.find(' ') == std::string_view::npos && name.find('.') != std::string_view::npos &&
           (name.ends_with("exception") || name.ends_with("error") || name.ends_with("throwable"));
}

bool is_frame(std::string_view content) {
    content = trim_ascii(content);
    if (content.starts_with("at ") || content.starts_with("- locked") ||
        content.starts_with("- waiting") || content.starts_with("- parking") ||
        content.starts_with("java.lang.thread.state:"))
        return true;
    if (content.starts_with('"') && (content.find(" prio=") != std::string_view::npos ||
                                     content.find(" id=") != std::string_view::npos))
        return true;
    // "pkg.Class.method(File.java:12)" as a watchdog prints it.
    return content.ends_with(')') && content.find('(') != std::string_view::npos &&
           content.find(' ') > content.find('(');
}

}  // namespace

std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Full lower-casing line by line, with plain ASCII lines (most of a log) done in place: the
// same result, several times faster on a long session.
std::string lower_lines(std::string_view text) {
    std::string lowered;
    lowered.reserve(text.size());
    bool first = true;
    for (std::string_view line : base::split_at(text, '\n')) {
        if (!first) lowered += '\n';
        first = false;
        if (std::all_of(line.begin(), line.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != 0; })) {
            const std::size_t at = lowered.size();
            lowered += line;
            std::transform(lowered.begin() + static_cast<std::ptrdiff_t>(at), lowered.end(),
                           lowered.begin() + static_cast<std::ptrdiff_t>(at), [](char c) {
                               return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A'))
                                                             : c;
                           });
        } else {
            lowered += platform::lower_case(line);
        }
    }
    return lowered;
}

bool is_stack_frame(const Line& line) {
    return trim_ascii(line.content).starts_with("at ");
}

std::vector<Line> lines_of(std::string_view masked, std::string_view lowered) {
    std::vector<Line> lines;
    const auto masked_lines = base::split_at(masked, '\n');
    const auto lowered_lines = base::split_at(lowered, '\n');
    if (masked_lines.size() != lowered_lines.size()) return lines;
    lines.reserve(masked_lines.size());
    Level level = Level::raw;
    bool warned = false;
    std::size_t record = 0, section = 0;
    Section kind = Section::plain;
    for (std::size_t i = 0; i < masked_lines.size(); ++i) {
        Line line;
        line.masked = masked_lines[i];
        line.lowered = lowered_lines[i];
        if (line.masked.ends_with('\r')) line.masked.remove_suffix(1);
        if (line.lowered.ends_with('\r')) line.lowered.remove_suffix(1);
        std::size_t content = 0;
        bool header_warned = false;
        if (const auto header = section_header(line.lowered)) {
            level = Level::raw;
            warned = false;
            record = section = i;
            kind = *header;
        } else if (const auto header_at = header_level(line.lowered, content, header_warned)) {
            level = *header_at;
            warned = header_warned;
            record = i;
            content = after_logger(line.lowered, content);
        } else if (!continues_record(line.lowered)) {
            level = Level::raw;
            warned = false;
            record = i;
        }
        line.content = line.lowered.substr(content);
        line.level = level;
        line.warned = warned;
        line.frame = is_frame(line.content);
        line.record = record;
        line.section = section;
        line.section_kind = kind;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace varuno::diagnostics::log_detail
