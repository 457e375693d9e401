#include "base/text.hpp"

#include <algorithm>
#include <utility>

namespace varuno::base {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The end of the run of ASCII bytes from `i`: they need no decoding step, and most text is them.
std::size_t skip_ascii(std::string_view s, std::size_t i) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

Utf8Step utf8_step(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned c0 = byte(i);
    if (c0 < 0x80) return {1, true, c0};
    std::size_t need = 0;
    unsigned lo = 0x80, hi = 0xBF;
    char32_t cp = 0;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        need = 1;
        cp = c0 & 0x1F;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        need = 2;
        cp = c0 & 0x0F;
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        need = 3;
        cp = c0 & 0x07;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        return {1, false, 0};
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return {k, false, 0};
        unsigned c = byte(i + k);
        if (c < lo || c > hi) return {k, false, 0};
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    return {need + 1, true, cp};
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8_step(text, i).length) ++count;
    return count;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = skip_ascii(bytes, 0); i < bytes.size(); i = skip_ascii(bytes, i)) {
        auto step = utf8_step(bytes, i);
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

std::size_t utf8_partial_tail(std::string_view bytes) {
    // A sequence runs out at the end exactly when its step reaches the last byte and fails there.
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const std::size_t at = bytes.size() - back;
        const unsigned char lead = static_cast<unsigned char>(bytes[at]);
        if (lead < 0xC2 || lead > 0xF4) continue;
        const Utf8Step step = utf8_step(bytes, at);
        return !step.valid && step.length == back ? back : 0;
    }
    return 0;
}

std::string decode_output_line(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t plain = skip_ascii(bytes, i);
        out.append(bytes.substr(i, plain - i));
        i = plain;
        if (i == bytes.size()) break;
        auto step = utf8_step(bytes, i);
        if (step.valid)
            out.append(bytes.substr(i, step.length));
        else
            out.append(kReplacement);
        i += step.length;
    }
    return out;
}

bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::string_view trim_line_end(std::string_view text) {
    const auto end = text.find_last_not_of(" \t\r\n\f\v");
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = text.size(), end = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto step = utf8_step(text, i);
        if (!(step.valid && is_white_space(step.cp))) {
            begin = std::min(begin, i);
            end = i + step.length;
        }
        i += step.length;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

std::vector<std::string> split_white_space(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = utf8_step(text, i);
        if (step.valid && is_white_space(step.cp)) {
            if (!word.empty()) words.push_back(std::exchange(word, {}));
        } else {
            word.append(text, i, step.length);
        }
        i += step.length;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::vector<std::string_view> split_at(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Step step = utf8_step(text, i);
        if (step.valid && (step.cp <= 0x1F || (step.cp >= 0x7F && step.cp <= 0x9F))) return true;
        i += step.length;
    }
    return false;
}

std::string_view first_characters(std::string_view text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every byte that is not a continuation byte starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == count) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

std::string cut_chars(std::string_view text, std::size_t max_chars) {
    return std::string(first_characters(text, max_chars));
}

std::string truncate_chars(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n) at += utf8_step(text, at).length;
    return std::string(text.substr(0, at));
}

}  // namespace varuno::base
