#pragma once
// Builders of hostile and ordinary world files for the tests: NBT documents written by hand
// (big-endian, modified UTF-8 left to the caller), gzip through zlib, and region headers.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace varuno::testing {

// Appends NBT pieces; the caller nests them as the document needs.
struct Nbt {
    std::string out;

    Nbt& u8(std::uint8_t v) {
        out += static_cast<char>(v);
        return *this;
    }
    Nbt& be(std::uint64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Nbt& raw(std::string_view bytes) {
        out += bytes;
        return *this;
    }
    Nbt& str(std::string_view bytes) { return be(bytes.size(), 2).raw(bytes); }
    // A named tag's header: its kind and name.
    Nbt& tag(std::uint8_t kind, std::string_view name) { return u8(kind).str(name); }
    Nbt& end() { return u8(0); }

    Nbt& byte_(std::string_view name, std::int8_t v) { return tag(1, name).be(static_cast<std::uint8_t>(v), 1); }
    Nbt& int_(std::string_view name, std::int32_t v) { return tag(3, name).be(static_cast<std::uint32_t>(v), 4); }
    Nbt& long_(std::string_view name, std::int64_t v) { return tag(4, name).be(static_cast<std::uint64_t>(v), 8); }
    Nbt& string(std::string_view name, std::string_view v) { return tag(8, name).str(v); }
    Nbt& compound(std::string_view name) { return tag(10, name); }
};

// A level.dat document: the root compound holding `Data` with the given entries.
inline std::string level_document(const std::string& data_entries) {
    Nbt n;
    n.compound("").compound("Data").raw(data_entries).end().end();
    return n.out;
}

inline std::string gzip(std::string_view bytes) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Java's modified UTF-8 of UTF-16 code units.
inline std::string modified_utf8(std::u16string_view units) {
    std::string out;
    for (char16_t u : units) {
        if (u != 0 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// An 8192-byte region header; chunks are set by index with their sector offset, count and time.
struct RegionHeader {
    std::array<unsigned char, 8192> bytes{};
    RegionHeader& chunk(std::size_t i, std::uint32_t offset, std::uint8_t count, std::uint32_t time) {
        const std::uint32_t entry = (offset << 8) | count;
        for (int k = 0; k < 4; ++k) {
            bytes[4 * i + k] = static_cast<unsigned char>(entry >> (24 - 8 * k));
            bytes[4096 + 4 * i + k] = static_cast<unsigned char>(time >> (24 - 8 * k));
        }
        return *this;
    }
    RegionHeader& location(std::size_t i, std::array<unsigned char, 4> entry) {
        for (int k = 0; k < 4; ++k) bytes[4 * i + k] = entry[k];
        return *this;
    }
    // The header followed by zeros up to `size` bytes.
    std::string file(std::size_t size) const {
        std::string out(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        out.resize(size, '\0');
        return out;
    }
};

}  // namespace varuno::testing
