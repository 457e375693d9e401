// The rules' needles sought in a log's lines, and which hits count for which rule.
#include "diagnostics/log_matching.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "diagnostics/log_records.hpp"

namespace varuno::diagnostics::log_detail {

namespace {

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The regular English endings a needle's last word may carry ("mod loading errors", "read
// timeouts"); any other letters after it make another word ("duplicate modifier").
std::size_t ending_at(std::string_view text, std::size_t end) {
    for (std::string_view ending : {"ing", "es", "ed", "s", "d"}) {
        if (text.compare(end, ending.size(), ending) != 0) continue;
        if (ending == "d" && text[end - 1] != 'e') continue;  // "refuse" → "refused"
        const std::size_t after = end + ending.size();
        if (after == text.size() || !is_word_char(text[after])) return after;
    }
    return std::string_view::npos;
}

// An English needle on an ASCII word boundary at its start ("found a duplicate mod" is not in
// "refound a duplicate mod") and at its end, where it may take a regular English ending and
// its ends are word characters; a Korean one also before its endings ("…부족" in "…부족합니다").
bool holds_needle(std::string_view text, std::string_view needle) {
    if (!is_ascii(needle)) return text.find(needle) != std::string_view::npos;
    const bool open_start = !is_word_char(needle.front()), open_end = !is_word_char(needle.back());
    // Endings follow a letter only: "glfw error 65542" is not in "glfw error 655420".
    const bool inflects = needle.back() >= 'a' && needle.back() <= 'z';
    for (auto at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        if ((open_start || at == 0 || !is_word_char(text[at - 1])) &&
            (open_end || end == text.size() || !is_word_char(text[end]) ||
             (inflects && ending_at(text, end) != std::string_view::npos)))
            return true;
    }
    return false;
}

// Past the lead-in a panel, a wrapper or an old server puts before the message: times and
// dates ("2013-05-01 12:10:00", "17.04"), bracket groups ("[INFO]", "[Server]") and level words.
std::string_view past_lead_in_token(std::string_view text, bool& leveled) {
    if (text.empty()) return {};
    std::size_t end = 0;
    if (text.front() == '[') {
        end = text.find(']');
        if (end == std::string_view::npos || end > 48) return {};
        const std::string_view inside = text.substr(1, end - 1);
        leveled = leveled || inside == "info" || inside.ends_with("/info");
        ++end;
    } else if (text.front() >= '0' && text.front() <= '9') {
        end = text.find_first_not_of("0123456789:.,/-tz");
    } else {
        for (std::string_view level : {"info", "warn", "warning", "error", "severe", "fatal"})
            if (text.starts_with(level) &&
                (text.size() == level.size() || !is_word_char(text[level.size()]))) {
                leveled = leveled || level == "info";
                end = level.size();
                break;
            }
        if (end == 0) return {};
    }
    if (end == std::string_view::npos) return {};
    std::string_view rest = text.substr(end);
    if (rest.starts_with(':')) rest.remove_prefix(1);
    if (!rest.starts_with(' ')) return {};
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    return rest;
}

// A player's words as the server or the client echoes them: chat ("<Steve> …"), a whisper,
// an issued command, and at INFO the echoes of /me ("* Steve …") and /say ("[Steve] …") and
// the client's "[CHAT] …".
bool player_form(std::string_view text, bool info, bool server) {
    static const RE2 said(
        R"(^(?:\[not secure\] |\[system\] )?(?:<[^<>\n]{1,40}> |[a-z0-9_.*]{1,20} (?:issued server command: |whispers to )|\[[a-z0-9_.*]{1,20} -> [a-z0-9_.*]{1,20}\] ))");
    if (RE2::PartialMatch(text, said)) return true;
    if (!info) return false;
    static const RE2 echo(R"(^(?:\* [a-z0-9_]{1,16} |\[[a-z0-9_]{1,16}\] ))");
    if (!server) return text.starts_with("[chat] ");
    // Printed output the server logs at INFO is no player's.
    return RE2::PartialMatch(text, echo) && !text.starts_with("[stdout] ") &&
           !text.starts_with("[stderr] ");
}

// What a player put in the log: every INFO line of a server's chat thread, whatever the chat
// plugin makes of it ("[Member] Steve » …"), and the forms above, also behind a lead-in. A
// plugin's own "[Chat] …" at WARN or above is not one.
bool said_by_player(const Line& line) {
    const bool info = line.level == Level::quiet && !line.warned;
    const std::string_view header =
        line.lowered.substr(0, static_cast<std::size_t>(line.content.data() - line.lowered.data()));
    if (info && header.find("chat thread") != std::string_view::npos) return true;
    bool leveled = info;
    std::string_view text = line.content;
    for (int token = 0; token < 6 && !text.empty(); ++token) {
        if (player_form(text, leveled, line.server)) return true;
        text = past_lead_in_token(text, leveled);
    }
    return false;
}

bool in_driver(std::string_view lowered) {
    // "# C  [libnvidia-glcore.so.550.54+0x1234]": the JVM's problematic frame.
    std::string_view frame = trim_ascii(lowered);
    if (!frame.starts_with("# c  [")) return false;
    frame.remove_prefix(6);
    frame = frame.substr(0, frame.find_first_of("+]"));
    for (std::string_view library :
         {"nvidia", "nvoglv", "atio6axx", "atioglxx", "amdvlk", "icd64.dll", "icd32.dll", "_dri.so",
          "libgallium", "libglx", "libgl.so", "libegl", "libvulkan_"})
        if (frame.find(library) != std::string_view::npos) return true;
    return false;
}

constexpr std::string_view kPathOpeners = " \t('\"=:";

bool is_name_char(char c) {
    return is_word_char(c) || c == '-' || c == '.' || c == '+' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// A path without "./" that begins where a word does and names a file or folder inside a folder:
// "plugins/foo.jar (permission denied)", "to plugins/brewery/data.yml". Its segments are names,
// and it names a file by its extension or stands where the JVM's file errors put a path (before
// " (" or ": "), so "read/write" or "and/or" is none. A name without a folder counts where the
// JVM's file error names it ("accessdeniedexception: ops.json").
bool names_bare_relative_path(std::string_view lowered) {
    for (std::size_t at = 0; at < lowered.size(); ++at) {
        if (at > 0 && kPathOpeners.find(lowered[at - 1]) == std::string_view::npos) continue;
        if (!is_word_char(lowered[at])) continue;
        std::size_t end = at, slashes = 0, last = at;
        while (end < lowered.size() && (is_name_char(lowered[end]) || lowered[end] == '/')) {
            if (lowered[end] == '/') {
                if (end == last) break;  // an empty segment ("a//b", "http://")
                ++slashes;
                last = end + 1;
            }
            ++end;
        }
        if (end == last || (end < lowered.size() && lowered[end] == '/')) {
            at = end;
            continue;
        }
        const std::string_view file = lowered.substr(last, end - last);
        const std::string_view after = lowered.substr(end);
        const auto dot = file.rfind('.');
        // "java.nio.file.accessdeniedexception" is the error's name, not a file's.
        const std::string_view type = dot == std::string_view::npos ? "" : file.substr(dot + 1);
        const bool extension = dot != std::string_view::npos && dot > 0 && !type.empty() &&
                               !type.ends_with("exception") && !type.ends_with("error");
        const bool after_error_path = after.starts_with(" (") || after.starts_with(": ");
        // Where the JVM's file error puts the path, alone or before its reason.
        const bool error_path = lowered.substr(0, at).ends_with("exception: ") &&
                                (after.empty() || after_error_path || after.starts_with(" -> "));
        if (slashes > 0 ? extension || after_error_path || error_path : extension && error_path)
            return true;
        at = end;
    }
    return false;
}

// A relative path ("./worlds/x/region/r.0.0.mca", "plugins/foo.jar"), which a server, run in its
// own folder, resolves in its game folder whatever its world is called; not one above it ("../").
bool names_relative_path(std::string_view lowered) {
    for (auto at = lowered.find("./"); at != std::string_view::npos;
         at = lowered.find("./", at + 1))
        if (at == 0 || kPathOpeners.find(lowered[at - 1]) != std::string_view::npos) return true;
    return names_bare_relative_path(lowered);
}

// Whether the line names a path in the game folder, not one of the system's own (/proc, /sys).
bool names_game_path(const Line& line) {
    const std::string_view lowered = line.lowered;
    for (std::string_view system : {"/proc/", "/sys/", "/dev/"})
        if (lowered.find(system) != std::string_view::npos) return false;
    for (std::string_view part :
         {"/saves/",        "/mods/",          "/config/",      "/logs/",      "/crash-reports/",
          "/screenshots/",  "/resourcepacks/", "/shaderpacks/", "/versions/",  "/libraries/",
          "/assets/",       "/natives/",       "/plugins/",     "/world/",     "/.minecraft/",
          "/minecraft/",    "/instances/",     "options.txt",   "servers.dat", "server.properties",
          "usercache.json", "session.lock",    "level.dat"})
        if (lowered.find(part) != std::string_view::npos) return true;
    return line.server && names_relative_path(lowered);
}

// The JVM's start-up failure whose next line names a heap setting.
bool names_heap_option(const std::vector<Line>& lines, std::size_t at) {
    if (at + 1 >= lines.size()) return false;
    const std::string_view next = lines[at + 1].lowered;
    for (std::string_view part :
         {"heap size", "maximum heap", "initial heap", "-xmx", "-xms", "maxheapsize"})
        if (next.find(part) != std::string_view::npos) return true;
    return false;
}

// What a needle found in one line: a hit that stands or one that yields to other rules.
enum class Hit { none, yields, stands };

Hit hit_of(const std::vector<Line>& lines, std::size_t at, const Needle& needle) {
    const Line& line = lines[at];
    if (!holds_needle(line.lowered, needle.text)) return Hit::none;
    if (is_stack_frame(line)) return Hit::none;
    const bool failing = line.level != Level::quiet && !line.frame &&
                         line.lowered.find("error loading class:") == std::string_view::npos;
    switch (needle.kind) {
        case Kind::plain:
            break;
        case Kind::driver:
            if (!in_driver(line.lowered)) return Hit::none;
            break;
        case Kind::heap_option:
            if (!names_heap_option(lines, at)) return Hit::none;
            break;
        case Kind::failure:
        case Kind::wrapper:
            if (!failing) return Hit::none;
            break;
        // A download that a later attempt of the same file made good did not fail.
        case Kind::network:
            if (!failing || !line.fails_session || line.retried) return Hit::none;
            break;
        // A class missing while the session went on and ran is not its failure, unless the
        // loader or the server says in the record that the mod or plugin failed.
        case Kind::game_class:
            if (!failing || line.blame != Blame::game || !reports_missing_class(line) ||
                line.went_on)
                return Hit::none;
            break;
        case Kind::mod_class:
            if (!failing || line.blame != Blame::mod || !reports_missing_class(line) ||
                (line.went_on && !line.mod_failed))
                return Hit::none;
            break;
        case Kind::class_reader:
            if (class_reader_of(lines, at) != ClassReader::loader) return Hit::none;
            break;
        case Kind::mod_reader:
            if (class_reader_of(lines, at) != ClassReader::mod) return Hit::none;
            break;
        case Kind::damaged_class:
            if (class_reader_of(lines, at) != ClassReader::damaged) return Hit::none;
            break;
        // A server warns of the world writes it was refused.
        case Kind::game_path:
            if (!(failing || (line.server && line.warned)) || !names_game_path(line))
                return Hit::none;
            break;
    }
    return needle.yields_to[0].empty() ? Hit::stands : Hit::yields;
}

struct LineHit {
    std::size_t line;
    Hit hit;
    std::array<std::string_view, 2> yields_to;
    bool wrapper = false;
};

// Every needle of every rule in one expression, so that most lines are passed over at once.
const RE2& any_needle_pattern() {
    static const RE2 pattern([] {
        std::string alternatives;
        for (const Rule& rule : kRules)
            for (const Needle& needle : rule.needles) {
                if (!alternatives.empty()) alternatives += '|';
                alternatives += RE2::QuoteMeta(needle.text);
            }
        return alternatives;
    }());
    return pattern;
}

// Per rule, the lines where its needles count, each with its strongest hit.
std::array<std::vector<LineHit>, kRules.size()> hits_of(const std::vector<Line>& lines) {
    std::array<std::vector<LineHit>, kRules.size()> hits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!RE2::PartialMatch(lines[i].lowered, any_needle_pattern())) continue;
        if (said_by_player(lines[i])) continue;
        for (std::size_t r = 0; r < kRules.size(); ++r) {
            LineHit best{i, Hit::none, {}};
            for (const Needle& needle : kRules[r].needles) {
                const Hit hit = hit_of(lines, i, needle);
                if (hit > best.hit) best = {i, hit, needle.yields_to, needle.kind == Kind::wrapper};
                if (best.hit == Hit::stands) break;
            }
            if (best.hit != Hit::none) hits[r].push_back(best);
        }
    }
    return hits;
}

std::size_t rule_index(std::string_view id) {
    for (std::size_t r = 0; r < kRules.size(); ++r)
        if (kRules[r].id == id) return r;
    return kRules.size();
}

}  // namespace

