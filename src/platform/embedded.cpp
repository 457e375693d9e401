/*
 * Unpacks brotli streams held in memory and looks up entries in a table of them. The decoder runs
 * in a loop over a fixed chunk, whose filled part is appended to the result after each round, so
 * the unpacked size need not be known beforehand.
 */
#include "platform/embedded.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace varuno::platform {

namespace {
constexpr std::size_t kDecodeChunk = 64 * 1024;
}

std::optional<std::string> brotli_decode(const unsigned char* data, std::size_t size) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;

    std::string out;
    const std::uint8_t* next_in = data;
    std::size_t available_in = size;
    std::array<std::uint8_t, kDecodeChunk> chunk;
    for (;;) {
        // The output pointers start over each round, while next_in and available_in carry on where
        // the decoder stopped.
        std::uint8_t* next_out = chunk.data();
        std::size_t available_out = chunk.size();
        BrotliDecoderResult result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                                   &available_out, &next_out, nullptr);
        // Appended before the result is looked at, since the round that reports success can also
        // deliver the last bytes.
        out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the entry is not what the build wrote.
            if (available_in != 0) return std::nullopt;
            return out;
        }
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;  // damaged or cut short
    }
}

const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> table, std::string_view key) {
    // A linear search; the pointer returned points into the caller's table and lives as long as it
    // does.
    auto it = std::ranges::find(table, key, &EmbeddedFile::key);
    return it == table.end() ? nullptr : &*it;
}

}  // namespace varuno::platform
