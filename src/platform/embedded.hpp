#pragma once
// Files built into the program, each one brotli stream, keyed by "/" + their path.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varuno::platform {

struct EmbeddedFile {
    std::string_view key;
    const unsigned char* data;  // one brotli stream
    std::size_t size;
};

// The decompressed bytes; nothing when the stream is damaged. Decodes into a fresh buffer.
std::optional<std::string> brotli_decode(const unsigned char* data, std::size_t size);

// Exact, case-sensitive lookup.
const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> table, std::string_view key);

}  // namespace varuno::platform
