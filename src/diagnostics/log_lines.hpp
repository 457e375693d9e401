#pragma once
// A log read as lines: each line's masked and lowered text, its level, the record and the section
// it belongs to, and whether it is a frame.

#include <string>
#include <string_view>
#include <vector>

namespace varuno::diagnostics::log_detail {

// How a line stands in the log: raw output (a crash report, an installer, the JVM's own
// words), a record logged below ERROR, or a logged ERROR the run may have gone on from.
enum class Level { raw, quiet, error };

// Whose fault a missing class is: the game's, the JDK's or the loader's own files, or a mod's or
// a plugin's that runs into it.
enum class Blame { none, game, mod };

// Which file of a run a line comes from, by the header the log readers put above each.
enum class Section { plain, game, loader, task, crash_report };

struct Line {
    std::string_view masked;
    std::string_view lowered;
    std::string_view content;  // lowered, after the record's header ("[main/INFO]: ")
    Level level = Level::raw;
    bool warned = false;      // its record was logged at WARN
    bool frame = false;       // a stack frame or a thread dump's line
    std::size_t record = 0;   // the first line of the record it belongs to
    std::size_t section = 0;  // the header line of its section, or 0
    Section section_kind = Section::plain;
    // Set by weigh_records: whose missing class a line reports, whether the loader or the server
    // says in its record that a mod or plugin failed, whether the session went on after its
    // record and ran, whether the error it belongs to is what the session failed of, and whether
    // it is a dedicated server's, and whether the download it tells of succeeded at a later
    // attempt of the same file.
    Blame blame = Blame::none;
    bool mod_failed = false;
    bool went_on = false;
    bool fails_session = true;
    bool server = false;
    bool retried = false;
};

// "at pkg.Class.method(…)": a stack frame as the JVM prints it, never evidence.
bool is_stack_frame(const Line& line);

// Spaces and tabs off both ends, and a CR off the end.
std::string_view trim_ascii(std::string_view text);

// Full lower-casing line by line, the same as lower-casing the whole text.
std::string lower_lines(std::string_view text);

// The lines of the masked text beside those of its lowered copy; none when they do not pair up.
std::vector<Line> lines_of(std::string_view masked, std::string_view lowered);

}  // namespace varuno::diagnostics::log_detail
