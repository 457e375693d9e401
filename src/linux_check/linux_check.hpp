#pragma once
#include <filesystem>
#include <functional>

#include "base/result.hpp"

namespace varuno::linux_check {

// Builds the whole back end on a data root, as the program's start does.
using StartBackEnd = std::function<Status(const std::filesystem::path& data_root)>;

// Checks the back end in a throw-away data folder and prints one JSON report line.
Status linux_self_test(const StartBackEnd& start_back_end);

}  // namespace varuno::linux_check
