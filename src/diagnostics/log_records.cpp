// A log's records weighed: a missing class told as the game's or a mod's by what its record ties
// it to, and an error told as the session's failure or one the session went on from.
#include "diagnostics/log_records.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>

namespace varuno::diagnostics::log_detail {

namespace {

bool has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool has_any(std::string_view text, std::initializer_list<std::string_view> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](std::string_view p) { return has(text, p); });
}

// Packages of the game, the libraries it ships, the JDK, the loaders and the plugin servers.
constexpr std::string_view kOwnPackages[] = {"java.",
                                             "javax.",
                                             "jdk.",
                                             "sun.",
                                             "com.sun.",
                                             "net.minecraft.",
                                             "com.mojang.",
                                             "net.minecraftforge.",
                                             "net.neoforged.",
                                             "cpw.mods.",
                                             "net.fabricmc.loader.",
                                             "net.fabricmc.api.",
                                             "net.fabricmc.mappingio.",
                                             "net.fabricmc.tinyremapper.",
                                             "net.fabricmc.accesswidener.",
                                             "org.quiltmc.loader.",
                                             "org.spongepowered.asm.",
                                             "org.bukkit.",
                                             "org.spigotmc.",
                                             "io.papermc.",
                                             "com.destroystokyo.paper.",
                                             "net.md_5.",
                                             "org.lwjgl.",
                                             "io.netty.",
                                             "com.google.gson.",
                                             "com.google.common.",
                                             "org.apache.logging.",
                                             "org.apache.commons.",
                                             "org.slf4j.",
                                             "it.unimi.dsi.fastutil.",
                                             "org.objectweb.asm.",
                                             "joptsimple.",
                                             "oshi.",
                                             "com.ibm.icu."};

// Frames of class loading itself, passed over to reach the class that asked for the missing one.
constexpr std::string_view kLoadingPackages[] = {"java.",
                                                 "jdk.",
                                                 "sun.",
                                                 "cpw.mods.",
                                                 "net.fabricmc.loader.",
                                                 "org.quiltmc.loader.",
                                                 "org.spongepowered.asm.",
                                                 "net.minecraftforge.fml.loading.",
                                                 "net.minecraftforge.securemodules.",
                                                 "net.neoforged.fml.loading.",
                                                 "org.bukkit.plugin.java.",
                                                 "io.papermc.paper.plugin."};

bool in_packages(std::string_view name, std::span<const std::string_view> packages) {
    return std::any_of(packages.begin(), packages.end(),
                       [&](std::string_view p) { return name.starts_with(p); });
}

// A class in no package is the game's own: its obfuscated names ("bib") or a main class.
bool own_class(std::string_view name) {
    return name.find('.') == std::string_view::npos || in_packages(name, kOwnPackages);
}

// What follows "noclassdeffounderror: " or "classnotfoundexception: ", or nothing.
std::optional<std::string_view> after_missing(std::string_view lowered) {
    std::size_t at = std::string_view::npos;
    for (std::string_view word : {"noclassdeffounderror: ", "classnotfoundexception: "})
        if (const auto found = lowered.find(word); found < at) at = found + word.size();
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = lowered.substr(at);
    if (rest.starts_with("could not initialize class ")) rest.remove_prefix(27);
    return rest;
}

constexpr std::string_view kNameEnds = " \t()[],;'\"";

