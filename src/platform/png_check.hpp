#pragma once
// Decoding a whole PNG through libpng only to learn whether it is sound and within limits.

#include <cstdint>
#include <string_view>

namespace varuno::platform {

struct PngLimits {
    std::uint64_t max_pixels;        // width times height
    std::uint64_t max_buffer_bytes;  // the decoded rows in the file's own pixel format
};

enum class PngVerdict {
    ok,
    unreadable_header,  // no signature, or the header and image information do not read
    too_large,          // more pixels than allowed, or an animation control chunk
    buffer_too_large,   // the decoded rows cannot be sized or exceed the buffer limit
    damaged,            // the image data or anything after it up to the end of the stream
};

PngVerdict check_png(std::string_view bytes, const PngLimits& limits);

}  // namespace varuno::platform
