#include "platform/png.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <vector>

namespace varuno::platform {

namespace {

constexpr std::size_t kChunkFrame = 12;  // length, type and CRC around a chunk's data
constexpr png_uint_32 kNoLimit = PNG_UINT_31_MAX;

std::uint32_t big_endian_at(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

constexpr std::uint32_t kMaxChunkLength = PNG_UINT_31_MAX;

// Where a chunk that cannot be read whole stands: the image data begin at the first IDAT.
enum class ChunkFault { none, before_image, in_image };

struct ChunkWalk {
    bool animated = false;  // an animation control chunk before the first image data
    ChunkFault fault = ChunkFault::none;
};

// Every chunk from the signature up to and including IEND, by its declared length alone.
// libpng sizes a chunk's buffer from that length before reading it (and zeroes it), so a
// length the bytes left cannot hold is refused here, at the place where libpng would fail.
// libpng may not know the animation chunk, so it is looked for here too.
ChunkWalk walk_chunks(std::string_view bytes) {
    ChunkWalk walk;
    bool in_image = false;
    for (std::size_t pos = kPngSignature.size();;) {
        const std::size_t left = bytes.size() - pos;
        const std::string_view type = left >= 8 ? bytes.substr(pos + 4, 4) : std::string_view();
        if (type == "IDAT") in_image = true;
        const std::uint32_t length = left >= 4 ? big_endian_at(bytes, pos) : 0;
        if (left < kChunkFrame || length > kMaxChunkLength || length > left - kChunkFrame) {
            walk.fault = in_image ? ChunkFault::in_image : ChunkFault::before_image;
            return walk;
        }
        if (type == "acTL" && !in_image) walk.animated = true;
        if (type == "IEND") return walk;
        pos += kChunkFrame + length;
    }
}

// Everything the decoder touches after setjmp lives here, behind one pointer that never changes,
// so a longjmp out of libpng leaves nothing half-built on the stack.
struct Decoding {
    std::string_view bytes;
    std::size_t offset = 0;
    ChunkWalk walk;
    bool header_read = false;
    std::vector<png_byte> row;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Decoding() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* d = static_cast<Decoding*>(png_get_io_ptr(png));
    if (count > d->bytes.size() - d->offset) png_error(png, "unexpected end of data");
    std::copy_n(d->bytes.data() + d->offset, count, out);
    d->offset += count;
}

// Errors go back to the setjmp point without libpng printing them; warnings are dropped.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

}  // namespace

std::optional<PngHeader> png_header(std::string_view bytes) {
    if (bytes.size() < 24 || !bytes.starts_with(kPngSignature) || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return PngHeader{big_endian_at(bytes, 16), big_endian_at(bytes, 20)};
}

PngVerdict check_png(std::string_view bytes, const PngLimits& limits) {
    if (!bytes.starts_with(kPngSignature)) return PngVerdict::unreadable_header;
    const auto d = std::make_unique<Decoding>();
    d->bytes = bytes;
    d->walk = walk_chunks(bytes);
    if (d->walk.fault == ChunkFault::before_image) return PngVerdict::unreadable_header;
    // From the image data on, libpng would fail only after the header checks below.
    const bool damaged_later = d->walk.fault == ChunkFault::in_image;
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!d->png) return PngVerdict::unreadable_header;
    d->info = png_create_info_struct(d->png);
    if (!d->info) return PngVerdict::unreadable_header;
    png_structp png = d->png;
    png_infop info = d->info;
    if (setjmp(png_jmpbuf(png)))
        return d->header_read || d->walk.fault == ChunkFault::in_image
                   ? PngVerdict::damaged
                   : PngVerdict::unreadable_header;
    // Our own limits stand; libpng's smaller default width and height limits would answer first.
    png_set_user_limits(png, limits.max_width ? limits.max_width : kNoLimit,
                        limits.max_height ? limits.max_height : kNoLimit);
    if (limits.max_chunk_bytes) {
        png_set_chunk_malloc_max(png, limits.max_chunk_bytes);
        png_set_chunk_cache_max(png, 64);
    }
    png_set_read_fn(png, d.get(), read_bytes);
    png_read_info(png, info);

    const std::uint64_t width = png_get_image_width(png, info);
    const std::uint64_t height = png_get_image_height(png, info);
    if ((limits.max_pixels && width * height > limits.max_pixels) ||
        (limits.refuse_animation && d->walk.animated))
        return PngVerdict::too_large;
    const std::uint64_t row_bytes = png_get_rowbytes(png, info);
    if (row_bytes == 0 || (limits.max_buffer_bytes && row_bytes > limits.max_buffer_bytes / height))
        return PngVerdict::buffer_too_large;

    d->header_read = true;
    if (damaged_later) return PngVerdict::damaged;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    d->row.resize(png_get_rowbytes(png, info));
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint64_t y = 0; y < height; ++y) png_read_row(png, d->row.data(), nullptr);
    png_read_end(png, nullptr);
    return PngVerdict::ok;
}

}  // namespace varuno::platform
