#pragma once
// What a log's records say about the lines in them: whose fault a missing class is, and whether
// a logged error is what the session failed of or something it went on from.

#include <string_view>
#include <vector>

#include "diagnostics/log_diagnosis.hpp"
#include "diagnostics/log_lines.hpp"

namespace varuno::diagnostics::log_detail {

// Sets each line's `blame`, `mod_failed`, `went_on`, `fails_session`, `server` and `retried`.
void weigh_records(std::vector<Line>& lines, Session session, Origin origin);

// Whether a line reports a class that could not be found (not Mixin's "Error loading class"
// warnings, not a frame, not below ERROR, not a sentence where the class's name would be).
bool reports_missing_class(const Line& line);

}  // namespace varuno::diagnostics::log_detail
