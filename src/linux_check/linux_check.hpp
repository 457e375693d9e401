#pragma once
#include "base/result.hpp"

namespace varuno::linux_check {

// Checks the back end in a throw-away data folder and prints one JSON report line.
Status linux_self_test();

}  // namespace varuno::linux_check
