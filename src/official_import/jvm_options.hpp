#pragma once
// Which JVM options of an imported version document may run: none that loads code, a native
// library, a class archive, an agent, a trust or key store, or a logging or security
// configuration, or writes a file, from anywhere but the launcher's own folders.

#include <string>
#include <vector>

#include "base/result.hpp"

namespace varuno::official_import {

// The first JVM argument of the list that is refused, with the sentence of its kind.
Status check_jvm_arguments(const std::vector<std::string>& arguments);

}  // namespace varuno::official_import
