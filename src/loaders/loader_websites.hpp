#pragma once
// The official web pages of the loaders, offered beside the loader picker.

#include <string_view>

#include "base/result.hpp"

namespace varuno::loaders {

// The page of a loader by its exact name; any other name (vanilla too) is refused.
Result<std::string_view> loader_website(std::string_view loader);

}  // namespace varuno::loaders