// The class named after the exception's name, dotted.
std::string missing_class(std::string_view lowered) {
    const auto rest = after_missing(lowered);
    if (!rest) return {};
    std::string name(rest->substr(0, rest->find_first_of(kNameEnds)));
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

// A "name" with more words after it is a message ("… ClassNotFoundException: Not Enough Crashes
// deobfuscated stack trace"): the loaders and the JDK print a missing class's name alone, or
// with a bracket or parenthesis after it.
bool names_a_sentence(std::string_view lowered) {
    const auto rest = after_missing(lowered);
    if (!rest) return false;
    const auto end = rest->find_first_of(kNameEnds);
    if (end == std::string_view::npos) return false;
    const std::string_view after = trim_ascii(rest->substr(end));
    return !after.empty() && ((after.front() >= 'a' && after.front() <= 'z') ||
                              static_cast<unsigned char>(after.front()) >= 0x80);
}

// "at TRANSFORMER/mod@1.0/com.example.Mod.<init>(Mod.java:20) ~[…]" → "com.example.Mod".
std::string_view frame_class(std::string_view content) {
    while (!content.empty() && (content.front() == ' ' || content.front() == '\t'))
        content.remove_prefix(1);
    if (!content.starts_with("at ")) return {};
    content.remove_prefix(3);
    content = content.substr(0, content.find('('));
    if (const auto slash = content.rfind('/'); slash != std::string_view::npos)
        content.remove_prefix(slash + 1);
    return content.substr(0, content.rfind('.'));
}

constexpr std::string_view kMajorVersion = "unsupported class file major version";
// Java 1.0 wrote 45; the field is two bytes, and a version this high is decades past any release:
// what lies outside is not a class file's version but damaged bytes.
constexpr std::uint32_t kLowestClassVersion = 45, kHighestClassVersion = 99;

// Frames of the class-file reader itself: ASM's, also where a mod carries a copy of it.
bool is_reader_frame(std::string_view name) {
    return name.starts_with("org.objectweb.asm.") || name.ends_with(".classreader");
}

// The first frame of the line's trace past the reader's own; a summary above the trace
// ("Exception caught during firing event: Unsupported …") takes the trace's.
std::optional<std::size_t> caller_frame(const std::vector<Line>& lines, std::size_t at) {
    bool in_trace = false;
    for (std::size_t i = at + 1; i < lines.size() && lines[i].record == lines[at].record; ++i) {
        const std::string_view name = frame_class(lines[i].content);
        if (name.empty()) {
            if (in_trace) return std::nullopt;
            continue;
        }
        in_trace = true;
        if (!is_reader_frame(name)) return i;
    }
    return std::nullopt;
}

// The loader's or the server's words that a failure belongs to one mod or plugin.
bool ties_to_mod(std::string_view content) {
    if (content.starts_with("-- mod ") && content.ends_with(" --")) return true;
    return has_any(content, {"failed to create mod instance", "has failed to load correctly",
                             "has class loading errors", "caught exception from ",
                             "could not execute entrypoint stage",
                             "exception while loading entries for entrypoint",
                             "error occurred while enabling ", "error occurred while loading ",
                             "invalidpluginexception", "error initializing plugin",
                             "loaderexceptionmodcrash", "from mod "}) ||
           (has(content, "could not load ") && has(content, " in folder "));
}

// The words of a damaged game JAR or library, not a mod's or a plugin's own file.
bool says_damaged(const Line& line) {
    if (line.level == Level::quiet || line.frame) return false;
    if (has_any(line.lowered, {"mods/", "mods\\", "plugins/", "plugins\\"})) return false;
    return has_any(line.lowered,
                   {" digest error for ", "invalid or corrupt jarfile", "zip end header not found",
                    "invalid loc header", "invalid cen header", "zip file is empty",
                    "error in opening zip file", "로더가 생성한 파일이 없거나 손상",
                    "무결성 검증 실패", "파일 무결성 검증", "sha-256 무결성", "sha-1 체크섬"});
}

struct Span {
    std::size_t begin, end;  // lines [begin, end)
};

std::vector<Span> records_of(const std::vector<Line>& lines) {
    std::vector<Span> records;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (records.empty() || lines[i].record != records.back().begin)
            records.push_back({i, i + 1});
        else
            records.back().end = i + 1;
    }
    return records;
}

// The first frame below a missing-class line that is not class loading, when it is a mod's.
bool mod_frame_below(const std::vector<Line>& lines, std::size_t at, std::size_t end) {
    for (std::size_t i = at + 1; i < end; ++i) {
        const std::string_view name = frame_class(lines[i].content);
        if (name.empty()) return false;
        if (in_packages(name, kLoadingPackages)) continue;
        return !own_class(name);
    }
    return false;
}

bool record_ties_to_mod(const std::vector<Line>& lines, Span record) {
    for (std::size_t i = record.begin; i < record.end; ++i)
        if (!lines[i].frame && ties_to_mod(lines[i].content)) return true;
    return false;
}

// A server's message opened by a plugin's own prefix ("[Essentials] Could not …"), which makes
// the record the plugin's; a logger's name ("[FML]: …") is followed by a colon, and printed
// output ("[STDERR] …") tells no owner.
bool in_plugin_bracket(const Line& line) {
    if (!line.server || !line.content.starts_with('[')) return false;
    const auto close = line.content.find("] ");
    if (close == std::string_view::npos || close < 2 || close > 48) return false;
    const std::string_view name = line.content.substr(1, close - 1);
    if (name == "stdout" || name == "stderr") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ' ';
    });
}

