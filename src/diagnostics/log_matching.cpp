// The rules' needles sought in a log's lines, and which hits count for which rule.
#include "diagnostics/log_matching.hpp"

#include <re2/re2.h>

#include <algorithm>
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

// An English needle on ASCII word boundaries ("found a duplicate mod" is not in "found a
// duplicate modifier"), where its ends are word characters; a Korean one also before its
// endings ("…부족" in "…부족합니다").
bool holds_needle(std::string_view text, std::string_view needle) {
    if (!is_ascii(needle)) return text.find(needle) != std::string_view::npos;
    const bool open_start = !is_word_char(needle.front()), open_end = !is_word_char(needle.back());
    for (auto at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        if ((open_start || at == 0 || !is_word_char(text[at - 1])) &&
            (open_end || end == text.size() || !is_word_char(text[end])))
            return true;
    }
    return false;
}

// What a player put in the log: a chat line ("<Steve> …", the client's "[CHAT] …"), a whisper,
// or the server's echo of a command a player issued. A plugin's own "[Plugin] …" is not one.
bool said_by_player(std::string_view content) {
    static const RE2 said(
        R"(^(?:\[not secure\] |\[system\] )?(?:\[chat\] |<[^<>\n]{1,40}> |[a-z0-9_.*]{1,20} (?:issued server command: |whispers to )|\[[a-z0-9_.*]{1,20} -> [a-z0-9_.*]{1,20}\] ))");
    return RE2::PartialMatch(content, said);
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

// A relative path ("./worlds/x/region/r.0.0.mca"), which a server, run in its own folder,
// resolves in its game folder whatever its world is called; not one above it ("../").
bool names_relative_path(std::string_view lowered) {
    for (auto at = lowered.find("./"); at != std::string_view::npos;
         at = lowered.find("./", at + 1))
        if (at == 0 ||
            std::string_view(" \t('\"=:").find(lowered[at - 1]) != std::string_view::npos)
            return true;
    return false;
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
            if (!failing) return Hit::none;
            break;
        case Kind::network:
            if (!failing || !line.fails_session) return Hit::none;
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
        if (said_by_player(lines[i].content)) continue;
        for (std::size_t r = 0; r < kRules.size(); ++r) {
            LineHit best{i, Hit::none, {}};
            for (const Needle& needle : kRules[r].needles) {
                const Hit hit = hit_of(lines, i, needle);
                if (hit > best.hit) best = {i, hit, needle.yields_to};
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
            for (const LineHit& h : hits[r]) {
                bool counts = h.hit == Hit::stands;
                if (h.hit == Hit::yields) {
                    counts = true;
                    for (std::string_view to : h.yields_to) {
                        const std::size_t y = rule_index(to);
                        if (!to.empty() && y < kRules.size() && matches[y]) counts = false;
                    }
                }
                if (counts) taken.push_back(h.line);
            }
            counted[r] = std::move(taken);
        }
        for (std::size_t r = 0; r < kRules.size(); ++r) matches[r] = !counted[r].empty();
    }
    return counted;
}

}  // namespace varuno::diagnostics::log_detail
