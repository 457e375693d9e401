#pragma once
// PNG files written with libpng for the tests of the PNG checks.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace varuno::testing {

// An RGBA picture of the given size with a simple pattern, so the image data compress to
// more than a few bytes.
inline std::string make_png(std::uint32_t width, std::uint32_t height, bool interlaced = false) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(width * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width * 4; ++x) row[x] = static_cast<png_byte>((x * 7 + y * 13) ^ (x * y));
            png_write_row(png, row.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The first IDAT chunk's data offset in a PNG written by make_png.
inline std::size_t idat_offset(const std::string& png) { return png.find("IDAT") + 4; }

}  // namespace varuno::testing
