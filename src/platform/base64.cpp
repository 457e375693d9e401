/*
 * Encodes and decodes Base64 by handing OpenSSL's block functions slices cut at group borders, so
 * the results of the slices join with no fill in the middle. Decoding goes over the text twice:
 * check_strict first walks it whole and reports the offset of a bad symbol, then the slices are
 * decoded and the bytes that stand for the fill are trimmed at the end.
 */
#include "platform/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <string>

namespace varuno::platform {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// EVP_EncodeBlock and EVP_DecodeBlock take an int length; go in slices of whole groups.
constexpr std::size_t kEncodeSlice = 3 * (1u << 20);
constexpr std::size_t kDecodeSlice = 4 * (1u << 20);

Failure bad_symbol(std::size_t offset) {
    return Failure("base64 텍스트가 올바르지 않습니다 (위치 " + std::to_string(offset) + ").");
}

std::size_t symbol_value(char c) {
    return kAlphabet.find(c);
}

// OpenSSL's decoder passes over white space and ignores the unused bits; the rules it does not
// keep are checked here first.
Status check_strict(std::string_view text, std::size_t pad) {
    if (text.size() % 4 != 0) return fail(bad_symbol(text.size()));
    // Only the trailing fill is left out of the scan, so an earlier "=" is a bad symbol at its own
    // offset: "A===" counts two as fill and fails at offset 1.
    const std::size_t symbols = text.size() - pad;
    for (std::size_t i = 0; i < symbols; ++i)
        if (symbol_value(text[i]) == std::string_view::npos) return fail(bad_symbol(i));
    if (pad == 0) return {};
    // With one "=" the last symbol has 2 spare bits, with two it has 4. "QQ==" passes, as Q is 16
    // and 16 & 0x0f is 0; "QR==" fails at offset 1, as R is 17.
    const std::size_t unused_bits = pad == 1 ? 0x03 : 0x0f;
    if ((symbol_value(text[symbols - 1]) & unused_bits) != 0) return fail(bad_symbol(symbols - 1));
    return {};
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + 1);
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kEncodeSlice);
        const std::size_t old = out.size();
        // EVP_EncodeBlock ends its output with a NUL, so a slice needs one byte more than its
        // symbols (1 input byte: 4 symbols, 5 bytes); the resize to `written` drops it.
        out.resize(old + (n + 2) / 3 * 4 + 1);
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + old),
                                            reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<int>(n));
        out.resize(old + static_cast<std::size_t>(written));
        bytes.remove_prefix(n);
    }
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    std::size_t pad = 0;
    if (text.size() % 4 == 0 && text.ends_with('=')) pad = text.ends_with("==") ? 2 : 1;
    VARUNO_CHECK(check_strict(text, pad));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), kDecodeSlice);
        const std::size_t old = out.size();
        out.resize(old + n / 4 * 3);
        const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + old),
                                            reinterpret_cast<const unsigned char*>(text.data()),
                                            static_cast<int>(n));
        if (written < 0) return fail(bad_symbol(old / 3 * 4));
        text.remove_prefix(n);
    }
    // The decoder writes the padded group out whole.
    out.resize(out.size() - pad);
    return out;
}

std::string png_data_url(std::string_view bytes) {
    return std::string(kPngDataUrlPrefix) + base64_encode(bytes);
}

}  // namespace varuno::platform