Blame blame_of(const std::vector<Line>& lines, Span record, bool damaged, bool tied) {
    if (damaged) return Blame::game;
    if (tied || in_plugin_bracket(lines[record.begin])) return Blame::mod;
    bool foreign = false;
    for (std::size_t i = record.begin; i < record.end; ++i) {
        const Line& line = lines[i];
        if (line.frame) continue;
        // The loader loading a mod's own class ("Failed to load class com.example.Mod").
        if (const auto at = line.content.find("failed to load class ");
            at != std::string_view::npos) {
            std::string_view named = line.content.substr(at + 21);
            if (!own_class(named.substr(0, named.find_first_of(" \t,;:")))) return Blame::mod;
        }
        if (!reports_missing_class(line)) continue;
        if (mod_frame_below(lines, i, record.end)) return Blame::mod;
        const std::string name = missing_class(line.lowered);
        if (!name.empty() && !own_class(name)) foreign = true;
    }
    return foreign ? Blame::mod : Blame::game;
}

// An uncaught exception on a thread of its own ("Exception in thread "Thread-5" …"), which the
// session may live on without; the main thread's ends the run.
bool uncaught_off_main(std::string_view content) {
    return content.starts_with("exception in thread \"") &&
           !content.starts_with("exception in thread \"main\"");
}

// The crash's own note of its report is no failure of its own: the cause is logged before it.
bool is_crash_note(std::string_view content) {
    return has_any(content, {"crash report has been saved to", "crash report saved to",
                             "preparing crash report with uuid"});
}

bool is_failure_record(const Line& first) {
    if (is_crash_note(first.content)) return false;
    return first.level == Level::error || first.content.starts_with("exception in thread \"") ||
           has(first.content, "a fatal error has been detected by the java runtime environment");
}

// The dedicated server's fetch of the session service's public keys, whose failure keeps the
// players of an online-mode server out however long it ran; the game's own key-pair and
// profile requests are handled where it played on.
bool server_key_fetch(std::string_view lowered) {
    return has_any(lowered, {"yggdrasil public key", "yggdrasil key fetcher", "/publickeys"});
}

// The loader's own words that mod loading failed: the game waits on its error screen, so
// nothing it logs after them, nor its still running, is a going on.
bool says_loading_failed(std::string_view content) {
    return has_any(content, {"modloadingexception", "earlyloadingexception",
                             "loadingfailedexception", "loading errors encountered",
                             "-- mod loading issue for:", "error during pre-loading phase",
                             "failed to complete lifecycle event", "mod loading has failed",
                             // Forge 1.7.10 to 1.12: the halt and the errors its screens show.
                             "loading cannot continue", "missingmodsexception",
                             "wrongminecraftversionexception", "duplicatemodsfoundexception",
                             "modsortingexception", "multiplemodserrored",
                             "custommodloadingerrordisplayexception"});
}

// Forge up to 1.12 halts first ("Fatal errors were detected during the transition from … Loading
// cannot continue") and logs the problems it captured after, each a record of its own at ERROR
// or above: the halt's failing group, which ends at the next quieter record.
bool halts_loading(std::string_view content) {
    return has(content, "loading cannot continue");
}

// The server thread's end: the server stops after it whatever it logs.
bool ends_server(std::string_view content) {
    return has_any(content, {"encountered an unexpected exception", "exception in server tick loop"});
}

// The lines a server logs on its way down, a crash's ending as much as a stop's.
bool is_shutdown_line(std::string_view content) {
    if (content.starts_with('[')) {  // a plugin's own prefix ("[Essentials] Disabling …")
        const auto close = content.find("] ");
        if (close != std::string_view::npos && close < 48) content.remove_prefix(close + 2);
    }
    for (std::string_view start :
         {"stopping server", "stopping the server", "stopping!", "saving players", "saving worlds",
          "saving chunks for level", "closing server", "closing thread pool", "flushing chunk io",
          "disabling ", "unloading dimension"})
        if (content.starts_with(start)) return true;
    return has_any(content, {"all chunks are saved", "all dimensions are saved"});
}

