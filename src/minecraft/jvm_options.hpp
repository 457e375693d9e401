#pragma once
// Which JVM options a version document may bring: only kinds known to be harmless, and of those
// none that loads code, a native library, a class archive, an agent, a trust or key store, or a
// logging or security configuration, or writes a file, from anywhere but the launcher's own
// folders; none that lets another process manage the game, sends its traffic through a proxy,
// or turns a protection off.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace varuno::minecraft {

// The first JVM argument of the list that is refused, with the sentence of its kind.
Status check_jvm_arguments(const std::vector<std::string>& arguments);

// A value (of a property or a game flag) naming a file of code or a native library by a path,
// or a file that lists further files, with the sentence of its kind.
Status check_named_files(std::string_view value);

}  // namespace varuno::minecraft
