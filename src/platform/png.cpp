#include "platform/png.hpp"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <vector>

namespace varuno::platform {

namespace {

std::uint32_t big_endian_at(std::string_view bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Everything the decoder touches after setjmp lives here, behind one pointer that never changes,
// so a longjmp out of libpng leaves nothing half-built on the stack.
struct Decoding {
    std::string_view bytes;
    std::size_t offset = 0;
    bool header_read = false;
    std::vector<png_byte> row;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* d = static_cast<Decoding*>(png_get_io_ptr(png));
    if (count > d->bytes.size() - d->offset) png_error(png, "unexpected end of data");
    std::copy_n(d->bytes.data() + d->offset, count, out);
    d->offset += count;
}

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

}  // namespace

std::optional<PngHeader> png_header(std::string_view bytes) {
    if (bytes.size() < 24 || !bytes.starts_with(kPngSignature) || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return PngHeader{big_endian_at(bytes, 16), big_endian_at(bytes, 20)};
}

PngDecode decode_png(std::string_view bytes, const PngLimits& limits) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
    if (!png) return PngDecode::bad_header;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngDecode::bad_header;
    }
    const auto decoding = std::make_unique<Decoding>();
    decoding->bytes = bytes;
    png_set_user_limits(png, limits.max_width, limits.max_height);
    png_set_chunk_malloc_max(png, limits.max_chunk_bytes);
    png_set_chunk_cache_max(png, 64);
    png_set_read_fn(png, decoding.get(), read_bytes);

    if (setjmp(png_jmpbuf(png))) {
        const bool header_read = decoding->header_read;
        png_destroy_read_struct(&png, &info, nullptr);
        return header_read ? PngDecode::bad_image : PngDecode::bad_header;
    }
    png_read_info(png, info);
    decoding->header_read = true;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    decoding->row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, decoding->row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return PngDecode::ok;
}

}  // namespace varuno::platform
