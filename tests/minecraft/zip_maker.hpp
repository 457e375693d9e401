#pragma once
// ZIP archives written byte by byte (stored or deflated entries), so a test can give an entry any
// name, Unix mode, declared size or checksum, including ones no archiver would write.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varuno::testing {

struct ZipEntry {
    std::string name;
    std::string data;
    std::optional<std::uint32_t> unix_mode{};      // written as made on Unix when set
    std::optional<std::uint32_t> declared_size{};  // the uncompressed size; the data's by default
    std::optional<std::uint32_t> crc{};            // the data's CRC-32 by default
    bool deflated = false;                         // compressed as real archives are
};

// Raw deflate (no zlib header), as ZIP entries hold it.
inline std::string deflate_raw(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::uint32_t crc32_of(const std::string& data) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline std::string make_zip(const std::vector<ZipEntry>& entries) {
    auto u16 = [](std::string& out, std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& out, std::uint32_t v) {
        u16(out, v & 0xFFFF);
        u16(out, v >> 16);
    };
    std::string body;
    std::string central;
    for (const ZipEntry& e : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(body.size());
        const std::uint32_t crc = e.crc.value_or(crc32_of(e.data));
        const std::string stored = e.deflated ? deflate_raw(e.data) : e.data;
        const std::uint32_t size = static_cast<std::uint32_t>(stored.size());
        const std::uint32_t declared =
            e.declared_size.value_or(static_cast<std::uint32_t>(e.data.size()));
        auto common = [&](std::string& out) {
            u16(out, 20);      // version needed
            u16(out, 0x0800);  // UTF-8 names
            u16(out, e.deflated ? 8 : 0);  // deflated or stored
            u16(out, 0);       // time
            u16(out, 0x21);    // date: 1980-01-01
            u32(out, crc);
            u32(out, size);
            u32(out, declared);
            u16(out, static_cast<std::uint32_t>(e.name.size()));
            u16(out, 0);  // extra field
        };
        u32(body, 0x04034b50);
        common(body);
        body += e.name;
        body += stored;

        u32(central, 0x02014b50);
        u16(central, e.unix_mode ? (3u << 8) | 20 : 20);  // made by: Unix or MS-DOS
        common(central);
        u16(central, 0);  // comment
        u16(central, 0);  // disk
        u16(central, 0);  // internal attributes
        u32(central, e.unix_mode ? *e.unix_mode << 16 : 0);
        u32(central, offset);
        central += e.name;
    }
    std::string out = body + central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u16(out, static_cast<std::uint32_t>(entries.size()));
    u32(out, static_cast<std::uint32_t>(central.size()));
    u32(out, static_cast<std::uint32_t>(body.size()));
    u16(out, 0);
    return out;
}

}  // namespace varuno::testing
