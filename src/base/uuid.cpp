/*
 * Turns UUID text into 16 bytes by stripping one wrapper, checking where the hyphens stand,
 * gathering 32 characters on the stack and joining them in pairs. Wording a failure is a separate
 * pass: the body is scanned again only after it has been refused, so good input never pays for it.
 * The name check is built on the same parse and drops its error text.
 */
#include "base/uuid.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.hpp"

namespace varuno::base {

namespace {

constexpr std::array<std::size_t, 5> kGroupLengths = {8, 4, 4, 4, 12};

// Explains why `body` (prefix or braces already removed) is not a UUID. `offset` is where the body
// starts in the text the caller gave, so positions point into that text; `offset` 0 is the bare
// text, which alone may be the 32 plain digits.
std::string explain(std::string_view body, std::size_t offset) {
    // Characters are checked before lengths, so a stray letter is reported even when the length is
    // wrong too. Positions are 1-based bytes: after "urn:uuid:" (offset 9) a bad first character
    // is at 10.
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '-' && ascii_hex_value(c) < 0) {
            // Show a whole UTF-8 sequence, not one byte of it.
            std::size_t len = 1;
            while (i + len < body.size() &&
                   (static_cast<unsigned char>(body[i + len]) & 0xC0) == 0x80)
                ++len;
            return fmt::format(
                "invalid character: expected an optional prefix of `urn:uuid:` followed by "
                "[0-9a-fA-F-], found `{}` at {}",
                body.substr(i, len), offset + i + 1);
        }
    }
    // Empty text lands here as "found 0". Digits without hyphens inside braces skip this and are
    // reported below as 1 group.
    if (offset == 0 && body.find('-') == std::string_view::npos)
        return fmt::format("invalid length: expected length 32 for simple format, found {}",
                           body.size());
    std::size_t groups = 1;
    for (char c : body) groups += c == '-';
    if (groups != kGroupLengths.size())
        return fmt::format("invalid group count: expected 5, found {}", groups);
    std::size_t start = 0;
    for (std::size_t g = 0; g < kGroupLengths.size(); ++g) {
        // Five groups mean four hyphens, so this find succeeds for the first four; the last group
        // runs to the end.
        const std::size_t end = g + 1 < kGroupLengths.size() ? body.find('-', start) : body.size();
        if (end - start != kGroupLengths[g])
            return fmt::format("invalid group length in group {}: expected {}, found {}", g + 1,
                               kGroupLengths[g], end - start);
        start = end + 1;
    }
    return fmt::format("invalid length: expected length 36 for hyphenated format, found {}",
                       body.size());
}

}  // namespace

Result<Uuid> parse_uuid(std::string_view text) {
    std::string_view body = text;
    std::size_t offset = 0;
    constexpr std::string_view kUrn = "urn:uuid:";
    if (body.starts_with(kUrn)) {
        body.remove_prefix(kUrn.size());
        offset = kUrn.size();
    } else if (body.size() >= 2 && body.front() == '{' && body.back() == '}') {
        // Only one wrapper is removed: after "urn:uuid:" a brace stays in the body and is refused
        // as a character.
        body = body.substr(1, body.size() - 2);
        offset = 1;
    }

    std::array<char, 32> digits{};  // on the stack: ids are parsed for every record listed
    if (body.size() == 32 && offset == 0) {
        std::ranges::copy(body, digits.begin());
    } else if (body.size() == 36 && body[8] == '-' && body[13] == '-' && body[18] == '-' &&
               body[23] == '-') {
        std::size_t n = 0;
        // 36 characters less 4 hyphens fill `digits` exactly. A hyphen anywhere else is copied and
        // fails the hex test below.
        for (std::size_t i = 0; i < body.size(); ++i)
            if (i != 8 && i != 13 && i != 18 && i != 23) digits[n++] = body[i];
    } else {
        return fail(explain(body, offset));
    }

    Uuid out{};
    for (std::size_t i = 0; i < 16; ++i) {
        const int hi = ascii_hex_value(digits[2 * i]);
        const int lo = ascii_hex_value(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return fail(explain(body, offset));
        // For "3f", hi is 3 and lo is 15, giving 3 * 16 + 15 = 63.
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return out;
}

bool is_uuid_between(std::string_view name, std::string_view prefix, std::string_view suffix) {
    // The size test keeps prefix and suffix from sharing bytes: "abc" starts with "ab" and ends
    // with "bc", but 3 < 4. Without it, remove_suffix could cut more than is left.
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix))
        return false;
    name.remove_prefix(prefix.size());
    name.remove_suffix(suffix.size());
    return parse_uuid(name).has_value();
}

}  // namespace varuno::base