// How a section's run went on: whether it is a server's session, whether its start is in the
// text and it became ready ("Done ("), where the game stopped normally, its last record logged
// below ERROR and its last failure.
struct Progress {
    bool server = false, started = false, ready = false;
    std::size_t last_stop = 0, last_calm = 0;
    std::size_t last_failure = SIZE_MAX;  // the first line of its last failure record
    // After a crash of a server's thread, what it logs until it starts again is its ending;
    // after its own class went missing in a crash that a crash record tells, its shutdown
    // lines are. A missing class and the owner's stop alone are no crash.
    enum class Ending { none, shutdown, all } ending = Ending::none;
    bool own_class_missing = false, crash_noted = false;
};

bool span_has(const std::vector<Line>& lines, Span record, bool (*says)(std::string_view)) {
    for (std::size_t i = record.begin; i < record.end; ++i)
        if (!lines[i].frame && says(lines[i].content)) return true;
    return false;
}

// A game that logged on below ERROR after the record or stopped normally; a server that had
// started and logged on after it; any session still running, unless the record is in a crash
// report or the loader's refusal to load the mods. A server that never became ready did not
// survive its error, nor does anything that only a crash or an abnormal end follows. A server's
// text that does not hold its start (a log file that rotated mid-session, a console that kept
// only its last lines) tells nothing of its readiness: what it logged after counts as for a game.
bool survived(const Progress& p, Span record, const Line& first, bool loading_failed,
              Session session) {
    if (first.section_kind == Section::crash_report || loading_failed) return false;
    if (session == Session::running) return true;
    const bool went_on = p.last_calm >= record.end;
    if (p.server && p.started) return went_on && p.ready;
    return went_on || p.last_stop >= record.end;
}

// A server's start and its ready line, also behind a wrapper's prefix that leaves the line raw.
bool starts_server(const Line& line) {
    constexpr std::string_view start = "starting minecraft server version";
    return line.content.starts_with(start) || (line.level == Level::raw && has(line.content, start));
}

bool says_ready(const Line& line) {
    return line.content.starts_with("done (") ||
           (line.level == Level::raw && has(line.content, "done (") && has(line.content, "for help"));
}

// Whether a record is a server's own missing class: the game's, not a mod's or a plugin's.
bool misses_own_class(const std::vector<Line>& lines, Span record) {
    for (std::size_t i = record.begin; i < record.end; ++i)
        if (lines[i].blame == Blame::game && reports_missing_class(lines[i])) return true;
    return false;
}

// Each line's `server`: its section is a dedicated server's, by its start line or by the
// caller's word.
void mark_servers(std::vector<Line>& lines, Origin origin) {
    std::set<std::size_t> servers;
    for (const Line& line : lines)
        if (origin == Origin::server || starts_server(line)) servers.insert(line.section);
    for (Line& line : lines) line.server = servers.contains(line.section);
}

