#include "platform/png_check.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace varuno::platform {

namespace {

constexpr std::size_t kSignatureSize = 8;
constexpr std::size_t kChunkFrame = 12;  // length, type and CRC around a chunk's data

struct Source {
    std::string_view bytes;
    std::size_t pos = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->pos < length) png_error(png, "truncated");
    std::memcpy(out, source->bytes.data() + source->pos, length);
    source->pos += length;
}

// Errors go back to the setjmp point without libpng printing them; warnings are dropped.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

std::uint32_t be32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | u[3];
}

// An animation control chunk precedes the first image data; libpng may not know the chunk.
bool has_animation_chunk(std::string_view bytes) {
    std::size_t pos = kSignatureSize;
    while (bytes.size() - pos >= kChunkFrame) {
        const std::uint32_t length = be32(bytes.data() + pos);
        const std::string_view type = bytes.substr(pos + 4, 4);
        if (type == "acTL") return true;
        if (type == "IDAT" || length > bytes.size() - pos - kChunkFrame) return false;
        pos += kChunkFrame + length;
    }
    return false;
}

struct Rows {
    std::vector<png_byte> pixels;
    std::vector<png_bytep> starts;
};

enum class Stage { header, image };

struct Reading {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Reading() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

}  // namespace

PngVerdict check_png(std::string_view bytes, const PngLimits& limits) {
    if (bytes.size() < kSignatureSize || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0,
                                                     kSignatureSize) != 0)
        return PngVerdict::unreadable_header;
    // Everything that lives past a longjmp is made before setjmp.
    Reading r;
    Source source{bytes, 0};
    // Changed only through this pointer, so its contents survive the jump back.
    const auto rows = std::make_unique<Rows>();
    volatile Stage stage = Stage::header;

    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!r.png) return PngVerdict::unreadable_header;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return PngVerdict::unreadable_header;
    if (setjmp(png_jmpbuf(r.png)))
        return stage == Stage::header ? PngVerdict::unreadable_header : PngVerdict::damaged;
    // Our own cap stands; libpng's smaller default width and height limits would answer first.
    png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_read_fn(r.png, &source, read_from_memory);
    png_read_info(r.png, r.info);

    const std::uint64_t width = png_get_image_width(r.png, r.info);
    const std::uint64_t height = png_get_image_height(r.png, r.info);
    if (width * height > limits.max_pixels || has_animation_chunk(bytes)) return PngVerdict::too_large;
    const std::uint64_t row_bytes = png_get_rowbytes(r.png, r.info);
    if (row_bytes == 0 || row_bytes > limits.max_buffer_bytes / height) return PngVerdict::buffer_too_large;

    rows->pixels.resize(row_bytes * height);
    rows->starts.resize(height);
    for (std::uint64_t y = 0; y < height; ++y) rows->starts[y] = rows->pixels.data() + y * row_bytes;
    stage = Stage::image;
    png_read_image(r.png, rows->starts.data());
    png_read_end(r.png, nullptr);
    return PngVerdict::ok;
}

}  // namespace varuno::platform
