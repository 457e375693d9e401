#pragma once
// PNG files written by libpng for the tests, and chunk surgery on them.

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varuno::testing {

struct PngSpec {
    std::uint32_t width = 64;
    std::uint32_t height = 64;
    int bit_depth = 8;
    int color_type = PNG_COLOR_TYPE_RGB;
};

inline std::string make_png(const PngSpec& spec) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (std::uint32_t y = 0; y < spec.height; ++y) {
        // Some variety, so the image data is more than a few bytes.
        for (std::size_t x = 0; x < row.size(); ++x) row[x] = static_cast<png_byte>((x * 7 + y * 13) ^ (x * y));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The PNG with one more chunk right after IHDR (8 bytes of signature, 25 of IHDR).
inline std::string with_chunk_after_header(const std::string& png, const std::string& type, const std::string& data) {
    std::string chunk;
    for (int i = 3; i >= 0; --i) chunk += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
    chunk += type + data;
    const auto crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk.data() + 4),
                           static_cast<uInt>(chunk.size() - 4));
    for (int i = 3; i >= 0; --i) chunk += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return png.substr(0, 33) + chunk + png.substr(33);
}

}  // namespace varuno::testing
