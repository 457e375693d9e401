#pragma once
// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" fill) through OpenSSL, and the PNG data URLs
// the page shows pictures from.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace varuno::platform {

inline constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

std::string base64_encode(std::string_view bytes);

// Read strictly: padding is required and the unused bits of the last symbol must be zero, so
// every text decodes from one spelling. Anything else fails with a sentence naming the offset
// of the first bad symbol.
Result<std::string> base64_decode(std::string_view text);

// kPngDataUrlPrefix followed by the Base64 text of the bytes.
std::string png_data_url(std::string_view bytes);

}  // namespace varuno::platform