void weigh_session(std::vector<Line>& lines, const std::vector<Span>& records, Session session) {
    std::map<std::size_t, Progress> sections;
    bool crash_report = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        Progress& p = sections[line.section];
        crash_report = crash_report || line.section_kind == Section::crash_report;
        const std::string_view content = line.content;
        p.started = p.started || starts_server(line);
        p.server = line.server;
        p.ready = p.ready || says_ready(line);
        if (content == "stopping!" || has(content, "게임을 정상 종료했습니다")) p.last_stop = i;
    }
    for (const Span& r : records) {
        Progress& p = sections[lines[r.begin].section];
        // The game's own crash notice is logged quietly, yet it tells of no going on.
        const std::string_view said = lines[r.begin].content;
        if (p.server && (starts_server(lines[r.begin]) || says_ready(lines[r.begin]))) {
            p.ending = Progress::Ending::none;
            p.own_class_missing = p.crash_noted = false;
        }
        const bool ending = p.ending == Progress::Ending::all ||
                            (p.ending == Progress::Ending::shutdown && is_shutdown_line(said));
        if (lines[r.begin].level == Level::quiet && !has(said, "game crashed") &&
            !has(said, "crash report saved to") && !ending)
            p.last_calm = r.begin;
        if (is_failure_record(lines[r.begin])) p.last_failure = r.begin;
        if (p.server && lines[r.begin].level != Level::quiet) {
            if (span_has(lines, r, ends_server)) {
                p.ending = Progress::Ending::all;
            } else {
                p.own_class_missing = p.own_class_missing || misses_own_class(lines, r);
                p.crash_noted = p.crash_noted || span_has(lines, r, is_crash_note);
                if (p.ending == Progress::Ending::none && p.own_class_missing && p.crash_noted)
                    p.ending = Progress::Ending::shutdown;
            }
        }
    }
    std::set<std::size_t> halted;  // the sections within a halt's failing group
    for (const Span& r : records) {
        const Line& first = lines[r.begin];
        const Progress& p = sections[first.section];
        // The loaders log their refusal at ERROR or above.
        const bool says_failed =
            first.level != Level::quiet && span_has(lines, r, says_loading_failed);
        if (first.level == Level::quiet)
            halted.erase(first.section);
        else if (says_failed && span_has(lines, r, halts_loading))
            halted.insert(first.section);
        const bool captured = halted.contains(first.section);
        const bool loading_failed = says_failed || captured;
        const bool went_on = survived(p, r, first, loading_failed, session);
        // Raw output (an installer's, the launcher's own record) tells no ending of its own: it is
        // the failure unless the session is running yet.
        bool fails = session == Session::ended || first.section_kind == Section::crash_report;
        if (first.level == Level::error || uncaught_off_main(first.content)) {
            bool key_fetch = false;
            for (std::size_t i = r.begin; i < r.end && p.server && !key_fetch; ++i)
                key_fetch = server_key_fetch(lines[i].lowered);
            // An error beside an attached crash report is not the crash's cause.
            const bool beside_report = first.section_kind != Section::crash_report && crash_report;
            // Each problem a halt captured is one the loading failed of, not only its last.
            fails = !beside_report &&
                    (key_fetch || captured || (p.last_failure == r.begin && !went_on));
        }
        for (std::size_t i = r.begin; i < r.end; ++i) {
            lines[i].went_on = went_on;
            lines[i].fails_session = fails;
        }
    }
}

// A line's web address (host and path) when its path ends in a file's name.
std::string_view url_of_file(std::string_view lowered) {
    const auto at = lowered.find("://");
    if (at == std::string_view::npos) return {};
    std::string_view url = lowered.substr(at + 3);
    url = url.substr(0, url.find_first_of(" \t\"'<>()[]?#"));
    while (!url.empty() && std::string_view(":,.;").find(url.back()) != std::string_view::npos)
        url.remove_suffix(1);
    const auto slash = url.rfind('/');
    if (slash == std::string_view::npos) return {};
    return url.substr(slash + 1).find('.') == std::string_view::npos ? std::string_view() : url;
}

bool says_trouble(std::string_view lowered) {
    return has_any(lowered, {"fail", "error", "exception", "timed out", "timeout", "refused",
                             "unreachable", "reset", "could not", "couldn't", "unable to",
                             "invalid", "실패"});
}

// A download that failed on one host (or once) and whose file a later attempt fetched, one
// that told of no trouble and that the run went on from: its failure is no failure of the
// run. An attempt is a line naming the file's address (or lines in a row naming one address);
// it lasts until the next one.
void mark_retried(std::vector<Line>& lines) {
    struct Attempt {
        std::size_t begin, end;
        std::string_view url, file;
        bool failed = false;
    };
    std::vector<Attempt> attempts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view url = url_of_file(lines[i].lowered);
        if (url.empty()) continue;
        // Lines in a row naming one address ("downloading …", "failed to download … from it")
        // tell of one attempt.
        if (!attempts.empty() && attempts.back().end == i && attempts.back().url == url) {
            attempts.back().end = i + 1;
            continue;
        }
        attempts.push_back({i, i + 1, url, url.substr(url.rfind('/') + 1)});
    }
    if (attempts.size() < 2) return;
    for (std::size_t k = 0; k < attempts.size(); ++k) {
        Attempt& a = attempts[k];
        const std::size_t next = k + 1 < attempts.size() ? attempts[k + 1].begin : lines.size();
        while (a.end < next && lines[a.end].section == lines[a.begin].section) ++a.end;
        for (std::size_t i = a.begin; i < a.end && !a.failed; ++i)
            a.failed = says_trouble(lines[i].lowered);
    }
    // From the last attempt back, the section of the nearest later attempt of each file that
    // went well; the last attempt of all, with nothing after it, may not have ended.
    std::unordered_map<std::string_view, std::size_t> made_good;
    for (std::size_t k = attempts.size(); k-- > 0;) {
        const Attempt& a = attempts[k];
        const std::size_t section = lines[a.begin].section;
        if (!a.failed) {
            if (a.end > a.begin + 1 || k + 1 < attempts.size()) made_good[a.file] = section;
            continue;
        }
        const auto good = made_good.find(a.file);
        if (good == made_good.end() || good->second != section) continue;
        for (std::size_t i = a.begin; i < a.end; ++i) lines[i].retried = true;
    }
}

}  // namespace

