#pragma once
// PNG files from outside (skins, screenshots): the header read from the raw bytes, and a full
// decode under limits that shows whether the image data are intact. Pixels are not kept.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varuno::platform {

inline constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The signature and an "IHDR" chunk type at bytes 12 to 15 give the size at bytes 16 to 23;
// anything shorter than 24 bytes or different is no PNG header.
std::optional<PngHeader> png_header(std::string_view bytes);

struct PngLimits {
    std::uint32_t max_width = 0;
    std::uint32_t max_height = 0;
    std::size_t max_chunk_bytes = 0;  // ancillary chunks and the decoder's own allocations
};

enum class PngDecode { ok, bad_header, bad_image };

// Decodes the first image completely with libpng, its limits set before anything is read.
// Never prints and never ends the process, whatever the bytes are.
PngDecode decode_png(std::string_view bytes, const PngLimits& limits);

}  // namespace varuno::platform
