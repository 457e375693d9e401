#pragma once
// A finding's words made specific from the log it came from, and the finding when no rule matches.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/log_diagnosis.hpp"
#include "diagnostics/log_lines.hpp"

namespace varuno::diagnostics::log_detail {

// The Java version the failing class needs beside the one that ran, when the log says both.
void refine_java_version(Finding& finding, std::string_view masked);
// The heap that ran out, or the memory Java could not reserve at its start.
void refine_memory(Finding& finding, std::string_view lowered);
// The mod, and the one it needs, in the words of the loader that refused it, taken from the
// records of the `counted` lines only.
void refine_mods(Finding& finding, const std::vector<Line>& lines,
                 const std::vector<std::size_t>& counted);
// No log at all, or nothing a rule knows.
Finding fallback(std::string_view masked);

}  // namespace varuno::diagnostics::log_detail