// Which rules match and by which lines: a yielding hit counts while none of the rules it yields
// to matches. Rules yield one way (files to mods, both to java_version), so a few rounds settle.
std::array<std::vector<std::size_t>, kRules.size()> counted_lines(const std::vector<Line>& lines) {
    const auto hits = hits_of(lines);
    std::array<bool, kRules.size()> matches{};
    std::array<std::vector<std::size_t>, kRules.size()> counted;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t r = 0; r < kRules.size(); ++r) {
            std::vector<std::size_t> taken;
            std::vector<bool> wrapped;
            for (const LineHit& h : hits[r]) {
                bool counts = h.hit == Hit::stands;
                if (h.hit == Hit::yields) {
                    counts = true;
                    for (std::string_view to : h.yields_to) {
                        const std::size_t y = rule_index(to);
                        if (!to.empty() && y < kRules.size() && matches[y]) counts = false;
                    }
                }
                if (counts) {
                    taken.push_back(h.line);
                    wrapped.push_back(h.wrapper);
                }
            }
            // A wrapper's line gives way to its cause's in the same record.
            std::set<std::size_t> caused;
            for (std::size_t k = 0; k < taken.size(); ++k)
                if (!wrapped[k]) caused.insert(lines[taken[k]].record);
            std::vector<std::size_t> kept;
            for (std::size_t k = 0; k < taken.size(); ++k)
                if (!wrapped[k] || !caused.contains(lines[taken[k]].record))
                    kept.push_back(taken[k]);
            counted[r] = std::move(kept);
        }
        for (std::size_t r = 0; r < kRules.size(); ++r) matches[r] = !counted[r].empty();
    }
    return counted;
}

}  // namespace varuno::diagnostics::log_detail
