#pragma once
// Standard Base64 (A-Z, a-z, 0-9, "+", "/", "=" fill) through OpenSSL.

#include <string>
#include <string_view>

namespace varuno::platform {

std::string base64_encode(std::string_view bytes);

// "data:image/png;base64," followed by the Base64 text of the bytes.
std::string png_data_url(std::string_view bytes);

}  // namespace varuno::platform
