#include "platform/base64.hpp"

#include <openssl/evp.h>

namespace varuno::platform {

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // EVP_EncodeBlock takes an int length; go in slices that are a multiple of 3 bytes.
    constexpr std::size_t kSlice = 3 * (1u << 20);
    out.reserve((bytes.size() + 2) / 3 * 4 + 1);
    while (!bytes.empty()) {
        const std::size_t n = bytes.size() < kSlice ? bytes.size() : kSlice;
        const std::size_t old = out.size();
        out.resize(old + (n + 2) / 3 * 4 + 1);
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + old),
                                            reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<int>(n));
        out.resize(old + static_cast<std::size_t>(written));
        bytes.remove_prefix(n);
    }
    return out;
}

std::string png_data_url(std::string_view bytes) {
    return "data:image/png;base64," + base64_encode(bytes);
}

}  // namespace varuno::platform
