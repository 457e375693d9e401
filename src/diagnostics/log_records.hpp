#pragma once
// What a log's records say about the lines in them: whose fault a missing class is, and whether
// a logged error is what the session failed of or something it went on from.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/log_diagnosis.hpp"
#include "diagnostics/log_lines.hpp"

namespace varuno::diagnostics::log_detail {

// Sets each line's `blame`, `mod_failed`, `went_on`, `fails_session`, `server` and `retried`.
void weigh_records(std::vector<Line>& lines, Session session, Origin origin);

// Who read the class file that a line says could not be read ("Unsupported class file major
// version N"): the loader or the JDK, a mod with a reader of its own, or nobody that matters when
// no Java ever wrote N and the file is damaged.
enum class ClassReader { loader, mod, damaged };
ClassReader class_reader_of(const std::vector<Line>& lines, std::size_t at);

// The mod whose own reader it was, as its frame names it: its module, its JAR or its package.
std::optional<std::string> reading_mod(const std::vector<Line>& lines, std::size_t at);

// Whether a line reports a class that could not be found (not Mixin's "Error loading class"
// warnings, not a frame, not below ERROR, not a sentence where the class's name would be).
bool reports_missing_class(const Line& line);

}  // namespace varuno::diagnostics::log_detail
