#include "diagnostics/mask_secrets.hpp"

#include <re2/re2.h>

#include <algorithm>

namespace varuno::diagnostics {

namespace {

// The label is matched case-insensitively; the value class stays plain ASCII (a case-folded class
// would also take letters such as the Kelvin sign). The game's own command line passes
// "--accessToken" and the value as two words, which a printed argument list separates with a
// comma ("[--accessToken, value]", or quoted); JSON writes the keys in camel case. A percent sign
// belongs to the value: a URL-escaped token is still the token.
constexpr const char* kSecretPattern =
    R"re(((?i:authorization\s*:\s*bearer\s+|--accesstoken(?:['"]?\s*,\s*['"]?|\s+)|(?:auth_access_token|access_token|accesstoken|refresh_token|refreshtoken|client_secret|clientsecret)\s*['"]?\s*[:=]\s*['"]?|token:))[A-Za-z0-9._~+/=%\-]+)re";

const RE2& secret_pattern() {
    // Never destroyed: a thread still writing history at exit may use it.
    static const RE2& pattern = *new RE2(kSecretPattern);
    return pattern;
}

// Value bytes, as the pattern's value class takes them.
bool value_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("._~+/=%-").find(c) != std::string_view::npos;
}

// How far after a cut a credential's value is looked for.
constexpr std::size_t kLookAhead = 8192;

}  // namespace

std::size_t secret_free_start(std::string_view text, std::size_t from) {
    if (from == 0 || from >= text.size()) return std::min(from, text.size());
    const std::size_t begin = from > kSecretLookBehind ? from - kSecretLookBehind : 0;
    const std::size_t end = std::min(text.size(), from + kLookAhead);
    std::size_t at = begin;
    re2::StringPiece found;
    while (at < from && secret_pattern().Match(text, at, end, RE2::UNANCHORED, &found, 1)) {
        const auto first = static_cast<std::size_t>(found.data() - text.data());
        if (first >= from) break;
        std::size_t last = first + found.size();
        if (last > from) {
            // A value longer than the look ahead still ends where its bytes do.
            while (last < text.size() && value_byte(text[last])) ++last;
            return last;
        }
        at = std::max(last, first + 1);
    }
    return from;
}

std::string mask_secrets(std::string_view text) {
    std::string out(text);
    RE2::GlobalReplace(&out, secret_pattern(), R"(\1[가림])");
    return out;
}

}  // namespace varuno::diagnostics
