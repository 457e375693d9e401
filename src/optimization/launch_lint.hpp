#pragma once
// Warnings about an instance's extra Java arguments: repeats, competing collectors, options of
// an older Java generation and heap sizes that fight the RAM setting. Changes nothing.

#include <string>
#include <vector>

namespace varuno::optimization {

// The Korean messages, sorted by byte order and each at most once. Comparisons are exact.
std::vector<std::string> lint_jvm_arguments(const std::vector<std::string>& arguments);

}  // namespace varuno::optimization
