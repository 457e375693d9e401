#pragma once
// Character classes and case rules of ASCII only, for protocol text (host names, header names,
// digests, version names): other bytes, UTF-8 included, never match a class.

#include <string>
#include <string_view>

namespace varuno::base {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string s) {
    for (char& c : s) c = ascii_lower(c);
    return s;
}

// Equal lengths and equal characters, ASCII letters compared without case.
constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

constexpr bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_ascii_alnum(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every character an ASCII letter or digit, or one of `others`; the empty text passes.
constexpr bool only_ascii_alnum_or(std::string_view text, std::string_view others) {
    for (char c : text)
        if (!is_ascii_alnum(c) && others.find(c) == std::string_view::npos) return false;
    return true;
}

// The value of a hexadecimal digit in either case, or -1 for any other character.
constexpr int ascii_hex_value(char c) {
    if (is_ascii_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Non-empty and made only of hexadecimal digits, in either case.
constexpr bool is_ascii_hex(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (ascii_hex_value(c) < 0) return false;
    return true;
}

// Exactly `digits` hexadecimal digits, in either case.
constexpr bool is_ascii_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits && is_ascii_hex(text);
}

}  // namespace varuno::base
