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

// Zero means no limit of ours (libpng's own defaults stand only for the chunk memory).
struct PngLimits {
    std::uint32_t max_width = 0;        // refused while the header is read
    std::uint32_t max_height = 0;
    std::uint64_t max_pixels = 0;       // width times height
    std::uint64_t max_buffer_bytes = 0; // the decoded rows in the file's own pixel format
    std::size_t max_chunk_bytes = 0;    // ancillary chunks and the decoder's own allocations
    bool refuse_animation = false;      // an animation control chunk before the image data
};

enum class PngVerdict {
    ok,
    unreadable_header,  // no signature, or the header and image information do not read
    too_large,          // more pixels than allowed, or a refused animation
    buffer_too_large,   // the decoded rows cannot be sized or exceed the buffer limit
    damaged,            // the image data or anything after it up to the end of the stream
};

// Walks every chunk to IEND first: a declared length the bytes cannot hold is refused before
// libpng allocates it (unreadable before the first IDAT, damaged from it on). Then decodes the
// first image completely with libpng, one row at a time, its limits set before anything is
// read. Never prints and never ends the process, whatever the bytes are.
PngVerdict check_png(std::string_view bytes, const PngLimits& limits);

}  // namespace varuno::platform
