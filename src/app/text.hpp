#pragma once
// Text from bytes that came from outside (child-process output, file names).

#include <string>
#include <string_view>

namespace varuno::app {

// The bytes as UTF-8: valid input comes back unchanged, every invalid sequence becomes one
// U+FFFD (a maximal ill-formed subpart each). Nothing is trimmed, so a line end stays.
std::string decode_output_line(std::string_view bytes);

}  // namespace varuno::app
