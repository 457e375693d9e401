#pragma once
// Letter case of Unicode text, through GLib.

#include <string>
#include <string_view>

namespace varuno::platform {

// The text in lower case with full Unicode lower-casing (a letter may change its length).
// Invalid UTF-8 has its ill-formed bytes replaced first.
std::string lower_case(std::string_view text);

}  // namespace varuno::platform
