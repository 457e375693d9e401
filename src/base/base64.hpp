#pragma once
// Standard base64 (RFC 4648 alphabet with "=" padding), written and read strictly.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::base {

std::string base64_encode(std::string_view bytes);

// Padding is required, and the unused bits of the last symbol must be zero; anything else fails
// with a sentence naming the offset of the first bad symbol.
Result<std::string> base64_decode(std::string_view text);

}  // namespace varuno::base