ClassReader class_reader_of(const std::vector<Line>& lines, std::size_t at) {
    const std::string_view lowered = lines[at].lowered;
    const auto found = lowered.find(kMajorVersion);
    if (found != std::string_view::npos) {
        const std::string_view rest = trim_ascii(lowered.substr(found + kMajorVersion.size()));
        const std::string_view digits = rest.substr(0, rest.find_first_not_of("0123456789"));
        std::uint32_t version = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), version);
        if (!digits.empty() &&
            (ec != std::errc() || version < kLowestClassVersion || version > kHighestClassVersion))
            return ClassReader::damaged;
    }
    const auto caller = caller_frame(lines, at);
    if (!caller) return ClassReader::loader;
    const std::string_view name = frame_class(lines[*caller].content);
    return own_class(name) || in_packages(name, kLoadingPackages) ? ClassReader::loader
                                                                  : ClassReader::mod;
}

std::optional<std::string> reading_mod(const std::vector<Line>& lines, std::size_t at) {
    if (lines[at].lowered.find(kMajorVersion) == std::string_view::npos ||
        class_reader_of(lines, at) != ClassReader::mod)
        return std::nullopt;
    std::string_view frame = trim_ascii(lines[*caller_frame(lines, at)].masked);
    if (!frame.starts_with("at ")) return std::nullopt;
    frame.remove_prefix(3);
    const std::string_view place = frame.substr(0, frame.find('('));
    // ModLauncher's module of a mod: "TRANSFORMER/examplemod@1.4/com.example.…".
    if (const auto slash = place.rfind('/'); slash != std::string_view::npos) {
        const std::string_view module = place.substr(0, slash);
        if (const auto version = module.rfind('@'); version != std::string_view::npos) {
            const auto start = module.rfind('/', version);
            const std::string_view id =
                module.substr(start == std::string_view::npos ? 0 : start + 1,
                              version - (start == std::string_view::npos ? 0 : start + 1));
            if (!id.empty()) return std::string(id);
        }
    }
    // The JAR that log4j names behind the frame: "~[examplecore-1.4.jar:?]".
    if (const auto jar = frame.find(".jar:"); jar != std::string_view::npos) {
        const auto open = frame.rfind('[', jar);
        if (open != std::string_view::npos && open + 1 < jar) {
            const std::string_view file = frame.substr(open + 1, jar + 4 - open - 1);
            if (file.find_first_of(" /\\") == std::string_view::npos) return std::string(file);
        }
    }
    // Else the package of the mod's class.
    const auto slash = place.rfind('/');
    const std::string_view method =
        slash == std::string_view::npos ? place : place.substr(slash + 1);
    const std::string_view type = method.substr(0, method.rfind('.'));
    const auto dot = type.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return std::string(type.substr(0, dot));
}

bool reports_missing_class(const Line& line) {
    return line.level != Level::quiet && !line.frame &&
           (has(line.lowered, "noclassdeffounderror") ||
            has(line.lowered, "classnotfoundexception")) &&
           !has(line.lowered, "error loading class:") && !names_a_sentence(line.lowered);
}

void weigh_records(std::vector<Line>& lines, Session session, Origin origin) {
    const std::vector<Span> records = records_of(lines);
    mark_servers(lines, origin);
    // Looked for once, and only in a log that reports a missing class.
    std::optional<bool> damaged;
    for (const Span& r : records) {
        bool any = false;
        for (std::size_t i = r.begin; i < r.end && !any; ++i) any = reports_missing_class(lines[i]);
        if (!any) continue;
        if (!damaged) damaged = std::any_of(lines.begin(), lines.end(), says_damaged);
        const bool tied = record_ties_to_mod(lines, r);
        const Blame blame = blame_of(lines, r, *damaged, tied);
        for (std::size_t i = r.begin; i < r.end; ++i) {
            lines[i].blame = blame;
            lines[i].mod_failed = tied;
        }
    }
    weigh_session(lines, records, session);
    mark_retried(lines);
}

}  // namespace varuno::diagnostics::log_detail
